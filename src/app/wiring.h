// The links up the layers, set in one place.
#pragma once

// Sets every link a lower layer calls upward: the exit step, the report windows and the
// script's name and line in the syntax reports, the expression evaluator, the compile
// pass's links of the variables and the input disks, the run report's renderers, the
// output guard's end. Called once at start-up, before anything runs.
void wire_links();
