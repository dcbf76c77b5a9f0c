// Directory search (functions 4Eh and 4Fh).
//
// Find first collects the matching entries of the directory, sorted by name, into a
// slot of a small table; the 21 reserved bytes of the caller's record name the slot
// and the position, so a copied record goes on from where it was copied.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/dos.h"
#include "platform/drivemap.h"
#include "platform/names.h"
#include "platform/state.h"

using namespace platform;

// This file's part of the DOS state.
static FindState& find_state = dos.find;

void find_reset() { find_state = FindState{}; }

// Reserved bytes: 'D' 'V', slot (16 bits), search id (32 bits), position (32 bits).
static void put_state(DosFindData* r, int slot, uint32_t id, uint32_t pos) {
  std::memset(r->reserved, 0, sizeof r->reserved);
  r->reserved[0] = 'D';
  r->reserved[1] = 'V';
  uint16_t s = uint16_t(slot);
  std::memcpy(r->reserved + 2, &s, 2);
  std::memcpy(r->reserved + 4, &id, 4);
  std::memcpy(r->reserved + 8, &pos, 4);
}

static void fill(DosFindData* r, const FoundEntry& e) {
  r->attributes = e.attributes;
  r->time = e.time;
  r->date = e.date;
  r->size = e.size;
  std::memset(r->name, 0, sizeof r->name);
  std::memcpy(r->name, e.name.data(), std::min(e.name.size(), sizeof r->name - 1));
}

static int fail_find(uint16_t code) {
  dos_set_last_error(code);
  return code;
}

static void collect(const DosPath& where, const std::string& pattern, uint16_t wanted,
                    std::vector<FoundEntry>* out) {
  std::map<std::string, std::string> names;  // DOS name -> host name (upper case first)
  each_dir_name(where.dirs, pattern, [&](const std::string& u, const std::string& n) {
    auto it = names.find(u);
    if (it == names.end() || n == u || (it->second != u && n < it->second)) names[u] = n;
  });
  for (const auto& [u, n] : names) {
    // Visibility as the path walk sees it (links out of the medium, devices).
    HostObject obj;
    if (!host_lookup(where.dirs, n, &obj)) continue;
    struct stat st;
    if (fstatat(obj.dir.fd, obj.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    uint16_t a = host_attributes(obj);
    if (a & (DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY) & ~wanted) continue;
    FoundEntry f;
    f.name = u;
    f.attributes = uint8_t(a);
    dos_pack_time(int64_t(st.st_mtime), &f.date, &f.time);
    f.size = obj.is_dir ? 0 : (st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : uint32_t(st.st_size));
    out->push_back(f);
  }
  if (where.drive == dos.drive_map.boot && where.dir_dos.empty() && !names.count("COMMAND.COM") &&
      dos_upper(pattern) == "COMMAND.COM") {
    // The command interpreter of the emulated machine (DOS 6.22, 31 May 1994), found
    // when asked for by name; listings show only what the drive holds.
    FoundEntry f{"COMMAND.COM", DOS_ATTR_ARCHIVE, uint16_t(6 << 11 | 22 << 5),
                 uint16_t((14 << 9) | (5 << 5) | 31), 54645};
    out->insert(std::lower_bound(out->begin(), out->end(), f,
                                 [](const FoundEntry& a, const FoundEntry& b) {
                                   return a.name < b.name;
                                 }),
                f);
  }
}

int dos_find_first(const char* pattern, uint16_t attributes, DosFindData* result) {
  DosPath p;
  int rc = resolve_path(pattern, &p, false, true);
  if (rc) return rc;
  if (p.name.empty() || !p.valid) return fail_find(DOSERR_PATH_NOT_FOUND);
  std::vector<FoundEntry> entries;
  collect(p, p.name, attributes, &entries);
  if (entries.empty())
    return fail_find(dos_has_wildcards(p.name) ? DOSERR_NO_MORE_FILES : DOSERR_FILE_NOT_FOUND);
  // Reuse the slot of the oldest search.
  int slot = 0;
  for (int i = 1; i < SEARCH_SLOTS; ++i)
    if (find_state.slots[i].id < find_state.slots[slot].id) slot = i;
  Search& s = find_state.slots[slot];
  s.id = find_state.next_id++;
  s.drive = p.drive;
  s.generation = dos.drive_map.drives[p.drive].generation;
  s.entries = std::move(entries);
  fill(result, s.entries[0]);
  put_state(result, slot, s.id, 1);
  return 0;
}

int dos_find_next(DosFindData* result) {
  uint16_t slot;
  uint32_t id, pos;
  std::memcpy(&slot, result->reserved + 2, 2);
  std::memcpy(&id, result->reserved + 4, 4);
  std::memcpy(&pos, result->reserved + 8, 4);
  if (result->reserved[0] != 'D' || result->reserved[1] != 'V' || slot >= SEARCH_SLOTS ||
      find_state.slots[slot].id != id || id == 0)
    return fail_find(DOSERR_NO_MORE_FILES);
  Search& s = find_state.slots[slot];
  const Drive& d = dos.drive_map.drives[s.drive];
  if (d.inserted < 0 || d.generation != s.generation) {
    critical_error(s.drive, 2, false);
    return dos_last_error();
  }
  if (pos >= s.entries.size()) return fail_find(DOSERR_NO_MORE_FILES);
  fill(result, s.entries[pos]);
  put_state(result, slot, id, pos + 1);
  return 0;
}
