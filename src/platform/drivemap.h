// The drive map of the emulated PC and the resolution of DOS paths (platform-internal).
//
// Each of the 26 drives is either unmapped or backed by host directories: one for a
// fixed, network or CD-ROM drive, a stack of media for a floppy drive. A DOS path is
// resolved component by component inside the host directory of its drive's medium:
// names are matched without regard to case, only valid 8.3 names are visible, ".."
// stops at the root and symbolic links leading out of the medium are invisible.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dostime.h"  // the DOS dates of the files

enum class DriveKind { None, Fixed, Floppy, CdRom, Network };

struct Drive {
  DriveKind kind = DriveKind::None;
  std::vector<std::string> media;  // host directories (real paths)
  std::vector<std::string> labels; // what the user calls each medium (directory or image name)
  int inserted = -1;               // index into media, -1 = empty drive
  int last = -1;                   // medium inserted last (for the next change)
  uint64_t capacity = 0;           // --size in bytes, 0 = the host's figures
  bool write_protected = false;    // --write-protect: every medium of the drive
  std::string cwd;                 // current directory, DOS form without leading "\"
  uint32_t generation = 0;         // new whenever the medium changes (dos_media_generation)
};

// The drive letters of the emulated PC and the host directories behind them.
struct DriveMap {
  Drive drives[26];
  int current = 0;  // current drive, 0 = A
  int boot = 2;     // boot drive, 0 = A
};

// Unmaps every drive and forgets open files, searches, attributes and the names of
// directories kept in memory, and the images' media.
void drive_map_reset();
// Maps a drive; the directories must exist. Returns false (with a reason) otherwise.
bool drive_map(int drive, DriveKind kind, const std::vector<std::string>& dirs,
               std::string* error);

bool drive_removable(int drive);
// The media of the removable drives that hold more than one, for the user: the drive, the
// medium inserted and its place in the list ("A: DISK2 (2/3)", "A: empty (-/3)"), drives
// joined by ", "; "" when no drive holds more than one.
std::string drive_media_status();
// Why a media key changed nothing: "A: has only one medium" for each removable drive
// (joined by ", "), or that there is no removable drive.
std::string drive_media_unchanged();
bool drive_read_only(int drive);  // CD-ROM, or write-protected media
// Host directory of the inserted medium, empty when unmapped or empty.
const std::string& drive_root(int drive);

// Raises the critical error for drive (code 2 not ready, 0 write protect) through the
// installed handler and leaves the resulting DOS error. Always returns -1.
int critical_error(int drive, uint8_t code, bool writing);

// Checks that the drive exists and holds a medium (and is writable when asked);
// otherwise sets the error (15, or the critical error) and returns false.
bool drive_ready(int drive, bool writing);

// An owned host file descriptor, closed when it goes.
struct HostFd {
  int fd = -1;
  HostFd() = default;
  explicit HostFd(int f) : fd(f) {}
  HostFd(HostFd&& o) noexcept : fd(o.fd) { o.fd = -1; }
  HostFd& operator=(HostFd&& o) noexcept;
  HostFd(const HostFd&) = delete;
  HostFd& operator=(const HostFd&) = delete;
  ~HostFd();
  HostFd dup() const;  // a second descriptor of the same open file (-1 when none)
};

// A directory descriptor that several walks may hold at once: the directories of the
// last walk are kept for the next one (see resolve_path).
struct SharedFd {
  std::shared_ptr<HostFd> held;
  int fd = -1;
  SharedFd() = default;
  SharedFd(HostFd&& f);  // NOLINT(google-explicit-constructor): a walk level takes its descriptor
  HostFd dup() const;    // a descriptor of its own (-1 when none)
  HostFd take();         // the descriptor itself when nobody else holds it, else dup()
};

// What a walk saw of a directory: which one it is and when it last changed.
struct DirStamp {
  dev_t dev = 0;
  ino_t ino = 0;  // 0: not taken
  struct timespec mtime {};
  bool timed = false;  // mtime is the directory's as the walk saw it (else only the identity)
  DirStamp() = default;
  explicit DirStamp(const struct stat& st)
      : dev(st.st_dev), ino(st.st_ino), mtime(st.st_mtim), timed(true) {}
  bool known() const { return ino != 0; }
  bool same_object(const DirStamp& o) const { return dev == o.dev && ino == o.ino; }
};

// One directory of a walk: a descriptor opened without following links (O_PATH), its
// real host path and its DOS name (upper case, "" for the root). entry is the host
// name it was entered by in the directory below it, when it was entered directly ("" for
// the root and for a directory reached through a link); stamp as the walk saw it.
struct DirLevel {
  SharedFd fd;
  std::string host;
  std::string name;
  std::string entry;
  DirStamp stamp;
};
// The directories of a walk, the medium's root first.
using DirStack = std::vector<DirLevel>;

