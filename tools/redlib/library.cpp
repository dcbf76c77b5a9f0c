// Library scanning, fragment grouping and the expansion of one file through the codec.
#include "library.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "hostio.h"
#include "platform/cp437.h"
#include "press/blockin.h"
#include "press/crc.h"
#include "press/lh5dec.h"
#include "press/libscan.h"

namespace {

// Turns library files into a list of members, groups split members into items, and unpacks an item
// into an output handle while checking it. scan_library records damage in the member rather than
// stopping, group_items joins fragments by their place in that list, and expand_item takes the
// list and one item and returns an empty string on success or the reason for the failure.
// Compressed data flows from the library handles through Join's callbacks into the block reader,
// then the decoder, then host_write. Scanning and the free expand functions share the single
// main_expander with its open handles, decoder and input buffer.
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

}  // namespace

// The decoder starts without a reader; expand_fragments hands it a real one through start() for
// each file.
Expander::Expander() : decoder_(BlockReader::source, nullptr) {}

Expander::~Expander() {
  for (const auto& l : libs_) host_close(l.handle);
}

// One read handle per library, opened on first use and kept: the members of a library
// are read in order, mostly out of what the handle has buffered.
int Expander::lib_handle(const std::string& path, std::string* why) {
  // The path is compared as text, so two spellings of one file get two handles. A failed open is
  // not remembered and is tried again on the next call.
  for (const auto& l : libs_)
    if (l.path == path) return l.handle;
  std::string reason;
  int h = host_open_input(path, &reason);
  if (h < 0 && why) *why = reason;
  if (h >= 0) libs_.push_back(OpenLib{path, h});
  return h;
}

// The handle is shared by all members of a library and its position moves with each use, so it is
// placed on the member's data here before anyone reads.
int Expander::open_part(const Member& m) {
  int h = lib_handle(m.lib);
  if (h < 0 || !host_seek(h, m.data_pos)) return -1;
  return h;
}

// Built on first use and kept until the program exits. Its decoder, buffer and handles are not
// locked, so two threads must not expand through it at once.
Expander& main_expander() {
  static Expander expander;
  return expander;
}

namespace {

// The fragments of the file being expanded, for the block reader's callbacks.
struct Join {
  const std::vector<Fragment>* parts;
  // Moves on only when a part was really handed out, so at the end it is also the number of parts
  // used.
  size_t next;      // next part to hand out
  // -1 until join_next has chosen the first part.
  int handle;       // handle on the current part
  std::string message;
};

int32_t join_read(void* context, uint8_t* buffer, uint32_t count) {
  return host_read(static_cast<Join*>(context)->handle, buffer, count);
}

// Returns 0 with the next part ready to read, or 1 when there is none, its technique is not LH5 or
// the seek fails. Only the technique case leaves a message; callers word the others themselves.
int join_next(void* context, uint32_t* stored, uint32_t* expanded, uint16_t* last_piece) {
  Join* j = static_cast<Join*>(context);
  if (j->next >= j->parts->size()) return 1;
  const Fragment& f = (*j->parts)[j->next];
  if (static_cast<uint8_t>(f.technique) != TECH_LH5) {
    if (j->message.empty()) j->message = "Unbekannte Kompressions Technik";
    return 1;
  }
  if (!host_seek(f.handle, f.pos)) return 1;
  j->handle = f.handle;
  j->next++;
  *stored = f.stored;
  if (expanded) *expanded = 0;
  *last_piece = f.last ? 1 : 0;
  return 0;
}

std::string host_message(const char* text) { return cp437_to_host_text(text, std::strlen(text)); }

}  // namespace

// CRC of a part's stored data.
bool Expander::stored_crc(const Member& m, uint16_t* crc) {
  // The CRC starts at 0xFFFF, so a member with no stored bytes yields 0xFFFF. A short read counts
  // as a failure, just as an error does.
  int h = open_part(m);
  if (h < 0) return false;
  *crc = 0xFFFF;
  uint8_t buf[65536];
  for (uint32_t left = m.h.stored_size; left > 0;) {
    uint32_t n = left < sizeof buf ? left : static_cast<uint32_t>(sizeof buf);
    if (host_read(h, buf, n) != static_cast<int32_t>(n)) return false;
    updcrc(crc, buf, n);
    left -= n;
  }
  return true;
}

