// The plan as JSON (--plan FILE): every disk with its files and libraries and their
// members in plan order, each with its output path as the installer will write it, and
// the bytes the plan needs per drive and per output floppy, and the changes recorded
// for AUTOEXEC.BAT and CONFIG.SYS (null when none). Pretty-printed with one key
// per line, in a fixed key order, so that the text is stable for the same script.
#pragma once
#include <cstdint>
#include <string>

#include "platform/cp437.h"

struct InstallContext;

// A small writer of indented JSON: objects and arrays open and close, and each value
// goes on its own line. Texts are code page bytes and come out as UTF-8.
class JsonOut {
 public:
  std::string text;

  JsonOut() = default;
  // A part of a larger text: its items are indented as at that depth.
  explicit JsonOut(int depth) : depth_(depth) {}

  void open(const char* key, char bracket) {
    item(key);
    text += bracket;
    ++depth_;
    first_ = true;
  }
  void close(char bracket) {
    --depth_;
    text += '\n';
    indent();
    text += bracket;
    first_ = false;
  }
  void string(const char* key, const char* value) {
    item(key);
    if (!value) {
      text += "null";
      return;
    }
    quoted(value);
  }
  void string(const char* key, const std::string& value) { string(key, value.c_str()); }
  // Host text (a host path): its bytes pass as they are, control bytes escaped; empty
  // is null.
  void host_string(const char* key, const std::string& value) {
    item(key);
    if (value.empty()) {
      text += "null";
      return;
    }
    quoted(value.c_str(), false);
  }
  void number(const char* key, uint64_t value) {
    item(key);
    text += std::to_string(value);
  }
  void integer(const char* key, int64_t value) {
    item(key);
    text += std::to_string(value);
  }
  void null(const char* key) {
    item(key);
    text += "null";
  }
  void boolean(const char* key, bool value) {
    item(key);
    text += value ? "true" : "false";
  }

 private:
  int depth_ = 0;
  bool first_ = true;

  void indent() { text.append(static_cast<size_t>(depth_) * 2, ' '); }
  void item(const char* key) {
    if (depth_ > 0) {
      if (!first_) text += ',';
      text += '\n';
    }
    indent();
    first_ = false;
    if (key) {
      quoted(key);
      text += ": ";
    }
  }
  void quoted(const char* value, bool code_page = true) { text += json_quoted(value, code_page); }
};

// The JSON text of the plan. Counts the bytes of existing files the plan would
// overwrite first (the same recount the install phase makes).
std::string plan_json(InstallContext* context);

// The names of the fields a file has both in the plan and in the run report: its
// source name, the DOS path it is written to, the output floppy it goes to, its size
// and its CRC.
namespace file_keys {
constexpr const char* NAME = "name";
constexpr const char* OUTPUT = "output";
constexpr const char* OUT_DISK = "out_disk_label";
constexpr const char* SIZE = "orig_size";
constexpr const char* CRC = "crc";
}  // namespace file_keys

// Writes plan_json to a host file; a failure is a fatal report naming the file.
void write_plan(InstallContext* context, const std::string& host_path);
