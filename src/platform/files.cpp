// DOS file handles over host files: create, open, read, write, seek, close, delete,
// rename, attributes and dates.
//
// A handle remembers the medium it was opened on; once that medium has been ejected
// or changed, using the handle is the critical error "drive not ready".
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/drivemap.h"
#include "platform/names.h"
#include "platform/state.h"

using namespace platform;

namespace {

// This file's part of the DOS state.
HandleTable& handle_table = dos.handles;

}  // namespace

void files_reset() {
  for (OpenFile& f : handle_table.files)
    if (f.used && f.fd >= 0) close(f.fd);
  handle_table = HandleTable{};
}

bool files_host_path(int handle, std::string* out) {
  if (handle < FIRST_FILE || handle >= MAX_HANDLES || !handle_table.files[handle].used) return false;
  *out = handle_table.files[handle].host_path;
  return !out->empty();
}

void files_drop_read_ahead() {
  for (OpenFile& f : handle_table.files) {
    f.ahead_len = 0;
    f.status_known = false;
  }
}

// The file's status: the one kept from its open when it is still good, else the host's.
static bool file_status(OpenFile& f, int64_t* size, time_t* mtime) {
  if (!f.status_known) {
    struct stat st;
    if (fstat(f.fd, &st) != 0) return false;
    *size = st.st_size;
    *mtime = st.st_mtime;
    return true;
  }
  *size = f.known_size;
  *mtime = f.known_mtime;
  return true;
}

bool dos_is_console(int handle) { return handle >= 0 && handle <= 2; }

static int free_slot() {
  for (int h = FIRST_FILE; h < MAX_HANDLES; ++h)
    if (!handle_table.files[h].used) return h;
  return -1;
}

static int take_handle(int fd, int drive, int mode) {
  int h = free_slot();
  OpenFile& f = handle_table.files[h];
  f = OpenFile{};
  f.used = true;
  f.fd = fd;
  f.drive = drive;
  f.generation = dos.drive_map.drives[drive].generation;
  f.mode = mode;
  return h;
}

// The open file of a handle, or nullptr with error 6.
static OpenFile* file_of(int handle) {
  if (handle < FIRST_FILE || handle >= MAX_HANDLES || !handle_table.files[handle].used) {
    dos_fail(DOSERR_BAD_HANDLE);
    return nullptr;
  }
  return &handle_table.files[handle];
}

// True while the handle's medium is in the drive.
static bool medium_in(const OpenFile& f) {
  const Drive& d = dos.drive_map.drives[f.drive];
  return d.inserted >= 0 && d.generation == f.generation;
}

// False (with the critical error) when the handle's medium is no longer in the drive.
static bool medium_present(const OpenFile& f, bool writing) {
  if (medium_in(f)) return true;
  critical_error(f.drive, 2, writing);
  return false;
}

// True when the handle's position is at or past the end of its file.
static bool at_end(const OpenFile& f) {
  struct stat st;
  return fstat(f.fd, &st) == 0 && f.pos >= st.st_size;
}

