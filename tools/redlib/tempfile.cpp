// Temporary output files and their removal on every way out.
//
// The open temporary files are kept in a fixed table that the signal handler can read
// without allocating: directory descriptor and name. The handler removes them, then
// lets the signal end the tool as it would have. Threads may make temporary files at the
// same time: each takes a free slot for itself first, and the handler waits for the
// creates under way (they are short, and signals are held off in the thread making one)
// before it removes, so that none is made after it looked.
#include "tempfile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "platform/fatal_signals.h"

namespace {

constexpr int SLOTS = 256;
constexpr size_t NAME_MAX_LEN = 255;

struct TempSlot {
  std::atomic<bool> taken;  // by a thread, for a file it is about to make
  std::atomic<bool> used;   // a file of this name may exist
  int dir_fd;
  char name[NAME_MAX_LEN + 1];
};

// A work directory: its parent's descriptor (owned) and its name.
struct DirSlot {
  std::atomic<bool> used;
  int parent_fd;
  char name[NAME_MAX_LEN + 1];
};
constexpr int DIR_SLOTS = 8;

struct TempState {
  TempSlot slots[SLOTS];
  DirSlot dirs[DIR_SLOTS];
  std::atomic<bool> handlers_installed{false};
  std::atomic<bool> ending{false};  // the handler runs: no new temporary file
  std::atomic<int> creating{0};     // creates under way
};
TempState temp_state;


bool is_dot_or_dotdot(const char* n) { return n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)); }

// The tree below dir_fd/name, links not followed, with async-signal-safe calls only (the
// entries are read by the system call itself, into a buffer on the stack).
void remove_tree(int dir_fd, const char* name, int depth) {
  if (unlinkat(dir_fd, name, 0) == 0 || errno == ENOENT) return;
  if (depth > 16) return;  // deeper than any work directory of the tool
  int fd = openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    struct Entry {  // struct linux_dirent64
      uint64_t ino;
      int64_t off;
      unsigned short reclen;
      unsigned char type;
      char name[1];
    };
    alignas(8) char buf[4096];
    for (;;) {
      long n = syscall(SYS_getdents64, fd, buf, sizeof buf);
      if (n <= 0) break;
      for (long at = 0; at < n;) {
        const Entry* e = reinterpret_cast<const Entry*>(buf + at);
        at += e->reclen;
        if (!is_dot_or_dotdot(e->name)) remove_tree(fd, e->name, depth + 1);
      }
    }
    close(fd);
  }
  unlinkat(dir_fd, name, AT_REMOVEDIR);
}

void remove_all() {
  for (TempSlot& s : temp_state.slots)
    if (s.used.exchange(false)) unlinkat(s.dir_fd, s.name, 0);
  for (DirSlot& d : temp_state.dirs)
    if (d.used.exchange(false)) remove_tree(d.parent_fd, d.name, 0);
}

void on_signal(int sig) {
  int saved_errno = errno;
  temp_state.ending.store(true);
  while (temp_state.creating.load() > 0) {
  }
  remove_all();  // unlinkat is async-signal-safe
  signal(sig, SIG_DFL);
  raise(sig);  // held until the handler returns, then it ends the tool
  errno = saved_errno;
}

void install_handlers() {
  if (temp_state.handlers_installed.exchange(true)) return;
  std::atexit(remove_all);
  fatal_signals_catch(on_signal);
}

TempSlot* take_slot() {
  for (TempSlot& s : temp_state.slots) {
    bool free = false;
    if (s.taken.compare_exchange_strong(free, true)) return &s;
  }
  errno = EMFILE;
  return nullptr;
}

void give_back(TempSlot* s) {
  s->used.store(false);
  s->taken.store(false);
}

// Runs make(), which makes an entry that the handler must remove, with the fatal signals
// held off and counted as a create under way; not at all once the handler has begun.
// make's result, false with errno set (EINTR when the handler has begun).
template <typename Make>
bool create_guarded(Make make) {
  sigset_t block, old;
  fatal_signal_set(&block);
  sigprocmask(SIG_BLOCK, &block, &old);
  temp_state.creating.fetch_add(1);
  bool made = false;
  int err = EINTR;
  if (!temp_state.ending.load()) {
    made = make();
    err = errno;
  }
  temp_state.creating.fetch_sub(1);
  sigprocmask(SIG_SETMASK, &old, nullptr);
  errno = err;
  return made;
}

// Makes the entry of a temporary file with make() and records it in the slot when made:
// either it is not there yet or the handler finds it.
template <typename Make>
bool make_recorded(TempSlot* slot, Make make) {
  return create_guarded([&] {
    bool made = make();
    if (made) slot->used.store(true);
    return made;
  });
}

TempSlot* find(int dir_fd, const std::string& name) {
  for (TempSlot& s : temp_state.slots)
    if (s.used.load() && s.dir_fd == dir_fd && name == s.name) return &s;
  return nullptr;
}

std::string random_tag() {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[8];
  if (getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes)) {
    // No entropy source: the exclusive create still keeps the name safe.
    static std::atomic<unsigned> counter{0};
    for (size_t i = 0; i < sizeof bytes; i++)
      bytes[i] = static_cast<unsigned char>((getpid() >> (i * 3)) ^ (counter++ * 131u));
  }
  std::string tag;
  for (unsigned char b : bytes) tag += digits[b % (sizeof digits - 1)];
  return tag;
}

// Unnamed files: whether the directory's file system makes them and how they get a name
// (AT_EMPTY_PATH needs a privilege, the /proc link does not); learned on first use.
struct UnnamedState {
  std::atomic<bool> tried;
  std::atomic<bool> usable;
  std::atomic<bool> empty_path_refused;
};
UnnamedState unnamed;

