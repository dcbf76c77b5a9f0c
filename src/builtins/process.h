// Process and environment built-ins: running host commands and programs (@SYSTEM,
// @SPAWN), the ends of the installation (@EXIT, @RETURNVALUE, @REBOOT) and the
// environment strings (@SETENV, @GETENV).
//
// A child runs while the script is suspended (closed, its place and the screen kept)
// and the script is resumed after it; its exit status is the function's value, -1
// when it cannot be started.
#pragma once
#include <cstdint>

struct InstallContext;
struct Variable;

// The pool of @SETENV strings: every "NAME=VALUE" with its terminating zero must fit
// into 512 bytes over the whole run.
constexpr uint32_t ENV_POOL_SIZE = 512;
// Bytes of the pool in use (a fresh run starts at 0).
uint32_t env_pool_fill();

void system_handler(InstallContext* context, Variable* self);
void spawn_handler(InstallContext* context, Variable* self);
// @RETURNVALUE (n): every later orderly end returns the low 16 bits of n.
void returnvalue_handler(InstallContext* context, Variable* self);
// @EXIT: ends the program at once with exit code 255 (the exit hooks run).
[[noreturn]] void exit_handler(InstallContext* context, Variable* self);
// @REBOOT ([message], [warm]): after the message and a key, ends the run as a restart
// of the machine would: the host cannot be restarted, so the program ends with its
// exit code and says so on stderr.
[[noreturn]] void reboot_handler(InstallContext* context, Variable* self);
void setenv_handler(InstallContext* context, Variable* self);
void getenv_handler(InstallContext* context, Variable* self);

// The words of a @SPAWN command line: split at white space, at most 124 words.
constexpr int SPAWN_WORDS_MAX = 124;
