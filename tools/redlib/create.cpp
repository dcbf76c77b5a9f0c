// redlib create and add, and the member writer they share with dist.
#include "create.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "cli.h"
#include "hostio.h"
#include "library.h"
#include "platform/dostime.h"
#include "platform/names.h"
#include "press/blockin.h"
#include "press/crc.h"
#include "press/lh5enc.h"
#include "press/libformat.h"
#include "tempfile.h"

namespace fs = std::filesystem;

namespace {

// Turns host files into library members and writes libraries under temporary names until they are
// complete. Each file is first prepared: it is read once, compressed into a stream file in a
// TempDir, and the stream is expanded again as a check. write_member then copies either the file
// itself or its stream behind a header, and LibraryOut renames the finished library into place.
// All files are prepared before the first library is opened, so a bad file leaves no output
// behind. The TempDir must outlive the prepared files, since their streams lie in it, and each
// packing thread needs a Packer of its own.
constexpr uint32_t BLOCK_DATA = BLOCK_SIZE - 2;  // stream bytes per CRC block
constexpr size_t IO_SIZE = 1 << 16;

// Reads errno at the moment of the call, so anything that runs after the failed call can change
// the text.
std::string sys_error(const std::string& what) { return what + ": " + std::strerror(errno); }

// The stream with a CRC after every 4094 bytes, into a file.
struct BlockWriter {
  // Not owned: prepare_with opens and closes it. It is null when no stream is made, and then
  // nothing may be passed to take.
  std::FILE* f;
  uint8_t block[BLOCK_DATA];
  uint32_t fill = 0;
  // Bytes in the file including the CRCs. 5000 stream bytes give 4094 + 2 and 906 + 2, together
  // 5004.
  uint64_t total = 0;
  // Stays set once a write has failed. The encoder's callback returns nothing, so prepare_with
  // looks at this after closing the file.
  bool failed = false;

  // Writes the block collected so far and its CRC, high byte first. The last block may be short;
  // an empty one writes nothing, so calling this again at the end adds no stray CRC.
  void flush_block() {
    if (fill == 0) return;
    uint16_t crc = 0xFFFF;
    updcrc(&crc, block, fill);
    uint8_t tail[2] = {static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)};
    if (std::fwrite(block, 1, fill, f) != fill || std::fwrite(tail, 1, 2, f) != 2) failed = true;
    total += fill + 2u;
    fill = 0;
  }
  static void take(void* ctx, const uint8_t* d, size_t n) {
    BlockWriter& w = *static_cast<BlockWriter*>(ctx);
    while (n > 0) {
      // The length is cut to one block while it is still a size_t, so the conversion to 32 bits
      // cannot lose high bits of a large n.
      uint32_t k = std::min<uint32_t>(static_cast<uint32_t>(std::min<size_t>(n, BLOCK_DATA)), BLOCK_DATA - w.fill);
      std::memcpy(w.block + w.fill, d, k);
      w.fill += k;
      d += k;
      n -= k;
      // A full block leaves at once, so fill is below BLOCK_DATA whenever take returns and there
      // is room for at least one more byte.
      if (w.fill == BLOCK_DATA) w.flush_block();
    }
  }
};

// What making members takes on one thread: one encoder for every member it makes (its
// state, about 1 MB, is made and its chains cleared once, not for each member; its output
// goes to the member being made), and the expander of the streams' checks.
struct Packer {
  // Points at a local of prepare_with, so it is valid only during that call and has to be set
  // again for each member.
  BlockWriter* bw = nullptr;
  // The encoder keeps this Packer's address as its callback context, so a Packer must stay where
  // it is once it has an encoder.
  std::unique_ptr<Lh5Encoder> encoder;
  int level = -1;
  Expander expander;

  static void take(void* ctx, const uint8_t* d, size_t n) {
    BlockWriter::take(static_cast<Packer*>(ctx)->bw, d, n);
  }
  // Returns the encoder already there unless the level differs; a new level replaces it. Reuse
  // counts on finish having ended the previous member.
  Lh5Encoder& encoder_for(int lv) {
    if (!encoder || level != lv) {
      encoder = std::make_unique<Lh5Encoder>(lv, take, this);
      level = lv;
    }
    return *encoder;
  }
};

