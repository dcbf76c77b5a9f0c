// The platform's state: one object for each of its subsystems. Only the files of this
// folder (and its tests) include this header; other folders reach the state through the
// platform's functions. Each file names the part it works on at its top.
//
// The objects are plain globals on purpose: the fatal-signal handler and the exit hooks
// reach what they need without allocating or looking anything up, and the parts they
// touch are volatile sig_atomic_t flags, atomics and fixed buffers.
#pragma once
#include <iconv.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/bios.h"
#include "platform/config.h"
#include "platform/dos.h"
#include "platform/dostime.h"
#include "platform/drivemap.h"
#include "platform/images.h"
#include "platform/keys.h"
#include "platform/nameset.h"
#include "platform/outfile.h"
#include "platform/report.h"

namespace platform {

// A host name of at most one DOS path component (8.3, or a longer host name).
constexpr size_t NAME_SIZE = 256;

// --- The DOS services --------------------------------------------------------------------

// Open files (files.cpp).
constexpr int MAX_HANDLES = 40;  // FILES=40; 0 to 4 are the standard devices
constexpr int FIRST_FILE = 5;
constexpr uint32_t READ_AHEAD = 512;  // bytes taken at once for a read shorter than this

struct OpenFile {
  bool used = false;
  int fd = -1;
  int drive = 0;
  uint32_t generation = 0;
  int mode = DOS_READ;
  bool time_set = false;  // a date given by 57h/01 is kept through later writes
  bool written_since_time = false;  // a write after the date was set (the close sets it again)
  bool archived = false;  // the archive bit has been set since the open
  struct timespec mtime {};
  std::string host_path;  // the host file, for taking back an output file on the way out
  int64_t pos = 0;  // the file pointer: reads and writes go by position, seeks are free
  // The bytes from ahead_start on, read with a small read: a library is read header by
  // header, a few bytes at a time, and the next small reads come from here without a
  // host call. A write or a cut through any handle, or a create over an existing file,
  // drops every handle's bytes, as does a program run (files_drop_read_ahead).
  int64_t ahead_start = 0;
  uint32_t ahead_len = 0;
  // The size and date of a file opened for reading, as the open found them: the
  // installer asks for both of every file it copies. Dropped with the read-ahead bytes
  // (by a write, a cut or a date set through any handle), so they are never older than
  // this program's own changes.
  bool status_known = false;
  int64_t known_size = 0;
  time_t known_mtime = 0;
  uint8_t ahead[READ_AHEAD];
};

// The DOS handle table: one slot per handle number.
struct HandleTable {
  OpenFile files[MAX_HANDLES];
};

// Directory searches (find.cpp).
constexpr int SEARCH_SLOTS = 64;

struct FoundEntry {
  std::string name;
  uint8_t attributes;
  uint16_t time, date;
  uint32_t size;
};

struct Search {
  uint32_t id = 0;  // 0 = free
  int drive = 0;
  uint32_t generation = 0;
  std::vector<FoundEntry> entries;
};

struct FindState {
  Search slots[SEARCH_SLOTS];
  uint32_t next_id = 1;
};

// The DOS environment (environ.cpp).
struct EnvState {
  std::vector<std::string> strings;  // "NAME=VALUE"
};

// The last error and the critical-error and Ctrl-C vectors (errors.cpp).
struct ErrorState {
  uint16_t last = 0;
  CriticalHandler critical = nullptr;
  BreakHandler brk = nullptr;
};

// Attributes kept in memory where the file system has no extended attributes (attrs.cpp).
struct AttrKey {
  dev_t dev;
  ino_t ino;
  bool operator<(const AttrKey& o) const { return dev != o.dev ? dev < o.dev : ino < o.ino; }
};

struct AttrState {
  std::map<AttrKey, uint16_t> memory;  // where the file system has no xattrs
};

// The names of directories, and the directories of each drive's last walk (pathwalk.cpp).
struct DirNames {
  struct timespec mtime {};
  bool settled = false;  // read well after the directory's last change
  // The names hold the program's own last change, made no later than own_change_by;
  // the directory's time after it is taken at the next lookup (a time no later than
  // that is the change's own).
  bool own_change = false;
  struct timespec own_change_by {};
  NameSet by_dos;  // the host names by their DOS name
};

struct NameCacheState {
  std::map<std::pair<dev_t, ino_t>, DirNames> dirs;
};

// The directories of a drive's last walk, kept for the next one.
struct KeptWalk {
  int drive = -1;
  uint32_t generation = 0;
  DirStack dirs;  // the medium's root first
};

// The output file being written (outfile.cpp).
constexpr size_t DOS_PATH_SIZE = 260;

// Everything the signal handler needs is in fixed buffers, filled at the begin.
struct OutputInProgress {
  volatile sig_atomic_t active = 0;
  char dos_path[DOS_PATH_SIZE] = "";
  char host_path[PATH_MAX] = "";
  int64_t keep_size = -1;  // -1: created by the run, deleted when taken back
  std::string reason;      // known cause, "" when none
  std::vector<AbandonedOutput> abandoned;
};

// Host programs (process.cpp): the identity of an ELF file, class, byte order and machine.
struct ElfKind {
  unsigned char elf_class = 0, data = 0;
  uint16_t machine = 0;
  bool operator==(const ElfKind&) const = default;
};

// The DOS services, one object for all of them: a drive's medium, the handles opened on
// it, the searches in it and the names kept of its directories belong together.
struct DosState {
  DriveMap drive_map;           // drive letters to host directories (drivemap.cpp)
  // Counts every medium put into any drive, so that a generation is never reused, not
  // even after the drives are mapped anew.
  uint32_t media_changes = 0;
  const std::string no_root;    // drive_root of a drive without a medium
  uint64_t walk_total = 0;      // bytes counted by drive_used_bytes' walk of a medium
  HandleTable handles;          // files.cpp
  FindState find;               // find.cpp
  EnvState env;                 // environ.cpp
  ErrorState errors;            // errors.cpp
  AttrState attributes;         // attrs.cpp
  NameCacheState name_cache;    // pathwalk.cpp
  // One kept walk for each drive: an installation reads one drive and writes another in
  // turns, and each keeps its own walk (pathwalk.cpp).
  KeptWalk kept_walks[26];
  OutputInProgress output;      // outfile.cpp, and the fatal-signal handler
  void (*output_end_link)(const char* dos_path) = nullptr;  // called when it is complete
  DosTimeCache file_dates;      // the last DOS date converted to a file's host time
  bool own_kind_known = false;  // own_kind has been read from /proc/self/exe (process.cpp)
  ElfKind own_kind;
};
extern DosState dos;

// --- The console: BIOS screen and keyboard, the terminal, dumps, the way out --------------

// The BIOS text buffer and cursor (bios.cpp).
struct BiosState {
  TextCell cells[SCREEN_ROWS * SCREEN_COLS];
  uint8_t mode;
  int row, col;
  uint16_t shape;
  bool started;
  int dialog_top, dialog_bottom;  // -1 when no dialog is up
  bool in_break;                  // the break handler runs
};

// The terminal (terminal.cpp).
constexpr int CELLS = SCREEN_ROWS * SCREEN_COLS;

struct Terminal {
  bool started = false;
  bool interactive = false;      // drawn in and read from the terminal
  bool activated = false;        // tty_activate ran
  volatile sig_atomic_t raw = 0; // raw mode and alternate screen in force
  volatile sig_atomic_t up = 0;  // the screen is up: raw mode wanted (not stopped, no child)
  bool ended = false;            // tty_shutdown ran: no more drawing
  volatile sig_atomic_t suspended = 0;  // a host program has the terminal
  int in = STDIN_FILENO;         // keyboard
  int out = STDOUT_FILENO;       // screen (/dev/tty when stdout is redirected)
  struct termios saved {};
  bool truecolor = false;

