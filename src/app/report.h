// The run report (--report FILE): what the run did, kept ready for every way out.
#pragma once

// At start-up: links the platform's report to the renderers of its parts.
void report_start();
// After the script pass: the plan is complete; its files stand in the report, not
// reached, until the install phase comes to them.
void report_plan_ready();
