// Screen dumps of --screen and --trace: the text buffer as UTF-8 text.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/config.h"
#include "platform/cp437.h"
#include "platform/terminal.h"

namespace {

struct DumpState {
  TextCell kept[SCREEN_ROWS * SCREEN_COLS];  // the screen --screen will show
  bool have_kept = false;
  bool screen_written = false;
};

DumpState dumps;

void append_file(const std::string& path, const std::string& text) {
  if (path.empty()) return;
  FILE* f = fopen(path.c_str(), "ab");
  if (!f) return;
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
}

void keep() {
  memcpy(dumps.kept, bios_text_buffer(), sizeof dumps.kept);
  dumps.have_kept = true;
}

}  // namespace

std::string screen_dump(const TextCell* cells) {
  std::string out;
  for (int r = 0; r < SCREEN_ROWS; r++) {
    std::string line;
    for (int c = 0; c < SCREEN_COLS; c++) line += cp437_glyph(cells[r * SCREEN_COLS + c].ch);
    size_t end = line.find_last_not_of(' ');
    line.resize(end == std::string::npos ? 0 : end + 1);
    out += line;
    out += '\n';
  }
  return out;
}

bool dump_open(std::string* error) {
  for (const std::string* path : {&host_config.screen_path, &host_config.trace_path}) {
    if (path->empty()) continue;
    FILE* f = fopen(path->c_str(), "wb");
    if (!f) {
      *error = "cannot create " + *path + ": " + strerror(errno);
      return false;
    }
    fclose(f);
  }
  return true;
}

void dump_at_wait() {
  keep();
  append_file(host_config.trace_path, screen_dump(dumps.kept));
}

void dump_key(const KeyEvent* event) {
  append_file(host_config.trace_path,
              "key: " + (event ? key_name(*event) : std::string("(no more keys)")) + "\n");
}

void dump_at_exit() {
  if (!dumps.have_kept) keep();
}

void dump_trace_exit(int code) {
  append_file(host_config.trace_path,
              screen_dump(bios_text_buffer()) + "exit " + std::to_string(code & 0xFF) + "\n");
}

void dump_finish() {
  if (dumps.screen_written || host_config.screen_path.empty()) return;
  dumps.screen_written = true;
  if (!dumps.have_kept) keep();
  FILE* f = fopen(host_config.screen_path.c_str(), "wb");
  if (!f) return;
  std::string text = screen_dump(dumps.kept);
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
}
