// The host side of the platform: command line, drive mapping, terminal or headless mode.
#pragma once
#include <string>
#include <vector>

// Takes the host options (--drive, --floppy, --keys, --screen ...) out of the command
// line, maps the drives and chooses terminal or headless mode. On a usage error it
// prints one line on stderr and ends with code 2; --help prints the usage and ends
// with 0. Returns the DOS command line: argv[0] as the program's DOS path
// (start directory + DORVANT.EXE), then the remaining arguments.
std::vector<std::string> platform_init(int argc, char** argv);

// A run that fails (usage error, or any nonzero exit code) removes the directories of the
// default C: drive that it created, as long as they are still empty.
void platform_discard_made_dirs();

// Puts the platform's state back as it is when the process starts, for tests that build
// a fresh run: no host option, no drive mapped, no open file, search or error, no
// environment, no output file or rewrite guarded, no report asked for, no dumps, the
// BIOS screen not yet set up. What is not safe to redo stays: a terminal that was
// started (it may be in raw mode), the character set, the exit hooks and the signal
// handler, the images' temporary space, and the count of media (a generation is never
// used twice).
void platform_reset();

bool platform_headless();
bool platform_dry_run();           // --dry-run
const std::string& platform_plan_path();  // --plan FILE, empty when not asked
// --check [SCRIPT]: whether asked, the script as the user named it (empty for the
// default DORVANT.DAT) and as a DOS path on a mapped drive (empty for the default).
bool platform_check();
const std::string& platform_check_name();
const std::string& platform_check_path();