// Declared ahead because prepare_all calls it before its definition further down.
bool prepare_with(Packer& packer, const std::string& path, const TempDir& tmp, int level,
                  bool store_all, bool keep_stream, PreparedFile* out, std::string* err);

// The calling thread's packer, for files prepared one at a time.
Packer& default_packer() {
  // Shared without a lock, so only one thread at a time may prepare files with it.
  static Packer packer;
  return packer;
}

// Our decoder's word on a stream: it must give back size bytes with the file's CRC.
bool stream_expands(Expander& expander, const PreparedFile& f, std::string* err) {
  if (f.stream_size == 0) return f.size == 0;
  int in = host_open(f.stream, "rb");
  if (in < 0) {
    *err = sys_error(f.stream);
    return false;
  }
  int out = host_open_sink();
  size_t used = 0;
  std::string what = expander.expand_fragments({Fragment{in, 0, f.stream_size, true, TECH_LH5}}, f.size, out, &used);
  uint16_t crc = host_crc(out);
  uint64_t written = host_written(out);
  host_close(in);
  host_close(out);
  // All three must agree: no complaint from the expander, the CRC taken while the file was read,
  // and the exact size.
  if (what.empty() && crc == f.crc && written == f.size) return true;
  *err = f.path + ": the compressed stream does not expand to the file (an encoder fault)" +
         (what.empty() ? "" : ": " + what);
  return false;
}

// Compares size, modification time to the nanosecond, and inode. Reading the file does not alter
// these, so a difference means that somebody else touched it.
bool same_file_state(const struct stat& a, const struct stat& b) {
  return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ino == b.st_ino;
}

