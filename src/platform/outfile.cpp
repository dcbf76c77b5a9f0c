// The output file being written, and how a way out takes it back.
#include "platform/outfile.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <exception>

#include "platform/dos.h"
#include "platform/fatal_signals.h"
#include "platform/state.h"

using namespace platform;

// The handle's host path (files.cpp).
bool files_host_path(int handle, std::string* out);

namespace {

// This file's part of the DOS state.
OutputInProgress& output = dos.output;
// A reference to the pointer in the DOS state, so setting or calling it here acts on the shared
// field itself.
void (*&output_end_link)(const char* dos_path) = dos.output_end_link;

// Cuts text that does not fit and always ends it with a zero: "ABCDE" into 4 bytes gives "ABC".
// size must be at least 1.
void copy_text(char* to, size_t size, const char* from) {
  size_t n = std::strlen(from);
  if (n >= size) n = size - 1;
  std::memcpy(to, from, n);
  to[n] = '\0';
}

// Deletes or cuts back the file; async-signal-safe.
void undo_file() {
  // Negative means the run created the file; 0 is a real size, so a file that was empty before is
  // emptied, not deleted.
  if (output.keep_size < 0) {
    unlink(output.host_path);
    return;
  }
  // Without O_CREAT a file that has vanished is not made anew, and O_NOFOLLOW makes the open fail
  // if the last component is a symbolic link.
  int fd = open(output.host_path, O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  if (ftruncate(fd, static_cast<off_t>(output.keep_size)) != 0) {
    // Nothing more can be done on the way out.
  }
  close(fd);
}

void write_text(const char* text) {
  size_t n = std::strlen(text);
  // write may take only part of the text, so the rest is sent again.
  while (n > 0) {
    ssize_t w = write(STDERR_FILENO, text, n);
    if (w <= 0) return;
    text += w;
    n -= static_cast<size_t>(w);
  }
}

const char* signal_name(int sig) {
  switch (sig) {
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGINT: return "SIGINT";
    case SIGQUIT: return "SIGQUIT";
    case SIGSEGV: return "SIGSEGV";
    case SIGABRT: return "SIGABRT";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGPIPE: return "SIGPIPE";
    case SIGXFSZ: return "SIGXFSZ";
    case SIGXCPU: return "SIGXCPU";
    case SIGALRM: return "SIGALRM";
    case SIGUSR1: return "SIGUSR1";
    case SIGUSR2: return "SIGUSR2";
    case SIGVTALRM: return "SIGVTALRM";
    case SIGPROF: return "SIGPROF";
    case SIGIO: return "SIGIO";
    case SIGPWR: return "SIGPWR";
    case SIGSYS: return "SIGSYS";
    case SIGTRAP: return "SIGTRAP";
    default: return "a signal";
  }
}

}  // namespace

void dos_output_begin(int handle, const char* dos_path, int64_t keep_size) {
  // Compared before the paths are overwritten. A begin with 500 and then one for the same path
  // with 800 keeps 500, so taking back removes both pieces.
  bool same = output.active && std::strcmp(output.dos_path, dos_path) == 0;
  std::string host;
  if (!files_host_path(handle, &host)) return;
  // Off while the paths change, so that a signal in between does not act on a half-copied path.
  output.active = 0;
  copy_text(output.dos_path, sizeof output.dos_path, dos_path);
  copy_text(output.host_path, sizeof output.host_path, host.c_str());
  if (!same) {
    output.keep_size = keep_size;
    output.reason.clear();
  }
  output.active = 1;
}

void dos_output_reason(const char* reason) {
  if (output.active && output.reason.empty()) output.reason = reason;
}

void dos_output_end() {
  if (output.active && output_end_link) {
    sigset_t fatal, old;
    fatal_signal_set(&fatal);
    sigprocmask(SIG_BLOCK, &fatal, &old);
    output_end_link(output.dos_path);
    output.active = 0;
    // Pending signals arrive here, after active is cleared, and find nothing to take back.
    // Restoring the old mask keeps blocked whatever the caller had blocked.
    sigprocmask(SIG_SETMASK, &old, nullptr);
  }
  output.active = 0;
  output.reason.clear();
}

void dos_set_output_end_link(void (*link)(const char* dos_path)) { output_end_link = link; }

bool dos_output_active() { return output.active != 0; }
const char* dos_output_path() { return output.active ? output.dos_path : ""; }

const std::vector<AbandonedOutput>& dos_outputs_abandoned() { return output.abandoned; }

bool output_take_back(const char* reason) {
  if (!output.active) return false;
  // Cleared before the undo, so that a signal or a second way out does not take the file back
  // again.
  output.active = 0;
  undo_file();
  std::string why = output.reason.empty() ? reason : output.reason;
  output.abandoned.push_back({output.dos_path, why});
  dos_exit_message(("dorvant: " + std::string(output.dos_path) + " was not installed: " + why).c_str());
  return true;
}

OutputScope::OutputScope() : unwinding_(std::uncaught_exceptions()) {}

OutputScope::~OutputScope() {
  // Compared with the count at the start, a scope opened during an unwinding reacts only to a
  // further exception: 1 then 1 does nothing, 1 then 2 takes back.
  if (std::uncaught_exceptions() > unwinding_) output_take_back_on_the_way();
}

// Runs in a signal handler, so it builds no strings and adds nothing to the abandoned list.
void output_take_back_on_signal(int sig) {
  if (!output.active) return;
  output.active = 0;
  undo_file();
  write_text("dorvant: ");
  write_text(output.dos_path);
  write_text(" was not installed: the program was ended by ");
  write_text(signal_name(sig));
  write_text("\n");
}
