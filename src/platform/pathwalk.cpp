// Resolution of DOS paths inside the host directory of their drive.
//
// The walk never hands a path to the host: it opens the medium's root and then every
// directory relative to the one before with O_NOFOLLOW, keeping a stack of descriptors,
// so ".." at the root stays at the root and a directory swapped for a link between
// two steps makes the step fail instead of leading elsewhere. A link is followed only
// by walking its target in the same way from the medium's root; a target that leaves
// the medium makes the link invisible. The directories of the last walk are kept open
// for the next one, which checks each before it takes it over (see below).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <unordered_map>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos.h"
#include "platform/drivemap.h"
#include "platform/names.h"
#include "platform/state.h"

using namespace platform;

HostFd& HostFd::operator=(HostFd&& o) noexcept {
  if (this != &o) {
    if (fd >= 0) close(fd);
    fd = o.fd;
    o.fd = -1;
  }
  return *this;
}

HostFd::~HostFd() {
  if (fd >= 0) close(fd);
}

HostFd HostFd::dup() const { return HostFd(fd < 0 ? -1 : fcntl(fd, F_DUPFD_CLOEXEC, 0)); }

SharedFd::SharedFd(HostFd&& f) : held(std::make_shared<HostFd>(std::move(f))), fd(held->fd) {}

HostFd SharedFd::dup() const { return held ? held->dup() : HostFd(); }

HostFd SharedFd::take() {
  if (!held) return HostFd();
  HostFd r = held.use_count() == 1 ? std::move(*held) : held->dup();
  held.reset();
  fd = -1;
  return r;
}

bool path_inside(const std::string& p, const std::string& root) {
  if (root == "/") return !p.empty() && p[0] == '/';
  return p == root || (p.size() > root.size() && p.compare(0, root.size(), root) == 0 &&
                       p[root.size()] == '/');
}

