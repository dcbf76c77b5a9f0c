// Library scanning, fragment grouping and the expansion of one file through press.
#include "library.h"

#include <cstdio>
#include <cstring>

#include "hostio.h"
#include "platform/cp437.h"
#include "press/crc.h"
#include "press/press.h"

namespace {

// Turns library files into output files in three steps: scan_library walks the headers into a flat
// member list, group_items joins neighbouring fragments into items, and expand_item copies or
// decompresses one item and compares checksums. Problems travel as text in the damage fields or
// the returned string, where empty means none was found. The library handles, the current join and
// the first press message are shared by the whole file, so only one expansion can run at a time.
// press must already be set up on the host handles before a compressed item is expanded.
std::string format(const char* fmt, unsigned long long a = 0, unsigned long long b = 0) {
  char buf[256];
  std::snprintf(buf, sizeof buf, fmt, a, b);
  return buf;
}

const char* fault_text(HeaderFault fault) {
  switch (fault) {
    case HEADER_NO_MAGIC: return "no sub-file header here (magic or header length wrong)";
    case HEADER_CUT: return "header cut short by the end of the library";
    case HEADER_TYPE: return "unknown record type in the header";
    case HEADER_CRC: return "header CRC wrong";
    default: return "header unreadable";
  }
}

// Messages of press during one expansion: the first one is what went wrong.
std::string press_message;
void on_message(const char* text) {
  if (press_message.empty()) press_message = cp437_to_host_text(text, std::strlen(text));
}

// One read handle per library, opened on first use and kept for the whole run: the
// members of a library are read in order, mostly out of what the handle has buffered.
struct OpenLib {
  std::string path;
  int handle;
};
std::vector<OpenLib> open_libs;

// A failed open is not remembered, so a later call tries the path again. The handle is shared by
// scanning, expanding and CRC checks, so each user seeks before reading.
int lib_handle(const std::string& path) {
  for (const auto& l : open_libs)
    if (l.path == path) return l.handle;
  int h = host_open(path, "rb");
  if (h >= 0) open_libs.push_back(OpenLib{path, h});
  return h;
}

// The fragments of the file being expanded, for the input callback.
struct Join {
  const std::vector<Member>* members;
  const Item* item;
  size_t next;       // next part to hand out
  int handle;        // handle on the current part
  bool check_stored;
};
// Kept at file level because next_fragment has no parameter for its context. It points into the
// caller's lists, so it is only good during the expand_item call that set it.
Join join;

int open_part(size_t part) {
  const Member& m = (*join.members)[join.item->parts[part]];
  int h = lib_handle(m.lib);
  if (h < 0 || !host_seek(h, m.data_pos)) return -1;
  return h;
}

// Hands out the next part and returns 0, or 1 when none is left or it cannot be used. expand_item
// calls it for the first part and passes it to press for the rest.
int next_fragment(int* handle, uint32_t* stored, uint32_t* expanded, uint16_t* last_piece) {
  *handle = join.handle = -1;  // library handles stay open
  if (join.next >= join.item->parts.size()) return 1;
  const Member& m = (*join.members)[join.item->parts[join.next]];
  // group_items looks only at the first fragment's technique, so later fragments are checked here.
  // The message makes expand_item fail with this reason.
  if (static_cast<uint8_t>(m.h.technique) != TECH_LH5) {
    on_message("Unbekannte Kompressions Technik");
    return 1;
  }
  int h = open_part(join.next++);
  if (h < 0) return 1;
  *handle = join.handle = h;
  *stored = m.h.stored_size;
  if (expanded) *expanded = m.h.orig_size;
  *last_piece = m.h.piece_flags & 1;
  if (*last_piece) raw_in_set_exact(m.h.stored_size);
  return 0;
}

// CRC of a part's stored data.
bool stored_crc(const Member& m, uint16_t* crc) {
  int h = lib_handle(m.lib);
  if (h < 0 || !host_seek(h, m.data_pos)) return false;
  *crc = 0xFFFF;
  // With no stored data the CRC stays at its start value 0xFFFF, which is what the header must
  // then hold.
  return m.h.stored_size ? calc_crc(crc, h, m.h.stored_size, 0, nullptr) == 0 : true;
}

}  // namespace

std::string printable_name(const char* name) {
  std::string s = cp437_to_host_text(name, std::strlen(name));
  return s.empty() ? "(no name)" : s;
}

void scan_library(const std::string& path, std::vector<Member>& out) {
  int h = lib_handle(path);
  Member m{};
  m.lib = path;
  if (h < 0) {
    m.damage = "cannot open the library";
    out.push_back(m);
    return;
  }
  uint64_t size = host_size(h);
  if (size == 0) {
    m.damage = "library is empty";
    // No return is needed: with size 0 the loop below does not run, and this entry is the
    // library's only one.
    out.push_back(m);
  }
  uint64_t pos = 0;
  while (pos < size) {
    // Zeroed so that after a short read the name copied for the damage report holds no stray
    // bytes.
    uint8_t raw[SUB_HEADER_SIZE] = {};
    host_seek(h, pos);
    int32_t got = host_read(h, raw, SUB_HEADER_SIZE);
    m = Member{};
    m.lib = path;
    m.header_pos = pos;
    m.data_pos = pos + SUB_HEADER_SIZE;
    HeaderFault fault = sub_header_parse(raw, got < 0 ? 0 : static_cast<uint32_t>(got), &m.h);
    if (fault != HEADER_OK) {
      // Show what the damaged header claims to be, if anything.
      std::memcpy(m.h.name, raw + 26, 12);
      // A name may fill all 12 bytes, and the code that prints it relies on the terminator.
      m.h.name[12] = '\0';
      m.damage = format("at offset %llu: ", pos) + fault_text(fault);
      out.push_back(m);
      // The next header is found only through this one's stored size, which cannot be relied on
      // here.
      break;
    }
    if (!technique_known(m.h.technique)) {
      m.damage = format("unknown technique %llu", m.h.technique);
      out.push_back(m);
      break;
    }
    // Unsigned, so this wraps when the header itself passes the end; the test below therefore
    // checks that case too, and the message shows 0.
    uint64_t left = size - m.data_pos;
    if (size < m.data_pos || m.h.stored_size > left) {
      m.damage = format("stored size %llu runs past the end of the library (%llu bytes left)",
                        m.h.stored_size, size < m.data_pos ? 0 : left);
      out.push_back(m);
      break;
    }
    // Only this member is marked: its stored size fits in the library, so the scan can still go on
    // to the next header.
    if (technique_stored(m.h.technique) && m.h.stored_size != m.h.orig_size)
      m.damage = format("stored member with stored size %llu but expanded size %llu",
                        m.h.stored_size, m.h.orig_size);
    out.push_back(m);
    pos = m.data_pos + m.h.stored_size;
  }
}

