// DOS console output and the end of the process: text for handles 1 and 2 goes to the
// host's stdout and stderr until the screen is up, then to the cursor like the DOS
// console; dos_exit takes the exit screen and leaves through std::exit.
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/bios.h"
#include "platform/charset.h"
#include "platform/config.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "platform/images.h"
#include "platform/outfile.h"
#include "platform/report.h"
#include "platform/state.h"
#include "platform/terminal.h"

using namespace platform;

// The console: BIOS screen and keyboard, terminal, dumps, character set, the way out.
ConsoleState platform::console;

namespace {

// Code page bytes to UTF-8 for the host; control bytes pass unchanged.
std::string to_host(const char* text, size_t length) {
  std::string out;
  out.reserve(length);
  for (size_t i = 0; i < length; i++) {
    auto b = static_cast<uint8_t>(text[i]);
    if (b < 0x80) out += static_cast<char>(b);
    else out += cp437_glyph(b);
  }
  return out;
}

// UTF-8 text for a host stream; in the terminal's own set when the stream is a terminal
// of another set.
void write_host(int fd, const std::string& utf8) {
  std::string s = !charset_utf8() && isatty(fd) ? charset_text(utf8) : utf8;
  const char* p = s.data();
  size_t left = s.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n <= 0) return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace

void dos_console_write(int handle, const char* text, size_t length) {
  if (!bios_screen_started()) {
    fflush(nullptr);  // keep the order with anything written through stdio
    if (handle == 2)
      write_host(STDERR_FILENO, cp437_to_host_text(text, length));
    else
      write_host(STDOUT_FILENO, to_host(text, length));
    return;
  }
  for (size_t i = 0; i < length; i++) {
    auto ch = static_cast<uint8_t>(text[i]);
    if (ch == '\n') {  // text mode of the C library: a line feed starts a new line
      bios_teletype('\r');
      bios_teletype('\n');
    } else if (ch == '\t') {
      int row, col;
      bios_get_cursor(&row, &col);
      do {
        bios_teletype(' ');
        bios_get_cursor(&row, &col);
      } while (col % 8 != 0);
    } else {
      bios_teletype(ch);
    }
  }
}

void dos_console_printf(int handle, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  int n = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n > 0) {
    std::string text(static_cast<size_t>(n) + 1, '\0');
    vsnprintf(text.data(), text.size(), format, args);
    dos_console_write(handle, text.data(), static_cast<size_t>(n));
  }
  va_end(args);
}

void dos_host_error(const std::string& text) {
  fflush(nullptr);  // keep the order with anything written through stdio
  write_host(STDERR_FILENO, "dorvant: " + host_text_escaped(text) + "\n");
}

void dos_exit_message(const char* text) { console.exit.exit_messages.emplace_back(text); }

void console_at_exit() {
  if (console.exit.finished) return;
  console.exit.finished = true;
  dump_finish();
  tty_shutdown();
  fflush(nullptr);
  for (const std::string& m : console.exit.exit_messages) {
    // Messages quote script text: no control byte of it reaches the user's terminal.
    std::string line = cp437_to_host_text(m.data(), m.size());
    if (line.empty() || line.back() != '\n') line += '\n';
    write_host(STDERR_FILENO, line);
  }
  console.exit.exit_messages.clear();
}

// Why a file being written was not completed, by the code the program ends with.
static const char* exit_reason(int code) {
  switch (code & 0xFF) {
    case 3: return "the installation was aborted";
    case 125: return "the keys ran out";
    case 255: return "the script ended the program";
    default: return "the installation could not go on";
  }
}

void output_take_back_on_the_way() {
  if (output_take_back(exit_reason(console.exit.ending))) console.exit.taken_back = true;
}

namespace {

void run_exit_hooks() {
  while (console.exit.hook_count > 0) {
    void (*hook)() = console.exit.hooks[--console.exit.hook_count];  // a hook that ends the
    hook();                                                         // program does not run again
  }
}

// What every way out does before the process ends or becomes another program
// (hand_over: the report then gives no exit code of its own); returns the code the run
// ends with.
int leave_run(int code, bool hand_over = false) {
  console.exit.exiting = true;
  // A file left half-written goes before anything else is written back (image media
  // included); a run that had to leave one never ends with 0.
  bool taken_back = output_take_back(exit_reason(code)) || console.exit.taken_back;
  if (taken_back && (code & 0xFF) == 0) code = 1;
  // Output floppies that are images receive the run's changes; one that cannot be
  // written makes the run a failure.
  if (!images_finish() && (code & 0xFF) == 0) code = 1;
  dump_at_exit();
  // The screen file now, while a failure can still be reported and change the exit
  // code: a run whose dumps were lost does not end with 0. The trace ends with the
  // code the run really ends with.
  dump_finish();
  if (!dump_failure().empty() && (code & 0xFF) == 0) code = 1;
  dump_trace_exit(code);
  if (!dump_failure().empty()) {
    dos_exit_message(("dorvant: " + dump_failure()).c_str());
    if ((code & 0xFF) == 0) code = 1;
  }
  // The report last: it tells what the steps before left on disk. A run whose report was
  // lost does not end with 0.
  std::string why;
  if (!report_write(hand_over && (code & 0xFF) == 0 ? -1 : code & 0xFF, console.exit.exit_messages, &why)) {
    dos_exit_message(("dorvant: cannot write --report " + host_config.report_path + ": " + why).c_str());
    if ((code & 0xFF) == 0) code = 1;
  }
  if ((code & 0xFF) != 0) platform_discard_made_dirs();
  run_exit_hooks();
  return code & 0xFF;
}

}  // namespace

void dos_at_exit(void (*hook)()) {
  // A plain std::exit (a usage error before the run) runs the hooks too.
  if (!console.exit.at_exit_registered) {
    console.exit.at_exit_registered = true;
    std::atexit(run_exit_hooks);
  }
  if (console.exit.hook_count == int(std::size(console.exit.hooks))) std::abort();  // a fault of the program
  console.exit.hooks[console.exit.hook_count++] = hook;
}

void dos_exit(int code) {
  if (console.exit.exiting) {
    // Called again from an exit hook: finish at once, hooks must not run twice.
    console_at_exit();
    _exit(code & 0xFF);
  }
  if (console.exit.boundaries > 0) {
    console.exit.ending = code;
    throw ProgramEnd{code, console.exit.exit_messages};
  }
  dos_end_process(code);
}

ProgramEnd dos_protected(void (*body)(void*), void* context) {
  struct Boundary {  // left however the body leaves, also by another exception
    Boundary() { ++console.exit.boundaries; }
    ~Boundary() { --console.exit.boundaries; }
  } boundary;
  try {
    body(context);
  } catch (ProgramEnd& end) {
    end.messages = console.exit.exit_messages;  // with what the frames added as they unwound
    return std::move(end);
  }
  return ProgramEnd{};
}

void dos_forget_end() {
  console.exit.exit_messages.clear();
  console.exit.ending = 0;
  console.exit.taken_back = false;
}

void dos_end_process(int code) { std::exit(leave_run(code)); }

bool dos_leave_for_exec() {
  if (console.exit.exiting) return false;
  int code = leave_run(0, true);
  if (code == 0) return true;
  // The run failed on its way out (an image not written back): it ends with that code.
  std::exit(code);
}
