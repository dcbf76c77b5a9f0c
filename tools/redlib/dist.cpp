// redlib dist: layout, libraries, DISK.ID files and disk blocks, built in a temporary
// directory inside the output directory and moved into place only when all are written.
#include "dist.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <strings.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cli.h"
#include "create.h"
#include "hostio.h"
#include "platform/cp437.h"
#include "press/blockin.h"
#include "press/crc.h"
#include "press/libformat.h"
#include "press/lh5enc.h"

namespace fs = std::filesystem;

namespace {

// The layout splits streams at multiples of this size, so a fragment that is not the last of its
// file ends on a block boundary.
constexpr uint32_t BLOCK = BLOCK_SIZE;
// fill_script looks for this text in the script and the usage text prints it, so changing it makes
// existing scripts fail the marker check.
constexpr const char* MARKER = "redlib dist: disks";

// Room on a freshly formatted DOS disk of each format: its data clusters and their size.
struct Format {
  const char* name;
  uint64_t clusters;
  uint32_t cluster;
};
constexpr Format FORMATS[] = {
    {"160K", 313, 512},  {"180K", 351, 512},   {"320K", 315, 1024},  {"360K", 354, 1024},
    {"720K", 713, 1024}, {"1.2M", 2371, 512},  {"1.44M", 2847, 512}, {"2.88M", 2863, 1024},
};

// capacity is a multiple of cluster for the named formats, while a plain number of bytes gets
// cluster 1, so the rounding then changes nothing.
struct DiskSize {
  std::string name;
  uint64_t capacity = 0;  // bytes for files
  uint32_t cluster = 1;   // files take whole clusters
  // Rounds up to whole clusters: with 512-byte clusters 1 byte takes 512, 513 bytes take 1024 and
  // 0 bytes take none.
  uint64_t on_disk(uint64_t bytes) const { return (bytes + cluster - 1) / cluster * cluster; }
};

// A format name wins over a number. "360K" gives 354 * 1024 = 362496 bytes in clusters of 1024,
// and "100000" gives exactly that many bytes.
bool parse_size(const std::string& s, DiskSize* out) {
  for (const Format& f : FORMATS)
    if (strcasecmp(s.c_str(), f.name) == 0) {
      *out = DiskSize{f.name, f.clusters * f.cluster, f.cluster};
      return true;
    }
  char* end = nullptr;
  unsigned long long n = std::strtoull(s.c_str(), &end, 10);
  // The whole text must be digits that strtoull consumes. A number too large for it comes back as
  // the largest value, which the upper limit refuses as well.
  if (s.empty() || *end || n == 0 || n > 0xFFFFFFFFull) return false;
  *out = DiskSize{s + " bytes", n, 1};
  return true;
}

// One member of a disk's library: a whole file, or a fragment of its compressed stream.
struct Piece {
  // Index into the vector of prepared files, which must not be reordered once a layout has been
  // made.
  size_t file;
  uint16_t piece;  // 0 whole, 1, 2 ... fragments
  bool last;
  // Range within the member's data: for a fragment it counts bytes of the compressed stream, not
  // bytes of the host file.
  uint32_t offset, count;
};

// lay_out fills the pieces in the order they are written to the library, and lib_bytes must equal
// the size of the finished file, member headers included. dist_command compares the two after
// writing.
struct Disk {
  std::vector<Piece> pieces;
  uint64_t lib_bytes = 0;  // size of the library so far
  uint64_t room = 0;       // what the library may grow to
  bool closed = false;     // holds the start of a split file: nothing may follow it
};

// Filled in stages by dist_command: first from the options, then from the clauses file, and last
// from the product tree, which supplies dirs, keys and plain_bytes. lay_out and disk_blocks need
// all of them in place.
struct Settings {
  bool dry_run = false;
  bool store_all = false;
  int level = LH5_LEVEL_DEFAULT;
  DiskSize size;
  std::string name, version, label, library = "DATA", script;
  uint64_t reserve = 16384;
  bool reserve_given = false;
  std::string product, out;
  std::string clauses_file;
  // Keyed first by the names as given, then rebuilt with product keys before the layout, because
  // the lookups are made with keys[i]. The same goes for plain.
  std::map<std::string, std::string> clauses;  // DOS name -> what follows its @FILE lines
  std::set<std::string> plain;                 // files copied onto disk 1 as they are
  uint64_t plain_bytes = 0;                    // what the plain files take on disk 1
  std::string order_file;                      // --order: product paths laid out first
  // dirs and keys run parallel to the vector of prepared files: entry i of each belongs to file i,
  // so all three must grow together.
  std::vector<std::string> dirs;               // per file: its DOS directory in the tree ("" top)
  std::vector<std::string> keys;               // per file: its product path, upper case, "/"
};

// Whether an option names the file: by its product path (any case, / or \\) or, for
// a name that is unique in the tree, by its name alone.
std::string product_key(std::string v) {
  // Slashes and case are made uniform first, so that the loop below also strips a leading ".\".
  // For example ".\sub\a.txt" becomes "SUB/A.TXT".
  for (char& c : v) c = c == '\\' ? '/' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  while (v.size() > 2 && v.compare(0, 2, "./") == 0) v.erase(0, 2);
  return v;
}

// k counts disks from 0 while the number shown counts from 1: k = 0 with the label "X Disk" gives
// "X Disk 1".
std::string label_of(const Settings& s, size_t k) { return s.label + " " + std::to_string(k + 1); }
std::string library_of(const Settings& s, size_t k) { return s.library + std::to_string(k + 1); }

// lay_out and print_layout use the length of this text and the write loop stores it, so all three
// must get it from here for the space on a disk to add up.
std::string disk_id(const Settings& s, size_t k) {
  return s.name + "\r\n" + s.version + "\r\n" + label_of(s, k) + "\r\n";
}

// A value that goes into DISK.ID and into a quoted script string.
bool check_text(const char* what, const std::string& v) {
  // The tests run in order and the first that applies is reported. The one for empty must come
  // first, since front() and back() need at least one character.
  const char* why = nullptr;
  if (v.empty()) why = "is empty";
  else if (v.size() > 200) why = "is longer than 200 bytes";
  else if (v.find('"') != std::string::npos) why = "holds a double quote";
  else if (std::any_of(v.begin(), v.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
    why = "holds a control character";
  else if (v.front() == ' ' || v.back() == ' ') why = "starts or ends with a blank";
  if (!why) return true;
  report("redlib dist: the %s \"%s\" %s\n", what, v.c_str(), why);
  return false;
}

// Lays the files out; false with a message when they cannot be.
bool lay_out(const Settings& s, const std::vector<PreparedFile>& files, uint64_t script_bytes,
             std::vector<Disk>& disks, std::string* err) {
  // First fit in the given order: a file goes whole onto the first open disk with room, else onto
  // a new disk, and is split when even a new disk could not hold it. The result is built from
  // nothing on each call, because dist_command repeats the layout with more room for the script.
  disks.clear();
  auto room_of = [&](size_t k) -> int64_t {
    // Everything on the disk besides the library: DISK.ID on each disk, and on disk 1 also the
    // script and the plain files. plain_bytes is already rounded to clusters file by file and must
    // not be rounded again as a sum.
    uint64_t used =
        s.size.on_disk(disk_id(s, k).size()) + (k == 0 ? s.size.on_disk(script_bytes) + s.plain_bytes : 0);
    // Tested before the subtraction, which is unsigned and would wrap round to a huge room. The
    // signed result leaves -1 free to mean that nothing fits.
    if (used >= s.size.capacity) return -1;
    // Rounded down to whole clusters, so a library that stays within the room still fits after its
    // own size is rounded up. With 1000 bytes left and clusters of 512 the room is 512.
    return static_cast<int64_t>((s.size.capacity - used) / s.size.cluster * s.size.cluster);
  };
  // Adding a disk may move the vector's elements, so pointers to a Disk taken earlier are invalid
  // after this call and the callers replace theirs with the result.
  auto new_disk = [&]() -> Disk* {
    int64_t room = room_of(disks.size());
    // A library needs at least one member header and one byte of data to be of use.
    if (room < static_cast<int64_t>(SUB_HEADER_SIZE) + 1) return nullptr;
    disks.emplace_back();
    disks.back().room = static_cast<uint64_t>(room);
    return &disks.back();
  };
  // Disk 1 is made even when every file is plain, so disks.back() below is valid and the script
  // has a disk to go to.
  if (!new_disk()) {
    *err = "a disk of " + s.size.name + " cannot hold even DISK.ID and DORVANT.DAT (" +
           std::to_string(script_bytes) + " bytes)" +
           (s.plain.empty() ? "" : " with the plain files (" + std::to_string(s.plain_bytes) + " bytes)");
    return false;
  }
  // A library holds a member name once: a file whose name is taken on a disk goes to
  // another disk.
  auto holds_name = [&](const Disk& d, const std::string& name) {
    // Pieces hold file indexes, so the names are compared through the prepared files. Fragments
    // count too: a disk with a piece of a file refuses another file of that name.
    for (const Piece& p : d.pieces)
      if (files[p.file].name == name) return true;
    return false;
  };
  for (size_t i = 0; i < files.size(); i++) {
    const PreparedFile& f = files[i];
    // Plain files take their room through plain_bytes and have no piece in any library.
    if (s.plain.count(s.keys[i])) continue;
    uint64_t m = SUB_HEADER_SIZE + uint64_t(f.data_size());
    Disk* d = nullptr;
    // Earlier disks are tried again for each file, so a small file can fill a gap that a larger
    // one left. The library order on a disk can therefore differ from a plain cut of the file
    // list.
    for (Disk& c : disks)
      if (!c.closed && c.lib_bytes + m <= c.room && !holds_name(c, f.name)) {
        d = &c;
        break;
      }
    // The room of the next disk is asked for before the disk is made. Otherwise a file too large
    // for any disk would leave an empty one behind before being split.
    if (!d && room_of(disks.size()) >= static_cast<int64_t>(m)) d = new_disk();
    if (d) {
      d->pieces.push_back(Piece{i, 0, true, 0, f.data_size()});
      d->lib_bytes += m;
      continue;
    }
    // Too large for a disk of its own: fragments of the compressed stream, whole blocks
    // each but the last, from the room left on the last disk on.
    d = &disks.back();
    // The first fragment needs a header and one whole block on the last disk. A closed disk, one
    // with less room or one that has the name is passed over for a new disk.
    if (d->closed || d->lib_bytes + SUB_HEADER_SIZE + BLOCK > d->room || holds_name(*d, f.name)) d = new_disk();
    uint64_t off = 0;
    uint32_t piece = 1;
    for (;;) {
      // Covers both a null from new_disk and a disk too small for a block. It guarantees at least
      // one block of free space below, so each round moves forward and the loop ends.
      if (!d || d->lib_bytes + SUB_HEADER_SIZE + BLOCK > d->room) {
        *err = "a disk of " + s.size.name + " cannot hold a fragment of " + f.name + " (one block of 4096 bytes)";
        return false;
      }
      uint64_t free = d->room - d->lib_bytes - SUB_HEADER_SIZE;
      uint64_t left = f.stream_size - off;
      // With 10000 bytes free and 30000 left the fragment takes 2 * 4096 = 8192 bytes and the rest
      // goes on. With 9000 left it takes all 9000, since the last fragment need not end on a block
      // boundary.
      uint64_t n = left <= free ? left : free / BLOCK * BLOCK;
      d->pieces.push_back(Piece{i, static_cast<uint16_t>(piece), n == left, static_cast<uint32_t>(off),
                                static_cast<uint32_t>(n)});
      d->lib_bytes += SUB_HEADER_SIZE + n;
      off += n;
      // Leaves before the disk is closed, so later files may still follow the last fragment in the
      // same library.
      if (off == f.stream_size) break;
      // Set before new_disk, which can invalidate d. The next fragment becomes the first member of
      // its library because it goes onto a disk made just for it.
      d->closed = true;
      // Piece numbers are 16 bits wide in Piece and in write_member, so a higher number would wrap
      // to 0, the mark of a whole file.
      if (++piece > 0xFFFF) {
        *err = f.name + " needs more than 65535 fragments on disks of " + s.size.name;
        return false;
      }
      d = new_disk();
    }
  }
  return true;
}

// Its text depends on the layout and is part of the script on disk 1, so its length feeds back
// into the room that lay_out must keep. The order of the @FILE lines in a library follows the
// pieces that are written to it.
std::string disk_blocks(const Settings& s, const std::vector<PreparedFile>& files, const std::vector<Disk>& disks) {
  std::ostringstream o;
  o << "/* Disks made by redlib dist: " << s.name << " " << s.version << ", " << disks.size()
    << (disks.size() == 1 ? " disk of " : " disks of ") << s.size.name
    << ". A file split over disks comes back on the next disk as the first file of its"
       " library; keep its entries together. */\r\n";
  // The clauses of a file: those of --clauses, and for a file in a subdirectory of the
  // tree its output directory (unless its clauses name an output of their own).
  auto clauses_of = [&](size_t i) {
    auto it = s.clauses.find(s.keys[i]);
    std::string given = it == s.clauses.end() ? std::string() : " " + it->second;
    std::string upper = given;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The search runs on an upper-case copy, so the clauses keep their own spelling in the script.
    // The blank after the short forms keeps them from matching longer words: "@APPENDTO" does not
    // contain "@A ".
    bool own_output = upper.find("@OUT") != std::string::npos || upper.find("@O ") != std::string::npos ||
                      upper.find("@APPENDTO") != std::string::npos || upper.find("@A ") != std::string::npos;
    // A file in the directory SUB\DEEP gets " @OUT SUB\DEEP\*.*" after its other clauses. Files at
    // the top of the tree have an empty directory and get nothing added.
    if (!s.dirs[i].empty() && !own_output) given += " @OUT " + s.dirs[i] + "\\*.*";
    return given;
  };
  for (size_t k = 0; k < disks.size(); k++) {
    o << "@DEFINEDISK\r\n@LABEL = \"" << label_of(s, k) << "\"\r\n";
    if (k == 0)
      for (size_t i = 0; i < files.size(); i++)
        if (s.plain.count(s.keys[i]))
          o << "@FILE " << files[i].name << " @SIZE " << files[i].size << clauses_of(i) << "\r\n";
    // A disk without pieces gets no library block, in step with the write loop, which makes no
    // library file for it.
    if (!disks[k].pieces.empty()) {
      o << "@BEGINLIB " << library_of(s, k) << "\r\n";
      for (const Piece& p : disks[k].pieces) {
        o << "@FILE " << files[p.file].name;
        // The size is that of the whole host file, so it is stated once, on the whole member (0)
        // or the first fragment (1), and left out on fragments from 2 on.
        if (p.piece <= 1) o << " @SIZE " << files[p.file].size;
        o << clauses_of(p.file) << "\r\n";
      }
      o << "@ENDLIB\r\n";
    }
    o << "@ENDDISK\r\n";
  }
  return o.str();
}

// The script with the disk blocks in place of its marked line.
bool fill_script(const std::string& script, const std::string& blocks, std::string* out, std::string* err) {
  // A second marker is refused as well as a missing one, since it would be unclear where the
  // blocks belong. The search from at + 1 finds one on the same line too.
  size_t at = script.find(MARKER);
  if (at == std::string::npos || script.find(MARKER, at + 1) != std::string::npos) {
    *err = std::string("the script must have exactly one line with \"") + MARKER +
           "\" (for example /* " + MARKER + " */), which the disk blocks replace";
    return false;
  }
  // Widens the match to its whole line, line end included, so anything else on that line is
  // dropped. rfind and find give npos on the first and last line, which then reach to the start or
  // end of the script.
  size_t begin = script.rfind('\n', at);
  begin = begin == std::string::npos ? 0 : begin + 1;
  size_t end = script.find('\n', at);
  end = end == std::string::npos ? script.size() : end + 1;
  *out = script.substr(0, begin) + blocks + script.substr(end);
  return true;
}

// Data may still sit in the stream's buffer after fwrite, so a full disk can show up as late as
// fclose and its result counts as part of the write.
bool write_file(const std::string& path, const std::string& data, std::string* err) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  bool ok = f && std::fwrite(data.data(), 1, data.size(), f) == data.size();
  if (f && std::fclose(f) != 0) ok = false;
  if (!ok) *err = "cannot write " + path + ": " + std::strerror(errno);
  return ok;
}

void print_layout(const Settings& s, const std::vector<PreparedFile>& files, const std::vector<Disk>& disks,
                  uint64_t script_bytes) {
  for (size_t k = 0; k < disks.size(); k++) {
    const Disk& d = disks[k];
    // The same sum as in lay_out, but with the library's real size. The subtraction below cannot
    // wrap, because the library stayed within its room and script_bytes is no more than what the
    // layout kept.
    uint64_t used = s.size.on_disk(disk_id(s, k).size()) + s.size.on_disk(d.lib_bytes) +
                    (k == 0 ? s.size.on_disk(script_bytes) + s.plain_bytes : 0);
    std::printf("DISK%zu \"%s\": %s.RED %llu bytes, %llu bytes free of %s\n", k + 1, label_of(s, k).c_str(),
                library_of(s, k).c_str(), static_cast<unsigned long long>(d.lib_bytes),
                static_cast<unsigned long long>(s.size.capacity - used), s.size.name.c_str());
    if (k == 0 && script_bytes)
      std::printf("  %-12s %10llu  (%s)\n", "DORVANT.DAT", static_cast<unsigned long long>(script_bytes),
                  s.script.empty() ? "room kept" : "script");
    if (k == 0)
      for (size_t i = 0; i < files.size(); i++)
        if (s.plain.count(s.keys[i]))
          std::printf("  %-12s %10u  plain file\n", files[i].name.c_str(), files[i].size);
    for (const Piece& p : d.pieces) {
      const PreparedFile& f = files[p.file];
      if (p.piece == 0)
        std::printf("  %-12s %10u  %s, %u bytes\n", f.name.c_str(), p.count, f.stored ? "stored" : "-lh5-", f.size);
      else
        std::printf("  %-12s %10u  fragment %u%s of the -lh5- stream, %u bytes\n", f.name.c_str(), p.count,
                    p.piece, p.last ? " (last)" : "", f.size);
    }
  }
}

std::string upper_ascii(std::string v) {
  for (char& c : v) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return v;
}

// The clauses file: "NAME CLAUSES" per line; blank lines and lines starting with # are
// skipped. The clauses go into the script as they are, so they must stay on one line.
bool read_clauses(const std::string& path, std::map<std::string, std::string>* out) {
  // The names are upper-cased here but not yet matched to files: the product tree has not been
  // read at this point, so dist_command resolves them later.
  std::string text, why;
  if (!read_input(path, &text, &why)) {
    report("redlib dist: cannot read the clauses %s: %s\n", path.c_str(), why.c_str());
    return false;
  }
  std::istringstream in(text);
  std::string line;
  for (int number = 1; std::getline(in, line); number++) {
    // Lets files with DOS line ends through, since the \r would otherwise count as a control
    // character in the clauses.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    size_t end = line.find_first_of(" \t", start);
    // The first blank or tab ends the name, so a name here cannot hold a blank. The line
    // "readme.txt  @GROUP A" gives README.TXT and "@GROUP A".
    std::string name = upper_ascii(line.substr(start, end == std::string::npos ? end : end - start));
    std::string rest = end == std::string::npos ? "" : line.substr(end);
    // Strips the blanks before the clauses, and empties the string when there is nothing else.
    // disk_blocks puts back a single blank of its own.
    rest.erase(0, rest.find_first_not_of(" \t") == std::string::npos ? rest.size() : rest.find_first_not_of(" \t"));
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.pop_back();
    // A tab is let through as ordinary spacing; other control characters would end up in the
    // script as they are.
    bool control = std::any_of(rest.begin(), rest.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\t'; });
    if (rest.empty() || control || out->count(name)) {
      report("redlib dist: %s line %d: %s\n", path.c_str(), number,
                   rest.empty() ? "a name without clauses" : control ? "a control character" : "the name comes twice");
      return false;
    }
    (*out)[name] = rest;
  }
  return true;
}

// A plain file onto its disk, checked against what was read when the layout was made.
bool copy_plain(const PreparedFile& f, const std::string& target, std::string* err) {
  std::string data, why;
  if (!read_input(f.path, &data, &why, size_t(f.size) + 1)) {
    *err = "cannot read " + f.path + ": " + why;
    return false;
  }
  // The CRC has to start from the same value as the one in the prepared file, or the comparison
  // below would fail for unchanged files.
  uint16_t crc = 0xFFFF;
  updcrc(&crc, data.data(), static_cast<uint32_t>(data.size()));
  // The layout, the @SIZE in the script and the free space were all worked out from the first
  // reading, so a file that has since changed must stop the run.
  if (data.size() != f.size || crc != f.crc) {
    *err = f.path + " changed while the disks were made";
    return false;
  }
  if (!write_file(target, data, err)) return false;
  // The first entry is the access time, which is left alone; the second is the host file's
  // modification time, split into seconds and nanoseconds: 1500000000 becomes 1 and 500000000.
  struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(f.mtime_ns / 1000000000), static_cast<long>(f.mtime_ns % 1000000000)}};
  if (utimensat(AT_FDCWD, target.c_str(), times, 0) != 0) {
    *err = "cannot date " + target + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

const char* const USAGE =
    "usage: redlib dist [-n] [-0|-1..-9] --size SIZE --name NAME --version VERSION\n"
    "                   [--label TEXT] [--library BASE] [--script FILE | --reserve BYTES]\n"
    "                   [--clauses FILE] [--plain FILE]... [--order FILE] PRODUCT_DIR OUT_DIR\n";

std::string usage_text() {
  // snprintf cuts off what does not fit, without an error, so the buffer must grow with the text.
  // The text is also a format string: a literal percent sign in it has to be doubled.
  char text[4096];
  std::snprintf(text, sizeof text, "%s"
      "\n"
      "Lays the files of PRODUCT_DIR out on disks OUT_DIR/DISK1, DISK2, ... of SIZE, each with\n"
      "its DISK.ID (NAME, VERSION and the label \"TEXT N\") and one library BASEN.RED.\n"
      "\n"
      "  SIZE     160K 180K 320K 360K 720K 1.2M 1.44M 2.88M, or a number of bytes\n"
      "  -n       print the layout only; -0 stores every file, -1..-9 the -lh5- level\n"
      "  --label  disk labels TEXT 1, TEXT 2 ... (default \"NAME Disk\")\n"
      "  --library  libraries BASE1.RED ... (default DATA)\n"
      "\n"
      "What goes where:\n"
      "  - The product is a tree: a file in a subdirectory is installed into the same\n"
      "    directory below the script's @SUBDIR (its @FILE line gets @OUT DIR\\*.*, unless\n"
      "    its clauses name an output of their own). Names are DOS 8.3 names, upper case.\n"
      "    A link to a file gives the file; a link to a directory is refused.\n"
      "  - Files are laid out first fit: those of --order FILE first (one product path a\n"
      "    line, as DIR/NAME; # starts a comment), then the rest in name order. A library\n"
      "    holds a member name once: two files of the same name in different directories\n"
      "    go into different libraries.\n"
      "  - A file too large for the room left is split: fragments of whole 4096-byte\n"
      "    blocks continue as the first member of the next disks' libraries.\n"
      "  - --plain FILE: the file goes onto disk 1 as it is, outside the library.\n"
      "  - Every @FILE line carries the file's @SIZE.\n"
      "  - --clauses FILE: lines \"FILE CLAUSES\"; the clauses (@GROUP A @OUT DIR\\*.* ...)\n"
      "    follow the @FILE lines of FILE. FILE (here and in --plain) is a product path,\n"
      "    or a name that is unique in the tree.\n"
      "\n"
      "The script:\n"
      "  --script FILE: the script for disk 1; its one line that holds \"%s\"\n"
      "  (for example /* %s */) is replaced by the disk blocks. The written script is\n"
      "  then read by dorvant --check (the dorvant beside redlib, or on PATH); a fault\n"
      "  found stops dist before any disk is put in place.\n"
      "  Without --script the disk blocks go to OUT_DIR/DISKS.INC and --reserve BYTES\n"
      "  (default 16384) are kept free on disk 1 for DORVANT.DAT.\n",
      USAGE, MARKER, MARKER);
  return text;
}

int usage() {
  std::fputs(usage_text().c_str(), stderr);
  return 2;
}

int usage(const std::string& message) { return usage_error("dist", message); }

// The dorvant program that checks the written script: beside redlib, else on PATH.
std::string find_dorvant() {
  std::error_code ec;
  // The link leads to the program file itself, so the neighbour is found whatever the current
  // directory or the way redlib was called.
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    fs::path beside = self.parent_path() / "dorvant";
    if (access(beside.c_str(), X_OK) == 0) return beside.string();
  }
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  std::string dir;
  // Empty entries in PATH are skipped instead of being taken as the current directory.
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && access((fs::path(dir) / "dorvant").c_str(), X_OK) == 0) return (fs::path(dir) / "dorvant").string();
  return "";
}

// dorvant --check over the written disks: 0 clean, 1 findings (printed), -1 not run.
int check_written(const std::string& tmp, size_t disks) {
  std::string dorvant = find_dorvant();
  if (dorvant.empty()) {
    report("redlib dist: dorvant was not found beside redlib or on PATH: the script was NOT checked\n");
    return -1;
  }
  std::string media;
  // Builds one drive argument that lists the disks in order, separated by commas:
  // "TMP/DISK1,TMP/DISK2" for two disks.
  for (size_t k = 0; k < disks; k++) media += (k ? "," : "") + tmp + "/DISK" + std::to_string(k + 1);
  // An empty directory serves as drive C for the check. It lies within the temporary directory, so
  // it also goes when this function returns early.
  std::string c = tmp + "/CHECKC";
  std::error_code ec;
  fs::create_directory(c, ec);
  std::vector<std::string> argv_s = {dorvant, "--floppy", "A=" + media, "--drive", "C=" + c, "--check"};
  std::vector<char*> argv;
  // The pointers refer to the strings in argv_s, which must not change or go out of scope before
  // execv. The list is finished before the fork, so the child has nothing left to build.
  for (std::string& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    // Both output streams go into the one pipe, so messages reach the report whichever stream
    // dorvant uses.
    dup2(out[1], 1);
    dup2(out[1], 2);
    close(out[0]);
    close(out[1]);
    execv(argv[0], argv.data());
    // Leaves without running exit handlers, which in the child would include the parent's cleanup
    // of the temporary directory and a second flush of its buffered output.
    _exit(127);
  }
  // The parent must give up its write end, or read would never see the end of the output.
  close(out[1]);
  std::string text;
  char buffer[4096];
  // The output is drained before waitpid: a child blocked on a full pipe would not end, and the
  // two would wait for each other. After a failed fork no writer is left and the loop ends at
  // once.
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) < 0) return -1;
  fs::remove_all(c, ec);
  // A normal exit with 0 counts as clean; another exit code or an end by a signal counts as a
  // finding.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return 0;
  report("redlib dist: dorvant --check found faults in the script:\n%s", text.c_str());
  return 1;
}

}  // namespace

