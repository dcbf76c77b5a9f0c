// The drive table of the emulated PC and the resolution of DOS paths (platform-internal).
//
// Each of the 26 drives is either unmapped or backed by host directories: one for a
// fixed, network or CD-ROM drive, a stack of media for a floppy drive. A DOS path is
// resolved component by component inside the host directory of its drive's medium:
// names are matched without regard to case, only valid 8.3 names are visible, ".."
// stops at the root and symbolic links leading out of the medium are invisible.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum class DriveKind { None, Fixed, Floppy, CdRom, Network };

struct Drive {
  DriveKind kind = DriveKind::None;
  std::vector<std::string> media;  // host directories (real paths)
  int inserted = -1;               // index into media, -1 = empty drive
  int last = -1;                   // medium inserted last (for the next change)
  uint64_t capacity = 0;           // --size in bytes, 0 = the host's figures
  std::string cwd;                 // current directory, DOS form without leading "\"
  uint32_t generation = 0;         // bumped whenever the medium changes
};

struct DriveState {
  Drive drives[26];
  int current = 0;  // current drive, 0 = A
  int boot = 2;     // boot drive, 0 = A
};
extern DriveState drive_state;

// Unmaps every drive and forgets open files, searches and attributes kept in memory.
void drives_reset();
// Maps a drive; the directories must exist. Returns false (with a reason) otherwise.
bool drive_map(int drive, DriveKind kind, const std::vector<std::string>& dirs,
               std::string* error);

bool drive_removable(int drive);
bool drive_read_only(int drive);  // CD-ROM
// Host directory of the inserted medium, empty when unmapped or empty.
const std::string& drive_root(int drive);

// Raises the critical error for drive (code 2 not ready, 0 write protect) through the
// installed handler and leaves the resulting DOS error. Always returns -1.
int critical_error(int drive, uint8_t code, bool writing);

// Checks that the drive exists and holds a medium (and is writable when asked);
// otherwise sets the error (15, or the critical error) and returns false.
bool drive_ready(int drive, bool writing);

// Result of resolving a DOS path.
struct DosPath {
  int drive = -1;            // 0 = A
  std::string dir_host;      // host directory that holds the final component
  std::string dir_dos;       // its DOS path without drive and leading "\" ("" = root)
  std::string name;          // final DOS component as written (upper case), "" for the root
  std::string host_name;     // host entry of the final component, "" when none is visible
  bool exists = false;
  bool is_dir = false;
  bool blocked = false;      // a host entry of that name exists but is not visible
  bool valid = false;        // the final component is a valid 8.3 name (or pattern)
  std::string target;        // real path of the existing final entry
  // The final entry itself (a link stays a link): for delete and rename; for a new
  // name the upper-case name in dir_host.
  std::string host() const;
  std::string dos() const;   // canonical "X:\DIR\NAME"
};

// Resolves path. Returns 0, or the DOS error (also left as the last error): 15 bad
// drive, 3 missing or invalid directory component; a drive without medium raises the
// critical error and returns its code. The final component need not exist (see exists,
// valid); with final_may_be_pattern it may hold wildcards and is then not looked up.
int resolve_path(const char* path, DosPath* out, bool writing, bool final_may_be_pattern = false);

// Finds the visible host entry named like dos_name (any case) in a host directory.
// Returns its host name or "" (with *blocked set when only an invisible entry matches).
std::string find_entry(const std::string& dir_host, const std::string& dos_name, bool* blocked,
                       bool* is_dir, const std::string& root);

// The real path of a host entry when it is a plain file or directory inside root;
// "" otherwise (links out of the medium, dangling links, devices, sockets, pipes).
std::string visible_target(const std::string& path, const std::string& root, bool* is_dir);

// True when host path p lies inside root (both real paths).
bool path_inside(const std::string& p, const std::string& root);

// Attributes kept for host files.
uint16_t host_attributes(const std::string& host_path, bool is_dir);
int host_set_attributes(const std::string& host_path, bool is_dir, uint16_t attrs);
void attributes_forget(const std::string& host_path);
void attributes_move(const std::string& from, const std::string& to);

// Packed DOS date and time of a host time and back (local time).
void dos_pack_time(int64_t t, uint16_t* date, uint16_t* time);
int64_t dos_unpack_time(uint16_t date, uint16_t time);

// Bytes of the files on the drive's medium and its free bytes (capacity or host).
uint64_t drive_used_bytes(int drive);
bool drive_space(int drive, uint64_t* total, uint64_t* free);

// Host error number to DOS error code.
uint16_t dos_error_from_errno(int err, uint16_t not_found = 2);
int dos_fail(uint16_t code);  // sets the last error, returns -1

// Forget open handles, searches and in-memory attributes (drives_reset calls them);
// env_reset rebuilds the DOS environment from the boot drive and host_config.env.
void files_reset();
void find_reset();
void env_reset();
void attributes_reset();

// The DOS-visible COMSPEC file: true when path names it on a ready boot drive.
bool is_virtual_comspec(const DosPath& p);

// Parses the host options (everything after argv[0]) and applies them: drives,
// environment, start directory. Returns 0 and the DOS argv, 1 for --help (usage in
// *error), 2 with a one-line reason in *error.
int platform_configure(const std::vector<std::string>& args, std::vector<std::string>* dos_argv,
                       std::string* error);
const char* platform_usage();
