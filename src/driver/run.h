// The program's spine: start-up, the run phases in their fixed order, the one orderly
// exit path, and the Ctrl-C and critical-error handlers.
//
// Start-up: switches, default script path, start-up directory, InstallContext, exit
// hooks, screen, handlers, built-ins, first screen, script, work memory. Then the script
// pass, the installing notice, the install phase (with files), the AUTOEXEC.BAT and
// CONFIG.SYS editors (with changes), the finish block and program_exit.
#pragma once
#include <cstdint>

#include "platform/dos.h"

// The installation plan's root record (statements/plan.h), created here zero-filled
// (tag "main").
struct InstallContext;
extern InstallContext* install_context;

constexpr unsigned STARTUP_DIR_SIZE = 260;
constexpr unsigned CHECKSUM_BUFFER_SIZE = 4096;  // file checksums of the file built-ins
constexpr unsigned WRITE_BUFFER_SIZE = 512;      // @Write of the file built-ins

struct DriverState {
  bool low_memory;            // -l: small RAM buffer, small decompressor setting
  char* default_script_path;  // X:\DIR\DORVANT.DAT beside the program, or nullptr
  char* startup_dir;          // current drive and directory at start, "C:\TOOLS\"
  int script_handle;          // open script, -1 while closed
  int16_t exit_code;          // code of every orderly exit; @RETURNVALUE sets it
  uint8_t banner_attr;        // 1Fh, or 0Fh under a forced monochrome presentation

  // Work memory sized at start-up.
  // TODO(integration): the RAM buffer's positions move to the copy engine's state once
  // it exists; the two fixed buffers to the file built-ins' state.
  uint8_t* ram_buffer;  // RAM buffer of the buffered copy
  uint8_t* ram_fill;    // next free byte
  uint8_t* ram_end;     // ram_buffer + its size
  uint8_t* checksum_buffer;
  uint8_t* write_buffer;

  // Handlers of the system, kept while ours are installed.
  BreakHandler saved_break;
  CriticalHandler saved_critical;
  bool handlers_installed;
  bool exiting;  // program_exit has begun
};
extern DriverState driver;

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
void size_work_memory();  // allocates the RAM buffer and the two fixed buffers

// Runs the phases after the script pass, in order, and ends through program_exit.
[[noreturn]] void run_phases();

// Shuts down the decompressor and frees the work buffers (once), then ends the program
// with driver.exit_code. Used at the end of the run, by the Ctrl-C question and by
// abort_run.
[[noreturn]] void program_exit();

// Installs the program's Ctrl-C and critical-error handlers, keeping the system's.
void install_handlers();
// Puts the system's handlers back (around a child program of the finish block).
void release_handlers();
// Ctrl-C: asks whether to end the installation; returns on no.
void break_handler();
