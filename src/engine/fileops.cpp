// File operations with retry prompts and caller tags, the disk-full rule, and copying.
#include "engine/fileops.h"
#include "engine/state.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "base/memory.h"
#include "base/reports.h"
#include "drives/drives.h"
#include "drives/paths.h"
#include "engine/output.h"
#include "platform/dos.h"
#include "platform/outfile.h"
#include "screen/prompt.h"
#include "screen/window.h"

namespace {


// The upper limit is the buffer size a copy asks for; the lower one is the least it accepts when
// memory is short.
constexpr size_t COPY_BUFFER = 30000;
constexpr size_t COPY_BUFFER_MIN = 512;

// Shows the text of the last DOS failure, when there is one.
void show_dos_error(int window) {
  // The text goes through "%s", so a percent sign in it is not taken as a format.
  const char* text = dos_error_text();
  if (text) wputs(window, "%s", text);
}

// Makes a single attempt without any message. OPEN_EXCL is tested before OPEN_TRUNC, so with both
// set an existing file makes the call fail instead of being emptied.
int open_once(const char* path, int mode, int permission) {
  // The error code is set by hand because no DOS call has run that could leave one for the
  // caller's message.
  if (std::strlen(path) >= PATH_BUFFER_SIZE) {  // longer than any DOS path
    dos_set_last_error(DOSERR_PATH_NOT_FOUND);
    return -1;
  }
  int access = mode & OPEN_ACCESS_MASK;
  // Permission 0 means "not given" and creates a normal file. PERM_READ alone gives a read-only
  // one, PERM_READ | PERM_WRITE a normal one.
  uint16_t attributes = permission != 0 && !(permission & PERM_WRITE) ? DOS_ATTR_READONLY : 0;
  int handle;
  if (mode & OPEN_CREATE) {
    if (mode & OPEN_EXCL) {
      handle = dos_create_new(path, attributes);
    } else if (mode & OPEN_TRUNC) {
      handle = dos_create(path, attributes);
    } else {
      handle = dos_open(path, access);
      // Creating would empty an existing file, so it is tried just for "file not found"; another
      // failure, such as denied access, goes back to the caller.
      if (handle < 0 && dos_last_error() == DOSERR_FILE_NOT_FOUND) handle = dos_create(path, attributes);
    }
  } else {
    handle = dos_open(path, access);
    // In DOS a write of zero bytes cuts the file at the current position, here its start.
    if (handle >= 0 && (mode & OPEN_TRUNC)) dos_write(handle, "", 0);
  }
  // The position is moved once, at opening; later writes go wherever the handle then stands.
  if (handle >= 0 && (mode & OPEN_APPEND)) dos_seek(handle, 0, DOS_SEEK_END);
  return handle;
}

int open_retrying(const char* path, int mode, int permission, const char* tag, bool blank_line) {
  for (;;) {
    int handle = open_once(path, mode, permission);
    if (handle >= 0 || !tag) return handle;
    show_dos_error(warn_window);
    wputs(warn_window, "Kann Datei nicht \x94" "ffnen: %s", path);
    if (blank_line) wputs(warn_window);
    wputs(warn_window, "%s", tag);
    ask_retry(warn_window);
  }
}

// Turns 2 into 'C' and 'c' into 'C'. The '.' of an unknown drive stays as it is and fails the
// letter test in s_write.
char drive_letter(int drive) {
  if (drive >= 0 && drive <= 25) return static_cast<char>('A' + drive);
  return static_cast<char>(std::toupper(static_cast<unsigned char>(drive)));
}

}  // namespace

int s_open(const char* path, int mode, int permission, const char* tag) {
  return open_retrying(path, mode, permission, tag, true);
}

int s_open_copy(const char* path, int mode, int permission, const char* tag) {
  return open_retrying(path, mode, permission, tag, false);
}