// One number that write_member can compare later: 1 s and 500000000 ns become 1500000000.
int64_t mtime_ns(const struct stat& st) {
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

bool write_all(std::FILE* f, const void* d, size_t n) { return std::fwrite(d, 1, n, f) == n; }

// Options shared by create and add: -0, -1 .. -9 and (create only) -s BLOCKS.
struct Options {
  bool store_all = false;
  // Used even with -0 when a stream is needed for splitting.
  int level = LH5_LEVEL_DEFAULT;
  // Largest fragment in blocks; 0 means that the library is not split.
  unsigned blocks = 0;
  std::vector<std::string> rest;
};

// Options end at "--" or at the first argument that is not one; a lone "-" counts as a name. On
// false the usage error is already printed, and the caller only returns 2. The digits are kept
// apart: "-0 -5" still stores and also sets level 5.
bool parse_options(const std::vector<std::string>& args, bool allow_split, Options* o) {
  size_t i = 0;
  for (; i < args.size(); i++) {
    const std::string& a = args[i];
    if (a == "--") {
      i++;
      break;
    }
    // Exactly one digit is accepted, so "-12" is reported as an unknown option.
    if (a.size() == 2 && a[0] == '-' && a[1] >= '0' && a[1] <= '9') {
      if (a[1] == '0') o->store_all = true;
      else o->level = a[1] - '0';
    } else if (a == "-s" && allow_split && i + 1 < args.size()) {
      char* end = nullptr;
      unsigned long n = std::strtoul(args[i + 1].c_str(), &end, 10);
      // Refuses an empty text, trailing characters, zero and anything above 0xFFFFF. That limit
      // times 4096 is 4294963200, which still fits the 32-bit sizes of a member.
      if (!*args[i + 1].c_str() || *end || n == 0 || n > 0xFFFFF) {
        usage_error(allow_split ? "create" : "add", "-s takes a number of 4096-byte blocks, not " + args[i + 1]);
        return false;
      }
      o->blocks = static_cast<unsigned>(n);
      i++;
    } else if (a.size() > 1 && a[0] == '-') {
      usage_error(allow_split ? "create" : "add", "unknown option " + a);
      return false;
    } else {
      break;
    }
  }
  o->rest.assign(args.begin() + static_cast<long>(i), args.end());
  return true;
}

// Library k (0 for the first) of a series: the number at the end of the base name counted
// up (PROD1.RED, PROD2.RED ...), or 2, 3 ... appended to a base name without one.
std::string series_name(const std::string& lib, unsigned k) {
  if (k == 0) return lib;
  fs::path p(lib);
  std::string stem = p.stem().string(), ext = p.extension().string();
  size_t d = stem.size();
  while (d > 0 && std::isdigit(static_cast<unsigned char>(stem[d - 1]))) d--;
  // The number is read and written back without padding: PROD9 with k = 1 gives PROD10, but PROD01
  // gives PROD2. A base name without digits starts at k + 1, so PROD becomes PROD2. The result can
  // outgrow 8 characters, which is why create_command checks each later name.
  unsigned long n = d < stem.size() ? std::strtoul(stem.c_str() + d, nullptr, 10) + k : k + 1;
  return (p.parent_path() / (stem.substr(0, d) + std::to_string(n) + ext)).string();
}

// Threads that prepare files side by side; each file is compressed by itself, so the
// streams are the same whichever thread makes them.
constexpr unsigned PACK_THREADS = 4;
// Fewer bytes than this per thread are not worth starting one.
constexpr uint64_t PACK_BYTES_PER_THREAD = 1u << 20;

// The files prepared in order; the first that fails (or whose name is taken) is
// reported, as if they were prepared one after the other.
bool prepare_all(const std::vector<std::string>& files, const TempDir& tmp, const Options& o,
                 std::set<std::string>& names, std::vector<PreparedFile>& out) {
  uint64_t bytes = 0;
  for (const auto& path : files) {
    struct stat st;
    // A file that cannot be examined is passed over here; prepare_with reports it with its reason.
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) bytes += static_cast<uint64_t>(st.st_size);
  }
  // The smallest of four limits. Three files of 2.5 MB together on eight cores give min(4, 8, 3,
  // 2) = 2 threads. Less than 1 MB gives 0, which is handled like 1. hardware_concurrency may
  // return 0 when the count is unknown, hence the max.
  unsigned threads = static_cast<unsigned>(std::min<uint64_t>(
      {PACK_THREADS, std::max(1u, std::thread::hardware_concurrency()), files.size(), bytes / PACK_BYTES_PER_THREAD}));
  // Sized before the threads start; each index is handed to one thread, so the slots need no lock.
  std::vector<PreparedFile> done(files.size());
  std::vector<std::string> errors(files.size());
  // char and not bool: vector<bool> packs its elements into shared words, and threads writing
  // neighbouring ones would collide.
  std::vector<char> failed(files.size(), 0);
  std::atomic<size_t> next{0}, first_failure{files.size()};
  auto work = [&](Packer& packer) {
    // Indexes are given out in rising order and work stops only past the lowest failure so far.
    // Every file before the first failing one is therefore prepared, and the failure reported does
    // not depend on how the threads ran.
    for (size_t i; (i = next.fetch_add(1)) < files.size() && i < first_failure.load();) {
      if (prepare_with(packer, files[i], tmp, o.level, o.store_all, o.blocks != 0, &done[i], &errors[i]))
        continue;
      failed[i] = 1;
      // Lowers first_failure to i unless another thread has already put a smaller index there; a
      // failed exchange reloads f and tests again.
      for (size_t f = first_failure.load(); i < f && !first_failure.compare_exchange_weak(f, i);) {
      }
    }
  };
  if (threads <= 1) {
    work(default_packer());
  } else {
    std::vector<std::thread> pool;
    // Threads the system would not give are done without: none at all, one at a time.
    for (unsigned t = 0; t < threads; t++) {
      try {
        pool.emplace_back([&] {
          Packer packer;
          work(packer);
        });
      } catch (const std::system_error&) {
        // The threads already running take all the files from the shared counter, so fewer threads
        // only means slower work.
        break;
      }
    }
    if (pool.empty()) work(default_packer());
    // The results may be read only after every thread has ended.
    for (auto& t : pool) t.join();
  }
  // Goes through the files in the order given. Entries after a failure may never have been
  // prepared, but the return at the first failure keeps them from being used.
  for (size_t i = 0; i < files.size(); i++) {
    if (failed[i]) {
      report("redlib: %s\n", errors[i].c_str());
      return false;
    }
    PreparedFile& f = done[i];
    // The names are upper case already, so a/x.txt and b/X.TXT collide here. For add the set
    // starts with the members of the library.
    if (!names.insert(f.name).second) {
      report("redlib: %s: a member named %s is in the library already\n", files[i].c_str(),
                   f.name.c_str());
      return false;
    }
    out.push_back(std::move(f));
  }
  return true;
}