// Reads up to count bytes at pos; fewer only at the end of the file.
static ssize_t read_at(int fd, void* buffer, uint32_t count, int64_t pos) {
  char* b = static_cast<char*>(buffer);
  uint32_t done = 0;
  while (done < count) {
    ssize_t n = pread(fd, b + done, count - done, off_t(pos + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return done ? ssize_t(done) : -1;
    if (n == 0) break;
    done += uint32_t(n);
  }
  return ssize_t(done);
}

// Opens a plain file relative to a directory descriptor without following a link
// (the flags add O_NOFOLLOW), with its status in *st. Anything but a plain file (a FIFO
// or device planted since the lookup) is refused without blocking on it: -2, the
// descriptor closed. -1 (errno set) when the host cannot open it. O_NONBLOCK stays on:
// it has no effect on reads and writes of a plain file.
static int open_plain_fd(int dir_fd, const std::string& name, int flags, struct stat* st) {
  int fd = openat(dir_fd, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                  0666);
  if (fd < 0) return -1;
  if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
    close(fd);
    return -2;
  }
  return fd;
}

// As open_plain_fd, with the DOS error of a failure (not_found for a missing file). The
// file's status goes to *st_out when asked for.
static int open_plain(int dir_fd, const std::string& name, int flags, uint16_t not_found,
                      struct stat* st_out = nullptr) {
  struct stat st;
  int fd = open_plain_fd(dir_fd, name, flags, &st);
  if (fd == -1) return dos_fail(dos_error_from_errno(errno, not_found));
  if (fd < 0) return dos_fail(DOSERR_ACCESS_DENIED);
  if (st_out) *st_out = st;
  return fd;
}

static int create_file(const char* path, uint16_t attributes, bool exclusive) {
  DosPath p;
  if (resolve_path(path, &p, true)) return -1;
  if (!p.valid || p.name.empty() || dos_has_wildcards(p.name))
    return dos_fail(DOSERR_PATH_NOT_FOUND);
  if (p.blocked || (p.exists && p.is_dir)) return dos_fail(DOSERR_ACCESS_DENIED);
  if (p.exists && exclusive) return dos_fail(DOSERR_FILE_EXISTS);
  if (p.exists && (host_attributes(p.object) & DOS_ATTR_READONLY))
    return dos_fail(DOSERR_ACCESS_DENIED);
  if (free_slot() < 0) return dos_fail(DOSERR_TOO_MANY_OPEN);
  int flags = O_RDWR | O_CREAT | O_TRUNC | (exclusive ? O_EXCL : 0);
  struct stat st;
  int fd = -1;
  if (!p.exists) {
    // A new name: created as a new plain file, which nothing can have planted (no FIFO
    // to block on). An entry that appeared since the lookup is opened as below.
    fd = openat(p.dir_fd(), p.name.c_str(),
                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd >= 0 && fstat(fd, &st) != 0) {
      int err = errno;
      close(fd);
      return dos_fail(dos_error_from_errno(err));
    }
    if (fd < 0 && (errno != EEXIST || exclusive))
      return dos_fail(dos_error_from_errno(errno, DOSERR_PATH_NOT_FOUND));
  }
  if (fd < 0) {
    fd = p.exists ? open_plain(p.object.dir.fd, p.object.name, flags, DOSERR_PATH_NOT_FOUND, &st)
                  : open_plain(p.dir_fd(), p.name, flags, DOSERR_PATH_NOT_FOUND, &st);
    if (fd < 0) return -1;
    files_drop_read_ahead();  // an existing file was emptied: no handle may read it on as it was
  }
  if (!p.exists) names_changed(p.dirs.back(), "", p.name);
  // DOS marks every new file for backup; read-only applies from the next open on. A
  // file that did not exist has no stored attributes to clear: only what memory may
  // hold for a reused inode is forgotten.
  uint16_t wanted = uint16_t((attributes | DOS_ATTR_ARCHIVE) & 0x27);
  if (p.exists || wanted != DOS_ATTR_ARCHIVE || !(st.st_mode & S_IWUSR))
    host_set_file_attributes(fd, wanted);
  else
    attributes_forget(uint64_t(st.st_dev), uint64_t(st.st_ino));
  int h = take_handle(fd, p.drive, DOS_READWRITE);
  handle_table.files[h].archived = true;
  handle_table.files[h].host_path = p.host();
  return h;
}

int dos_create(const char* path, uint16_t attributes) {
  return create_file(path, attributes, false);
}

int dos_create_new(const char* path, uint16_t attributes) {
  return create_file(path, attributes, true);
}

int dos_open(const char* path, int mode) {
  mode &= 3;
  if (mode == 3) return dos_fail(12);  // invalid access code
  bool writing = mode != DOS_READ;
  DosPath p;
  if (!writing) {
    // Most reads are of files whose upper-case name the directory's kept names hold:
    // opening that name proves it without looking at the directory again.
    bool unproven = false;
    if (resolve_path_to_read(path, &p, &unproven)) return -1;
    if (unproven) {
      struct stat st;
      int fd = open_plain_fd(p.object.dir.fd, p.object.name, O_RDONLY, &st);
      if (fd >= 0 && free_slot() < 0) {
        close(fd);
        return dos_fail(DOSERR_TOO_MANY_OPEN);
      }
      if (fd >= 0) {
        int h = take_handle(fd, p.drive, DOS_READ);
        OpenFile& f = handle_table.files[h];
        f.status_known = true;
        f.known_size = st.st_size;
        f.known_mtime = st.st_mtime;
        return h;
      }
      if (resolve_path(path, &p, false)) return -1;  // gone or not plain: the full lookup
    }
  } else if (resolve_path(path, &p, writing)) {
    return -1;
  }
  if (!p.exists) {
    if (!writing && is_virtual_comspec(p)) {
      // The command interpreter counts as present; reading it gives no bytes.
      if (free_slot() < 0) return dos_fail(DOSERR_TOO_MANY_OPEN);
      int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (fd < 0) return dos_fail(DOSERR_FILE_NOT_FOUND);
      return take_handle(fd, p.drive, DOS_READ);
    }
    return dos_fail(p.blocked ? DOSERR_ACCESS_DENIED : DOSERR_FILE_NOT_FOUND);
  }
  if (p.is_dir) return dos_fail(DOSERR_ACCESS_DENIED);
  if (writing && (host_attributes(p.object) & DOS_ATTR_READONLY))
    return dos_fail(DOSERR_ACCESS_DENIED);
  if (free_slot() < 0) return dos_fail(DOSERR_TOO_MANY_OPEN);
  static const int host_mode[] = {O_RDONLY, O_WRONLY, O_RDWR};
  struct stat st;
  int fd = open_plain(p.object.dir.fd, p.object.name, host_mode[mode], DOSERR_FILE_NOT_FOUND, &st);
  if (fd < 0) return -1;
  int h = take_handle(fd, p.drive, mode);
  OpenFile& f = handle_table.files[h];
  if (writing) {
    f.host_path = p.object.path;
  } else {
    f.status_known = true;
    f.known_size = st.st_size;
    f.known_mtime = st.st_mtime;
  }
  return h;
}

int dos_close(int handle) {
  if (handle >= 0 && handle < FIRST_FILE) return 0;
  OpenFile* f = file_of(handle);
  if (!f) return -1;
  if (f->time_set && f->written_since_time) {
    struct timespec ts[2] = {{0, UTIME_OMIT}, f->mtime};
    files_drop_read_ahead();
    futimens(f->fd, ts);
  }
  close(f->fd);
  *f = OpenFile{};
  return 0;
}

int32_t dos_read(int handle, void* buffer, uint32_t count) {
  if (dos_is_console(handle)) return 0;  // the keyboard is read through the BIOS
  OpenFile* f = file_of(handle);
  if (!f) return -1;
  if (f->mode == DOS_WRITE) return dos_fail(DOSERR_ACCESS_DENIED);
  // DOS answers a read at the end of a file from the open file's size, without going
  // to the disk: a script read to its end on a floppy that has since been changed ends
  // there, as it would under DOS.
  if (!medium_in(*f) && at_end(*f)) return 0;
  if (!medium_present(*f, false)) return -1;
  char* b = static_cast<char*>(buffer);
  if (count < READ_AHEAD) {
    int64_t skip = f->pos - f->ahead_start;
    if (f->ahead_len == 0 || skip < 0 || skip + count > f->ahead_len) {
      ssize_t n = read_at(f->fd, f->ahead, READ_AHEAD, f->pos);
      if (n < 0) return dos_fail(dos_error_from_errno(errno));
      f->ahead_start = f->pos;
      f->ahead_len = uint32_t(n);
      skip = 0;
    }
    uint32_t done = std::min(count, uint32_t(f->ahead_len - skip));
    std::memcpy(b, f->ahead + skip, done);
    f->pos += done;
    return int32_t(done);
  }
  ssize_t done = read_at(f->fd, b, count, f->pos);
  if (done < 0) return dos_fail(dos_error_from_errno(errno));
  f->pos += done;
  return int32_t(done);
}

int32_t dos_write(int handle, const void* buffer, uint32_t count) {
  if (dos_is_console(handle)) {
    dos_console_write(handle, static_cast<const char*>(buffer), count);
    return int32_t(count);
  }
  OpenFile* f = file_of(handle);
  if (!f) return -1;
  if (f->mode == DOS_READ) return dos_fail(DOSERR_ACCESS_DENIED);
  if (!medium_present(*f, true)) return -1;
  f->written_since_time = f->time_set;
  files_drop_read_ahead();
  if (count == 0) {
    if (ftruncate(f->fd, off_t(f->pos)) != 0) return dos_fail(dos_error_from_errno(errno));
    return 0;
  }
  uint64_t total = 0, free = 0;
  if (drive_limited(f->drive) && drive_space(f->drive, &total, &free)) {
    uint64_t pos = uint64_t(f->pos);
    // An emulated disk holds no more than its capacity: the write comes up short.
    struct stat st;
    fstat(f->fd, &st);
    uint64_t end = pos + count, size = uint64_t(st.st_size);
    if (end > size && end - size > free) {
      uint64_t limit = size + free;
      count = limit > pos ? uint32_t(limit - pos) : 0;
    }
  }
  const char* b = static_cast<const char*>(buffer);
  uint32_t done = 0;
  while (done < count) {
    ssize_t n = pwrite(f->fd, b + done, count - done, off_t(f->pos));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == ENOSPC || errno == EDQUOT)) break;  // disk full: short write
    if (n < 0) return done ? int32_t(done) : dos_fail(dos_error_from_errno(errno));
    done += uint32_t(n);
    f->pos += n;
  }
  if (done > 0 && !f->archived) {
    // DOS marks a file that was written for backup.
    f->archived = true;
    host_set_file_attributes(f->fd, host_file_attributes(f->fd) | DOS_ATTR_ARCHIVE);
  }
  return int32_t(done);
}

