// redlib: lists, tests and extracts the library files of a distribution, and writes
// libraries from LHA archives.
//
//   redlib list LIB...
//   redlib test LIB...
//   redlib extract [-C DIR] LIB... [NAME...]
//   redlib pack [-s BLOCKS] LIB [LIB...] -- ARCHIVE.lzh...
//   redlib create [-0] [-1..-9] [-s BLOCKS] LIB FILE...
//   redlib add [-0] [-1..-9] LIB FILE...
//   redlib dist [-n] ... --size SIZE --name NAME --version VERSION PRODUCT_DIR OUT_DIR
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "create.h"
#include "dist.h"
#include "hostio.h"
#include "library.h"
#include "pack.h"
#include "tempfile.h"
#include "platform/cp437.h"
#include "platform/drives.h"

namespace fs = std::filesystem;

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: redlib list LIB...\n"
               "       redlib test LIB...\n"
               "       redlib extract [-C DIR] LIB... [NAME...]\n"
               "       redlib pack [-s BLOCKS] LIB [LIB...] -- ARCHIVE.lzh...\n"
               "       redlib create [-0] [-1..-9] [-s BLOCKS] LIB FILE...\n"
               "       redlib add [-0] [-1..-9] LIB FILE...\n"
               "       redlib dist [-n] ... --size SIZE --name NAME --version VERSION PRODUCT_DIR OUT_DIR\n");
  return 2;
}

std::vector<Member> scan_all(const std::vector<std::string>& libs) {
  std::vector<Member> members;
  for (const auto& l : libs) scan_library(l, members);
  return members;
}

const char* technique_name(uint16_t t) {
  if (technique_stored(t)) return "stored";
  if (static_cast<uint8_t>(t) == TECH_LH5) return "-lh5-";
  return "?";
}

void report_damage(const Member& m, const std::string& what) {
  std::printf("%s: %s: %s\n", host_text_escaped(m.lib).c_str(), printable_name(m.h.name).c_str(),
              host_text_escaped(what).c_str());
}

void tool_error(const std::string& what) {
  std::fprintf(stderr, "redlib: %s\n", host_text_escaped(what).c_str());
}

int cmd_list(const std::vector<std::string>& libs) {
  std::vector<Member> members = scan_all(libs);
  int rc = 0;
  std::printf("%-12s %5s %-6s %10s %10s %-10s %-8s %-4s %-4s\n", "NAME", "FRAG", "TECH",
              "STORED", "EXPANDED", "DATE", "TIME", "CRC", "XCRC");
  for (const auto& m : members) {
    if (!m.damage.empty()) {
      report_damage(m, m.damage);
      rc = 1;
      continue;
    }
    const SubFileHeader& h = m.h;
    std::printf("%-12s %4u%c %-6s %10u %10u %04u-%02u-%02u %02u:%02u:%02u %04X %04X\n",
                printable_name(h.name).c_str(), h.piece, (h.piece_flags & 1) ? 'L' : ' ',
                technique_name(h.technique), h.stored_size, h.orig_size, (h.date >> 9) + 1980u,
                (h.date >> 5) & 15u, h.date & 31u, h.time >> 11, (h.time >> 5) & 63u,
                (h.time & 31u) * 2, h.crc_stored, h.crc_orig);
  }
  return rc;
}

int cmd_test(const std::vector<std::string>& libs) {
  std::vector<Member> members = scan_all(libs);
  std::vector<Item> items = group_items(members);
  int damaged = 0;
  for (const auto& item : items) {
    int sink = host_open_sink();
    std::string what = expand_item(members, item, sink, true);
    host_close(sink);
    if (!what.empty()) {
      report_damage(members[item.parts[0]], what);
      damaged++;
    }
  }
  std::printf("%zu files, %d damaged\n", items.size(), damaged);
  return damaged ? 1 : 0;
}

// Names that stay inside the output directory: no separators, no "..", no drive.
bool safe_name(const char* name) {
  if (!*name || std::strcmp(name, ".") == 0) return false;
  if (std::strstr(name, "..")) return false;
  for (const char* p = name; *p; p++)
    if (*p == '/' || *p == '\\' || *p == ':' || static_cast<unsigned char>(*p) < 0x20) return false;
  return true;
}

// The header's DOS date and time as local time (the platform's conversion, so that
// extracted files carry the dates the installer would give them); -1 when invalid.
std::time_t dos_time(uint16_t date, uint16_t time) {
  return static_cast<std::time_t>(dos_unpack_time(date, time));
}

