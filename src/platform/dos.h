// DOS services of the emulated PC: files, directories, drives, environment, process end.
//
// Everything above the platform layer speaks DOS: drive letters, DOS paths with
// backslashes, 16-bit handles and DOS error codes. A failing call returns -1 (or the
// value its comment names) and leaves its DOS error code for dos_last_error().
// Paths are resolved inside the host directory mapped to their drive; they never
// reach outside it.
#pragma once
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

// Attribute bits of files and directory entries.
enum : uint16_t {
  DOS_ATTR_READONLY = 0x01,
  DOS_ATTR_HIDDEN = 0x02,
  DOS_ATTR_SYSTEM = 0x04,
  DOS_ATTR_VOLUME = 0x08,
  DOS_ATTR_DIRECTORY = 0x10,
  DOS_ATTR_ARCHIVE = 0x20,
};

// Open modes (low bits of AL of function 3Dh).
enum : int { DOS_READ = 0, DOS_WRITE = 1, DOS_READWRITE = 2 };

// Seek origins (AL of function 42h).
enum : int { DOS_SEEK_SET = 0, DOS_SEEK_CUR = 1, DOS_SEEK_END = 2 };

// DOS error codes the platform produces.
enum : uint16_t {
  DOSERR_BAD_FUNCTION = 1,
  DOSERR_FILE_NOT_FOUND = 2,
  DOSERR_PATH_NOT_FOUND = 3,
  DOSERR_TOO_MANY_OPEN = 4,
  DOSERR_ACCESS_DENIED = 5,
  DOSERR_BAD_HANDLE = 6,
  DOSERR_NO_MEMORY = 8,
  DOSERR_BAD_FORMAT = 11,
  DOSERR_BAD_DRIVE = 15,
  DOSERR_CURRENT_DIR = 16,
  DOSERR_NOT_SAME_DEVICE = 17,
  DOSERR_NO_MORE_FILES = 18,
  DOSERR_WRITE_PROTECT = 19,
  DOSERR_NOT_READY = 21,
  DOSERR_FILE_EXISTS = 80,
  DOSERR_CANNOT_MAKE_DIR = 82,
  DOSERR_FAIL_ON_INT24 = 83,
};

// --- Error state -----------------------------------------------------------------------

uint16_t dos_last_error();           // code of the last failed call, 0 when none
void dos_set_last_error(uint16_t code);

// The critical-error vector (interrupt 24h). When a call meets an empty or ejected
// removable drive (or writes to a read-only medium) and a handler is installed, the
// platform calls it with the device-error word (high byte: flags; low byte: drive
// number, 0 = A) and the critical-error code (2 = drive not ready, 0 = write protect),
// and the call then fails with the error code the handler left (83). Without a handler
// the call fails with the plain DOS error (21 not ready, 19 write protect).
using CriticalHandler = void (*)(uint16_t device_word, uint8_t code);
CriticalHandler dos_get_critical_handler();
void dos_set_critical_handler(CriticalHandler handler);

// The Ctrl-C vector (interrupt 23h): called when the keyboard sees Ctrl-C (the DOS break).
using BreakHandler = void (*)();
BreakHandler dos_get_break_handler();
void dos_set_break_handler(BreakHandler handler);

// --- Files (functions 3Ch to 42h, 41h, 43h, 56h, 57h) ---------------------------------

int dos_create(const char* path, uint16_t attributes);  // create or truncate; handle or -1
int dos_create_new(const char* path, uint16_t attributes);  // fails (80) if it exists
int dos_open(const char* path, int mode);  // handle or -1
int dos_close(int handle);                 // 0 or -1
// Bytes read (0 at end of file) or -1.
int32_t dos_read(int handle, void* buffer, uint32_t count);
// Bytes written (fewer than asked when the disk is full) or -1. A count of 0
// truncates the file at the current position.
int32_t dos_write(int handle, const void* buffer, uint32_t count);
// Copies up to count bytes from one file to another, each at its own position, in the
// host's fastest way (its own copy where both are at the same place in a page, else large
// pieces through a buffer of the host layer), where it can (plain files of the host, the
// output's drive not an emulated disk of fixed size): the bytes copied, which may be
// fewer (0 where it cannot), the rest then to be copied with dos_read and dos_write,
// which report what went wrong.
uint32_t dos_copy_range(int in_handle, int out_handle, uint32_t count);
// New position from the start of the file, or -1.
int64_t dos_seek(int handle, int32_t offset, int origin);
int dos_delete(const char* path);
int dos_rename(const char* from, const char* to);
// A file being written in place of an original that was renamed to a backup (or of
// none: backup empty). Until dos_unguard_rewrite, a signal that ends the program deletes
// the written file and renames the backup back to the original's name, so that a kill
// never leaves a half-written file where the original was. The paths are resolved now;
// false when one cannot be (the guard is then off).
bool dos_guard_rewrite(const char* written, const char* backup, const char* original);
void dos_unguard_rewrite();
int dos_get_attributes(const char* path, uint16_t* attributes);
int dos_set_attributes(const char* path, uint16_t attributes);
int dos_get_file_time(int handle, uint16_t* date, uint16_t* time);
int dos_set_file_time(int handle, uint16_t date, uint16_t time);
uint32_t dos_file_size(int handle);  // convenience: size of an open file (0 on error)
bool dos_is_console(int handle);     // handles 0, 1 and 2 are the console
// True when both DOS paths name the same existing host file (also through other
// names, links or drives mapped onto one directory).
bool dos_same_file(const char* a, const char* b);