// Fragments are joined only when they are neighbours in the list, so libraries must be scanned in
// disk order. Pieces 1, 2 and 3 of one name, with the last flag on 3, become one item of three
// parts; a damaged member or one with piece 0 becomes an item of its own.
std::vector<Item> group_items(const std::vector<Member>& members) {
  std::vector<Item> items;
  size_t i = 0;
  while (i < members.size()) {
    const Member& m = members[i];
    Item item;
    item.parts.push_back(i++);
    if (!m.damage.empty() || m.h.piece == 0) {
      items.push_back(item);
      continue;
    }
    if (m.h.piece != 1) item.damage = format("fragment %llu without the fragments before it", m.h.piece);
    if (static_cast<uint8_t>(m.h.technique) != TECH_LH5)
      item.damage = "split file that is not compressed";
    uint16_t piece = m.h.piece;
    bool last = m.h.piece_flags & 1;
    // Damage set above skips the loop, so the item keeps its single part.
    while (!last && item.damage.empty()) {
      if (i >= members.size()) {
        item.damage = format("fragment %llu missing (give the libraries of the next disks)", piece + 1u);
        break;
      }
      const Member& n = members[i];
      // The member that does not fit is not consumed. After pieces 1 and 3, the first item reports
      // fragment 2 missing, and piece 3 starts its own item, reported as lacking the fragments
      // before it.
      if (!n.damage.empty() || n.h.piece != piece + 1 || std::strcmp(n.h.name, m.h.name) != 0) {
        item.damage = format("fragment %llu missing", piece + 1u);
        break;
      }
      item.parts.push_back(i++);
      piece = n.h.piece;
      last = n.h.piece_flags & 1;
    }
    items.push_back(item);
  }
  return items;
}

std::string expand_item(const std::vector<Member>& members, const Item& item, int out_handle,
                        bool check_stored) {
  const Member& first = members[item.parts[0]];
  if (!first.damage.empty()) return first.damage;
  if (!item.damage.empty()) return item.damage;
  join = Join{&members, &item, 0, -1, check_stored};
  uint32_t orig = first.h.orig_size;
  if (technique_stored(first.h.technique)) {
    // One part is enough here, because group_items marks split files damaged unless they are
    // TECH_LH5.
    int h = open_part(0);
    if (h < 0) return "cannot read the library";
    uint8_t buf[65536];
    uint32_t left = first.h.stored_size;
    while (left > 0) {
      uint32_t n = left < sizeof buf ? left : static_cast<uint32_t>(sizeof buf);
      if (host_read(h, buf, n) != static_cast<int32_t>(n)) return "library ends inside the member";
      if (host_write(out_handle, buf, n) != static_cast<int32_t>(n)) return "cannot write the output";
      left -= n;
    }
  } else {
    // Must come before next_fragment, which can itself record a message; text left from an earlier
    // item would fail this one.
    press_message.clear();
    uint32_t out_left = 0;
    int handle = -1;
    uint32_t stored = 0, expanded = 0;
    uint16_t last = 0;
    if (next_fragment(&handle, &stored, &expanded, &last) != 0) return "cannot read the library";
    int rc = press(PRESS_EXPAND, 0, handle, out_handle, next_fragment, nullptr, on_message,
                   on_message, stored, orig, nullptr, &out_left, last, 1, 1);
    join.handle = -1;
    // Any message counts as a failure, even when press returns 0.
    if (rc != 0 || !press_message.empty())
      return press_message.empty() ? std::string("cannot expand") : press_message;
    // next counts the parts handed out, so a smaller value means that press finished without
    // asking for the rest.
    if (join.next != item.parts.size()) return "stream ended before its last fragment";
  }
  // This CRC covers everything written since the handle was opened, so each item needs a freshly
  // opened output handle.
  uint16_t crc = host_crc(out_handle);
  if (crc != first.h.crc_orig)
    return format("expanded CRC wrong (header %04llX, data %04llX)", first.h.crc_orig, crc);
  // The CRC over the stored data (block CRCs included), after the more telling checks.
  if (check_stored)
    for (size_t p : item.parts) {
      uint16_t scrc = 0;
      if (!stored_crc(members[p], &scrc)) return "cannot read the stored data";
      if (scrc != members[p].h.crc_stored)
        return format("stored CRC wrong (header %04llX, data %04llX)", members[p].h.crc_stored, scrc);
    }
  return {};
}
