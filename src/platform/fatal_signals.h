// The signals whose default action ends the process, for the programs that must clean up
// before they go (the installer: the terminal, images, half-written files, a system-file
// rewrite; redlib: its temporary files and work directory). Header-only, so that a tool
// takes the one table without linking the platform.
#pragma once
#include <signal.h>

// Requests to end (TERM, HUP, INT, QUIT), a closed pipe or a file size limit, timers and
// limits, the user signals, the crashes; the real-time signals are added where a set is
// made or handlers are installed.
inline constexpr int FATAL_SIGNALS[] = {SIGTERM, SIGHUP,  SIGINT,    SIGQUIT, SIGPIPE, SIGXFSZ, SIGXCPU,
                                        SIGALRM, SIGUSR1, SIGUSR2,   SIGVTALRM, SIGPROF, SIGIO, SIGPWR,
                                        SIGSYS,  SIGTRAP, SIGSTKFLT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

// The table and the real-time signals.
inline void fatal_signal_set(sigset_t* set) {
  sigemptyset(set);
  for (int sig : FATAL_SIGNALS) sigaddset(set, sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(set, sig);
}

// Hands every one of them to `handler`, one at a time (a second signal waits while the
// first is handled). A signal the caller ignores (nohup, a shell's trap '') stays ignored.
inline void fatal_signals_catch(void (*handler)(int)) {
  struct sigaction sa {};
  fatal_signal_set(&sa.sa_mask);
  sa.sa_handler = handler;
  auto install = [&sa](int sig) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) return;
    sigaction(sig, &sa, nullptr);
  };
  for (int sig : FATAL_SIGNALS) install(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) install(sig);
}
