// The state of the drives layer: the installer's DOS drive table (what it knows about
// drives A to Z and plans for them) and the scratch of the path calls. One object for
// the run, owned here; other folders reach it through drives/drives.h and drives/paths.h.
#pragma once
#include <string>

#include "drives/drives.h"

struct PathsScratch {
  char* saved_cwd = nullptr;    // "X:\DIR" saved by ESaveCWD (tag "ESaveCWD()")
  bool cwd_saved = false;
  char* find_buffer = nullptr;  // directory part of the EDirFind pattern (tag "EDirFind()")
};

struct DriveTableState {
  DriveEntry table[26] = {};
  DriveMeasure last_measure = {};
  bool drive_probe = false;        // while set, the free-space query shows no messages
  std::string current_label[26];   // output-disk label met last during a recount
  // A directory of a fixed drive found missing during this recount ("C:\OUT"): the
  // records of a product mostly go into one directory, which is often not made yet.
  std::string missing_dir;
  PathsScratch paths;
};
extern DriveTableState drive_table_state;
