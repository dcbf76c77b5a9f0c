// The run report (--report FILE): what the run did, kept ready for every way out.
#pragma once

// At start-up: the report's first full text, when --report is given.
void report_start();
// The run report's renderers, linked into the platform's report. Set by the wiring.
void link_run_report();
// After the script pass: the plan is complete; its files stand in the report, not
// reached, until the install phase comes to them.
void report_plan_ready();