// A visible host object: a plain file as the directory that holds it and its entry
// name there, a directory as its own descriptor and ".". Every operation on it goes
// through the descriptor, so renaming or swapping host entries after the lookup can
// never lead it out of the medium.
struct HostObject {
  SharedFd dir;  // for a plain file the walk's own descriptor of its directory
  std::string name;
  std::string path;  // real host path (for messages and starting programs)
  bool is_dir = false;
  bool found() const { return dir.fd >= 0; }
};

// Result of resolving a DOS path.
struct DosPath {
  int drive = -1;            // 0 = A
  DirStack dirs;             // root first; the last one holds the final component
  std::string dir_host;      // host directory that holds the final component
  std::string dir_dos;       // its DOS path without drive and leading "\" ("" = root)
  std::string name;          // final DOS component as written (upper case), "" for the root
  std::string host_name;     // host entry of the final component, "" when none is visible
  bool exists = false;
  bool is_dir = false;
  bool blocked = false;      // a host entry of that name exists but is not visible
  bool valid = false;        // the final component is a valid 8.3 name (or pattern)
  HostObject object;         // the existing final entry, links inside the medium followed
  std::string target;        // real path of the existing final entry
  int dir_fd() const { return dirs.back().fd.fd; }
  // The final entry itself (a link stays a link): for delete and rename; for a new
  // name the upper-case name in dir_host.
  std::string host() const;
  std::string dos() const;   // canonical "X:\DIR\NAME"
};

// Resolves path. Returns 0, or the DOS error (also left as the last error): 15 bad
// drive, 3 missing or invalid directory component; a drive without medium raises the
// critical error and returns its code. The final component need not exist (see exists,
// valid); with final_may_be_pattern it may hold wildcards and is then not looked up.
// Each directory is opened relative to the one before without following links, or
// taken over from the last walk once its name is checked to lead to it still; a link is
// followed only by walking its target the same way from the medium's root.
int resolve_path(const char* path, DosPath* out, bool writing, bool final_may_be_pattern = false);

// As resolve_path for reading an existing plain file, except that the final name is not
// looked up when the names kept for its directory list its upper-case spelling, which
// wins over every other spelling: *unproven is then set and out holds that spelling as
// an existing plain file. The kept names may be older than the directory, so only
// opening that name as a plain file, without following a link, proves it; when that
// fails the full lookup (resolve_path) decides.
int resolve_path_to_read(const char* path, DosPath* out, bool* unproven);

// Finds the visible host entry named like dos_name (any case) in the directory on top
// of dirs. Returns its host name or "" (with *blocked set when only an invisible entry
// matches); *object, when given, is the entry as host_lookup finds it.
std::string find_entry(const DirStack& dirs, const std::string& dos_name, bool* blocked,
                       bool* is_dir, HostObject* object = nullptr);

// The program has just changed the names of the walked directory dir: removed (or "")
// is gone, added (or "") is new. Keeps the names known for lookups current.
void names_changed(const DirLevel& dir, const std::string& removed, const std::string& added);
// Drops every directory's names and the directories of the last walk (they are read
// and opened again when next needed).
void names_forget();
// Calls f (DOS name in upper case, host name) for every valid 8.3 name of the directory
// on top of dirs that matches pattern (DOS wildcards).
void each_dir_name(const DirStack& dirs, const std::string& pattern,
                   const std::function<void(const std::string&, const std::string&)>& f);

// Looks up host entry name of the directory on top of dirs: a plain file or a
// directory, or a link whose target (walked from the medium's root without following
// further links unchecked) stays inside the medium. False for anything else (links
// out of the medium, dangling links, devices, sockets, pipes).
bool host_lookup(const DirStack& dirs, const std::string& name, HostObject* out);

// True when host path p lies inside root (both real paths).
bool path_inside(const std::string& p, const std::string& root);

// Attributes kept for host objects (the in-memory ones by device and inode).
uint16_t host_attributes(const HostObject& obj);
int host_set_attributes(const HostObject& obj, uint16_t attrs);
int host_set_file_attributes(int fd, uint16_t attrs);  // an open plain file
uint16_t host_file_attributes(int fd);                 // an open plain file
void attributes_forget(uint64_t dev, uint64_t ino);  // of an object deleted

// Bytes of the files on the drive's medium and its free bytes (capacity or host).
uint64_t drive_used_bytes(int drive);
bool drive_space(int drive, uint64_t* total, uint64_t* free);
// True when the medium holds no more than a set capacity (--size, or an image's own).
bool drive_limited(int drive);

// Host error number to DOS error code.
uint16_t dos_error_from_errno(int err, uint16_t not_found = 2);
int dos_fail(uint16_t code);  // sets the last error, returns -1

// Forget open handles, searches and in-memory attributes (drive_map_reset calls them);
// env_reset rebuilds the DOS environment from the boot drive and host_config.env.
void files_reset();
// Drops the bytes read ahead for every handle (after a program run, which may have
// changed any file).
void files_drop_read_ahead();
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
