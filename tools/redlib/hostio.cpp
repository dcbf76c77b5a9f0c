// Handle table of the tool: file descriptors with one buffer each (reads at absolute
// positions, so seeking within what is buffered costs nothing), and checksum sinks. The
// table has a fixed place in memory, so that threads that each use their own handles can
// take and give back handles at the same time.
#include "hostio.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <mutex>
#include <vector>

#include "press/crc.h"

namespace {

// Host files are reached through small integer handles that index one shared table of slots, each
// with a descriptor, a position and a buffer. Reading fills the buffer with pread at a position
// the slot keeps itself; writing gathers small pieces and sends them on when the buffer would
// overflow, or on a seek, flush or close. Writes run the checksums first, and for a sink that is
// all, as it has no descriptor. press uses the same read and write functions once
// press_use_host_io has been called.
constexpr uint32_t BUF_SIZE = 128 * 1024;

struct Slot {
  std::atomic<bool> used;
  int fd;          // -1 for a sink
  bool writing;
  uint16_t crc;
  uint16_t arc;
  bool want_arc;
  uint64_t written;
  uint64_t pos;      // reading: file position of the next byte handed out
  uint64_t buf_pos;  // reading: file position of buf[0]
  uint32_t fill;     // bytes in buf
  std::vector<uint8_t> buf;  // kept when the slot is reused
};
constexpr int MAX_SLOTS = 4096;
Slot slots[MAX_SLOTS];
std::mutex taking;  // between threads that take a slot
constexpr int FIRST = 5;

Slot* slot(int handle) {
  if (handle < FIRST || handle - FIRST >= MAX_SLOTS) return nullptr;
  Slot* s = &slots[handle - FIRST];
  return s->used.load(std::memory_order_acquire) ? s : nullptr;
}

// A handle for fd (closed when no slot is free: the caller gave it to the table).
int take(int fd, bool writing) {
  std::unique_lock<std::mutex> lock(taking);
  int i = 0;
  while (i < MAX_SLOTS && slots[i].used.load(std::memory_order_acquire)) i++;
  if (i == MAX_SLOTS) {
    lock.unlock();
    if (fd >= 0) ::close(fd);
    errno = EMFILE;
    return -1;
  }
  Slot& s = slots[i];
  s.fd = fd;
  s.writing = writing;
  s.crc = 0xFFFF;
  s.arc = 0;
  s.want_arc = false;
  s.written = 0;
  s.pos = s.buf_pos = 0;
  s.fill = 0;
  s.used.store(true, std::memory_order_release);
  lock.unlock();
  if (fd >= 0 && s.buf.size() != BUF_SIZE) s.buf.resize(BUF_SIZE);
  return i + FIRST;
}

bool flush(Slot* s) {
  if (!s->writing || s->fill == 0) return true;
  uint32_t n = s->fill;
  // Cleared before the write, so a failure is reported once and the bytes are not tried again; the
  // caller has to act on that first false.
  s->fill = 0;
  return write_all(s->fd, s->buf.data(), n);
}

// pread of up to n bytes at pos; bytes read, 0 at the end, -1 on an error.
ssize_t read_at(int fd, uint8_t* p, size_t n, uint64_t pos) {
  for (;;) {
    ssize_t r = ::pread(fd, p, n, static_cast<off_t>(pos));
    if (r < 0 && errno == EINTR) continue;
    return r;
  }
}

struct ArcTable {
  uint16_t t[256];
};
constexpr ArcTable make_arc_table() {
  ArcTable r{};
  for (unsigned i = 0; i < 256; i++) {
    uint16_t c = static_cast<uint16_t>(i);
    for (int k = 0; k < 8; k++) c = (c & 1) ? static_cast<uint16_t>((c >> 1) ^ 0xA001) : static_cast<uint16_t>(c >> 1);
    r.t[i] = c;
  }
  return r;
}
constexpr ArcTable arc_table = make_arc_table();

}  // namespace

bool write_all(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w == 0) errno = ENOSPC;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

uint16_t crc_arc(uint16_t crc, const uint8_t* data, size_t count) {
  while (count--) crc = static_cast<uint16_t>((crc >> 8) ^ arc_table.t[(crc ^ *data++) & 0xFF]);
  return crc;
}

int host_open(const std::string& path, const char* mode) {
  bool writing = mode[0] == 'w';
  int flags = O_CLOEXEC;
  if (writing) flags |= O_WRONLY | O_CREAT | O_TRUNC | (std::strchr(mode, 'x') ? O_EXCL : 0);
  else flags |= O_RDONLY;
  int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) return -1;
  return take(fd, writing);
}

int open_input(const std::string& path, std::string* why) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *why = std::strerror(errno);
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *why = S_ISDIR(st.st_mode) ? "a directory, not a regular file" : "not a regular file";
    ::close(fd);
    return -1;
  }
  // A regular file never blocks; the flag only mattered for the open.
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

int host_open_input(const std::string& path, std::string* why) {
  int fd = open_input(path, why);
  return fd < 0 ? -1 : take(fd, false);
}

