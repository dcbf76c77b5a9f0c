// The end of the program by a signal (every signal whose default action ends a process:
// a termination request, a closed terminal or pipe, a file size or CPU limit, a timer, a
// user signal, a crash) (platform-internal). One handler for all of them does what every other way
// out does through the exit hooks, with async-signal-safe calls only: it gives the
// terminal back, writes image media back and puts a file that was being rewritten back
// in place, and writes the run report (--report); then the signal ends the program as
// it would have.
#pragma once

// Installs the handler for the fatal signals; once. A signal the parent ignored stays
// ignored (nohup).
void fatal_signals_install();
