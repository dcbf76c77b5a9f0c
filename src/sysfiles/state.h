// The system-file editors' state over a run, one object owned by this folder. Only the
// files of src/sysfiles/ and its tests include this header (sysfiles_reset() in
// sysfiles/sysfiles.h puts it back as at process start).
#pragma once
#include <string>
#include <vector>

#include "sysfiles/sysfiles.h"

struct SysfilesState {
  int boot_check = -1;      // check_boot_disk's result, -1 until it has run
  bool floppy_fallback = false;  // sample files in the output directory instead
  // Undo of an unfinished write, done by the editor's RewriteScope as a run that ends
  // unwinds through it: the partial new file goes and restore_from (the backup) gets its
  // old name restore_to again.
  bool writing = false;
  int out_handle = -1;
  std::string written;
  std::string restore_from;
  std::string restore_to;
  // The lines of the editor at work, for the record of its edit: as read from the old
  // file and as given for the new one (also in mode 85, where nothing is written).
  std::vector<std::string> old_lines;
  std::vector<std::string> new_lines;
  std::string new_partial;
  // What each editor did, in order, for the run report.
  std::vector<SystemFileEdit> edits;
};
extern SysfilesState sysfiles;
