// The built-in registry: creates the 178 built-in names of the script language in the
// variable store at start-up -- machine values, settings, constants and functions -- in
// their fixed order, with their types, access flags and start values, and keeps the
// references to @NAME, @VERSION, @INDRIVE, @OUTDRIVE and @SUBDIR in the InstallContext.
//
// A function's handler is named in the registry's table.
#pragma once
#include <cstdint>

#include "script/store.h"

struct InstallContext;

// Access of a built-in.
enum class Access : uint8_t {
  settable,   // no flag
  read_only,  // VAR_READ_ONLY
  simulable,  // VAR_READ_ONLY | VAR_SIMULATE_OK: a machine value measured at start
  function,   // VAR_HAS_HANDLER | VAR_READ_ONLY
};

struct BuiltinEntry {
  const char* name;
  int16_t type;            // VAR_* of vars/store.h
  Access access;
  VarHandler handler;      // functions only
  int32_t value;           // start value: integer, or the letter of a drive
  int32_t (*measure)();    // start value measured when the name is created, or none
  const char* text;        // start text of a string or directory, or none
};

constexpr int BUILTIN_COUNT = 178;

// The table in registration order.
const BuiltinEntry& builtin_entry(int index);

// Called once at start-up after the screen is up and before the script is opened:
// clears the context, creates every built-in, allocates the argument-stack work area,
// fills the drive table and the port tables, and sets @STARTUPDRIVE and @STARTUPDIR
// (startup_dir: the directory with leading and trailing backslash, without drive).
void register_builtins(InstallContext* context, char startup_drive, const char* startup_dir);
// Puts the built-ins' state (@WRITE's file, the copied port tables, the environment
// pool) back as it is when the process starts.
void builtins_reset();
