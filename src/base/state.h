// The base layer's state, private to src/base/: the reports (with their links up the
// layers and the DOS error record), the exit path (with the run's work memory) and the
// memory registry. Other folders reach it only through the functions of base's headers.
#pragma once
#include <cstddef>

#include "base/exit.h"
#include "base/reports.h"

// Reports and DOS error texts (reports.cpp, doserror.cpp).
struct ReportsState {
  ReportLinks links = {};               // set at start-up by the layers above
  ScriptNameSource file_name = nullptr;  // a caller's own script source of the syntax reports
  ScriptLineSource line = nullptr;
  void (*key_wait)() = nullptr;     // a test's key wait of the reports on standard error
  bool windows = false;             // the screen is up: reports use the message windows
  ReportCatcher catcher = nullptr;  // the script check takes the reports over
  CriticalRecord critical = {};     // filled by critical_error_handler
  int library_errno = 0;            // the C library's error number of the last failure
  char text_buffer[128] = {};       // the result of dos_error_text, overwritten by each call
};
extern ReportsState reports;

// The exit path and the work memory kept until it (exit.cpp).
struct ExitState {
  ExitPath path = {.code = 0, .code_set = false, .failing = 0, .exiting = false, .on_exit = nullptr};
  WorkMemory work = {};
};
extern ExitState exit_state;
