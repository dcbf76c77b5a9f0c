// Screen dumps of --screen and --trace: the text buffer as UTF-8 text.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/config.h"
#include "platform/cp437.h"
#include "platform/state.h"
#include "platform/terminal.h"

using namespace platform;

namespace {

// This file's part of the console state.
DumpState& dumps = console.dumps;

// Writes text to the dump file path (appending or from the start); a failure is kept
// for the exit, which reports it and makes the exit code say so.
void write_file(const std::string& path, const std::string& text, const char* mode) {
  if (path.empty()) return;
  FILE* f = fopen(path.c_str(), mode);
  bool ok = f && fwrite(text.data(), 1, text.size(), f) == text.size();
  int err = errno;
  if (f && fclose(f) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok && dumps.failure.empty()) dumps.failure = "cannot write " + path + ": " + strerror(err);
}

void append_file(const std::string& path, const std::string& text) { write_file(path, text, "ab"); }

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
  write_file(host_config.screen_path, screen_dump(dumps.kept), "wb");
}

const std::string& dump_failure() { return dumps.failure; }
