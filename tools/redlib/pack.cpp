// LHA archive reading (header levels 0, 1 and 2) and library writing.
#include "pack.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli.h"
#include "hostio.h"
#include "library.h"
#include "lzh.h"
#include "tempfile.h"
#include "platform/cp437.h"
#include "platform/names.h"
#include "press/blockin.h"
#include "press/crc.h"
#include "press/libformat.h"

namespace {

// Reads a whole archive file.
bool read_file(const std::string& path, std::vector<uint8_t>* image, std::string* err) {
  std::string why;
  int fd = open_input(path, &why);
  if (fd < 0) {
    *err = "cannot open " + path + ": " + why;
    return false;
  }
  image->clear();
  // The size is not asked for beforehand: the image grows by up to 64 KiB per read until read
  // returns 0, so an empty file gives an empty image and still succeeds.
  uint8_t buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    // A signal that arrives before any data makes read fail with EINTR; that is no damage, so the
    // read is repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *err = "cannot read " + path + ": " + std::strerror(errno);
      close(fd);
      return false;
    }
    if (n == 0) break;
    image->insert(image->end(), buf, buf + n);
  }
  close(fd);
  return true;
}

// The member's data with a CRC after every 4094 stream bytes.
std::vector<uint8_t> with_block_crcs(const std::vector<uint8_t>& s) {
  std::vector<uint8_t> d;
  // Data and CRC together fill exactly one block, so a cut at a multiple of BLOCK_SIZE falls
  // between blocks. A stream of 5000 bytes becomes 4094 + 2 and 906 + 2, 5004 bytes in all.
  const uint32_t step = BLOCK_SIZE - 2;
  // The test for off == 0 lets an empty stream through once, so that it still gets a block, one
  // that holds nothing but its CRC.
  for (size_t off = 0; off < s.size() || off == 0; off += step) {
    size_t n = s.size() - off < step ? s.size() - off : step;
    uint16_t crc = 0xFFFF;
    updcrc(&crc, s.data() + off, static_cast<uint32_t>(n));
    d.insert(d.end(), s.begin() + static_cast<long>(off), s.begin() + static_cast<long>(off + n));
    // The CRC is stored high byte first, unlike the little-endian fields of the LHA headers.
    d.push_back(static_cast<uint8_t>(crc >> 8));
    d.push_back(static_cast<uint8_t>(crc));
    if (s.empty()) break;
  }
  return d;
}

// Expands the blocked stream (from an anonymous in-memory file); CRCs of the result.
bool verify(const std::vector<uint8_t>& blocked, uint32_t orig, uint16_t* crc, uint16_t* arc,
            std::string& err) {
  int fd = memfd_create("redlib-pack", MFD_CLOEXEC);
  if (fd < 0 || !write_all(fd, blocked.data(), blocked.size())) {
    err = std::string("cannot hold the stream: ") + std::strerror(errno);
    if (fd >= 0) close(fd);
    return false;
  }
  int in = host_adopt(fd, false);
  int out = host_open_sink();
  // Requested before the expansion, so that the archive's kind of CRC is taken over the whole
  // output along with the library's own.
  host_want_arc(out);
  size_t used = 0;
  std::string what = expand_fragments(
      {Fragment{in, 0, static_cast<uint32_t>(blocked.size()), true, TECH_LH5}}, orig, out, &used);
  *crc = host_crc(out);
  *arc = host_crc_arc(out);
  host_close(in);
  host_close(out);
  if (!what.empty()) {
    err = what;
    return false;
  }
  return true;
}

// The libraries being written: each a temporary file beside its final name, renamed
// onto it only when every archive was read and every byte written.
struct OutLib {
  // path is the name as given, for messages; base is the final name and part the temporary one,
  // both relative to dir_fd.
  std::string path, base, part;
  // -1 means not open. discard_all relies on it to skip what was never opened or is closed
  // already.
  int dir_fd = -1;
  int fd = -1;
};

bool out_write(OutLib& o, const uint8_t* p, size_t n) {
  if (write_all(o.fd, p, n)) return true;
  report("redlib: cannot write %s: %s\n", host_text_escaped(o.path).c_str(),
               std::strerror(errno));
  return false;
}

// Works on entries opened only in part, so it can be called at whatever point the setup or the
// writing fails.
void discard_all(std::vector<OutLib>& outs) {
  for (OutLib& o : outs) {
    if (o.fd >= 0) close(o.fd);
    if (o.dir_fd >= 0) {
      temp_discard(o.dir_fd, o.part);
      close(o.dir_fd);
    }
    o.fd = o.dir_fd = -1;
  }
}

}  // namespace