// Only the last part of the path has to be an 8.3 name; the directories may be called anything.
bool check_library_name(const std::string& lib) {
  std::string why;
  if (dos_file_name(fs::path(lib).filename().string(), &why).empty()) {
    report("redlib: library %s: %s\n", lib.c_str(), why.c_str());
    return false;
  }
  return true;
}

// A library being written: a new temporary file beside its final name (the tool's
// temporary files, removed on every way out), renamed onto that name when complete.
struct LibraryOut {
  std::string final_name;
  std::string base;  // the final name within its directory
  // Kept open from open to drop, so the creation, the rename and the removal all refer to the same
  // directory.
  int dir_fd = -1;
  // Empty when there is no temporary file to remove.
  std::string temp;
  std::FILE* f = nullptr;

  bool open(const std::string& name) {
    final_name = name;
    dir_fd = temp_open_dir_of(name, &base);
    int fd = dir_fd < 0 ? -1 : temp_create(dir_fd, base, &temp);
    f = fd < 0 ? nullptr : ::fdopen(fd, "wb");
    if (!f) {
      // The message is made before drop, whose own calls could change errno.
      report("redlib: %s\n", sys_error("cannot create a temporary file for " + name).c_str());
      if (fd >= 0) ::close(fd);
      drop();
      return false;
    }
    return true;
  }
  // Must come before commit. Buffered data is written by fclose, so a full disk may show only
  // here, and f is cleared either way because fclose has released it.
  bool close() {
    bool ok = f && std::fclose(f) == 0;
    f = nullptr;
    if (!ok) report("redlib: cannot write %s (disk full?)\n", final_name.c_str());
    return ok;
  }
  bool commit() {
    bool ok = temp_commit(dir_fd, temp, base);
    if (!ok) report("redlib: %s\n", sys_error("cannot create " + final_name).c_str());
    // The temporary name is gone after the rename, so it is cleared and drop only closes the
    // directory.
    temp.clear();
    drop();
    return ok;
  }
  // Can be called repeatedly, since each member is reset or tested first. The file is discarded
  // before dir_fd is closed because the removal needs that descriptor.
  void drop() {
    if (f) std::fclose(f);
    f = nullptr;
    if (dir_fd >= 0 && !temp.empty()) temp_discard(dir_fd, temp);
    if (dir_fd >= 0) ::close(dir_fd);
    dir_fd = -1;
  }
  // Any early return in the commands ends here and removes a library that was not committed.
  ~LibraryOut() { drop(); }
};

}  // namespace

// A failure leaves the path empty; callers have to ask ok() before using the directory.
TempDir::TempDir(const std::string& dir) {
  if (!temp_dir_make(dir.empty() ? std::string(".") : dir, &path_)) path_.clear();
}

TempDir::~TempDir() {
  if (!path_.empty()) temp_dir_remove(path_);
}

