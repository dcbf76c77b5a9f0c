// Handle table of the tool: std::FILE streams and checksum sinks.
#include "hostio.h"

#include <vector>

#include "press/crc.h"
#include "press/pressio.h"

namespace {

struct Slot {
  bool used;
  std::FILE* file;  // null for a sink
  uint16_t crc;
  uint16_t arc;
  bool want_arc;
  uint64_t written;
};
std::vector<Slot> slots;
constexpr int FIRST = 5;

Slot* slot(int handle) {
  if (handle < FIRST || handle - FIRST >= static_cast<int>(slots.size())) return nullptr;
  Slot* s = &slots[static_cast<size_t>(handle - FIRST)];
  return s->used ? s : nullptr;
}

int take(std::FILE* f) {
  for (size_t i = 0; i < slots.size(); i++)
    if (!slots[i].used) {
      slots[i] = Slot{true, f, 0xFFFF, 0, false, 0};
      return static_cast<int>(i) + FIRST;
    }
  slots.push_back(Slot{true, f, 0xFFFF, 0, false, 0});
  return static_cast<int>(slots.size()) - 1 + FIRST;
}

uint16_t arc_table[256];

}  // namespace

uint16_t crc_arc(uint16_t crc, const uint8_t* data, size_t count) {
  if (arc_table[1] == 0)
    for (unsigned i = 0; i < 256; i++) {
      uint16_t c = static_cast<uint16_t>(i);
      for (int k = 0; k < 8; k++) c = (c & 1) ? static_cast<uint16_t>((c >> 1) ^ 0xA001) : static_cast<uint16_t>(c >> 1);
      arc_table[i] = c;
    }
  while (count--) crc = static_cast<uint16_t>((crc >> 8) ^ arc_table[(crc ^ *data++) & 0xFF]);
  return crc;
}

int host_open(const std::string& path, const char* mode) {
  std::FILE* f = std::fopen(path.c_str(), mode);
  if (!f) return -1;
  std::setvbuf(f, nullptr, _IOFBF, 1 << 16);
  return take(f);
}

int host_open_sink() { return take(nullptr); }

void host_close(int handle) {
  Slot* s = slot(handle);
  if (!s) return;
  if (s->file) std::fclose(s->file);
  s->used = false;
  s->file = nullptr;
}

bool host_seek(int handle, uint64_t pos) {
  Slot* s = slot(handle);
  return s && s->file && fseeko(s->file, static_cast<off_t>(pos), SEEK_SET) == 0;
}

uint64_t host_size(int handle) {
  Slot* s = slot(handle);
  if (!s || !s->file) return 0;
  off_t here = ftello(s->file);
  fseeko(s->file, 0, SEEK_END);
  off_t size = ftello(s->file);
  fseeko(s->file, here, SEEK_SET);
  return size < 0 ? 0 : static_cast<uint64_t>(size);
}

std::FILE* host_file(int handle) {
  Slot* s = slot(handle);
  return s ? s->file : nullptr;
}

int32_t host_read(int handle, void* buffer, uint32_t count) {
  Slot* s = slot(handle);
  if (!s || !s->file) return -1;
  size_t got = std::fread(buffer, 1, count, s->file);
  if (got == 0 && std::ferror(s->file)) return -1;
  return static_cast<int32_t>(got);
}

int32_t host_write(int handle, const void* buffer, uint32_t count) {
  Slot* s = slot(handle);
  if (!s) return -1;
  updcrc(&s->crc, buffer, count);
  if (s->want_arc) s->arc = crc_arc(s->arc, static_cast<const uint8_t*>(buffer), count);
  s->written += count;
  if (!s->file) return static_cast<int32_t>(count);
  return static_cast<int32_t>(std::fwrite(buffer, 1, count, s->file));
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
void host_want_arc(int handle) {
  Slot* s = slot(handle);
  if (s) s->want_arc = true;
}

void press_use_host_io() { press_io = PressIo{host_read, host_write, nullptr, nullptr}; }