std::string printable_name(const char* name) {
  std::string s = cp437_to_host_text(name, std::strlen(name));
  return s.empty() ? "(no name)" : s;
}

namespace {

int32_t lib_read_at(void* context, uint64_t pos, uint8_t* buffer, uint32_t count) {
  int h = *static_cast<int*>(context);
  return host_seek(h, pos) ? host_read(h, buffer, count) : -1;
}

}  // namespace

void scan_library(const std::string& path, std::vector<Member>& out) {
  std::string why;
  int h = main_expander().lib_handle(path, &why);
  Member m{};
  m.lib = path;
  if (h < 0) {
    m.damage = "cannot open the library: " + why;
    out.push_back(m);
    return;
  }
  uint64_t size = host_size(h);
  if (size == 0) {
    m.damage = "library is empty";
    out.push_back(m);
  }
  // The scan keeps a pointer to h, so h has to outlive it.
  LibraryScan scan(lib_read_at, &h, size);
  LibEntry e;
  while (scan.next(&e)) {
    m = Member{};
    m.lib = path;
    m.header_pos = e.header_pos;
    m.data_pos = e.data_pos;
    m.h = e.h;
    // The first fault found wins, and a damaged entry is still added to the list so that it can be
    // reported.
    if (e.fault != HEADER_OK) {
      // Show what the damaged header claims to be, if anything.
      std::memcpy(m.h.name, e.claimed_name, sizeof m.h.name);
      m.damage = format("at offset %llu: ", e.header_pos) + fault_text(e.fault);
    } else if (!e.known) {
      m.damage = format("unknown technique %llu", m.h.technique);
    } else if (e.cut) {
      // The guard keeps the subtraction from wrapping when the data would start beyond the end.
      // With size 1000, data at 900 and a stored size of 300, the message says 100 bytes left.
      uint64_t left = size < m.data_pos ? 0 : size - m.data_pos;
      m.damage = format("stored size %llu runs past the end of the library (%llu bytes left)",
                        m.h.stored_size, left);
    } else if (technique_stored(m.h.technique) && m.h.stored_size != m.h.orig_size) {
      m.damage = format("stored member with stored size %llu but expanded size %llu",
                        m.h.stored_size, m.h.orig_size);
    }
    out.push_back(m);
  }
}

