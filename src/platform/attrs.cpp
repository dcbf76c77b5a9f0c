// DOS attributes and dates of host files.
//
// Read-only follows the owner's write permission of a file; hidden, system and archive
// (and read-only of a directory) live in the extended attribute user.DOSATTRIB as
// "0x%x", the form Samba and WINE use, or in memory for the run where the file system
// has no extended attributes. A file without the attribute counts as archive.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>

#include "platform/dos.h"
#include "platform/drivemap.h"
#include "platform/state.h"

using namespace platform;

static const char XATTR[] = "user.DOSATTRIB";

// This file's part of the DOS state.
static AttrState& attr_state = dos.attributes;

static uint16_t stored_bits(bool is_dir) {
  return DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_ARCHIVE | (is_dir ? DOS_ATTR_READONLY : 0);
}

// A descriptor of the object itself: read-only where the host allows it, else an
// O_PATH one whose extended attributes and mode are reached through /proc/self/fd
// (which names exactly that object). Never follows a link.
struct ObjectFd {
  HostFd fd;
  bool path_only = false;
  struct stat st {};
  bool open(const HostObject& obj) {
    fd = HostFd(openat(obj.dir.fd, obj.name.c_str(),
                       O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.fd < 0 && errno == EACCES) {
      fd = HostFd(openat(obj.dir.fd, obj.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
      path_only = true;
    }
    if (fd.fd < 0 || fstat(fd.fd, &st) != 0) return false;
    return S_ISREG(st.st_mode) || S_ISDIR(st.st_mode);
  }
  std::string proc() const { return "/proc/self/fd/" + std::to_string(fd.fd); }
  ssize_t get(char* buf, size_t size) const {
    return path_only ? getxattr(proc().c_str(), XATTR, buf, size)
                     : fgetxattr(fd.fd, XATTR, buf, size);
  }
  int set(const char* value, size_t size) const {
    return path_only ? setxattr(proc().c_str(), XATTR, value, size, 0)
                     : fsetxattr(fd.fd, XATTR, value, size, 0);
  }
  int remove() const {
    return path_only ? removexattr(proc().c_str(), XATTR) : fremovexattr(fd.fd, XATTR);
  }
  int chmod_to(mode_t mode) const {
    return path_only ? ::chmod(proc().c_str(), mode) : fchmod(fd.fd, mode);
  }
};

static uint16_t attributes_of(const ObjectFd& o) {
  bool is_dir = S_ISDIR(o.st.st_mode);
  uint16_t a = is_dir ? 0 : DOS_ATTR_ARCHIVE;
  auto m = attr_state.memory.find({o.st.st_dev, o.st.st_ino});
  if (m != attr_state.memory.end()) {
    a = m->second;
  } else {
    char buf[64];
    ssize_t n = o.get(buf, sizeof buf - 1);
    if (n > 2 && buf[0] == '0' && (buf[1] == 'x' || buf[1] == 'X')) {
      buf[n] = 0;
      a = uint16_t(std::strtoul(buf + 2, nullptr, 16));
    }
  }
  a &= stored_bits(is_dir);
  if (is_dir) return a | DOS_ATTR_DIRECTORY;
  if (!(o.st.st_mode & S_IWUSR)) a |= DOS_ATTR_READONLY;
  return a;
}

static int set_attributes_of(const ObjectFd& o, uint16_t attrs) {
  bool is_dir = S_ISDIR(o.st.st_mode);
  if (!is_dir) {
    mode_t mode = o.st.st_mode & 07777;
    mode = (attrs & DOS_ATTR_READONLY) ? mode & ~mode_t(0222) : mode | S_IWUSR;
    if (mode != (o.st.st_mode & 07777) && o.chmod_to(mode) != 0)
      return dos_fail(dos_error_from_errno(errno));
  }
  uint16_t bits = attrs & stored_bits(is_dir);
  uint16_t plain = is_dir ? 0 : DOS_ATTR_ARCHIVE;
  auto m = attr_state.memory.find({o.st.st_dev, o.st.st_ino});
  if (m != attr_state.memory.end()) {
    m->second = bits;
    return 0;
  }
  if (bits == plain) {
    o.remove();  // absent already is fine
    return 0;
  }
  char buf[16];
  int n = std::snprintf(buf, sizeof buf, "0x%x", unsigned(bits));
  if (o.set(buf, size_t(n)) != 0) {
    if (errno != ENOTSUP && errno != EPERM) return dos_fail(dos_error_from_errno(errno));
    attr_state.memory[{o.st.st_dev, o.st.st_ino}] = bits;
  }
  return 0;
}

uint16_t host_attributes(const HostObject& obj) {
  ObjectFd o;
  if (!o.open(obj)) return obj.is_dir ? DOS_ATTR_DIRECTORY : DOS_ATTR_ARCHIVE;
  return attributes_of(o);
}

int host_set_attributes(const HostObject& obj, uint16_t attrs) {
  ObjectFd o;
  if (!o.open(obj)) return dos_fail(o.fd.fd < 0 ? dos_error_from_errno(errno) : uint16_t(DOSERR_ACCESS_DENIED));
  return set_attributes_of(o, attrs);
}

int host_set_file_attributes(int fd, uint16_t attrs) {
  ObjectFd o;
  o.fd = HostFd(fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (o.fd.fd < 0 || fstat(o.fd.fd, &o.st) != 0) return dos_fail(dos_error_from_errno(errno));
  return set_attributes_of(o, attrs);
}

uint16_t host_file_attributes(int fd) {
  ObjectFd o;
  o.fd = HostFd(fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (o.fd.fd < 0 || fstat(o.fd.fd, &o.st) != 0) return DOS_ATTR_ARCHIVE;
  return attributes_of(o);
}

void attributes_forget(uint64_t dev, uint64_t ino) {
  attr_state.memory.erase({dev_t(dev), ino_t(ino)});
}

void attributes_reset() { attr_state.memory.clear(); }
