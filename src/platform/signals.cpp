// One handler for the signals that end the program, and the rewrite guard it serves.
#include "platform/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/dos.h"
#include "platform/drivemap.h"
#include "platform/fatal_signals.h"
#include "platform/images.h"
#include "platform/outfile.h"
#include "platform/report.h"
#include "platform/state.h"
#include "platform/terminal.h"

using namespace platform;

// What the fatal-signal handler undoes.
SignalState platform::signals;

namespace {

// This file's part of the signal state.
RewriteGuard& rewrite_guard = signals.rewrite_guard;
bool& installed = signals.installed;

void close_guard_fds() {
  for (int* fd : {&rewrite_guard.written_dir, &rewrite_guard.backup_dir, &rewrite_guard.original_dir}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

void undo_rewrite_on_signal() {
  RewriteGuard& g = rewrite_guard;
  if (!g.armed) return;
  g.armed = 0;
  unlinkat(g.written_dir, g.written, 0);
  if (g.backup_dir >= 0) renameat(g.backup_dir, g.backup, g.original_dir, g.original);
}

void on_fatal_signal(int sig) {
  int saved_errno = errno;
  // Ctrl-C or Ctrl-\ typed to a host program we started is meant for that program.
  if ((sig == SIGINT || sig == SIGQUIT) && tty_child_has_terminal()) {
    errno = saved_errno;
    return;
  }
  tty_restore_on_signal();
  undo_rewrite_on_signal();
  output_take_back_on_signal(sig);
  images_on_signal(sig);
  report_write_on_signal(sig);  // last: it tells what the steps before left on disk
  signal(sig, SIG_DFL);
  raise(sig);
}

// The directory descriptor and host entry name of a DOS path's final component, for
// the handler. An existing entry keeps its host name; a new one gets the name DOS
// would give it.
bool prepare(const char* path, int* dir_fd, char* name) {
  DosPath p;
  if (resolve_path(path, &p, true) != 0 || p.name.empty()) return false;
  std::string host = p.exists ? p.host_name : p.name;
  if (host.size() >= NAME_SIZE) return false;
  *dir_fd = fcntl(p.dir_fd(), F_DUPFD_CLOEXEC, 0);
  if (*dir_fd < 0) return false;
  std::memcpy(name, host.c_str(), host.size() + 1);
  return true;
}

}  // namespace

void fatal_signals_install() {
  if (installed) return;
  installed = true;
  fatal_signals_catch(on_fatal_signal);  // one cleanup at a time: a second signal waits for it
}

bool dos_guard_rewrite(const char* written, const char* backup, const char* original) {
  dos_unguard_rewrite();
  RewriteGuard& g = rewrite_guard;
  bool ok = prepare(written, &g.written_dir, g.written);
  if (ok && backup && *backup) {
    ok = prepare(backup, &g.backup_dir, g.backup) && prepare(original, &g.original_dir, g.original);
  }
  if (!ok) {
    close_guard_fds();
    return false;
  }
  g.armed = 1;
  return true;
}

void dos_unguard_rewrite() {
  rewrite_guard.armed = 0;
  close_guard_fds();
}