static std::string join(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

static constexpr int MAX_LINKS = 40;  // as the host's own limit on nested links

// A walk of host names from the root of a medium. Directories are held open
// (O_PATH, never through a link) from the root down to the current one.
struct HostWalk {
  const DirStack& base;  // base[0] is the medium's root
  std::vector<DirLevel> below;  // directories entered below the root
  int links = 0;

  const SharedFd& top() const { return below.empty() ? base[0].fd : below.back().fd; }
  const std::string& top_host() const { return below.empty() ? base[0].host : below.back().host; }

  // Steps into host entry name of the current directory: 0 when it is missing or not
  // visible, 1 for a plain file (*file gets it), 2 for a directory (now current).
  int step(const SharedFd& dir, const std::string& dir_host, const std::string& name,
           HostObject* file);
  // Walks a relative host path; the result is that of its last component (2 when empty).
  int walk(const std::string& rel, HostObject* file);
  // Follows the link name in directory dir_fd / dir_host.
  int follow(int dir_fd, const std::string& dir_host, const std::string& name, HostObject* file);
};

int HostWalk::step(const SharedFd& dir, const std::string& dir_host, const std::string& name,
                   HostObject* file) {
  const int dir_fd = dir.fd;
  struct stat st;
  if (fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return 0;
  if (S_ISDIR(st.st_mode)) {
    int fd = openat(dir_fd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return 0;
    below.push_back({HostFd(fd), join(dir_host, name), "", "", {}});
    return 2;
  }
  if (S_ISREG(st.st_mode)) {
    file->dir = dir;  // held with the walk's levels: no descriptor of its own
    if (!file->found()) return 0;
    file->name = name;
    file->path = join(dir_host, name);
    file->is_dir = false;
    return 1;
  }
  if (S_ISLNK(st.st_mode)) return follow(dir_fd, dir_host, name, file);
  return 0;
}

int HostWalk::follow(int dir_fd, const std::string& dir_host, const std::string& name,
                     HostObject* file) {
  if (++links > MAX_LINKS) return 0;
  char buf[PATH_MAX];
  ssize_t n = readlinkat(dir_fd, name.c_str(), buf, sizeof buf - 1);
  if (n <= 0) return 0;
  std::string text(buf, size_t(n));
  const std::string& root = base[0].host;
  std::string rel;
  if (text[0] == '/') {
    if (!path_inside(text, root)) {
      // The target may name the medium through another spelling of its path; what
      // counts is where it really leads. The walk below still checks every step.
      char real[PATH_MAX];
      if (!realpath(text.c_str(), real) || !path_inside(real, root)) return 0;
      text = real;
    }
    rel = text.substr(root == "/" ? 1 : root.size());
  } else {
    // Relative to the link's own directory, whose real path lies inside the medium.
    if (!path_inside(dir_host, root)) return 0;
    rel = dir_host.substr(root == "/" ? 1 : root.size()) + "/" + text;
  }
  HostWalk sub{base, {}, links};
  int r = sub.walk(rel, file);
  links = sub.links;
  if (r == 2) {
    below = std::move(sub.below);
  }
  return r;
}

int HostWalk::walk(const std::string& rel, HostObject* file) {
  below.clear();
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= rel.size()) {
    size_t end = rel.find('/', start);
    if (end == std::string::npos) end = rel.size();
    std::string part = rel.substr(start, end - start);
    if (!part.empty() && part != ".") parts.push_back(part);
    start = end + 1;
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    if (part == "..") {
      if (below.empty()) {
        if (base[0].host != "/") return 0;  // above the medium's root
      } else {
        below.pop_back();
      }
      continue;
    }
    int r = step(top(), top_host(), part, file);
    if (r == 0) return 0;
    if (r == 1) return i + 1 == parts.size() ? 1 : 0;
  }
  return 2;
}

bool host_lookup(const DirStack& dirs, const std::string& name, HostObject* out) {
  *out = HostObject{};
  if (dirs.empty()) return false;
  HostWalk w{dirs, {}, 0};
  int r = w.step(dirs.back().fd, dirs.back().host, name, out);
  if (r == 1) return true;
  if (r != 2) return false;
  if (w.below.empty()) {  // a link to the root itself
    out->dir = dirs[0].fd.dup();
    out->path = dirs[0].host;
  } else {
    out->dir = w.below.back().fd.take();
    out->path = w.below.back().host;
  }
  out->name = ".";
  out->is_dir = true;
  return out->found();
}

// Reads the names of a directory held as an O_PATH descriptor.
template <typename F>
static void each_name(int dir_fd, F f) {
  int fd = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return;
  }
  while (struct dirent* e = readdir(dir)) f(std::string(e->d_name));
  closedir(dir);
}

// --- The names of directories, by DOS name -------------------------------------------------
//
// Finding a DOS name means matching it against every host name of the directory; doing
// that by reading the directory for each lookup made installing many files into one
// directory quadratic. So the valid 8.3 names of a directory are kept by their upper-case
// DOS form. A directory's names are trusted while its identity and modification time are
// those seen when it was read: any change from outside moves the time. A directory read
// within moments of its last change could still change within the same clock tick
// unseen, so such a reading is used once and read again next time. The program's own
// creates, deletes and renames enter the change into the names they touch, so that
// its own work keeps them current.

namespace {

// This file's part of the DOS state: the names of directories.
NameCacheState& name_cache = dos.name_cache;

constexpr size_t NAME_CACHE_DIRS = 256;          // directories kept at most
constexpr long SETTLED_NS = 50L * 1000 * 1000;  // a reading this long after the last change

bool same_time(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool later(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// True when the directory's last change lies well before now.
bool settled_since(const struct timespec& mtime) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  long long ns = (static_cast<long long>(now.tv_sec) - mtime.tv_sec) * 1000000000LL +
                 (now.tv_nsec - mtime.tv_nsec);
  return ns > SETTLED_NS;
}

void add_name(DirNames* names, const std::string& host_name) {
  if (!dos_valid_name(host_name) || names->by_dos.contains_exact(host_name)) return;
  names->by_dos.insert(host_name);
}

void remove_name(DirNames* names, const std::string& host_name) { names->by_dos.erase_exact(host_name); }

// The stamp of a walked directory: the one the walk took, or taken now (of the root taken
// over from the last walk only the identity is known). False when the directory cannot
// be looked at.
bool stamp_of(const DirLevel& level, DirStamp* out) {
  if (level.stamp.known() && level.stamp.timed) {
    *out = level.stamp;
    return true;
  }
  struct stat now;
  if (fstat(level.fd.fd, &now) != 0) return false;
  *out = DirStamp(now);
  return true;
}

// The names of a walked directory, read again when it may have changed.
const DirNames* dir_names(const DirLevel& level) {
  DirStamp st;
  if (!stamp_of(level, &st)) return nullptr;
  auto key = std::make_pair(st.dev, st.ino);
  auto it = name_cache.dirs.find(key);
  if (it != name_cache.dirs.end() && it->second.settled) {
    DirNames& known_names = it->second;
    if (same_time(known_names.mtime, st.mtime)) return &known_names;
    if (known_names.own_change && !later(st.mtime, known_names.own_change_by)) {
      known_names.mtime = st.mtime;
      known_names.own_change = false;
      return &known_names;
    }
  }
  if (it == name_cache.dirs.end()) {
    if (name_cache.dirs.size() >= NAME_CACHE_DIRS) name_cache.dirs.clear();
    it = name_cache.dirs.emplace(key, DirNames{}).first;
  }
  DirNames& names = it->second;
  names.by_dos.clear();
  names.own_change = false;
  names.mtime = st.mtime;
  names.settled = settled_since(st.mtime);
  each_name(level.fd.fd, [&](const std::string& n) { add_name(&names, n); });
  return &names;
}

}  // namespace

void names_changed(const DirLevel& dir, const std::string& removed, const std::string& added) {
  DirStamp st;
  if (!stamp_of(dir, &st)) return;
  auto it = name_cache.dirs.find(std::make_pair(st.dev, st.ino));
  if (it == name_cache.dirs.end()) return;
  DirNames& names = it->second;
  if (!removed.empty()) remove_name(&names, removed);
  if (!added.empty()) add_name(&names, added);
  names.settled = true;
  names.own_change = true;
  clock_gettime(CLOCK_REALTIME, &names.own_change_by);
}

void each_dir_name(const DirStack& dirs, const std::string& pattern,
                   const std::function<void(const std::string&, const std::string&)>& f) {
  const DirNames* names = dir_names(dirs.back());
  if (!names) return;
  auto give = [&](const std::string& key) {
    names->by_dos.each_spelling(key, [&](std::string_view host) { f(key, std::string(host)); });
  };
  if (dos_has_wildcards(pattern)) {
    names->by_dos.each([&](std::string_view host) {
      std::string key = dos_upper(host);
      if (dos_match(pattern, key)) f(key, std::string(host));
    });
    return;
  }
  // A name without wildcards: its own spelling, and the one with (or without) a
  // trailing dot, which names the same 8.3 entry.
  std::string key = dos_upper(pattern);
  give(key);
  give(!key.empty() && key.back() == '.' ? key.substr(0, key.size() - 1) : key + ".");
}

std::string find_entry(const DirStack& dirs, const std::string& dos_name, bool* blocked,
                       bool* is_dir, HostObject* object) {
  *blocked = false;
  std::string want = dos_upper(dos_name);
  std::string found;
  const DirNames* names = dir_names(dirs.back());
  if (!names) return found;
  names->by_dos.each_spelling(want, [&](std::string_view spelling) {
    std::string n(spelling);
    HostObject obj;
    if (!host_lookup(dirs, n, &obj)) {
      *blocked = true;
      return;
    }
    // Of several spellings the upper-case one wins, then the first in name order.
    if (found.empty() || n == want || (found != want && n < found)) {
      found = n;
      *is_dir = obj.is_dir;
      if (object) *object = std::move(obj);
    }
  });
  if (!found.empty()) *blocked = false;
  return found;
}

std::string DosPath::host() const {
  if (name.empty()) return dir_host;
  return join(dir_host, host_name.empty() ? dos_upper(name) : host_name);
}

std::string DosPath::dos() const {
  std::string r = std::string(1, char('A' + drive)) + ":\\" + dir_dos;
  if (!name.empty()) r += (dir_dos.empty() ? "" : "\\") + dos_upper(name);
  return r;
}

// --- The directories of the last walk ------------------------------------------------------
//
// Installing a product resolves one path after another into the same few directories;
// opening the root and every directory anew each time made up most of the host calls of
// an installed file. So the directories of the last walk stay open, and the next walk
// takes each one over after a single status call. The root is the medium itself, held
// open since the walk that opened it, for as long as the same medium is in the drive.
// Every other directory is taken over by the host name it was entered by, which must
// still be a directory (not a link) with the same device and inode, and the spelling its
// DOS name leads to: the upper-case one (which always wins), or else the only one. That
// is the same check the walk itself makes, so a directory renamed out of the medium or
// swapped for a link meanwhile is never used. From the first level that fails the check
// on, the walk opens directories as usual.

namespace {

// This file's part of the DOS state: one kept walk for each drive.
KeptWalk (&kept_walks)[26] = dos.kept_walks;

void keep_walk(int drive, const DirStack& stack) {
  KeptWalk& kept_walk = kept_walks[drive];
  kept_walk.drive = drive;
  kept_walk.generation = dos.drive_map.drives[drive].generation;
  kept_walk.dirs = stack;
}

// Puts the kept root on the stack when the same medium is still in the drive. Its status
// is taken when its names are needed.
bool reuse_root(int drive, const std::string& root, DirStack* stack) {
  const KeptWalk& kept_walk = kept_walks[drive];
  if (kept_walk.drive != drive || kept_walk.generation != dos.drive_map.drives[drive].generation ||
      kept_walk.dirs.empty() || kept_walk.dirs[0].host != root)
    return false;
  stack->push_back(kept_walk.dirs[0]);
  stack->back().stamp.timed = false;  // the same directory, whose time may have moved
  return true;
}

// Puts the kept directory of the next depth on the stack when it is still the
// directory that DOS name dos_name (upper case) leads to from the top of the stack,
// whose levels are those of the kept walk.
bool reuse_level(int drive, DirStack* stack, const std::string& dos_name) {
  const KeptWalk& kept_walk = kept_walks[drive];
  size_t depth = stack->size();
  if (depth >= kept_walk.dirs.size()) return false;
  const DirLevel& kept = kept_walk.dirs[depth];
  if (kept.entry.empty() || kept.name != dos_name) return false;
  const DirLevel& parent = stack->back();
  if (kept.entry != dos_name) {
    const DirNames* names = dir_names(parent);
    if (!names) return false;
    // The kept entry must be the only spelling of the name.
    size_t spellings = 0;
    bool kept_one = false;
    names->by_dos.each_spelling(dos_name, [&](std::string_view n) {
      ++spellings;
      kept_one = kept_one || n == kept.entry;
    });
    if (spellings != 1 || !kept_one) return false;
  }
  struct stat st;
  if (fstatat(parent.fd.fd, kept.entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISDIR(st.st_mode) || !DirStamp(st).same_object(kept.stamp))
    return false;
  stack->push_back(kept);
  stack->back().stamp = DirStamp(st);
  return true;
}

}  // namespace

void names_forget() {
  name_cache.dirs.clear();
  for (KeptWalk& kept_walk : kept_walks) kept_walk = KeptWalk{};
}

static void split(std::string_view s, std::vector<std::string_view>* parts) {
  size_t start = 0;
  while (start <= s.size()) {
    size_t end = s.find('\\', start);
    if (end == std::string_view::npos) end = s.size();
    parts->push_back(s.substr(start, end - start));
    start = end + 1;
  }
}

// True when the names kept for the directory, however old, list this exact host name.
static bool kept_names_list(const DirLevel& level, const std::string& host_name) {
  if (!level.stamp.known()) return false;
  auto it = name_cache.dirs.find(std::make_pair(level.stamp.dev, level.stamp.ino));
  return it != name_cache.dirs.end() && it->second.by_dos.contains_exact(host_name);
}

static int resolve(const char* path, DosPath* out, bool writing, bool final_may_be_pattern,
                   bool* unproven);

int resolve_path(const char* path, DosPath* out, bool writing, bool final_may_be_pattern) {
  return resolve(path, out, writing, final_may_be_pattern, nullptr);
}

int resolve_path_to_read(const char* path, DosPath* out, bool* unproven) {
  *unproven = false;
  return resolve(path, out, false, false, unproven);
}

static int resolve(const char* path, DosPath* out, bool writing, bool final_may_be_pattern,
                   bool* unproven) {
  *out = DosPath{};
  std::string_view p = path ? path : "";
  std::string text;  // the path with "/" turned into "\", when it has any
  if (p.find('/') != std::string_view::npos) {
    text = p;
    for (char& c : text)
      if (c == '/') c = '\\';
    p = text;
  }
  int drive = dos.drive_map.current;
  if (p.size() >= 2 && p[1] == ':') {
    char l = p[0];
    if (l >= 'a' && l <= 'z') l = char(l - 'a' + 'A');
    if (l < 'A' || l > 'Z') return dos_fail(DOSERR_BAD_DRIVE), DOSERR_BAD_DRIVE;
    drive = l - 'A';
    p.remove_prefix(2);
  }
  if (!drive_ready(drive, writing)) return dos_last_error();
  out->drive = drive;
  const std::string& root = drive_root(drive);
  DirStack& stack = out->dirs;
  stack.reserve(4);
  bool on_kept = reuse_root(drive, root, &stack);  // the stack holds levels of the kept walk
  if (!on_kept) {
    HostFd root_fd(open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat st;
    if (root_fd.fd < 0 || fstat(root_fd.fd, &st) != 0) {
      // The medium's directory went away under the program: as a drive without medium.
      critical_error(drive, 2, writing);
      return dos_last_error();
    }
    stack.push_back({std::move(root_fd), root, "", "", DirStamp(st)});
  }

  std::vector<std::string_view> parts;  // into the path and the drive's current directory
  parts.reserve(8);
  bool absolute = !p.empty() && p[0] == '\\';
  if (!absolute && !dos.drive_map.drives[drive].cwd.empty())
    split(dos.drive_map.drives[drive].cwd, &parts);
  size_t first_own = parts.size();
  if (!p.empty()) split(absolute ? p.substr(1) : p, &parts);
  // A trailing backslash names the directory itself.
  while (parts.size() > first_own && parts.back().empty()) parts.pop_back();

  std::string final_name;
  std::string cut;  // a component cut to 8.3, as DOS cuts every name of a path
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string_view part = parts[i];
    bool last = i + 1 == parts.size();
    if (part.empty() || part == ".") continue;
    if (dos_name_too_long(part)) {
      cut = dos_cut_name(part);
      part = cut;
    }
    if (part == "..") {
      if (stack.size() > 1) stack.pop_back();
      continue;
    }
    if (last) {
      final_name = part;
      break;
    }
    bool valid = dos_valid_name(part);
    if (on_kept && valid && reuse_level(drive, &stack, dos_upper(part))) continue;
    on_kept = false;
    bool blocked = false, is_dir = false;
    HostObject obj;
    std::string entry = valid ? find_entry(stack, std::string(part), &blocked, &is_dir, &obj) : "";
    struct stat st;
    if (entry.empty() || !is_dir || !obj.found() || fstat(obj.dir.fd, &st) != 0) {
      // The levels walked so far serve the next walk (the next file of a directory that
      // is not there yet).
      if (!on_kept) keep_walk(drive, stack);
      return dos_fail(DOSERR_PATH_NOT_FOUND), DOSERR_PATH_NOT_FOUND;
    }
    // Entered by its own name, not through a link: the next walk may check it by that name.
    bool direct = obj.path == join(stack.back().host, entry);
    stack.push_back({std::move(obj.dir), obj.path, dos_upper(entry), direct ? entry : "",
                     DirStamp(st)});
  }
  if (!on_kept) keep_walk(drive, stack);
  if (final_name.empty() && stack.size() > 1) {
    // "C:\DIR\.." or "C:\DIR\" : the directory on top is the final component. It is
    // looked up again below by its name in its parent, as any final component.
    final_name = stack.back().name;
    stack.pop_back();
  }
  out->dir_host = stack.back().host;
  for (size_t i = 1; i < stack.size(); ++i)
    out->dir_dos += (i > 1 ? "\\" : "") + stack[i].name;
  if (final_name.empty()) {  // the root itself
    out->exists = out->is_dir = out->valid = true;
    out->object.dir = stack[0].fd.dup();
    out->object.name = ".";
    out->object.path = root;
    out->object.is_dir = true;
    out->target = root;
    return 0;
  }
  out->name = dos_upper(final_name);
  out->valid = final_may_be_pattern ? dos_valid_pattern(final_name) : dos_valid_name(final_name);
  if (!out->valid || dos_has_wildcards(final_name)) return 0;
  if (unproven && kept_names_list(stack.back(), out->name)) {
    *unproven = true;
    out->host_name = out->name;
    out->exists = true;
    out->object.dir = stack.back().fd;
    out->object.name = out->name;
    out->object.path = join(out->dir_host, out->name);
    out->target = out->object.path;
    return 0;
  }
  bool is_dir = false;
  out->host_name = find_entry(stack, final_name, &out->blocked, &is_dir, &out->object);
  if (!out->host_name.empty()) {
    out->exists = true;
    out->is_dir = out->object.is_dir;
    out->target = out->object.path;
  }
  return 0;
}

bool is_virtual_comspec(const DosPath& p) {
  return !p.exists && !p.blocked && p.drive == dos.drive_map.boot && p.dir_dos.empty() &&
         p.name == "COMMAND.COM";
}
