// The state of the statements over a run, owned by this folder: the compile pass with
// the script locator, the disk and file blocks, the finish block and the dialog centre
// (one object, statements), and the walk of --check (script_check). Only the files of
// src/statements/ and its tests include this header; others go through the functions of
// the public headers (statements_reset() in statements/compile.h puts it back as at
// process start).
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "statements/scriptcheck.h"

struct InstallContext;
struct DiskRecord;
struct FileRecord;

struct CompileState {
  int handle = -1;                    // the running script; -1 once closed
  char* current_disk_label = nullptr; // label of the disk that holds the running script
  char* scratch = nullptr;            // COMPILE_SCRATCH_SIZE bytes (tag "compile: temp str")
  int open_block = 0;                 // block statement opened last (token code), 0 for none
  bool goto_pending = false;          // a block handler stopped at @GOTO inside its block
  bool project_test_pending = true;   // the first statement has not been looked at yet
  bool immediate_notice_shown = false;
  int32_t finish_present = 0;         // 1 once @FINISH ended the pass
  // The continuation for the install engine: the script of the pass.
  int saved_handle = -1;
};

struct LocatorState {
  char* path = nullptr;       // full DOS path of the script (260 bytes, tag "open_data")
  char* cwd = nullptr;        // scratch copy of a current directory (260 bytes)
  char* drive = nullptr;      // the script's drive letter (5 bytes)
  char* dir = nullptr;        // directory part while a path is built (260 bytes)
  bool script_opened = false; // set by the first successful open, never cleared
  char in_drive = 0;          // @INDRIVE: drive letter of the first successful open
  bool save_screen_on_suspend = true;  // cleared by the script pass at @FINISH
};

// Where suspend_script left the script.
struct SuspendRecord {
  int32_t offset = 0;
  int32_t budget = 0;
  uint32_t line = 1;
  bool screen_saved = false;
  int cursor_row = 0, cursor_col = 0;
  uint16_t cursor_shape = 0;
};

// Flags of the block being read (process-wide, one disk block at a time).
struct DiskState {
  bool in_library = false;
  bool disk_unlabelled = false;  // @DEFINEDISK seen, @LABEL not yet
  char* diskid_text = nullptr;   // DISK.ID text of the input drive (tag "get_disk")
  DiskRecord* disk = nullptr;    // the block being read
  bool continuing = false;       // get_disk2 reads on for a split file
  FileRecord* library = nullptr; // current library record
  FileRecord* last_member = nullptr;
  FileRecord* last_file = nullptr;
};

struct FileEntryState {
  char* pending_out_label = nullptr;  // label of a dropped entry, for the next entry
  bool first_file_done = false;       // the default-floppy step has been taken (once per run)
  bool outabs_entry = false;          // the current entry has an @OUTABS clause
  bool size_given = false;            // the current entry has a @SIZE clause
  bool ended_at_eof = false;          // the last output target ran into the end
};

struct FinishState {
  bool done = false;  // the block has run (or is running)
  int handle = -1;    // the script while the block reads it
};

struct DialogCentre {
  int row;     // 1..25, 0 when unset
  int col;     // 1..80, 0 when unset
  bool fresh;  // set during the statement that runs now
  bool used;   // a dialog has been placed there
};

// The pass over the script and what it builds the plan with.
struct StatementsState {
  CompileState compile;
  char token_number[16] = {};  // the text report_token_text gives for a number
  LocatorState locator;
  SuspendRecord suspended;     // where suspend_script left the script
  DiskState disk;
  FileEntryState file;
  FinishState finish;
  DialogCentre dialog_centre = {0, 0, false, false};
};
extern StatementsState statements;

// The --check walk: what it has found and where it stands.
struct CheckFrame {
  int token;       // the opener, or TOK_IF
  uint32_t line;
};

struct CheckJump {
  uint32_t line;
  std::string var;      // LABEL_NAME
  std::string written;  // as in the script
  bool in_finish;
};

// A @FILE source: what the entry needs on the disk of its block.
struct CheckSource {
  uint32_t line;
  std::string disk_label;
  std::string library;  // "" for a plain file
  std::string name;
  bool wildcard;
  bool size_given;
  uint32_t size;
};

struct CheckChainTarget {
  uint32_t line;
  std::string disk_label;
  std::string file;  // "" for the default script name
};

struct CheckWalk {
  std::vector<CheckFrame> frames;              // open blocks and @IFs, innermost last
  std::map<std::string, bool> labels;     // LABEL_NAME -> recorded in the finish block
  std::vector<CheckJump> jumps;
  std::vector<CheckSource> sources;
  std::vector<CheckChainTarget> chains;
  bool in_finish = false;
  // After a @GOTO outside every @IF, up to the next label: the pass never runs these
  // statements, so only their blocks are followed.
  bool unreachable = false;
  // The disk block being read.
  std::string disk_label;
  bool disk_labelled = false;
  bool in_library = false;
  std::string library;
};


struct ScriptCheckState {
  std::vector<CheckFinding> findings;
  CheckWalk walk;  // where the walk over the script stands
};
extern ScriptCheckState script_check;