// --- Directory search (functions 4Eh, 4Fh) ---------------------------------------------

#pragma pack(push, 1)
struct DosFindData {      // the 43-byte disk transfer area record
  uint8_t reserved[21];   // search state of the platform
  uint8_t attributes;
  uint16_t time;
  uint16_t date;
  uint32_t size;
  char name[13];          // 8.3 name, NUL-terminated, upper case
};
#pragma pack(pop)
static_assert(sizeof(DosFindData) == 43, "the DOS search record is 43 bytes");

// 0 on success, else the DOS error (2, 3 or 18). Entries match the 8.3 wildcard
// pattern (* and ?) and the attribute rule of DOS (hidden, system and directories
// only when asked for; volume labels never). Entries come in name order; the "." and
// ".." entries are not listed. A name without wildcards that finds nothing is 2, a
// pattern that matches nothing 18.
int dos_find_first(const char* pattern, uint16_t attributes, DosFindData* result);
int dos_find_next(DosFindData* result);

// --- Drives and directories ------------------------------------------------------------

int dos_get_drive();                  // current drive, 0 = A
int dos_set_drive(int drive);         // returns the number of drives (LASTDRIVE)
bool dos_drive_exists(int drive);     // the drive can be made current
// Current directory of a drive (0 = default, 1 = A) without drive and leading
// backslash, as function 47h gives it ("" at the root). 0 or -1.
int dos_get_cwd(int drive, char* buffer, size_t size);
int dos_chdir(const char* path);
int dos_mkdir(const char* path);
int dos_rmdir(const char* path);
// Function 36h: drive 0 = default, 1 = A. Returns -1 for an invalid drive.
int dos_free_space(int drive, uint16_t* sectors_per_cluster, uint16_t* free_clusters,
                   uint16_t* bytes_per_sector, uint16_t* total_clusters);
int dos_is_removable(int drive);   // IOCTL 4408h, drive 0 = default, 1 = A: 0 removable, 1 fixed, -1 error
int dos_is_remote(int drive);      // IOCTL 4409h: 1 remote, 0 local, -1 error
bool dos_is_cdrom(int drive);      // drive 0 = A; the CD-ROM extension's drive check
int dos_boot_drive();              // function 3305h: 1 = A
// INT 25h read of sector 0 (512 bytes). 0 on success, -1 (with a critical error on an
// empty drive).
int dos_read_boot_sector(int drive, void* buffer);

// Media of removable drives (drive 0 = A). Changing inserts the next medium of the
// drive's list, wrapping round (after an eject: the medium that follows the ejected
// one); ejecting leaves the drive empty; inserting puts medium index (0 = the first of
// the list) into the drive, and leaves the drive as it is for an index past the list.
void dos_change_media(int drive);
// Changes every removable drive that holds more than one medium; false when there is
// none (the key then changed nothing).
bool dos_change_all_media();
void dos_eject(int drive);
void dos_insert_media(int drive, int index);
int dos_media_count(int drive);  // media in the drive's list, 0 for a fixed or unmapped drive
// A number that changes whenever another medium is put into the drive (the BIOS's
// disk-change line, as a counter); 0 for an unmapped drive.
uint32_t dos_media_generation(int drive);

// --- Version, memory, environment, processes -------------------------------------------

void dos_version(int* major, int* minor);
uint32_t dos_largest_block();  // paragraphs of the largest free conventional memory block
const char* dos_getenv(const char* name);   // nullptr when not set
int dos_setenv(const char* name, const char* value);  // value nullptr removes it
// Environment strings "NAME=VALUE" in order; nullptr past the end. The pointers of
// dos_getenv and dos_environ stay valid until the next dos_setenv.
const char* dos_environ(int index);