// A short count or 0 at the end of the file is a result, not a failure, and brings no prompt;
// callers that need every byte use s_read_all.
int32_t s_read(int handle, void* buffer, uint32_t count, const char* tag) {
  for (;;) {
    int32_t n = dos_read(handle, buffer, count);
    if (n >= 0 || !tag) return n;
    show_dos_error(warn_window);
    wputs(warn_window, "Kann Datei nicht lesen");
    ask_retry(warn_window);
  }
}

bool s_read_all(int handle, void* buffer, uint32_t count, const char* tag) {
  return s_read(handle, buffer, count, tag) == static_cast<int32_t>(count);
}

// The loop keeps in done how many bytes are in the file for good, so that a retry continues from
// there. Normally a short write is undone and done stays: of 1000 bytes with 400 written, 1000 are
// still missing. If the 400 cannot be taken back they count as done, and 600 are missing.
int32_t s_write(int drive, const void* buffer, uint32_t count, int handle, const char* tag) {
  const char* data = static_cast<const char*>(buffer);
  char letter = drive_letter(drive);
  uint32_t done = 0;
  for (;;) {
    // A short write leaves no DOS error of its own: an older one must not be shown as
    // its cause.
    dos_set_last_error(0);
    int32_t n = dos_write(handle, data + done, count - done);
    if (n < 0) {
      if (!tag) return -1;
      show_dos_error(err_window);
      wputs(err_window, "Kann Datei nicht schreiben");
      ask_retry(err_window);
      continue;
    }
    if (static_cast<uint32_t>(n) >= count - done) return static_cast<int32_t>(count);
    // A short write: take its bytes back so that the file is as before and a retry
    // writes the whole rest again.
    if (n > 0 && !(dos_seek(handle, -n, DOS_SEEK_CUR) >= 0 && dos_write(handle, "", 0) == 0))
      done += static_cast<uint32_t>(n);
    if (!tag) return 0;
    uint32_t missing = count - done;
    const char* text = dos_error_text();
    // Without a drive letter the free space is unknown and stays -1.
    int32_t free_bytes = letter >= 'A' && letter <= 'Z' ? drive_free_size(letter) : -1;
    if (text) wputs(err_window, "%s", text);
    wputs(err_window, "Kann Datei nicht schreiben");
    // As an unsigned number -1 is the largest value and never below missing, so an unknown free
    // space leads to the retry prompt, not to the disk-full end.
    if (static_cast<uint32_t>(free_bytes) < missing) {
      dos_output_reason("the disk is full");
      wputs(err_window, "Laufwerk %c: hat nur %lu Bytes frei, und dieses", letter,
            static_cast<unsigned long>(free_bytes));
      wputs(err_window, "Installations Programm mu\xE1 noch %u Bytes schreiben.", missing);
      fail_run(err_window);
    }
    ask_retry(err_window);
  }
}

// The position is 64 bits wide, so that one above 2 GB is not mistaken for a negative failure
// value.
int64_t s_seek(int handle, int32_t position, int origin, const char* name, const char* tag) {
  for (;;) {
    int64_t pos = dos_seek(handle, position, origin);
    if (pos >= 0 || !tag) return pos < 0 ? -1 : pos;
    show_dos_error(warn_window);
    wputs(warn_window, "%s", tag);
    wputs(warn_window, "Unable to seek to proper file position: s_seek");
    wputs(warn_window, "Attempting to seek using fh: %d, position: %lu, mode: %d", handle,
          static_cast<unsigned long>(static_cast<uint32_t>(position)), origin);
    wputs(warn_window, "Datei: %s", name ? name : "");
    ask_retry(warn_window);
  }
}

// An offset of 0 from DOS_SEEK_CUR just asks for the current position. On failure *position is
// left untouched.
int s_seek_to(int handle, int32_t offset, int origin, const char* name, const char* tag,
              uint32_t* position) {
  int64_t pos = s_seek(handle, offset, origin, name, tag);
  if (pos < 0) return -1;
  if (position) *position = static_cast<uint32_t>(pos);
  return 0;
}