std::string dist_usage() { return usage_text(); }

// The cheap checks of options, script and clauses come before the product is compressed. Then the
// files are prepared, names resolved, the layout settled and the disks built in the temporary
// directory, and the last step moves them out. Returns 2 for wrong usage, 1 for a failure and 0
// when done.
int dist_command(const std::vector<std::string>& args) {
  if (args.empty()) return usage();
  Settings s;
  std::vector<std::string> pos;
  bool have_size = false;
  for (size_t i = 0; i < args.size(); i++) {
    const std::string& a = args[i];
    // Takes the next argument and moves i past it, so the loop does not read the value as an
    // option. a still refers to the option itself, and the callers return 2 because the message
    // has been printed.
    auto value = [&](std::string* v) {
      if (i + 1 >= args.size()) return usage("option " + a + " needs a value"), false;
      *v = args[++i];
      return true;
    };
    std::string v;
    if (a == "-n") s.dry_run = true;
    else if (a == "-0") s.store_all = true;
    else if (a.size() == 2 && a[0] == '-' && a[1] >= '1' && a[1] <= '9') s.level = a[1] - '0';
    else if (a == "--size") {
      if (!value(&v)) return 2;
      if (!parse_size(v, &s.size)) return usage("unknown disk size " + v);
      have_size = true;
    } else if (a == "--name") {
      if (!value(&s.name)) return 2;
    } else if (a == "--version") {
      if (!value(&s.version)) return 2;
    } else if (a == "--label") {
      if (!value(&s.label)) return 2;
    } else if (a == "--library") {
      if (!value(&s.library)) return 2;
    } else if (a == "--script") {
      if (!value(&s.script)) return 2;
    } else if (a == "--clauses") {
      if (!value(&s.clauses_file)) return 2;
    } else if (a == "--plain") {
      if (!value(&v)) return 2;
      // Only the spelling is made uniform here; whether the product has such a file is known after
      // the tree has been read.
      s.plain.insert(product_key(v));
    } else if (a == "--order") {
      if (!value(&s.order_file)) return 2;
    } else if (a == "--reserve") {
      if (!value(&v)) return 2;
      char* end = nullptr;
      s.reserve = std::strtoull(v.c_str(), &end, 10);
      if (v.empty() || *end) return usage("--reserve " + v + ": not a number of bytes");
      s.reserve_given = true;
    } else if (a.size() > 1 && a[0] == '-') {
      return usage("unknown option " + a);
    } else {
      pos.push_back(a);
    }
  }
  if (!have_size) return usage("--size is required");
  if (s.name.empty()) return usage("--name is required");
  if (s.version.empty()) return usage("--version is required");
  if (pos.size() != 2)
    return usage(pos.size() < 2 ? "give the product directory and the output directory"
                                : "more than two directories given: " + pos[2]);
  s.product = pos[0];
  while (s.product.size() > 1 && s.product.back() == '/') s.product.pop_back();
  s.out = pos[1];
  // The default needs the name, so it is set after all options are read and before the label is
  // checked.
  if (s.label.empty()) s.label = s.name + " Disk";
  if (!check_text("product name", s.name) || !check_text("version", s.version) ||
      !check_text("disk label", s.label))
    return 1;
  std::string why;
  // Tests the base with the shortest number it can get. Longer numbers are tested after each
  // layout, when the count of disks is known.
  if (dos_file_name(s.library + "1.RED", &why).empty()) {
    report("redlib dist: library name %s1.RED: %s\n", s.library.c_str(), why.c_str());
    return 1;
  }
  std::string script;
  if (!s.script.empty()) {
    std::string why_not;
    if (!read_input(s.script, &script, &why_not)) {
      report("redlib dist: cannot read the script %s: %s\n", s.script.c_str(), why_not.c_str());
      return 1;
    }
    std::string dummy, err;
    // A trial with empty blocks whose result is thrown away: it finds a missing or doubled marker
    // now, and lets the later call in the layout loop go without a check.
    if (!fill_script(script, "", &dummy, &err)) {
      report("redlib dist: %s: %s\n", s.script.c_str(), err.c_str());
      return 1;
    }
  }

  if (!s.clauses_file.empty() && !read_clauses(s.clauses_file, &s.clauses)) return 1;

  // The product's files: a tree, each file with its path below PRODUCT_DIR.
  std::error_code ec;
  std::vector<std::string> paths;
  std::vector<std::string> rel;  // "DIR/SUB/NAME" as in the tree
  {
    fs::recursive_directory_iterator it(s.product, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      // The walk does not enter a link to a directory: its files would be left out
      // without a word.
      if (it->is_symlink(ec) && it->is_directory(ec)) {
        report("redlib dist: %s: a link to a directory (not followed); put its files into the tree\n",
               it->path().c_str());
        return 1;
      }
      // Directories themselves are not members: the walk goes into them, and an empty one leaves
      // no trace on the disks.
      if (it->is_directory(ec)) continue;
      if (!it->is_regular_file(ec)) {
        report("redlib dist: %s: neither a file nor a directory\n", it->path().c_str());
        return 1;
      }
      paths.push_back(it->path().string());
    }
  }
  if (ec) {
    report("redlib dist: cannot read %s: %s\n", s.product.c_str(), ec.message().c_str());
    return 1;
  }
  if (paths.empty()) {
    report("redlib dist: %s holds no files\n", s.product.c_str());
    return 1;
  }
  // A directory walk gives names in no fixed order. Sorting makes the same tree give the same
  // layout on each run.
  std::sort(paths.begin(), paths.end());

  // The output directory must not hold disks already.
  if (!s.dry_run) {
    fs::create_directories(s.out, ec);
    for (fs::directory_iterator it(s.out, ec), end; !ec && it != end; it.increment(ec)) {
      std::string n = it->path().filename().string();
      // Matches "disk1" in any case but not "DISKS.INC", whose fifth character is no digit, which
      // is why that name has its own test below.
      if (strncasecmp(n.c_str(), "DISK", 4) == 0 && n.size() > 4 && std::isdigit(static_cast<unsigned char>(n[4]))) {
        report("redlib dist: %s already holds disks (%s); give an empty output directory\n",
                     s.out.c_str(), n.c_str());
        return 1;
      }
      if (n == "DISKS.INC") {
        report("redlib dist: %s already holds DISKS.INC\n", s.out.c_str());
        return 1;
      }
    }
    if (ec) {
      report("redlib dist: cannot use %s: %s\n", s.out.c_str(), ec.message().c_str());
      return 1;
    }
  }
  // A dry run still compresses each file, because the layout needs the real sizes, but it works in
  // the system's temporary directory and leaves the output directory alone.
  TempDir tmp(s.dry_run ? fs::temp_directory_path().string() : s.out);
  if (!tmp.ok()) {
    report("redlib dist: cannot create a temporary directory in %s: %s\n", s.out.c_str(),
                 std::strerror(errno));
    return 1;
  }

  // --order: these product paths first, in this order; the rest stays in name order.
  if (!s.order_file.empty()) {
    std::string text, why_not;
    if (!read_input(s.order_file, &text, &why_not)) {
      report("redlib dist: cannot read the order file %s: %s\n", s.order_file.c_str(), why_not.c_str());
      return 1;
    }
    std::istringstream in(text);
    std::map<std::string, size_t> at;
    for (size_t i = 0; i < paths.size(); i++)
      at[product_key(fs::path(paths[i]).lexically_relative(s.product).generic_string())] = i;
    std::vector<std::string> first;
    std::set<size_t> taken;
    std::string line;
    for (int number = 1; std::getline(in, line); number++) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      size_t b = line.find_first_not_of(" \t");
      if (b == std::string::npos || line[b] == '#') continue;
      // The whole line, less the blanks around it, is the path, so names with blanks inside can be
      // given here, unlike in the clauses file.
      size_t e = line.find_last_not_of(" \t");
      auto found = at.find(product_key(line.substr(b, e - b + 1)));
      // The test for end comes first, since found may be read only after it. The insert both marks
      // the file as taken and tells whether it already was.
      if (found == at.end() || !taken.insert(found->second).second) {
        report("redlib dist: %s line %d: %s %s\n", s.order_file.c_str(), number,
                     line.substr(b, e - b + 1).c_str(),
                     found == at.end() ? "is no file of the product" : "comes twice");
        return 1;
      }
      first.push_back(paths[found->second]);
    }
    // The files not named follow in their sorted order, so each path is still in the list exactly
    // once.
    for (size_t i = 0; i < paths.size(); i++)
      if (!taken.count(i)) first.push_back(paths[i]);
    paths = first;
  }

  std::vector<PreparedFile> files;
  std::map<std::string, std::vector<size_t>> by_name;  // DOS name -> files of that name
  for (const auto& p : paths) {
    PreparedFile f;
    std::string err;
    // The compressed stream is kept even for files that are to be stored, because the layout
    // decides only later which files are split, and fragments are cut from the stream.
    if (!prepare_file(p, tmp, s.level, s.store_all, true, &f, &err)) {
      report("redlib dist: %s\n", err.c_str());
      return 1;
    }
    // Its directory in the tree, as DOS names.
    fs::path relative = fs::path(p).lexically_relative(s.product);
    std::string dir;
    for (const fs::path& part : relative.parent_path()) {
      std::string dos = dos_file_name(part.string(), &why);
      if (dos.empty()) {
        report("redlib dist: %s: directory %s: %s\n", p.c_str(), part.c_str(), why.c_str());
        return 1;
      }
      dir += (dir.empty() ? "" : "\\") + dos;
    }
    std::string key = product_key(relative.generic_string());
    // Two host names that give one DOS path would overwrite each other when installed.
    for (size_t other : by_name[f.name])
      if (s.dirs[other] == dir) {
        report("redlib dist: %s and %s would both be %s%s%s when installed\n", files[other].path.c_str(),
                     p.c_str(), dir.c_str(), dir.empty() ? "" : "\\", f.name.c_str());
        return 1;
      }
    // The index is taken before the file is added at the end of the vector, so it is the one the
    // file is about to get.
    by_name[f.name].push_back(files.size());
    s.dirs.push_back(dir);
    s.keys.push_back(key);
    files.push_back(std::move(f));
  }
  // --plain and --clauses name a file by its product path, or by a name unique in the tree.
  auto resolve = [&](const std::string& given, std::string* key) {
    // The full path is tried before the bare name. With A.TXT at the top and another in SUB,
    // "A.TXT" therefore means the one at the top and is not ambiguous.
    for (const std::string& k : s.keys)
      if (k == given) {
        *key = k;
        return true;
      }
    auto found = by_name.find(given);
    // A name with a slash can match as a full path only. Bare names are compared with the DOS
    // names of the files.
    if (given.find('/') == std::string::npos && found != by_name.end()) {
      if (found->second.size() == 1) {
        *key = s.keys[found->second[0]];
        return true;
      }
      report("redlib dist: %s is a file of several directories (%s, %s ...): give its product path\n",
                   given.c_str(), s.keys[found->second[0]].c_str(), s.keys[found->second[1]].c_str());
      return false;
    }
    report("redlib dist: %s is named in --plain or --clauses but is no file of %s\n", given.c_str(),
                 s.product.c_str());
    return false;
  };
  // Rebuilt as a new set of product keys, so that the later tests with s.plain.count(s.keys[i])
  // find files that were given by name alone.
  std::set<std::string> plain;
  for (const std::string& given : s.plain) {
    std::string key;
    if (!resolve(given, &key)) return 1;
    plain.insert(key);
  }
  s.plain = plain;
  std::map<std::string, std::string> clauses;
  for (const auto& c : s.clauses) {
    std::string key;
    // read_clauses changed just the case, so slashes and a leading "./" are made uniform here
    // before the search.
    if (!resolve(product_key(c.first), &key)) return 1;
    clauses[key] = c.second;
  }
  s.clauses = clauses;
  // Plain files lie side by side in disk 1's root, beside DISK.ID, the script and the library.
  std::set<std::string> root = {"DISK.ID", "DORVANT.DAT", upper_ascii(library_of(s, 0)) + ".RED"};
  // The set starts with the names dist itself uses on disk 1, so a plain file cannot overwrite one
  // of them or another plain file of the same name from a different directory.
  for (size_t i = 0; i < files.size(); i++) {
    if (!s.plain.count(s.keys[i])) continue;
    if (!root.insert(files[i].name).second) {
      report("redlib dist: --plain %s: disk 1 already holds a file %s\n", s.keys[i].c_str(),
                   files[i].name.c_str());
      return 1;
    }
    // Rounded for each file, since each takes clusters of its own: two files of 100 bytes take
    // 1024 bytes on a disk with 512-byte clusters, not 512.
    s.plain_bytes += s.size.on_disk(files[i].size);
  }

  // Lay out; with a script the room kept on disk 1 is the size of the script with its
  // blocks, which depends on the layout: repeat until the script fits the room kept.
  std::vector<Disk> disks;
  std::string err, blocks, final_script;
  // The first guess is the script plus 64 bytes. A script of 1000 bytes starts with 1064; if it
  // then fills to 3000, the next round keeps 3256.
  uint64_t room = s.script.empty() ? s.reserve : script.size() + 64;
  for (int round = 0;; round++) {
    if (!lay_out(s, files, room, disks, &err)) {
      report("redlib dist: %s\n", err.c_str());
      return 1;
    }
    // Checked for every disk because the number adds digits: a base of seven letters fits with 9
    // but has nine characters with 10, too many for a DOS name.
    for (size_t k = 0; k < disks.size(); k++)
      if (dos_file_name(library_of(s, k) + ".RED", &why).empty()) {
        report("redlib dist: library name %s.RED for disk %zu: %s\n", library_of(s, k).c_str(), k + 1,
                     why.c_str());
        return 1;
      }
    blocks = disk_blocks(s, files, disks);
    // Without a script the room is the fixed reserve, which does not depend on the blocks, so one
    // layout is enough.
    if (s.script.empty()) break;
    // Filled from the script as it was read, not from the last round's result, in which the marker
    // line has already been replaced.
    fill_script(script, blocks, &final_script, &err);
    if (final_script.size() <= room) break;
    // More room for the script can move files to other disks and lengthen the blocks again, so the
    // rounds are limited: after nine layouts the run gives up.
    if (round == 8) {
      report("redlib dist: the layout does not settle with the script\n");
      return 1;
    }
    // The extra 256 bytes let the blocks grow a little in the next round without another one. The
    // room gets larger each time, since this line is reached only when the script did not fit.
    room = final_script.size() + 256;
  }
  print_layout(s, files, disks, s.script.empty() ? room : final_script.size());
  if (s.dry_run) return 0;

  // Write every disk into the temporary directory.
  for (size_t k = 0; k < disks.size(); k++) {
    fs::path dir = fs::path(tmp.path()) / ("DISK" + std::to_string(k + 1));
    fs::create_directory(dir, ec);
    // err is filled only when write_file was reached and failed, so the message below looks at ec
    // first.
    if (ec || !write_file((dir / "DISK.ID").string(), disk_id(s, k), &err)) {
      report("redlib dist: %s\n", ec ? ("cannot create " + dir.string() + ": " + ec.message()).c_str() : err.c_str());
      return 1;
    }
    if (k == 0 && !s.script.empty() && !write_file((dir / "DORVANT.DAT").string(), final_script, &err)) {
      report("redlib dist: %s\n", err.c_str());
      return 1;
    }
    if (k == 0)
      for (size_t i = 0; i < files.size(); i++)
        if (s.plain.count(s.keys[i]) && !copy_plain(files[i], (dir / files[i].name).string(), &err)) {
          report("redlib dist: %s\n", err.c_str());
          return 1;
        }
    if (disks[k].pieces.empty()) continue;
    std::string lib = (dir / (library_of(s, k) + ".RED")).string();
    std::FILE* out = std::fopen(lib.c_str(), "wb");
    if (!out) {
      report("redlib dist: cannot create %s: %s\n", lib.c_str(), std::strerror(errno));
      return 1;
    }
    for (const Piece& p : disks[k].pieces) {
      // A copy, so that clearing stored for a fragment does not touch the file's own entry.
      // Fragments are ranges of the compressed stream, even when the file would be stored as a
      // whole.
      PreparedFile f = files[p.file];
      if (p.piece != 0) f.stored = false;
      if (!write_member(out, f, p.piece, p.last, p.offset, p.count, &err)) {
        std::fclose(out);
        report("redlib dist: %s\n", err.c_str());
        return 1;
      }
    }
    // The size is compared with the one from the layout, on which the free space was based. A
    // failed file_size returns the largest value and so counts as a mismatch as well.
    if (std::fclose(out) != 0 || fs::file_size(lib, ec) != disks[k].lib_bytes) {
      report("redlib dist: cannot write %s (disk full?)\n", lib.c_str());
      return 1;
    }
  }
  if (s.script.empty() && !write_file(tmp.file("DISKS.INC"), blocks, &err)) {
    report("redlib dist: %s\n", err.c_str());
    return 1;
  }
  // Findings end the run while all disks are still in the temporary directory. A check that could
  // not be run gives -1 and does not stop the disks.
  if (!s.script.empty() && check_written(tmp.path(), disks.size()) == 1) return 1;

  // Into place: the last disk first, disk 1 last, so that an interrupted run never leaves
  // a set that starts at DISK1 but lacks disks; what was moved is taken back on failure.
  std::vector<std::string> moved;
  auto move = [&](const std::string& name) {
    if (!commit_file(tmp.file(name), (fs::path(s.out) / name).string(), true, &err)) return false;
    // Recorded after the move has succeeded, so the clean-up on failure removes just what this run
    // put there, not an existing target that made the move fail.
    moved.push_back((fs::path(s.out) / name).string());
    return true;
  };
  bool ok = s.script.empty() ? move("DISKS.INC") : true;
  // k is tested and then lowered, so the body sees the index of the disk: with three disks the
  // order is DISK3, DISK2, DISK1. A failed move ends the loop.
  for (size_t k = disks.size(); ok && k-- > 0;) ok = move("DISK" + std::to_string(k + 1));
  if (!ok) {
    for (const auto& m : moved) fs::remove_all(m, ec);
    report("redlib dist: %s\n", err.c_str());
    return 1;
  }
  std::printf("%zu disk%s in %s%s\n", disks.size(), disks.size() == 1 ? "" : "s", host_text_escaped(s.out).c_str(),
              s.script.empty() ? "; the disk blocks for the script are in DISKS.INC" : "");
  return 0;
}