// The host path of a DOS path on a mapped drive, for starting host programs; empty when
// the path is not on a mapped drive or leaves it.
std::string dos_host_path(const char* dos_path);
// dos_host_path for a record that outlives the run: empty on a medium that is a disk
// image, whose files live in a private directory until the image is written back.
std::string dos_lasting_host_path(const char* dos_path);
bool dos_exec_allowed();  // false under --no-exec
// Replaces the installer with a host program (dos_find_program's answer; an empty
// name cannot be started). Before the program starts, everything the way out does is
// done (images written back, temporary space removed, the end of the trace, the
// terminal restored). Returns only when the program cannot be started, with the DOS
// error set and nothing of the run ended.
int dos_exec(const std::string& host_program, const std::string& arguments);
// Runs a host program or command and waits; its exit code, or -1.
int dos_spawn(const std::string& host_program, const std::string& arguments, bool through_shell);
// Runs a command through the host's command processor (/bin/sh -c) and waits: the
// shell's exit status, or -1 when it cannot be started (and under --no-exec).
int dos_system(const char* command);
// The host path of the program a name stands for: a DOS path on the mapped drives (a
// file there the host may execute; without an extension .COM, .EXE and .BAT are tried
// too), then, for a bare name, the directories of the DOS environment's PATH and then
// those of the host's PATH (by the bare name only). Empty when there is none: a name is
// never taken as a host path of its own.
std::string dos_find_program(const char* name);
// Runs the program words[0] stands for (dos_find_program) with the words as its
// arguments and waits: its exit status, or -1 when it cannot be started.
int dos_spawn_words(const std::vector<std::string>& words);
// Children of dos_system, dos_spawn and dos_spawn_words start in the host directory
// of the current DOS directory with the DOS environment laid over the host's (not PATH
// and COMSPEC). In a terminal the screen is put away while they run; without one their
// standard input is empty and their output goes to the installer's standard output.

// Local date and time of the host.
void dos_get_date(int* year, int* month, int* day, int* weekday);
void dos_get_time(int* hour, int* minute, int* second, int* hundredths);

// --- Interrupts and memory of the emulated PC -------------------------------------------

struct CpuRegs {
  uint16_t ax, bx, cx, dx, si, di, es;
  uint16_t flags;  // bit 0 carry, bit 6 zero
};
// Raises a software interrupt as a script may: the registers come back as the
// emulated machine leaves them (unchanged where no service answers).
void dos_interrupt(uint8_t number, CpuRegs* regs);
// Segment of the first memory control block (the word before DOS's list of lists).
uint16_t dos_first_mcb();
// A byte of conventional memory as the emulated machine holds it.
uint8_t dos_peek(uint16_t segment, uint16_t offset);

// --- Console and process end ------------------------------------------------------------

// Write to DOS standard output (1) or standard error (2). Before the screen is started
// this goes to the host's stdout or stderr; afterwards it appears at the cursor as the
// DOS console shows it (a BEL byte rings the bell).
void dos_console_write(int handle, const char* text, size_t length);
void dos_console_printf(int handle, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// A line on the host's stderr, "dorvant: " and the text, every control byte of it (but
// line feed and tab) shown as \xNN: names from images, scripts and the command line
// never put an escape sequence on the user's terminal. Every line the program prints on
// stderr goes through here or through the exit messages, which are escaped alike.
void dos_host_error(const std::string& text);

// A message that ends the program: printed to the host's stderr once the terminal has
// been restored, so that it survives in logs.
void dos_exit_message(const char* text);

// Ends the program (function 4Ch), from any depth. Inside dos_protected it throws
// ProgramEnd back to that one boundary, so that the frames on the way unwind, and the
// boundary's owner ends the run with dos_end_process. Outside one (a tool) it ends the
// process at once as dos_end_process does. Never returns.
struct ProgramEnd {
  int code = -1;                      // the exit code; -1: the body returned
  std::vector<std::string> messages;  // the texts the run ends with on stderr
};
[[noreturn]] void dos_exit(int code);
// Runs body with the boundary set: the outcome of the dos_exit that ended it (its code
// and the exit messages collected by then), or code -1 when body returned. The messages
// stay collected for dos_end_process; dos_forget_end drops them where the process goes
// on (a test after a caught end).
ProgramEnd dos_protected(void (*body)(void*), void* context);
template <class Body>
ProgramEnd dos_protected(Body&& body) {
  using B = std::remove_reference_t<Body>;
  return dos_protected([](void* b) { (*static_cast<B*>(b))(); }, &body);
}
// Forgets what a run that ended inside a boundary left in the console: its exit
// messages and what it took back on the way. The process then goes on as if no run
// had ended.
void dos_forget_end();
// The way out of the run: takes back a file left half-written, writes image media back,
// writes the --screen dump, the end of the --trace and the --report, runs the exit hooks
// (the terminal restored among them), then ends the process with the code.
[[noreturn]] void dos_end_process(int code);
// Registers a hook of the way out: every way out runs the hooks once, the last
// registered first (also a plain std::exit).
void dos_at_exit(void (*hook)());
// Everything dos_exit does before the process ends, for a process that becomes another
// program next: true when the run ended well (false when the way out had begun
// already). A failure on the way out (an image that could not be written) ends the
// program there with its code.
bool dos_leave_for_exec();