// Items hold indexes into members, so expand_item must get the same list, in the same order.
// Pieces 1, 2 and 3 of one name, with the last flag on 3, become one item with three parts.
std::vector<Item> group_items(const std::vector<Member>& members) {
  std::vector<Item> items;
  size_t i = 0;
  while (i < members.size()) {
    const Member& m = members[i];
    Item item;
    item.parts.push_back(i++);
    // A damaged member or an unsplit one (piece 0) stands alone. The item's own damage stays empty
    // here, since the member carries the reason.
    if (!m.damage.empty() || m.h.piece == 0) {
      items.push_back(item);
      continue;
    }
    switch (split_continues(1, m.h.piece, m.h.technique)) {
      case split_out_of_order:
        item.damage = format("fragment %llu without the fragments before it", m.h.piece);
        break;
      case split_not_compressed: item.damage = "split file that is not compressed"; break;
      case split_ok: break;
    }
    uint16_t piece = m.h.piece;
    bool last = m.h.piece_flags & 1;
    while (!last && item.damage.empty()) {
      if (i >= members.size()) {
        item.damage = format("fragment %llu missing (give the libraries of the next disks)", piece + 1u);
        break;
      }
      const Member& n = members[i];
      // i is not advanced on a mismatch, so the member that does not fit starts an item of its
      // own. After piece 1, a piece 3 ends the first item with "fragment 2 missing".
      if (!n.damage.empty() || split_continues(static_cast<uint16_t>(piece + 1), n.h.piece, n.h.technique) != split_ok ||
          std::strcmp(n.h.name, m.h.name) != 0) {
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

std::string expand_fragments(const std::vector<Fragment>& parts, uint32_t orig, int out_handle,
                             size_t* used) {
  return main_expander().expand_fragments(parts, orig, out_handle, used);
}

std::string expand_item(const std::vector<Member>& members, const Item& item, int out_handle,
                        bool check_stored) {
  return main_expander().expand_item(members, item, out_handle, check_stored);
}

std::string Expander::expand_fragments(const std::vector<Fragment>& parts, uint32_t orig,
                                       int out_handle, size_t* used) {
  uint8_t* in_buf = in_buf_;
  Lh5Decoder& decoder = decoder_;
  *used = 0;
  Join join{&parts, 0, -1, {}};
  uint32_t stored = 0;
  uint16_t last = 0;
  // The first part is taken before the reader opens, because open needs its stored size and last
  // flag. An empty list of parts ends here too, with *used at 0.
  if (join_next(&join, &stored, nullptr, &last) != 0)
    return join.message.empty() ? "cannot read the library" : host_message(join.message.c_str());
  BlockReader reader(in_buf, sizeof in_buf_);
  reader.open(BlockInput{join_read, join_next, nullptr, &join}, stored, last != 0, true, true);
  decoder.start(BlockReader::source, &reader);
  std::string what;
  for (uint32_t left = orig; left > 0 && what.empty();) {
    uint32_t n = left < LH5_CHUNK_MAX ? left : LH5_CHUNK_MAX;
    const uint8_t* chunk = nullptr;
    Lh5Result r = decoder.decode(n, &chunk);
    if (r != lh5_ok) {
      // The message from join_next goes first, as it names the cause more closely than the
      // reader's or decoder's result.
      if (!join.message.empty()) what = join.message;
      else if (reader.fault() == block_corrupt)
        what = "Die Eingabedatei ist zerst\x94rt; kann nicht weiter entpacken.";
      else if (reader.fault() == block_read_failed) what = "Das Entpacken abgebrochen";
      else what = lh5_result_text(r);
      // The German texts hold CP437 bytes (\x94 is ö, \x84 is ä) and must be converted before they
      // reach the host.
      what = host_message(what.c_str());
    } else if (host_write(out_handle, chunk, n) != static_cast<int32_t>(n)) {
      what = host_message("Kann Dateien w\x84hrend des entpackens nicht schreiben");
    }
    left -= n;
  }
  *used = join.next;
  return what;
}

std::string Expander::expand_item(const std::vector<Member>& members, const Item& item,
                                  int out_handle, bool check_stored) {
  const Member& first = members[item.parts[0]];
  // Both places are checked because group_items notes a damaged member only in the member and a
  // broken fragment chain only in the item.
  if (!first.damage.empty()) return first.damage;
  if (!item.damage.empty()) return item.damage;
  uint32_t orig = first.h.orig_size;
  if (technique_stored(first.h.technique)) {
    int h = open_part(first);
    if (h < 0) return "cannot read the library";
    uint8_t buf[65536];
    // Copies by stored size alone; scan_library has already marked stored members whose two sizes
    // differ as damaged.
    uint32_t left = first.h.stored_size;
    while (left > 0) {
      uint32_t n = left < sizeof buf ? left : static_cast<uint32_t>(sizeof buf);
      if (host_read(h, buf, n) != static_cast<int32_t>(n)) return "library ends inside the member";
      if (host_write(out_handle, buf, n) != static_cast<int32_t>(n)) return "cannot write the output";
      left -= n;
    }
  } else {
    std::vector<Fragment> parts;
    for (size_t p : item.parts) {
      const Member& m = members[p];
      int h = lib_handle(m.lib);
      if (h < 0) return "cannot read the library";
      parts.push_back(Fragment{h, m.data_pos, m.h.stored_size, (m.h.piece_flags & 1) != 0, m.h.technique});
    }
    size_t used = 0;
    std::string what = expand_fragments(parts, orig, out_handle, &used);
    if (!what.empty()) return what;
    // Enough bytes came out, yet some fragments were never asked for. With three parts and used at
    // 2, the sizes in the headers do not fit the data.
    if (used != item.parts.size()) return "stream ended before its last fragment";
  }
  // The handle's CRC covers everything written since it was opened, so out_handle must be fresh
  // for each item. A sink handle works as well, for testing without output.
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
