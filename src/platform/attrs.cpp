// DOS attributes and dates of host files.
//
// Read-only follows the owner's write permission of a file; hidden, system and archive
// (and read-only of a directory) live in the extended attribute user.DOSATTRIB as
// "0x%x", the form Samba and WINE use, or in memory for the run where the file system
// has no extended attributes. A file without the attribute counts as archive.
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>

#include "platform/dos.h"
#include "platform/drives.h"

static const char XATTR[] = "user.DOSATTRIB";

struct AttrState {
  std::map<std::string, uint16_t> memory;  // where the file system has no xattrs
};
static AttrState attr_state;

static uint16_t stored_bits(bool is_dir) {
  return DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_ARCHIVE | (is_dir ? DOS_ATTR_READONLY : 0);
}

uint16_t host_attributes(const std::string& host_path, bool is_dir) {
  uint16_t a = is_dir ? 0 : DOS_ATTR_ARCHIVE;
  auto m = attr_state.memory.find(host_path);
  if (m != attr_state.memory.end()) {
    a = m->second;
  } else {
    char buf[64];
    ssize_t n = getxattr(host_path.c_str(), XATTR, buf, sizeof buf - 1);
    if (n > 2 && buf[0] == '0' && (buf[1] == 'x' || buf[1] == 'X')) {
      buf[n] = 0;
      a = uint16_t(std::strtoul(buf + 2, nullptr, 16));
    }
  }
  a &= stored_bits(is_dir);
  if (is_dir) return a | DOS_ATTR_DIRECTORY;
  struct stat st;
  if (stat(host_path.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR)) a |= DOS_ATTR_READONLY;
  return a;
}

int host_set_attributes(const std::string& host_path, bool is_dir, uint16_t attrs) {
  if (!is_dir) {
    struct stat st;
    if (stat(host_path.c_str(), &st) != 0) return dos_fail(dos_error_from_errno(errno));
    mode_t mode = st.st_mode & 07777;
    mode = (attrs & DOS_ATTR_READONLY) ? mode & ~mode_t(0222) : mode | S_IWUSR;
    if (mode != (st.st_mode & 07777) && chmod(host_path.c_str(), mode) != 0)
      return dos_fail(dos_error_from_errno(errno));
  }
  uint16_t bits = attrs & stored_bits(is_dir);
  uint16_t plain = is_dir ? 0 : DOS_ATTR_ARCHIVE;
  auto m = attr_state.memory.find(host_path);
  if (m != attr_state.memory.end()) {
    m->second = bits;
    return 0;
  }
  if (bits == plain) {
    removexattr(host_path.c_str(), XATTR);  // absent already is fine
    return 0;
  }
  char buf[16];
  int n = std::snprintf(buf, sizeof buf, "0x%x", unsigned(bits));
  if (setxattr(host_path.c_str(), XATTR, buf, size_t(n), 0) != 0) {
    if (errno != ENOTSUP && errno != EPERM) return dos_fail(dos_error_from_errno(errno));
    attr_state.memory[host_path] = bits;
  }
  return 0;
}

void attributes_forget(const std::string& host_path) { attr_state.memory.erase(host_path); }

void attributes_move(const std::string& from, const std::string& to) {
  auto m = attr_state.memory.find(from);
  if (m == attr_state.memory.end()) return;
  uint16_t v = m->second;
  attr_state.memory.erase(m);
  attr_state.memory[to] = v;
}

void attributes_reset() { attr_state.memory.clear(); }

// --- Dates -----------------------------------------------------------------------------

void dos_pack_time(int64_t t, uint16_t* date, uint16_t* time) {
  time_t tt = time_t(t);
  struct tm tm {};
  localtime_r(&tt, &tm);
  int year = tm.tm_year + 1900;
  if (year < 1980) {  // before the DOS epoch: its first moment
    *date = (1 << 5) | 1;
    *time = 0;
    return;
  }
  if (year > 2107) {
    *date = uint16_t((127 << 9) | (12 << 5) | 31);
    *time = uint16_t((23 << 11) | (59 << 5) | 29);
    return;
  }
  *date = uint16_t(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  *time = uint16_t((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

int64_t dos_unpack_time(uint16_t date, uint16_t time) {
  struct tm tm {};
  tm.tm_year = (date >> 9) + 80;
  tm.tm_mon = ((date >> 5) & 15) - 1;
  tm.tm_mday = date & 31;
  tm.tm_hour = time >> 11;
  tm.tm_min = (time >> 5) & 63;
  tm.tm_sec = (time & 31) * 2;
  tm.tm_isdst = -1;
  return int64_t(mktime(&tm));
}