// Returns the name in upper case, or an empty string with the reason in why, which must not be
// null. "readme.txt" gives "README.TXT".
std::string dos_file_name(const std::string& host_name, std::string* why) {
  static const char* const devices[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3",
                                        "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};
  std::string up = dos_upper(host_name);
  // Splits at the first dot, so for "a.tar.gz" the extension is "TAR.GZ" and the complaint is
  // about the dots, not about the length.
  size_t dot = up.find('.');
  std::string base = up.substr(0, dot), ext = dot == std::string::npos ? "" : up.substr(dot + 1);
  auto fail = [&](const std::string& w) {
    *why = "\"" + host_name + "\" is not a DOS 8.3 name: " + w;
    return std::string();
  };
  if (base.empty()) return fail("no base name");
  if (base.size() > 8) return fail("the base name is longer than 8 characters");
  if (ext.find('.') != std::string::npos) return fail("more than one dot");
  if (ext.size() > 3) return fail("the extension is longer than 3 characters");
  if (dot != std::string::npos && ext.empty()) return fail("a dot without an extension");
  for (char c : base + ext) {
    unsigned char u = static_cast<unsigned char>(c);
    // The test for 0x80 and above is separate because isalnum may accept such bytes in some
    // locales.
    if (!(std::isalnum(u) || std::strchr("!#$%&'()-@^_{}~", c)) || u >= 0x80)
      return fail(std::string("the character '") + (u >= 0x20 && u < 0x7F ? std::string(1, c) : "?") +
                  "' is not allowed");
  }
  // Only the base name is compared, so CON.TXT is refused just like CON.
  for (const char* d : devices)
    if (base == d) return fail("it names a DOS device");
  return up;
}

bool prepare_file(const std::string& path, const TempDir& tmp, int level, bool store_all,
                  bool keep_stream, PreparedFile* out, std::string* err) {
  return prepare_with(default_packer(), path, tmp, level, store_all, keep_stream, out, err);
}

namespace {

bool prepare_with(Packer& packer, const std::string& path, const TempDir& tmp, int level,
                  bool store_all, bool keep_stream, PreparedFile* out, std::string* err) {
  // Counts across all threads and calls, so no two streams get the same name.
  static std::atomic<unsigned> serial{0};  // names of the streams, for all threads
  PreparedFile& f = *out;
  f = PreparedFile{};
  f.path = path;
  std::string why;
  f.name = dos_file_name(fs::path(path).filename().string(), &why);
  if (f.name.empty()) {
    *err = path + ": " + why;
    return false;
  }
  int fd = open_input(path, &why);
  if (fd < 0) {
    *err = "cannot read " + path + ": " + why;
    return false;
  }
  // Taken from the open descriptor, so it describes the file that is read even if the path is
  // renamed meanwhile.
  struct stat before;
  if (::fstat(fd, &before) != 0) {
    *err = sys_error("cannot read " + path);
    ::close(fd);
    return false;
  }
  if (before.st_size > 0xFFFFFFFFll) {
    ::close(fd);
    *err = path + ": larger than a library member can be (4 GB)";
    return false;
  }
  f.mtime_ns = mtime_ns(before);
  dos_pack_time(static_cast<int64_t>(before.st_mtim.tv_sec), &f.date, &f.time);
  // Fragments are always compressed, so splitting needs a stream even when storing was asked for.
  bool make_stream = !store_all || keep_stream;
  std::FILE* sf = nullptr;
  if (make_stream) {
    char name[24];
    std::snprintf(name, sizeof name, "s%u", serial.fetch_add(1));
    f.stream = tmp.file(name);
    int sfd = temp_dir_create_file(f.stream);
    sf = sfd < 0 ? nullptr : ::fdopen(sfd, "wb");
    if (!sf) {
      if (sfd >= 0) ::close(sfd);
      ::close(fd);
      *err = sys_error("cannot create " + f.stream);
      return false;
    }
  }
  BlockWriter bw{sf, {}, 0, 0, false};
  packer.bw = &bw;
  Lh5Encoder& enc = packer.encoder_for(level);
  std::vector<uint8_t> buf(IO_SIZE);
  uint16_t crc = 0xFFFF;
  uint64_t total = 0;
  bool read_failed = false;
  for (;;) {
    ssize_t n = ::read(fd, buf.data(), buf.size());
    // A read interrupted by a signal has delivered nothing and is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) read_failed = true;
    if (n <= 0) break;
    updcrc(&crc, buf.data(), static_cast<uint32_t>(n));
    total += static_cast<uint64_t>(n);
    if (make_stream) enc.write(buf.data(), static_cast<size_t>(n));
  }
  struct stat after;
  // The byte count also has to match the size seen at the start, which later allows total to be
  // cut to 32 bits without loss.
  bool changed = ::fstat(fd, &after) != 0 || !same_file_state(before, after) ||
                 total != static_cast<uint64_t>(before.st_size);
  ::close(fd);
  if (make_stream) {
    // The order matters: finish hands the encoder's last bytes to the block writer, flush_block
    // writes the short last block, and fclose brings buffered write errors to light.
    enc.finish();
    bw.flush_block();
    if (std::fclose(sf) != 0) bw.failed = true;
  }
  if (read_failed) {
    *err = sys_error("cannot read " + path);
    return false;
  }
  if (changed) {
    *err = path + ": the file changed while it was being packed";
    return false;
  }
  if (bw.failed) {
    *err = "cannot write " + f.stream + " (disk full?)";
    return false;
  }
  f.size = static_cast<uint32_t>(total);
  f.crc = crc;
  // Data that does not compress can grow past 4 GB through the CRCs although the file itself was
  // below it.
  if (make_stream && bw.total > 0xFFFFFFFFull) {
    *err = path + ": its compressed form is larger than a library member can be";
    return false;
  }
  f.stream_size = static_cast<uint32_t>(bw.total);
  // Compression has to save at least one byte. An empty file is therefore always stored.
  f.stored = store_all || !make_stream || f.stream_size >= f.size;
  // The stream is checked where it goes into the library (a stored member's is dropped).
  if (make_stream && (!f.stored || keep_stream) && !stream_expands(packer.expander, f, err)) return false;
  // Removed at once to free the disk space. With keep_stream it stays, because create may still
  // have to split this file.
  if (make_stream && f.stored && !keep_stream) {
    std::remove(f.stream.c_str());
    f.stream.clear();
    f.stream_size = 0;
  }
  return true;
}

}  // namespace

// Appends one member at the end of lib. Piece 0 is a whole member, stored or compressed; pieces
// from 1 are fragments of the stream, taken from offset. For a stored member count must be the
// full file size, because any byte left over is treated as a change.
bool write_member(std::FILE* lib, const PreparedFile& f, uint16_t piece, bool last_piece,
                  uint32_t offset, uint32_t count, std::string* err) {
  bool stored = piece == 0 && f.stored;
  long header_pos = std::ftell(lib);
  // A blank header holds the place, as the CRC of the data is known only after copying.
  uint8_t raw[SUB_HEADER_SIZE] = {};
  if (header_pos < 0 || !write_all(lib, raw, SUB_HEADER_SIZE)) {
    *err = sys_error("cannot write the library");
    return false;
  }
  std::string why;
  int src_fd = open_input(stored ? f.path : f.stream, &why);
  std::FILE* src = src_fd < 0 ? nullptr : ::fdopen(src_fd, "rb");
  if (!src) {
    if (src_fd >= 0) ::close(src_fd);
    *err = stored ? f.path + ": the file vanished while it was being packed" : sys_error("cannot read " + f.stream);
    return false;
  }
  if (stored) {
    struct stat st;
    // A stored member is read from the host file a second time, so that file must still have the
    // size and time recorded when it was prepared.
    if (::fstat(fileno(src), &st) != 0 || st.st_size != static_cast<off_t>(f.size) || mtime_ns(st) != f.mtime_ns) {
      std::fclose(src);
      *err = f.path + ": the file changed while it was being packed";
      return false;
    }
  } else if (std::fseek(src, static_cast<long>(offset), SEEK_SET) != 0) {
    std::fclose(src);
    *err = sys_error("cannot read " + f.stream);
    return false;
  }
  std::vector<uint8_t> buf(IO_SIZE);
  uint16_t crc_data = 0xFFFF, crc_file = 0xFFFF;
  uint32_t left = count;
  while (left > 0) {
    size_t n = std::fread(buf.data(), 1, std::min<size_t>(left, buf.size()), src);
    if (n == 0) break;
    updcrc(&crc_data, buf.data(), static_cast<uint32_t>(n));
    if (stored) updcrc(&crc_file, buf.data(), static_cast<uint32_t>(n));
    if (!write_all(lib, buf.data(), n)) {
      std::fclose(src);
      *err = sys_error("cannot write the library");
      return false;
    }
    left -= static_cast<uint32_t>(n);
  }
  // One byte beyond count shows that the file has grown since the check above.
  bool more = stored && std::fgetc(src) != EOF;
  std::fclose(src);
  // The CRC also catches new contents with the same size and an unchanged time.
  if (left != 0 || more || (stored && crc_file != f.crc)) {
    *err = stored ? f.path + ": the file changed while it was being packed" : f.stream + ": cut short";
    return false;
  }
  SubFileHeader h{};
  h.date = f.date;
  h.time = f.time;
  // stored_size and crc_stored describe this piece alone, while orig_size and crc_orig describe
  // the whole file and are the same in each of its fragments.
  h.stored_size = count;
  h.orig_size = f.size;
  h.crc_stored = crc_data;
  h.crc_orig = f.crc;
  h.piece = piece;
  // A whole member is its own last piece, so it carries piece 0 and flag 1.
  h.piece_flags = last_piece ? 1 : 0;
  h.technique = stored ? TECH_STORED : TECH_LH5;
  // 12 characters are the longest 8.3 name: 8, the dot and 3.
  std::memcpy(h.name, f.name.c_str(), std::min<size_t>(f.name.size(), 12));
  sub_header_build(h, raw);
  // Goes back to fill in the header, then to the end again, so that the next member is appended
  // and not written over this one.
  if (std::fseek(lib, header_pos, SEEK_SET) != 0 || !write_all(lib, raw, SUB_HEADER_SIZE) ||
      std::fseek(lib, 0, SEEK_END) != 0) {
    *err = sys_error("cannot write the library");
    return false;
  }
  return true;
}

// Moves a finished file to its final name. Without no_replace an existing target is replaced by
// the rename.
bool commit_file(const std::string& tmp, const std::string& target, bool no_replace, std::string* err) {
  if (no_replace) {
    if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
    // These two codes mean that the kernel or file system does not know the flag; any other error
    // is final.
    if (errno != EINVAL && errno != ENOSYS) {
      *err = errno == EEXIST ? target + " exists already" : sys_error("cannot create " + target);
      return false;
    }
    // A file system without the no-replace rename: look first.
    if (::access(target.c_str(), F_OK) == 0) {
      *err = target + " exists already";
      return false;
    }
  }
  if (std::rename(tmp.c_str(), target.c_str()) != 0) {
    *err = sys_error("cannot create " + target);
    return false;
  }
  return true;
}

int create_command(const std::vector<std::string>& args) {
  Options o;
  if (!parse_options(args, true, &o)) return 2;
  if (o.rest.size() < 2) return usage_error("create", o.rest.empty() ? "no library given" : "no file given");
  std::string lib = o.rest[0];
  std::vector<std::string> files(o.rest.begin() + 1, o.rest.end());
  if (!check_library_name(lib)) return 1;
  fs::path dir = fs::path(lib).parent_path();
  TempDir tmp(dir.empty() ? "." : dir.string());
  if (!tmp.ok()) {
    report("redlib: %s\n", sys_error("cannot create a temporary directory in " + (dir.empty() ? std::string(".") : dir.string())).c_str());
    return 1;
  }
  std::set<std::string> names;
  std::vector<PreparedFile> prepared;
  if (!prepare_all(files, tmp, o, names, prepared)) return 1;

  // Libraries as temporary files first; renamed to their names once all are good.
  std::vector<std::unique_ptr<LibraryOut>> outs;
  // The number of libraries opened so far is also the index of the next one, so the first gets the
  // name as given. That one has been checked already; later names can become too long.
  auto open_next = [&]() -> bool {
    std::string name = series_name(lib, static_cast<unsigned>(outs.size()));
    if (outs.size() > 0 && !check_library_name(name)) return false;
    outs.push_back(std::make_unique<LibraryOut>());
    return outs.back()->open(name);
  };
  auto out = [&]() { return outs.back()->f; };
  if (!open_next()) return 1;
  // Bytes per fragment, 0 for no limit. With -s 1 a stream of 10000 bytes is split into 4096, 4096
  // and 1808.
  uint64_t frag = uint64_t(o.blocks) * BLOCK_SIZE;
  std::string err;
  for (const PreparedFile& f : prepared) {
    bool ok;
    if (frag == 0 || f.data_size() <= frag) {
      ok = write_member(out(), f, 0, true, 0, f.data_size(), &err);
    } else if (f.stream_size <= frag) {  // stored it would not fit, compressed it does
      PreparedFile g = f;
      // Changed in a copy, so the prepared file keeps its own choice.
      g.stored = false;
      ok = write_member(out(), g, 0, true, 0, g.data_size(), &err);
    } else {
      ok = true;
      uint16_t piece = 1;
      // Each offset is a multiple of the block size, so every fragment begins with a whole CRC
      // block.
      for (uint64_t off = 0; ok && off < f.stream_size; off += frag, piece++) {
        // The first fragment goes into the current library behind the members already there; each
        // further one opens the next library, and later files follow in the last.
        if (off > 0 && !open_next()) return 1;
        uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(frag, f.stream_size - off));
        ok = write_member(out(), f, piece, off + n == f.stream_size, static_cast<uint32_t>(off), n, &err);
        // Tested before piece is counted up: 65535 + 1 would wrap to 0, the mark of a whole
        // member.
        if (piece == 0xFFFF && off + n < f.stream_size) {
          err = f.path + ": more than 65535 fragments";
          ok = false;
        }
      }
    }
    if (!ok) {
      report("redlib: %s\n", err.c_str());
      return 1;
    }
  }
  // All libraries are closed before any is renamed, so a write error found here leaves every final
  // name untouched.
  for (auto& o : outs)
    if (!o->close()) return 1;
  for (auto& o : outs)
    if (!o->commit()) return 1;
  return 0;
}

