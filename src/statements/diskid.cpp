// The DISK.ID reader.
#include "statements/diskid.h"

#include <cstdio>
#include <cstring>

#include "base/memory.h"
#include "platform/dos.h"
#include "screen/prompt.h"
#include "screen/window.h"
#include "script/reader.h"

namespace {

struct DiskIdState {
  char* contents = nullptr;  // the file's bytes plus a terminator (DISK_ID_MAX + 1)
};
DiskIdState disk_id;

// Takes one line value: trailing whitespace is cut; a value that does not fit its
// buffer is reported and refused.
bool take_line(char* text, int line, char* out, size_t out_size) {
  size_t length = std::strlen(text);
  while (length > 0 && is_blank(static_cast<unsigned char>(text[length - 1]))) text[--length] = '\0';
  if (length >= out_size) {
    wputs(key_window, "This disk contains a DISK.ID file, but the file contains");
    wputs(key_window, "data on line %d that is invalid (it is too long).", line);
    wait_any_key(key_window);
    return false;
  }
  std::memcpy(out, text, length + 1);
  return true;
}

}  // namespace

int read_id(char drive, char* product, size_t product_size, char* version, size_t version_size,
            char* label, size_t label_size) {
  char* buffers[3] = {product, version, label};
  size_t sizes[3] = {product_size, version_size, label_size};
  for (int i = 0; i < 3; ++i)
    if (buffers[i] && sizes[i]) buffers[i][0] = '\0';

  char path[16];
  std::snprintf(path, sizeof path, "%c:DISK.ID", drive);
  int handle = dos_open(path, DOS_READ);
  if (handle < 0) return -1;
  uint32_t size = dos_file_size(handle);
  if (size == 0) {
    dos_close(handle);
    return -1;
  }
  if (size > DISK_ID_MAX) {
    dos_close(handle);
    wputs(key_window, "DISK.ID file is too large.");
    wait_any_key(key_window);
    return 0;
  }
  // One buffer that holds the largest acceptable file serves every call.
  if (!disk_id.contents) EMemCalloc(&disk_id.contents, DISK_ID_MAX + 1, 1, "read_id");
  int32_t got = dos_read(handle, disk_id.contents, size);
  dos_close(handle);
  if (got != static_cast<int32_t>(size)) return 0;
  disk_id.contents[size] = '\0';

  char* p = disk_id.contents;
  for (int line = 1; line <= 3; ++line) {
    char* start = p;
    char* cr = std::strchr(p, '\r');
    if (cr) {
      *cr = '\0';
      p = cr + 1;
      if (line < 3)
        while (*p && is_blank(static_cast<unsigned char>(*p))) ++p;
    } else {
      p = start + std::strlen(start);
    }
    // A line of nothing but blanks is as empty as one without any characters.
    const char* q = start;
    while (*q && is_blank(static_cast<unsigned char>(*q))) ++q;
    if (*q == '\0') return 0;
    int i = line - 1;
    if (buffers[i] && sizes[i] && !take_line(start, line, buffers[i], sizes[i])) return 0;
  }
  return 1;
}