bool read_input(const std::string& path, std::string* data, std::string* why, size_t max) {
  int fd = open_input(path, why);
  if (fd < 0) return false;
  data->clear();
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) *why = std::strerror(errno);
    if (n <= 0 || data->size() + size_t(n) > max) {
      if (n > 0) *why = "larger than " + std::to_string(max) + " bytes";
      ::close(fd);
      return n == 0;
    }
    data->append(buf, size_t(n));
  }
}

int host_adopt(int fd, bool writing) { return fd < 0 ? -1 : take(fd, writing); }

int host_open_sink() { return take(-1, true); }

bool host_close(int handle) {
  Slot* s = slot(handle);
  if (!s) return false;
  bool ok = true;
  if (s->fd >= 0) {
    ok = flush(s);
    int err = errno;
    if (::close(s->fd) != 0) ok = false;
    else if (!ok) errno = err;
  }
  s->fd = -1;
  s->used.store(false, std::memory_order_release);
  return ok;
}

bool host_seek(int handle, uint64_t pos) {
  Slot* s = slot(handle);
  if (!s || s->fd < 0) return false;
  // Buffered bytes belong to the old position and must reach the file before the descriptor moves.
  if (s->writing) return flush(s) && ::lseek(s->fd, static_cast<off_t>(pos), SEEK_SET) >= 0;
  s->pos = pos;
  return true;
}

// Gives 0 for a sink, a bad handle or a failed fstat as well as for an empty file.
uint64_t host_size(int handle) {
  Slot* s = slot(handle);
  struct stat st;
  if (!s || s->fd < 0 || ::fstat(s->fd, &st) != 0 || st.st_size < 0) return 0;
  return static_cast<uint64_t>(st.st_size);
}

bool host_flush(int handle) {
  Slot* s = slot(handle);
  return s && flush(s);
}

bool host_set_mtime(int handle, std::time_t t) {
  Slot* s = slot(handle);
  if (!s || s->fd < 0) return false;
  struct timespec times[2] = {{t, 0}, {t, 0}};
  return ::futimens(s->fd, times) == 0;
}

int32_t host_read(int handle, void* buffer, uint32_t count) {
  Slot* s = slot(handle);
  if (!s || s->fd < 0 || s->writing) return -1;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  uint32_t done = 0;
  while (done < count) {
    if (s->pos >= s->buf_pos && s->pos < s->buf_pos + s->fill) {
      uint64_t avail = s->buf_pos + s->fill - s->pos;
      uint32_t n = count - done < avail ? count - done : static_cast<uint32_t>(avail);
      std::memcpy(out + done, s->buf.data() + (s->pos - s->buf_pos), n);
      done += n;
      s->pos += n;
      continue;
    }
    ssize_t r;
    if (count - done >= BUF_SIZE) {  // large reads go straight to the caller
      r = read_at(s->fd, out + done, count - done, s->pos);
      if (r > 0) {
        done += static_cast<uint32_t>(r);
        s->pos += static_cast<uint64_t>(r);
        continue;
      }
    } else {
      // The buffer is refilled from the wanted position, so the next pass copies from its start.
      // At the end of the file fill becomes 0 and the loop stops.
      r = read_at(s->fd, s->buf.data(), BUF_SIZE, s->pos);
      s->buf_pos = s->pos;
      s->fill = r > 0 ? static_cast<uint32_t>(r) : 0;
      if (r > 0) continue;
    }
    // An error after some bytes were read gives a short count instead of -1, so callers must
    // compare the result with what they asked for.
    if (r < 0 && done == 0) return -1;
    break;  // end of the file
  }
  return static_cast<int32_t>(done);
}

int32_t host_write(int handle, const void* buffer, uint32_t count) {
  Slot* s = slot(handle);
  if (!s || !s->writing) return -1;
  updcrc(&s->crc, buffer, count);
  if (s->want_arc) s->arc = crc_arc(s->arc, static_cast<const uint8_t*>(buffer), count);
  s->written += count;
  if (s->fd < 0) return static_cast<int32_t>(count);
  const uint8_t* p = static_cast<const uint8_t*>(buffer);
  if (s->fill + count > BUF_SIZE && !flush(s)) return -1;
  // Large pieces (a whole chunk of the decoder) go out as they are, without a copy.
  if (count >= BUF_SIZE / 4 && s->fill == 0)
    return write_all(s->fd, p, count) ? static_cast<int32_t>(count) : -1;
  std::memcpy(s->buf.data() + s->fill, p, count);
  s->fill += count;
  return static_cast<int32_t>(count);
}

uint16_t host_crc(int handle) {
  Slot* s = slot(handle);
  return s ? s->crc : 0;
}
uint16_t host_crc_arc(int handle) {
  Slot* s = slot(handle);
  return s ? s->arc : 0;
}
uint64_t host_written(int handle) {
  Slot* s = slot(handle);
  return s ? s->written : 0;
}
// Bytes written before this call are not in the ARC CRC, so it belongs before the first write.
void host_want_arc(int handle) {
  Slot* s = slot(handle);
  if (s) s->want_arc = true;
}

