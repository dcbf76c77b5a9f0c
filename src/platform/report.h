// The run report of --report FILE: what the run did, written as JSON at every way out.
//
// The report is kept ready while the program runs, so that every way out can write it,
// a signal too: the layers above render its parts (the sections before the file list,
// and one text per file) and hand them here whenever they change; the texts stay as they
// were handed over until they are replaced. A way out puts the fields of the end before
// them (exit code, why the run ended, the messages it ends with) and writes the whole to
// a temporary file in the report's directory, which is then renamed over FILE: a reader
// sees the last complete report or none. The directory and both names are prepared when
// the option is read, so that the signal handler only opens, writes and renames.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// --report FILE: prepares the directory and the names; false with the reason when a
// report cannot be written there.
bool report_prepare(const std::string& host_path, std::string* why);
bool report_wanted();
// Forgets the report and its parts (platform-internal: a new configuration).
void report_reset();

// The layers above render the parts. full: every part anew (before the report is written
// at a way out that is not a signal, and whenever the parts may have gone stale); head:
// the sections before the file list but the directories; file, dir: the text of one
// file's or directory's record (an index of the record list of the layer that keeps it).
// A record is rendered alone, so that what a run adds costs the same however many came
// before.
struct RunReportLinks {
  void (*full)() = nullptr;
  void (*head)() = nullptr;
  void (*file)(size_t index) = nullptr;
  void (*dir)(size_t index) = nullptr;
};
void report_set_links(const RunReportLinks& links);
// Called by the layers that record what the run did: forward to the links (nothing
// without --report).
void report_note_head();
void report_note_file(size_t index);
void report_note_dir(size_t index);
void report_note_all();

// The parts, as JSON text. head (before the directory list) and middle (between it and
// the file list): members of the report's object at its first level, each followed by
// ",\n"; a directory or a file: one object of its list, indented to its level.
void report_set_head(const std::string& text);
void report_set_middle(const std::string& text);
void report_set_dir(size_t slot, const std::string& text);  // slot == report_dir_count() appends
size_t report_dir_count();
void report_truncate_dirs(size_t count);
void report_set_file(size_t slot, const std::string& text);  // slot == report_file_count() appends
size_t report_file_count();
void report_truncate_files(size_t count);

// Why the run ends, where the exit code does not tell it ("restart", "handed_over");
// the first one stays.
void report_set_reason(const char* reason);

// Programs the run started (@SYSTEM, @SPAWN, @EXECUTE): the command, whether it has
// ended, and its exit status then (-1: it could not be started).
enum class ProgramState { running, ended, handed_over };
struct ProgramRun {
  std::string command;
  ProgramState state;
  int status;
};
const std::vector<ProgramRun>& report_programs();
// A program starts; its index for report_program_end.
size_t report_program_start(const std::string& command, ProgramState state = ProgramState::running);
void report_program_end(size_t index, int status);

// The way out (platform-internal: dos_exit, dos_exec and the signal handler call these).
// code < 0: no exit code, the installer hands over to a program. False with the reason
// when the report could not be written.
bool report_write(int code, const std::vector<std::string>& messages, std::string* why);
void report_write_on_signal(int sig);