int cmd_extract(const std::string& dir, const std::vector<std::string>& libs,
                const std::vector<std::string>& names) {
  std::vector<Member> members = scan_all(libs);
  std::vector<Item> items = group_items(members);
  int rc = 0;
  std::error_code ec;
  fs::create_directories(dir, ec);
  // Every file goes through the one descriptor of the output directory: renaming or
  // swapping entries of the path meanwhile cannot redirect a single write.
  int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) {
    tool_error("cannot open " + dir + ": " + std::strerror(errno));
    return 1;
  }
  for (const auto& item : items) {
    const Member& m = members[item.parts[0]];
    if (m.damage.empty() && !names.empty()) {
      bool wanted = false;
      for (const auto& n : names) wanted = wanted || dos_name_match(n.c_str(), m.h.name);
      if (!wanted) continue;
    }
    if (m.damage.empty() && !safe_name(m.h.name)) {
      report_damage(m, "refused: the name would leave the output directory");
      rc = 1;
      continue;
    }
    if (!m.damage.empty() || !item.damage.empty()) {
      report_damage(m, m.damage.empty() ? item.damage : m.damage);
      rc = 1;
      continue;
    }
    // Written under a new temporary name and renamed onto its own only when complete
    // and checked: an interrupted or damaged extraction never leaves a file under the
    // member's name that looks whole, and a file that is there stays until then.
    std::string part;
    int fd = temp_create(dir_fd, m.h.name, &part);
    if (fd < 0) {
      report_damage(m, "cannot create a file in " + dir + ": " + std::strerror(errno));
      rc = 1;
      continue;
    }
    int out = host_adopt(fd, true);
    std::string what = expand_item(members, item, out, false);
    if (what.empty() && !host_flush(out))
      what = std::string("cannot write ") + printable_name(m.h.name) + ": " + std::strerror(errno);
    if (what.empty()) {
      std::time_t t = dos_time(m.h.date, m.h.time);
      if (t != static_cast<std::time_t>(-1)) host_set_mtime(out, t);
    }
    if (!host_close(out) && what.empty())
      what = std::string("cannot write ") + printable_name(m.h.name) + ": " + std::strerror(errno);
    if (!what.empty()) {
      temp_discard(dir_fd, part);
      report_damage(m, what);
      rc = 1;
      continue;
    }
    if (!temp_commit(dir_fd, part, m.h.name)) {
      report_damage(m, "cannot create " + (fs::path(dir) / m.h.name).string() + ": " +
                           std::strerror(errno));
      rc = 1;
    }
  }
  close(dir_fd);
  return rc;
}

// A further library argument: an existing file that starts like a library (or is empty).
bool is_library(const std::string& arg) {
  std::FILE* f = std::fopen(arg.c_str(), "rb");
  if (!f) return false;
  char magic[2] = {};
  size_t got = std::fread(magic, 1, 2, f);
  std::fclose(f);
  return got == 0 || (got == 2 && magic[0] == 'R' && magic[1] == 'R');
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage();
  std::string cmd = args[0];
  args.erase(args.begin());
  if (cmd == "list" || cmd == "test") {
    if (args.empty()) return usage();
    return cmd == "list" ? cmd_list(args) : cmd_test(args);
  }
  if (cmd == "extract") {
    std::string dir = ".";
    if (args.size() >= 2 && args[0] == "-C") {
      dir = args[1];
      args.erase(args.begin(), args.begin() + 2);
    }
    // Libraries first (existing files), then member names.
    std::vector<std::string> libs, names;
    for (const auto& a : args) {
      if (libs.empty() || (names.empty() && is_library(a))) libs.push_back(a);
      else names.push_back(a);
    }
    if (libs.empty()) return usage();
    return cmd_extract(dir, libs, names);
  }
  if (cmd == "create") return create_command(args);
  if (cmd == "add") return add_command(args);
  if (cmd == "dist") return dist_command(args);
  if (cmd == "pack") {
    unsigned blocks = 0;
    if (args.size() >= 2 && args[0] == "-s") {
      blocks = static_cast<unsigned>(std::strtoul(args[1].c_str(), nullptr, 10));
      args.erase(args.begin(), args.begin() + 2);
    }
    std::vector<std::string> libs, archives;
    bool after = false;
    for (const auto& a : args) {
      if (a == "--") after = true;
      else (after ? archives : libs).push_back(a);
    }
    if (libs.empty() || archives.empty()) return usage();
      return pack_command(libs, archives, blocks);
  }
  return usage();
}
