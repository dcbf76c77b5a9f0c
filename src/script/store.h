// The variable store: one hash table of every named value of the script language --
// script variables, built-in values and functions, internal flags and labels.
//
// A record either holds a value (integer, letter/byte, text) or carries a handler that
// runs whenever the name is looked up for use. Names are kept in upper case and found
// without regard to case. Texts of records are blocks of the memory service (or none),
// so whoever replaces a text releases the old one with EMemFree.
#pragma once
#include <cstdint>

struct InstallContext;
struct Variable;

// A built-in's handler: called with the script positioned just after the name's token.
// It reads its own arguments from the script and leaves its result in `self`.
using VarHandler = void (*)(InstallContext* context, Variable* self);

// Variable types.
enum : int16_t {
  VAR_FUNCTION = 1,  // built-in function or statement; the handler does the work
  VAR_INTEGER = 2,   // @Integer: value
  VAR_QSTRING = 3,   // @QString: text
  VAR_DIR = 4,       // @Dir: text, normalised as \DIR\SUB\ on assignment
  VAR_DRIVE = 5,     // @Drive: upper-case letter in small (0 when unset)
  VAR_LABEL = 6,     // label "LABEL_"+name: value, small, line, budget
  VAR_BYTE = 7,      // @Byte: 8-bit value in small
};

// Flag bits.
enum : uint8_t {
  VAR_HAS_HANDLER = 0x01,  // lookup_run with run 1 calls the handler first
  VAR_READ_ONLY = 0x02,    // assignment is a syntax error ...
  VAR_SIMULATE_OK = 0x04,  // ... unless this is set and SIMULATE is not 0
};

struct Variable {
  int16_t type;
  char* name;         // upper case, with its leading "@" where it has one
  int32_t value;      // @Integer value; a label's script offset
  uint8_t small;      // @Drive letter, @Byte value, a label's block token
  uint32_t line;      // labels: line number at the label
  int32_t budget;     // labels: the reader's remaining-byte budget at the label
  char* text;         // @QString / @Dir text (memory-service block) or none
  VarHandler handler;
  uint8_t flags;
  Variable* next;     // next record of the same bucket
};

constexpr int VAR_BUCKETS = 211;

// The script check: while quiet, handlers never run (nothing is asked, started,
// written or changed); a function's argument list is read over instead, so that the
// reader stays where the handler would have left it, and its value is what it holds.
void set_handlers_quiet(bool on);

// Bucket of a name (0..210): ELF-style hash over the upper-case name, a leading "@"
// skipped when the name has at least two characters.
unsigned var_hash(const char* name);

// New record at the head of its bucket (hides an older record of the same name).
Variable* insert_var(const char* name, int16_t type, uint8_t flags);
// A function: insert_var with has_handler and read_only, and the handler set.
Variable* insert_builtin(const char* name, int16_t type, VarHandler handler);
// First record with that name (any case), or nullptr. Never runs a handler.
Variable* lookup_var(const char* name);
// lookup_var; when found, has_handler is set and run is 1, the handler runs first
// (with handlers_quiet: its "(...)" or quoted argument is read over instead).
Variable* lookup_run(InstallContext* context, const char* name, int run);
// lookup_var; a missing name is the fatal report "Nonexistent variable ... referenced!".
Variable* lookup_or_fail(const char* name);
// Removes every record of that type; frees each record and its name (not its text).
void delete_type(int16_t type);

// Replaces a record's text by an owned copy of `text` (none stays none), releasing the
// previous text.
void var_set_text(Variable* v, const char* text);
