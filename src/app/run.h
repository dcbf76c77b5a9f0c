// The program's spine: start-up and the run phases in their fixed order.
//
// Start-up: switches, default script path, start-up directory, InstallContext, exit
// hooks, screen, handlers, built-ins, first screen, script, work memory. Then the script
// pass, the installing notice, the install phase (with files), the AUTOEXEC.BAT and
// CONFIG.SYS editors (with changes), the finish block and program_exit.
#pragma once
#include <cstdint>

#include "base/exit.h"
#include "platform/dos.h"

struct InstallContext;

constexpr unsigned STARTUP_DIR_SIZE = 260;


// Program entry after the host options are gone: argv[0] is the program's DOS path.
[[noreturn]] void driver_main(int argc, char** argv);

// What the first DOS argument asks for.
enum class Switch { none, banner, low_memory, ignored };
Switch parse_switch(int argc, const char* const* argv);

// Full path of DORVANT.DAT in the directory of the program's own DOS path
// (A:\DORVANT.EXE gives A:\DORVANT.DAT), as a memory-service block; nullptr when the
// path has no drive or no directory.
char* make_default_script_path(const char* program_path);

// Current drive and directory, upper-cased and ending in a backslash, into 260 bytes.
void read_startup_dir(char* out);

// Size of the RAM buffer for free bytes of DOS memory: a tenth (at most 5000 bytes)
// stays free, the rest up to 64000 bytes (5120 with low_memory).
uint32_t work_memory_size(uint32_t free_bytes, bool low_memory);
void size_work_memory();  // allocates the work memory: the RAM buffer and the two fixed buffers

// dorvant --check: reads the script without running it, prints every finding and ends
// with 0 when there is none, 1 otherwise.
[[noreturn]] void run_check(InstallContext* context);

// Runs the phases after the script pass, in order, and ends through program_exit.
[[noreturn]] void run_phases(InstallContext* context);
// Whether any disk of the plan has files (the install phase runs only then).
bool plan_has_files(const InstallContext* context);

// The exit step program_exit runs once: shuts down the decompressor and frees the work
// buffers. The wiring links it as the exit path's exit step.
void release_run();