uint32_t dos_copy_range(int in_handle, int out_handle, uint32_t count) {
  if (dos_is_console(in_handle) || dos_is_console(out_handle)) return 0;
  OpenFile* in = file_of(in_handle);
  OpenFile* out = file_of(out_handle);
  if (!in || !out || in->mode == DOS_WRITE || out->mode == DOS_READ) return 0;
  if (drive_limited(out->drive) || !medium_in(*in) || !medium_in(*out)) return 0;
  out->written_since_time = out->time_set;
  files_drop_read_ahead();
  uint32_t done = 0;
  constexpr int64_t PAGE = 4096;
  if (in->pos % PAGE == out->pos % PAGE) {
    // At the same place in a page of both files the host copies in place (and may share
    // the blocks).
    loff_t from = in->pos, to = out->pos;
    while (done < count) {
      ssize_t n = copy_file_range(in->fd, &from, out->fd, &to, count - done, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += uint32_t(n);
    }
  } else {
    // Elsewhere the host's copy goes page piece by page piece: large pieces through
    // memory are faster.
    constexpr uint32_t PIECE = 256 * 1024;
    std::vector<char> buffer(std::min(count, PIECE));
    while (done < count) {
      uint32_t k = std::min(count - done, PIECE);
      ssize_t n = read_at(in->fd, buffer.data(), k, in->pos + done);
      if (n <= 0) break;
      uint32_t got = uint32_t(n), put = 0;
      while (put < got) {
        ssize_t w = pwrite(out->fd, buffer.data() + put, got - put, off_t(out->pos + done + put));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        put += uint32_t(w);
      }
      done += put;
      if (put < got || got < k) break;
    }
  }
  in->pos += done;
  out->pos += done;
  if (done > 0 && !out->archived) {
    out->archived = true;
    host_set_file_attributes(out->fd, host_file_attributes(out->fd) | DOS_ATTR_ARCHIVE);
  }
  return done;
}

int64_t dos_seek(int handle, int32_t offset, int origin) {
  OpenFile* f = file_of(handle);
  if (!f) return -1;
  if (origin < 0 || origin > 2) return dos_fail(DOSERR_BAD_FUNCTION);
  int64_t base = f->pos;
  if (origin == DOS_SEEK_SET) {
    base = 0;
  } else if (origin == DOS_SEEK_END) {
    time_t mtime;
    if (!file_status(*f, &base, &mtime)) return dos_fail(dos_error_from_errno(errno));
  }
  int64_t r = base + offset;
  if (r < 0) return dos_fail(DOSERR_BAD_FUNCTION);
  f->pos = r;
  return r;
}

uint32_t dos_file_size(int handle) {
  OpenFile* f = file_of(handle);
  int64_t size = 0;
  time_t mtime;
  if (!f || !file_status(*f, &size, &mtime)) return 0;
  return size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : uint32_t(size);
}

int dos_get_file_time(int handle, uint16_t* date, uint16_t* time) {
  OpenFile* f = file_of(handle);
  if (!f) return -1;
  int64_t size;
  time_t mtime;
  if (!file_status(*f, &size, &mtime)) return dos_fail(dos_error_from_errno(errno));
  dos_pack_time(int64_t(mtime), date, time);
  return 0;
}

int dos_set_file_time(int handle, uint16_t date, uint16_t time) {
  OpenFile* f = file_of(handle);
  if (!f) return -1;
  if (!medium_present(*f, true)) return -1;
  if (drive_read_only(f->drive)) return critical_error(f->drive, 0, true);
  f->mtime = {time_t(dos_unpack_time(date, time, &dos.file_dates)), 0};
  struct timespec ts[2] = {{0, UTIME_OMIT}, f->mtime};
  files_drop_read_ahead();  // the date changes for every handle of the file
  if (futimens(f->fd, ts) != 0) return dos_fail(dos_error_from_errno(errno));
  f->time_set = true;
  f->written_since_time = false;
  return 0;
}

// --- By name ---------------------------------------------------------------------------

int dos_delete(const char* path) {
  DosPath p;
  if (resolve_path(path, &p, true)) return -1;
  if (!p.exists) return dos_fail(p.blocked ? DOSERR_ACCESS_DENIED : DOSERR_FILE_NOT_FOUND);
  if (p.is_dir || (host_attributes(p.object) & DOS_ATTR_READONLY))
    return dos_fail(DOSERR_ACCESS_DENIED);
  struct stat st;
  bool known = fstatat(p.object.dir.fd, p.object.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  // The entry itself goes (a link, not what it leads to), from the directory that was
  // walked to; a directory swapped in meanwhile is refused by the host.
  if (unlinkat(p.dir_fd(), p.host_name.c_str(), 0) != 0)
    return dos_fail(dos_error_from_errno(errno));
  names_changed(p.dirs.back(), p.host_name, "");
  if (known) attributes_forget(st.st_dev, st.st_ino);
  return 0;
}

// Renames without replacing an entry that appeared since the lookup.
static int rename_no_replace(int from_dir, const std::string& from, int to_dir,
                             const std::string& to) {
  int r = renameat2(from_dir, from.c_str(), to_dir, to.c_str(), RENAME_NOREPLACE);
  if (r != 0 && (errno == EINVAL || errno == ENOSYS)) {
    // A file system without the flag: the lookup just found no such entry.
    struct stat st;
    if (fstatat(to_dir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      errno = EEXIST;
      return -1;
    }
    r = renameat(from_dir, from.c_str(), to_dir, to.c_str());
  }
  return r;
}

int dos_rename(const char* from, const char* to) {
  DosPath a, b;
  if (resolve_path(from, &a, true)) return -1;
  if (!a.exists || a.name.empty())
    return dos_fail(a.blocked ? DOSERR_ACCESS_DENIED : DOSERR_FILE_NOT_FOUND);
  if (resolve_path(to, &b, true)) return -1;
  if (a.drive != b.drive) return dos_fail(DOSERR_NOT_SAME_DEVICE);
  if (!b.valid || b.name.empty() || dos_has_wildcards(b.name))
    return dos_fail(DOSERR_PATH_NOT_FOUND);
  if (b.exists || b.blocked) return dos_fail(DOSERR_ACCESS_DENIED);
  // Directories are renamed in place only, as DOS does.
  if (a.is_dir && a.dir_host != b.dir_host) return dos_fail(DOSERR_ACCESS_DENIED);
  if (rename_no_replace(a.dir_fd(), a.host_name, b.dir_fd(), b.name) != 0)
    return dos_fail(dos_error_from_errno(errno));
  names_changed(a.dirs.back(), a.host_name, "");
  names_changed(b.dirs.back(), "", b.name);
  return 0;
}

int dos_get_attributes(const char* path, uint16_t* attributes) {
  DosPath p;
  if (resolve_path(path, &p, false)) return -1;
  if (!p.exists) {
    if (is_virtual_comspec(p)) {
      *attributes = DOS_ATTR_ARCHIVE;
      return 0;
    }
    return dos_fail(DOSERR_FILE_NOT_FOUND);
  }
  *attributes = host_attributes(p.object);
  return 0;
}

int dos_set_attributes(const char* path, uint16_t attributes) {
  DosPath p;
  if (resolve_path(path, &p, true)) return -1;
  if (!p.exists || p.name.empty()) return dos_fail(DOSERR_FILE_NOT_FOUND);
  if (attributes & (DOS_ATTR_VOLUME | DOS_ATTR_DIRECTORY)) return dos_fail(DOSERR_ACCESS_DENIED);
  return host_set_attributes(p.object, attributes) == 0 ? 0 : -1;
}
