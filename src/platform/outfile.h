// The output file being written: complete or absent on every way out.
//
// The install engine writes one output file at a time. From dos_output_begin until
// dos_output_end that file counts as not installed: every way out of the program
// (dos_exit, whatever the code, and a signal that ends it) takes it back before the
// program ends -- a file the run created is deleted, a file the run appends to is cut
// back to the size it had before -- and prints one line on stderr,
// "dorvant: C:\DIR\NAME.EXT was not installed: <reason>". The paths are prepared at the
// begin, so that the signal handler only unlinks or truncates and writes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The file at dos_path (open on handle) is being written from now on. keep_size is -1
// for a file the run creates (it is deleted when taken back), else the size it had
// before the run wrote to it (an @APPENDTO target is cut back to it). A begin for the
// file already being written (a further piece of it) keeps the earlier keep_size.
void dos_output_begin(int handle, const char* dos_path, int64_t keep_size);
// Why the file being written cannot be completed, when that is known before the way
// out (a full disk, a write error, damaged input); the first reason stays.
void dos_output_reason(const char* reason);
// The file is complete (its bytes, date and attributes): nothing to take back.
void dos_output_end();
// Told the file's DOS path as dos_output_end makes it complete, with the signals that end
// the program held back over both, so that a signal finds the file either taken back or
// recorded as complete (the run report), never complete on disk but recorded as not.
void dos_set_output_end_link(void (*link)(const char* dos_path));
// True while a file is being written; its DOS path.
bool dos_output_active();
const char* dos_output_path();

// What became of the files taken back: DOS path and reason, in order.
struct AbandonedOutput {
  std::string path;
  std::string reason;
};
const std::vector<AbandonedOutput>& dos_outputs_abandoned();

// A frame that writes output files (the run's script pass and install phase): a run that
// ends while a file is being written takes the file back as it unwinds through the
// frame, with the reason the way out would give it (a signal unwinds nothing: its
// handler takes the file back).
class OutputScope {
 public:
  OutputScope();
  OutputScope(const OutputScope&) = delete;
  OutputScope& operator=(const OutputScope&) = delete;
  ~OutputScope();

 private:
  int unwinding_;  // ends already unwinding when the scope began
};

// The way out (platform-internal: dos_exit and the signal handler call these). Takes
// back the file being written, if any; the reason is the one given by
// dos_output_reason, else `reason`. True when a file was taken back.
bool output_take_back(const char* reason);
void output_take_back_on_signal(int sig);
// The same for an end on its way to the boundary (console.cpp: the reason of its code).
void output_take_back_on_the_way();
