// What a script asks of the system start-up files: the @SETAUTOEXEC and @SETCONFIG
// blocks and the records they leave on the InstallContext for the editors of
// AUTOEXEC.BAT and CONFIG.SYS (sysfiles/), which consume and free them after the
// install phase.
//
// Texts are memory-service blocks. The tables have fixed sizes; a script that asks for
// more than they hold is stopped with a fatal report.
#pragma once
#include <cstdint>

struct InstallContext;

constexpr int PATH_NODES_MAX = 356;    // directories one @PATH may add
constexpr int VERBATIM_MAX = 254;      // @VERBATIM lines of one block
constexpr int DEVICES_MAX = 509;       // @DEVICE lines
constexpr int VERBATIM_LENGTH = 127;   // longest line DOS takes in a batch file

// Flags of both change records.
enum : uint8_t { SYSCHANGE_VERBOSE = 0x01 };  // report every change on the screen in mode 82

// SetChange::done
enum : uint8_t { SETCHANGE_DONE = 0x01 };

// One value of a SET change (one PATH-like element, or a @SETREPLACE value whole).
struct ValueNode {
  char* text;
  ValueNode* next;
};

struct SetChange {
  uint16_t kind;          // TOK_SETREPLACE, TOK_SETAPPEND or TOK_SETPREPEND
  char* name;             // the variable as written in the script
  ValueNode* first_node;
  ValueNode* last_node;
  SetChange* next;        // script order
  uint8_t done;           // SETCHANGE_DONE: the variable was found in the file
};

struct AutoexecChanges {
  char* path_nodes[PATH_NODES_MAX + 1];  // directories for the PATH, null-terminated
  char* verbatim[VERBATIM_MAX + 1];      // whole lines to add, null-terminated
  uint16_t mode;                         // TOK_OVERWRITE .. TOK_SCREENPROTO; 85 at block start
  SetChange* set_changes;                // script order
  uint8_t flags;                         // SYSCHANGE_*
};

struct ConfigChanges {
  uint8_t lastdrive;                     // wanted LASTDRIVE letter, 0 = none
  uint16_t files_wanted;                 // 0 = none
  uint16_t buffers_wanted;               // 0 = none
  char* devices[DEVICES_MAX + 1];        // text after "DEVICE=", null-terminated
  uint16_t mode;
  uint8_t flags;
};

// The blocks, called after their opening keyword.
void get_autoexec(InstallContext* context);
void get_config(InstallContext* context);

// Next element of a ;-separated list: the text up to the next ";" (consumed), with
// characters that cannot be in a path skipped at its start and the element cut at the
// first such character after the path characters. Elements without path characters
// are skipped. nullptr at the end of the text; otherwise a memory-service block, and
// *cursor moves past the element.
char* split_path_node(const char** cursor);
bool is_path_char(int c);

// A SetChange (kind 0, name none) holding the value's elements as nodes, in order.
SetChange* build_node_list(const char* value);

// Whether a record asks for anything at all.
bool autoexec_has_changes(const AutoexecChanges* changes);
bool config_has_changes(const ConfigChanges* changes);

// Frees a record and everything hung from it; the pointer becomes null.
void free_autoexec_changes(AutoexecChanges** changes);
void free_config_changes(ConfigChanges** changes);
void free_set_change(SetChange* change);