  int rows = 0, cols = 0;        // size of the terminal
  int first_row = 0;             // first screen row shown (1 when row 0 gives way)
  bool notice_shown = false;     // the terminal is too small: only the notice is up
  bool no_keyboard = false;      // no --keys and standard input is not a terminal

  std::deque<KeyEvent> queue;    // keys of --keys, or decoded terminal keys
  std::vector<uint8_t> pending;  // terminal bytes not decoded yet
  bool input_ended = false;
  bool in_paste = false;         // between the markers of a bracketed paste
  bool paste_keys = false;       // the key read last came from a paste
  bool paste_bell = false;       // a bell has sounded for that paste

  // The media of the removable drives, in the title and the row below the screen.
  volatile sig_atomic_t title_pushed = 0;  // the user's title is saved in the terminal
  std::string title;             // the title set last
  std::string hint;              // the media hint or a notice ("" none)
  std::string hint_shown;        // the hint as drawn below the screen
  std::string notice;            // a host notice shown until the next key

  TextCell shown[CELLS];         // what the terminal shows
  bool shown_valid = false;
  int shown_row = -1, shown_col = -1;
  int shown_cursor = -1;         // -1 unknown, 0 hidden, 1 block, 2 underline
  struct timespec last_refresh {};
};

// What the signal handlers of the terminal leave for the program (terminal.cpp).
struct TerminalSignals {
  volatile sig_atomic_t window_changed = 0;
  volatile sig_atomic_t redraw_all = 0;      // the terminal came back from a stop: draw it all
  volatile sig_atomic_t continue_count = 0;  // SIGCONTs received
  volatile sig_atomic_t take_back = 0;       // continued: raw mode is to be put in force again
};

// The --screen and --trace dumps (terminal_dump.cpp).
struct DumpState {
  TextCell kept[SCREEN_ROWS * SCREEN_COLS];  // the screen --screen will show
  bool have_kept = false;
  bool screen_written = false;
  std::string failure;  // the first write that failed
};

// The terminal's character set (charset.cpp).
struct Charset {
  bool utf8 = true;
  std::string glyph[256];  // terminal bytes of each code page byte
  int16_t typed[128];      // code page byte of each typed byte 80h..FFh, -1: none
  iconv_t to_set = reinterpret_cast<iconv_t>(-1);  // UTF-8 to the terminal's set
};

// The way out (console.cpp).
struct ExitState {
  std::vector<std::string> exit_messages;  // printed on stderr after the terminal is back
  bool exiting = false;                    // dos_exit has begun
  bool finished = false;                   // console_at_exit ran
  int boundaries = 0;                      // dos_protected calls running: dos_exit throws
  int ending = 0;                          // the code of the end on its way to the boundary
  bool taken_back = false;                 // it took back a file being written on the way
  // The exit hooks, run once in the reverse order of their registration. A plain table:
  // nothing of it is destroyed before the hooks have run.
  void (*hooks[32])() = {};
  int hook_count = 0;
  bool at_exit_registered = false;  // std::atexit runs the hooks too
};

struct ConsoleState {
  BiosState bios;               // bios.cpp
  bool bios_ready = false;      // the text buffer has been set up (bios_reset)
  Terminal term;                // terminal.cpp
  TerminalSignals signals;      // terminal.cpp
  DumpState dumps;              // terminal_dump.cpp
  Charset charset;              // charset.cpp
  ExitState exit;               // console.cpp
};
extern ConsoleState console;

// --- Disk images (images.cpp) --------------------------------------------------------------

// libarchive's own types, only ever handled by pointer.
struct archive;
struct archive_entry;

// The functions of libarchive, found when the first ISO image is opened.
struct ArchiveLib {
  bool tried = false;
  void* handle = nullptr;
  archive* (*archive_read_new)() = nullptr;
  int (*archive_read_support_format_iso9660)(archive*) = nullptr;
  int (*archive_read_set_options)(archive*, const char*) = nullptr;
  int (*archive_read_open_filename)(archive*, const char*, size_t) = nullptr;
  int (*archive_read_next_header)(archive*, archive_entry**) = nullptr;
  ssize_t (*archive_read_data)(archive*, void*, size_t) = nullptr;
  int (*archive_read_free)(archive*) = nullptr;
  const char* (*archive_error_string)(archive*) = nullptr;
  const char* (*archive_entry_pathname)(archive_entry*) = nullptr;
  const char* (*archive_entry_hardlink)(archive_entry*) = nullptr;
  mode_t (*archive_entry_filetype)(archive_entry*) = nullptr;
  time_t (*archive_entry_mtime)(archive_entry*) = nullptr;
};

struct ImageMedium {
  std::string image;        // host path of the image file (absolute)
  std::string dir;          // the unpacked tree in the temporary space
  std::string work;         // this medium's own scratch name prefix in the temporary space
  bool writable = false;
  bool iso = false;
  int drive = -1, index = -1;
  FatGeometry geometry;     // FAT images
  uint64_t iso_bytes = 0;   // ISO images: bytes of the files
  std::string label;
  uint8_t boot[512] = {};
  uint64_t fingerprint = 0; // of the tree when it last matched the image file
};

struct ImageState {
  std::string root;                 // the private temporary space, "" when none
  std::vector<ImageMedium> media;
  bool finished = false;
  bool exit_hooked = false;
  // Prepared for the signal path: no allocation happens there.
  char exe[PATH_MAX] = {};
  char state_path[PATH_MAX] = {};
  char tz[256] = {};  // "TZ=..." of the run, so that the fresh process dates files alike
  ArchiveLib archive;
  bool pack_failed = false;  // an output floppy could not be written at a change of media
};
extern ImageState images;

// --- The host configuration (host.cpp) ----------------------------------------------------

extern HostConfig host_config;

// --- The run report (report.cpp) --------------------------------------------------------

// The signal handler reads the parts through these.
static_assert(std::atomic<const char*>::is_always_lock_free && std::atomic<size_t>::is_always_lock_free);

// The file texts. A text is replaced by storing the new pointer, then freeing the old
// one; the list grows by publishing a larger copy. The handler, which can only
// interrupt this thread, always reads a complete list of complete texts.
struct FileTexts {
  size_t capacity = 0;
  std::atomic<size_t> count{0};
  std::atomic<const char*>* items = nullptr;
};

struct ReportState {
  bool wanted = false;
  int dir_fd = -1;
  char name[NAME_SIZE] = "";
  char temp[NAME_SIZE] = "";         // the way out's temporary name
  char signal_temp[NAME_SIZE] = "";  // the signal handler's, which may interrupt the other
  pid_t pid = 0;
  std::atomic<const char*> head{nullptr};
  std::atomic<const char*> middle{nullptr};
  std::atomic<FileTexts*> dirs{nullptr};
  std::atomic<FileTexts*> files{nullptr};
  std::string reason;
  RunReportLinks links;
  std::vector<ProgramRun> programs;
};
extern ReportState report;

// --- The fatal signals (signals.cpp) ------------------------------------------------------

// What the handler needs to undo a rewrite: directory descriptors and entry names,
// prepared while it was armed, so that nothing is looked up or allocated in the handler.
struct RewriteGuard {
  volatile sig_atomic_t armed = 0;
  int written_dir = -1;
  char written[NAME_SIZE] = "";
  int backup_dir = -1;  // -1: there is no backup to put back
  char backup[NAME_SIZE] = "";
  int original_dir = -1;
  char original[NAME_SIZE] = "";
};

struct SignalState {
  RewriteGuard rewrite_guard;
  bool installed = false;  // the handler is in place
};
extern SignalState signals;

}  // namespace platform