int s_close(int* handle, const char* name, const char* tag) {
  while (dos_close(*handle) != 0) {
    if (!tag) {
      *handle = -1;
      return 1;
    }
    show_dos_error(warn_window);
    wputs(warn_window, "Kann die Datei nicht schlie\xE1" "en: %s", name ? name : "");
    wputs(warn_window, "%s", tag);
    ask_retry(warn_window);
  }
  *handle = -1;
  return 0;
}

int32_t s_copy_handles_len(int source, int target, int32_t length) {
  void* buffer = nullptr;
  size_t size = 0;
  alloc_best(&buffer, COPY_BUFFER_MIN, COPY_BUFFER, &size, "s_copy_handles_len");
  uint32_t left;
  if (length == -1) {
    int64_t pos = dos_seek(source, 0, DOS_SEEK_CUR);
    uint32_t file_size = dos_file_size(source);
    // Counts from where the source stands: at 200 in a file of 1000 bytes, 800 are left. A failed
    // query or a position behind the end gives 0, so nothing is copied.
    left = pos < 0 || pos > file_size ? 0 : file_size - static_cast<uint32_t>(pos);
  } else {
    left = static_cast<uint32_t>(length);
  }
  int32_t copied = 0;
  while (left > 0) {
    // With the full buffer, 70000 bytes go in pieces of 30000, 30000 and 10000.
    uint32_t chunk = static_cast<uint32_t>(std::min<size_t>(left, size));
    int32_t n = s_read(source, buffer, chunk, "s_copy");
    if (n < 0) {
      copied = -1;
      break;
    }
    if (n == 0) break;  // the source ended early
    // The result needs no check: with a tag, s_write returns once the whole piece is written.
    // While write_drive is '.', a short write is not measured against the free space.
    s_write(engine.fileops.write_drive, buffer, static_cast<uint32_t>(n), target, "s_copy");
    copied += n;
    left -= static_cast<uint32_t>(n);
  }
  EMemFree(&buffer);
  return copied;
}

int32_t s_copy(const char* source, const char* target) {
  uint16_t attributes;
  if (dos_get_attributes(source, &attributes) != 0)
    fatal_message("s_copy: input file \"%s\" does not exist\n", source);
  while (*target == ' ') ++target;
  // Creating the target empties it: a file copied onto itself would be lost.
  if (dos_same_file(source, target)) return 0;
  // Opened without a tag, so a failure skips the retry prompt and ends in the fatal message below.
  int in = s_open(source, OPEN_READ | OPEN_BINARY, 0, nullptr);
  if (in < 0) fatal_message("s_copy: input file \"%s\" cannot be opened for copying\n", source);
  int out = s_open(target, OPEN_READWRITE | OPEN_CREATE | OPEN_TRUNC | OPEN_BINARY,
                   PERM_READ | PERM_WRITE, nullptr);
  if (out < 0) fatal_message("s_copy: Unable to open output file \"%s\" for copying\n", target);
  // Set before the copying starts, because s_write measures this drive on a short write. A target
  // without "X:" lies on the current drive.
  engine.fileops.write_drive = target[0] && target[1] == ':'
                            ? static_cast<char>(std::toupper(static_cast<unsigned char>(target[0])))
                            : static_cast<char>('A' + dos_get_drive());
  uint16_t date, time;
  if (dos_get_file_time(in, &date, &time) != 0)
    fatal_message("s_copy: Unable to read file date/time information: %s\n", source);
  int32_t copied = s_copy_handles_len(in, out, -1);
  if (copied == -1) fatal_message("s_copy: Could not copy file \"%s\" to file \"%s\"\n", source, target);
  // Date goes in the high 16 bits, time in the low ones: 0x5A21 and 0x6000 give 0x5A216000. It is
  // set after the last write, which would renew the file's time, and before the close, while the
  // handle is still valid.
  set_ftime(out, static_cast<uint32_t>(date) << 16 | time, target, "s_copy");
  s_close(&in, source, "s_copy: input file");
  s_close(&out, target, "s_copy: output file");
  // Otherwise a later s_copy_handles_len for another target would measure this drive.
  engine.fileops.write_drive = '.';
  return copied;
}

char current_write_drive() { return engine.fileops.write_drive; }