namespace {

std::string shown(const std::string& path) { return host_text_escaped(path); }
std::string shown_name(const std::string& name) { return cp437_to_host_text(name); }

// Writes the members of the archives into the open libraries; 1 after a report.
int pack_into(std::vector<OutLib>& outs, const std::vector<std::string>& archives,
              unsigned blocks_per_fragment) {
  // Runs on across members and archives and never goes back: after a file split in two, the next
  // member follows the second fragment in the second library.
  size_t cur = 0;
  for (const auto& arch : archives) {
    std::vector<uint8_t> image;
    std::vector<LzhMember> members;
    std::string err;
    if (!read_file(arch, &image, &err)) {
      report("redlib: %s\n", shown(err).c_str());
      return 1;
    }
    if (!parse_lzh(image.data(), image.size(), &members, &err)) {
      report("redlib: %s: %s\n", shown(arch).c_str(), err.c_str());
      return 1;
    }
    for (auto& m : members) {
      std::string name = shown_name(m.name);
      // Checked before the memcpy into the header below, which copies as many bytes as the name
      // has.
      if (!dos_valid_name(m.name)) {
        report("redlib: %s: member name %s is not an 8.3 name\n", shown(arch).c_str(),
                     name.c_str());
        return 1;
      }
      // Zeroed, so the name is padded with zeros and piece stays 0 for a member that is not split;
      // fragments count from 1.
      SubFileHeader h{};
      h.date = m.dos_date;
      h.time = m.dos_time;
      h.orig_size = m.orig_size;
      std::memcpy(h.name, m.name.c_str(), m.name.size());
      // Bit 0 marks the last piece. A whole member is its own last piece; the split loop below
      // sets the flag anew for each fragment.
      h.piece_flags = 1;
      // parse_lzh has checked that data_pos + packed lies within the image, so this range needs no
      // further test.
      std::vector<uint8_t> stream(image.begin() + static_cast<long>(m.data_pos),
                                  image.begin() + static_cast<long>(m.data_pos + m.packed));
      std::vector<uint8_t> data;
      if (m.method == "-lh0-") {
        h.technique = TECH_STORED;
        data = std::move(stream);
        if (data.size() != m.orig_size) {
          report("redlib: %s: %s: stored size %zu but original size %u\n",
                       shown(arch).c_str(), name.c_str(), data.size(), m.orig_size);
          return 1;
        }
        // Two different CRCs over the same bytes: the library's, started at 0xFFFF and kept in the
        // header, and the archive's, started at 0 and only compared.
        h.crc_orig = 0xFFFF;
        updcrc(&h.crc_orig, data.data(), static_cast<uint32_t>(data.size()));
        if (crc_arc(0, data.data(), data.size()) != m.crc_arc) {
          report("redlib: %s: %s: archive CRC wrong\n", shown(arch).c_str(), name.c_str());
          return 1;
        }
      } else if (m.method == "-lh5-") {
        h.technique = TECH_LH5;
        data = with_block_crcs(stream);
        uint16_t arc = 0;
        // verify fills in crc_orig as well as arc, so it must run before the comparison. When only
        // the CRC differs, err is still empty and the report ends without a reason.
        if (!verify(data, m.orig_size, &h.crc_orig, &arc, err) || arc != m.crc_arc) {
          report("redlib: %s: %s: the stream does not expand to the archived file%s%s\n",
                       shown(arch).c_str(), name.c_str(), err.empty() ? "" : ": ", err.c_str());
          return 1;
        }
      } else {
        report("redlib: %s: %s: method %s not supported\n", shown(arch).c_str(),
                     name.c_str(), shown_name(m.method).c_str());
        return 1;
      }
      // Counted in stored bytes, block CRCs included: 2 blocks make fragments of 8192 bytes. 0
      // means no splitting.
      size_t frag = blocks_per_fragment ? size_t(blocks_per_fragment) * BLOCK_SIZE : 0;
      // Stored members have no block CRCs to cut between and stay whole at any size, as does data
      // that exactly fills one fragment.
      if (h.technique != TECH_LH5 || frag == 0 || data.size() <= frag) {
        h.stored_size = static_cast<uint32_t>(data.size());
        // Taken over the data as written, so for -lh5- it covers the block CRCs too, while
        // crc_orig covers the expanded file.
        h.crc_stored = 0xFFFF;
        updcrc(&h.crc_stored, data.data(), h.stored_size);
        uint8_t raw[SUB_HEADER_SIZE];
        sub_header_build(h, raw);
        if (!out_write(outs[cur], raw, SUB_HEADER_SIZE) ||
            !out_write(outs[cur], data.data(), data.size()))
          return 1;
        continue;
      }
      // A split file: whole blocks per fragment, each continuation first in the next library.
      uint16_t piece = 1;
      // 20000 bytes in fragments of 8192 give pieces 1, 2 and 3 at offsets 0, 8192 and 16384, the
      // last with 3616 bytes and the flag set.
      for (size_t off = 0; off < data.size(); off += frag, piece++) {
        // The first fragment joins the current library and each later one moves on to the next. As
        // cur only grows, that library is still empty and the fragment comes first in it.
        if (off > 0 && ++cur >= outs.size()) {
          report("redlib: %s: more libraries needed for the fragments\n", name.c_str());
          return 1;
        }
        size_t n = data.size() - off < frag ? data.size() - off : frag;
        h.piece = piece;
        h.piece_flags = off + n == data.size() ? 1 : 0;
        h.stored_size = static_cast<uint32_t>(n);
        h.crc_stored = 0xFFFF;
        updcrc(&h.crc_stored, data.data() + off, h.stored_size);
        uint8_t raw[SUB_HEADER_SIZE];
        sub_header_build(h, raw);
        if (!out_write(outs[cur], raw, SUB_HEADER_SIZE) ||
            !out_write(outs[cur], data.data() + off, n))
          return 1;
      }
    }
  }
  return 0;
}

// Device and inode identify the file itself, so different spellings of a path, symbolic links and
// hard links are recognized too.
bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

// Goes in stages: check the names, open a temporary file for every library, write them all, close
// them all, and only then rename. Until the renaming starts, any failure leaves the existing
// libraries as they were.
int pack_command(const std::vector<std::string>& libs, const std::vector<std::string>& archives,
                 unsigned blocks_per_fragment) {
  // A library that is also an archive to read (or named twice) would be replaced by
  // what is read from it: refused before anything is written.
  for (size_t i = 0; i < libs.size(); i++) {
    struct stat ls;
    // A library that does not exist yet cannot be the same file as an archive.
    if (stat(libs[i].c_str(), &ls) != 0) continue;
    if (!S_ISREG(ls.st_mode)) {  // a device or pipe would be replaced by a plain file
      report("redlib: %s is not a plain file\n", shown(libs[i]).c_str());
      return 1;
    }
    for (const auto& arch : archives) {
      struct stat as;
      if (stat(arch.c_str(), &as) == 0 && same_file(ls, as)) {
        report("redlib: %s is both a library to write and an archive to read\n",
                     shown(libs[i]).c_str());
        return 1;
      }
    }
    for (size_t j = 0; j < i; j++) {
      struct stat other;
      if (stat(libs[j].c_str(), &other) == 0 && same_file(ls, other)) {
        report("redlib: %s is named twice as a library to write\n",
                     shown(libs[i]).c_str());
        return 1;
      }
    }
  }
  std::vector<OutLib> outs;
  for (const auto& l : libs) {
    outs.emplace_back();
    // The entry is in outs before anything is opened for it, so discard_all also cleans up after
    // the one that fails.
    OutLib& o = outs.back();
    o.path = l;
    o.dir_fd = temp_open_dir_of(l, &o.base);
    if (o.dir_fd >= 0 && !o.base.empty()) o.fd = temp_create(o.dir_fd, o.base, &o.part);
    if (o.fd < 0) {
      report("redlib: cannot create %s: %s\n", shown(l).c_str(),
                   o.base.empty() ? "not a file name" : std::strerror(errno));
      discard_all(outs);
      return 1;
    }
    // A library that is replaced keeps its permissions.
    struct stat st;
    if (fstatat(o.dir_fd, o.base.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode))
      fchmod(o.fd, st.st_mode & 07777);
  }
  if (pack_into(outs, archives, blocks_per_fragment) != 0) {
    discard_all(outs);
    return 1;
  }
  // All are closed before the first is renamed, since close can still report a failed write and by
  // then every library must be discardable.
  for (OutLib& o : outs) {
    int fd = o.fd;
    // Cleared before the result is looked at: the descriptor must not be closed a second time by
    // discard_all.
    o.fd = -1;
    if (close(fd) != 0) {
      report("redlib: cannot write %s: %s\n", shown(o.path).c_str(), std::strerror(errno));
      discard_all(outs);
      return 1;
    }
  }
  int rc = 0;
  for (OutLib& o : outs) {
    // A library already renamed is not taken back, so a failure here is reported and the remaining
    // ones still get their names.
    if (!temp_commit(o.dir_fd, o.part, o.base)) {
      report("redlib: cannot create %s: %s\n", shown(o.path).c_str(), std::strerror(errno));
      rc = 1;
    }
    close(o.dir_fd);
    o.dir_fd = -1;
  }
  return rc;
}