int add_command(const std::vector<std::string>& args) {
  Options o;
  if (!parse_options(args, false, &o)) return 2;
  if (o.rest.size() < 2) return usage_error("add", o.rest.empty() ? "no library given" : "no file given");
  std::string lib = o.rest[0];
  std::vector<std::string> files(o.rest.begin() + 1, o.rest.end());
  std::vector<Member> members;
  scan_library(lib, members);
  std::set<std::string> names;
  for (const Member& m : members) {
    // One damaged member is enough to refuse, before anything is compressed or written.
    if (!m.damage.empty()) {
      report("redlib: %s: %s: %s; nothing added\n", lib.c_str(), printable_name(m.h.name).c_str(),
                   m.damage.c_str());
      return 1;
    }
    names.insert(m.h.name);
  }
  fs::path dir = fs::path(lib).parent_path();
  TempDir tmp(dir.empty() ? "." : dir.string());
  if (!tmp.ok()) {
    report("redlib: %s\n", sys_error("cannot create a temporary directory").c_str());
    return 1;
  }
  std::vector<PreparedFile> prepared;
  if (!prepare_all(files, tmp, o, names, prepared)) return 1;
  // The library as it is, then the new members, into a temporary file for its name.
  LibraryOut out;
  if (!out.open(lib)) return 1;
  std::string why;
  // The library can still be read under its own name, because out writes to a temporary file.
  int in_fd = open_input(lib, &why);
  std::FILE* in = in_fd < 0 ? nullptr : ::fdopen(in_fd, "rb");
  if (!in && in_fd >= 0) ::close(in_fd);
  std::vector<uint8_t> buf(IO_SIZE);
  size_t n;
  bool copied = in != nullptr;
  while (copied && (n = std::fread(buf.data(), 1, buf.size(), in)) > 0) copied = write_all(out.f, buf.data(), n);
  // fread returns 0 at the end and on an error alike; only ferror tells them apart.
  if (in && std::ferror(in)) copied = false;
  if (in) std::fclose(in);
  if (!copied) {
    report("redlib: %s\n", sys_error("cannot copy " + lib).c_str());
    return 1;
  }
  std::string err;
  for (const PreparedFile& f : prepared) {
    if (!write_member(out.f, f, 0, true, 0, f.data_size(), &err)) {
      report("redlib: %s\n", err.c_str());
      return 1;
    }
  }
  // commit runs only after a successful close. Otherwise the destructor removes the temporary file
  // and the old library stays as it was.
  return out.close() && out.commit() ? 0 : 1;
}
