// The finish block: @FINISH ... @ENDFINISH ends the script pass and runs at the very end
// of the program, after the install phase and the system file editors. It shows closing
// text, may wait for a key, jump within itself and hand over to another program with
// @EXECUTE.
#pragma once

struct InstallContext;


// Runs the finish block when the pass ended at @FINISH; does nothing otherwise. Runs at
// most once.
void run_finish(InstallContext* context);
