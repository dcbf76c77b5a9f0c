// The system file editors: AUTOEXEC.BAT and CONFIG.SYS on the boot drive, edited after
// the install phase from the changes the script recorded (statements/syschanges.h).
//
// Around the line-by-line editing they share: the boot disk check (or sample files in
// the output directory), the change mode (modify with a backup, ask first, write a
// prototype, only list the changes), opening the old and the new file, writing lines
// with CR LF, and the report at the end.
//
// The user's file is never lost: it becomes the backup before the new file is written,
// and an exit while the new file is being written (disk full, abort, fatal report)
// deletes the partial file and puts the original back under its name.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct InstallContext;

// Handles and names of one editor call, settled by prepare_system_file.
struct SystemFile {
  int in = -1;             // the old file, -1 when there is none
  int out = -1;            // the new file, -1 in mode 85
  char drive = 0;          // drive letter of the messages (the output drive with the fallback)
  uint16_t mode = 0;       // 82, 84 or 85 once settled
  const char* verb = "";   // "has been", or "should be" in mode 85
  const char* file = "";   // AUTOEXEC.BAT / CONFIG.SYS
  const char* backup = ""; // AUTOEXEC.BAK / CONFIG.BAK
  const char* proto = "";  // AUTOEXEC.NEW / CONFIG.NEW
  std::string proto_dir;   // directory of the prototype written: "\" or the output directory
  bool backup_made = false;  // mode 82: the old file became the backup
  bool verbose = false;    // the record's verbose flag
  int lex_handle = -1;     // the lexer's file before the editor took it
};


// What an editor did, for the run report: the file, how (82 modified, 84 a prototype
// written, 85 the changes only listed), the file written and the backup made (empty when
// none), and the lines added, replaced and removed between the old file and the new.
struct SystemFileEdit {
  std::string file;
  uint16_t mode;
  std::string written;
  std::string backup;
  unsigned added, replaced, removed;
};
const std::vector<SystemFileEdit>& system_file_edits();

// Puts the editors' state (the boot disk check, the undo of a write, the edits made) back
// as it is when the process starts.
void sysfiles_reset();

// Lines added, replaced and removed from old to new (an edit script of the fewest
// added and removed lines; a removal and an addition at one place count as replaced).
void count_line_changes(const std::vector<std::string>& old_lines, const std::vector<std::string>& new_lines,
                        unsigned* added, unsigned* replaced, unsigned* removed);

// The run phases after the install phase. Each does nothing without recorded changes;
// each consumes and frees its record.
void edit_autoexec(InstallContext* context);
void edit_config(InstallContext* context);

// The boot drive's letter: @BOOTDRIVE, worked out at its first use.
char boot_letter(InstallContext* context);

// 1 when the system files on the boot drive can be edited, 0 when sample files are to
// be made. Asks for the boot floppy when it is missing; computed once per run.
int check_boot_disk(InstallContext* context);

// Settles the mode (*mode is the record's field and is updated) and opens the files.
void prepare_system_file(InstallContext* context, uint16_t* mode, bool verbose, char drive,
                         const char* file, const char* backup, const char* proto, SystemFile* f);

// Writes text (and CR LF when line_end is set) to the new file; nothing in mode 85.
void finish_line(char drive, int handle, const std::string& text, uint16_t mode, bool line_end);

// Makes the old file the one the lexer reads (when there is one); close_system_file
// gives the lexer back its former file.
void read_system_file(SystemFile* f);
// Closes the old and the new file of an editor; the new file is then complete.
void close_system_file(SystemFile* f);

// The rewrite of a system file, held by an editor from before prepare_system_file until
// close_system_file: a run that ends on the way (it unwinds through the editor) deletes
// the unfinished new file and puts the original back. A signal that ends the program
// unwinds nothing: the platform's rewrite guard undoes the write then.
class RewriteScope {
 public:
  RewriteScope() = default;
  RewriteScope(const RewriteScope&) = delete;
  RewriteScope& operator=(const RewriteScope&) = delete;
  ~RewriteScope();
};

// What happened, told after the editor has closed both files.
void report_system_file(InstallContext* context, bool changed, int path_result, const SystemFile& f);

// A change message: on the console in mode 85, and in mode 82 when verbose.
void report_change(const SystemFile& f, const char* format, ...) __attribute__((format(printf, 2, 3)));

// How a line read from an old system file ended.
enum class LineEnd { line_feed, ctrl_z, end_of_file };
// Reads one line of the file the lexer reads (comments off): CR is dropped; LF, Ctrl-Z
// and the end of the file end the line and are not stored. Any bytes, any length.
LineEnd read_system_line(std::string* line);

// ASCII helpers of the editors.
bool starts_nocase(const std::string& text, size_t at, const char* word);
inline bool is_blank_or_tab(int c) { return c == ' ' || c == '\t'; }