// Links the open unnamed file fd to name in dir_fd.
bool link_unnamed(int fd, int dir_fd, const char* name) {
  if (!unnamed.empty_path_refused) {
    if (linkat(fd, "", dir_fd, name, AT_EMPTY_PATH) == 0) return true;
    if (errno != ENOENT && errno != EPERM) return false;
    unnamed.empty_path_refused = true;
  }
  char proc[64];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  return linkat(AT_FDCWD, proc, dir_fd, name, AT_SYMLINK_FOLLOW) == 0;
}

}  // namespace

void temp_prepare() { install_handlers(); }

int temp_dir_create_file(const std::string& path) {
  int fd = -1;
  create_guarded([&] {
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    return fd >= 0;
  });
  return fd;
}

int temp_create_unnamed(int dir_fd, const std::string& base, std::string* name) {
  if (!unnamed.tried.load()) {
    // Without /proc an unprivileged tool could not give the file its name.
    unnamed.usable = access("/proc/self/fd", X_OK) == 0;
    unnamed.tried = true;
  }
  if (unnamed.usable) {
    int fd = openat(dir_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
      name->clear();
      return fd;
    }
    // A file system without unnamed files (or an error the named way reports better).
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) unnamed.usable = false;
  }
  return temp_create(dir_fd, base, name);
}

bool temp_commit_fd(int dir_fd, int fd, const std::string& name, const std::string& final) {
  if (!name.empty()) return temp_commit(dir_fd, name, final);
  if (link_unnamed(fd, dir_fd, final.c_str())) return true;
  if (errno != EEXIST) return false;
  // An entry of that name is replaced in one step: linked under a temporary name first.
  install_handlers();
  TempSlot* slot = take_slot();
  if (!slot) return false;
  for (int attempt = 0; attempt < 100; attempt++) {
    std::string temp = "." + final.substr(0, 200) + "." + random_tag() + ".part";
    std::memcpy(slot->name, temp.c_str(), temp.size() + 1);
    slot->dir_fd = dir_fd;
    if (make_recorded(slot, [&] { return link_unnamed(fd, dir_fd, temp.c_str()); }))
      return temp_commit(dir_fd, temp, final);
    if (errno != EEXIST) {
      int err = errno;
      give_back(slot);
      errno = err;
      return false;
    }
  }
  give_back(slot);
  errno = EEXIST;
  return false;
}

int temp_create(int dir_fd, const std::string& base, std::string* name) {
  install_handlers();
  TempSlot* slot = take_slot();
  if (!slot) return -1;
  std::string stem = "." + base.substr(0, 200) + ".";
  for (int attempt = 0; attempt < 100; attempt++) {
    std::string candidate = stem + random_tag() + ".part";
    std::memcpy(slot->name, candidate.c_str(), candidate.size() + 1);
    slot->dir_fd = dir_fd;
    int fd = -1;
    if (make_recorded(slot, [&] {
          fd = openat(dir_fd, candidate.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
          return fd >= 0;
        })) {
      *name = candidate;
      return fd;
    }
    if (errno != EEXIST) {
      int err = errno;
      give_back(slot);
      errno = err;
      return -1;
    }
  }
  give_back(slot);
  errno = EEXIST;
  return -1;
}

bool temp_commit(int dir_fd, const std::string& name, const std::string& final) {
  bool ok = renameat(dir_fd, name.c_str(), dir_fd, final.c_str()) == 0;
  int err = errno;
  if (TempSlot* s = find(dir_fd, name)) give_back(s);
  if (!ok) {
    unlinkat(dir_fd, name.c_str(), 0);
    errno = err;
  }
  return ok;
}

void temp_discard(int dir_fd, const std::string& name) {
  if (name.empty()) return;  // an unnamed file goes with its descriptor
  if (TempSlot* s = find(dir_fd, name)) give_back(s);
  unlinkat(dir_fd, name.c_str(), 0);
}

int temp_open_dir_of(const std::string& path, std::string* base) {
  size_t slash = path.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  *base = slash == std::string::npos ? path : path.substr(slash + 1);
  return open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

bool temp_dir_make(const std::string& parent, std::string* path) {
  install_handlers();
  DirSlot* slot = nullptr;
  for (DirSlot& d : temp_state.dirs)
    if (!d.used.load()) {
      slot = &d;
      break;
    }
  int parent_fd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (!slot || parent_fd < 0) {
    if (parent_fd >= 0) close(parent_fd);
    if (!slot) errno = EMFILE;
    return false;
  }
  for (int attempt = 0; attempt < 100; attempt++) {
    std::string name = ".redlib-" + random_tag().substr(0, 6);
    std::memcpy(slot->name, name.c_str(), name.size() + 1);
    slot->parent_fd = parent_fd;
    // No signal between making the directory and recording it.
    sigset_t block, old;
    fatal_signal_set(&block);
    sigprocmask(SIG_BLOCK, &block, &old);
    bool made = mkdirat(parent_fd, name.c_str(), 0700) == 0;
    int err = errno;
    if (made) slot->used.store(true);
    sigprocmask(SIG_SETMASK, &old, nullptr);
    if (made) {
      *path = (parent.empty() ? std::string(".") : parent) + "/" + name;
      return true;
    }
    if (err != EEXIST) {
      close(parent_fd);
      errno = err;
      return false;
    }
  }
  close(parent_fd);
  errno = EEXIST;
  return false;
}

void temp_dir_remove(const std::string& path) {
  for (DirSlot& d : temp_state.dirs) {
    if (!d.used.load()) continue;
    size_t slash = path.find_last_of('/');
    if (path.compare(slash + 1, std::string::npos, d.name) != 0) continue;
    remove_tree(d.parent_fd, d.name, 0);
    d.used.store(false);
    close(d.parent_fd);
    return;
  }
}
