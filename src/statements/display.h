// Display blocks: @DISPLAY ... @ENDDISPLAY (also @WELCOME ... @ENDWELCOME) show their
// text at the cursor, with values of variables and a few simple statements inside.
#pragma once

struct InstallContext;

// Called after @DISPLAY. Returns 0 at @ENDDISPLAY; at @GOTO the token is given back and
// the block ends (the jump then starts as from the top level).
int display_block(InstallContext* context);
