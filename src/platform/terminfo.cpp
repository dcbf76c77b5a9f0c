// The compiled terminfo entry of a terminal kind, read for one capability.
#include "platform/terminfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int LEGACY_MAGIC = 0432;     // numbers of 16 bits
constexpr int EXTENDED_MAGIC = 01036;  // numbers of 32 bits
constexpr int CURSOR_ADDRESS = 10;     // index of cup among the string capabilities
constexpr size_t ENTRY_MAX = 1 << 16;  // larger files are no terminfo entry

int le16(const std::string& b, size_t at) {
  return int16_t(uint16_t(uint8_t(b[at])) | uint16_t(uint8_t(b[at + 1])) << 8);
}

// The whole of a regular file of at most ENTRY_MAX bytes, or false.
bool read_small_file(const std::string& path, std::string* out) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && size_t(st.st_size) <= ENTRY_MAX;
  if (ok) {
    out->resize(size_t(st.st_size));
    size_t got = 0;
    while (got < out->size()) {
      ssize_t n = read(fd, out->data() + got, out->size() - got);
      if (n <= 0) break;
      got += size_t(n);
    }
    ok = got == out->size();
  }
  close(fd);
  return ok;
}

}  // namespace

int terminfo_has_cursor_address(const std::string& entry) {
  if (entry.size() < 12) return -1;
  int magic = le16(entry, 0);
  if (magic != LEGACY_MAGIC && magic != EXTENDED_MAGIC) return -1;
  int names = le16(entry, 2), bools = le16(entry, 4), numbers = le16(entry, 6), strings = le16(entry, 8);
  if (names < 0 || bools < 0 || numbers < 0 || strings < 0) return -1;
  size_t at = 12 + size_t(names) + size_t(bools);
  at += at & 1;  // the numbers start on an even byte
  at += size_t(numbers) * (magic == EXTENDED_MAGIC ? 4 : 2);
  if (strings <= CURSOR_ADDRESS) return 0;
  at += 2 * CURSOR_ADDRESS;
  if (at + 2 > entry.size()) return -1;
  return le16(entry, at) >= 0 ? 1 : 0;  // -1 absent, -2 cancelled
}

bool terminal_addresses_cursor(const char* term) {
  if (!term || !*term) return true;
  if (std::strcmp(term, "dumb") == 0) return false;
  if (std::strchr(term, '/') || std::strcmp(term, ".") == 0 || std::strcmp(term, "..") == 0) return true;
  std::vector<std::string> dirs;
  if (const char* d = std::getenv("TERMINFO"); d && *d) dirs.push_back(d);
  if (const char* home = std::getenv("HOME"); home && *home) dirs.push_back(std::string(home) + "/.terminfo");
  if (const char* list = std::getenv("TERMINFO_DIRS"); list && *list) {
    std::string all = list;
    for (size_t start = 0; start <= all.size();) {
      size_t end = all.find(':', start);
      if (end == std::string::npos) end = all.size();
      dirs.push_back(end > start ? all.substr(start, end - start) : "/usr/share/terminfo");
      start = end + 1;
    }
  }
  for (const char* d : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) dirs.push_back(d);
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02x", unsigned(uint8_t(term[0])));
  for (const std::string& dir : dirs) {
    // Entries lie under their first letter, or its hex code on some systems.
    for (const std::string& sub : {std::string(1, term[0]), std::string(hex)}) {
      std::string entry;
      if (!read_small_file(dir + "/" + sub + "/" + term, &entry)) continue;
      int has = terminfo_has_cursor_address(entry);
      if (has >= 0) return has == 1;
    }
  }
  return true;
}
