// The one wiring of the layers' upward links.
#include "app/wiring.h"

#include "app/report.h"
#include "app/run.h"
#include "base/exit.h"
#include "engine/outcomes.h"
#include "screen/prompt.h"
#include "script/reader.h"
#include "statements/compile.h"
#include "statements/locator.h"
#include "vars/expr.h"

void wire_links() {
  link_exit_step(release_run);
  link_report_windows();   // the reports' windows: screen
  link_report_script();    // the reports' default script name and line: the reader
  link_locator_reports();  // the reports' script name and line once a script is located
  link_expressions();      // the argument parser's evaluator: expressions
  link_compile_state();    // the variables' and the input disks' links: the compile pass
  link_run_report();       // the platform's report: its renderers
  link_outcomes();         // the output guard's end: the file outcomes
}
