// The @SETAUTOEXEC and @SETCONFIG blocks: the changes a product needs in the system
// start-up files, recorded for the editors that run after the install phase.
#include "statements/syschanges.h"

#include <cstring>

#include "base/memory.h"
#include "base/reports.h"
#include "screen/prompt.h"
#include "screen/window.h"
#include "script/args.h"
#include "script/reader.h"
#include "script/tokenizer.h"
#include "statements/compile.h"
#include "engine/plan.h"
#include "vars/expr.h"

namespace {

// `word` must be in upper case, since only `text` is folded. A text shorter than the word fails at
// its terminating zero, so nothing behind it is read.
bool starts_nocase(const char* text, const char* word) {
  for (; *word; ++text, ++word)
    if (to_upper_ascii(static_cast<unsigned char>(*text)) != *word) return false;
  return true;
}

// The optional "=" before the string of @PATH and @VERBATIM; returns the character
// that follows (left in the stream).
int optional_equals() {
  // Both @PATH "C:\X" and @PATH = "C:\X" are accepted. The quote is never consumed here, because
  // get_str expects to read it itself.
  int c = skip_blanks();
  if (c == '"') return c;
  if (c != '=') syntax_expected("=");
  readch(1);
  return skip_blanks();
}

// A quoted string after the statement, or the expected-kind error naming `what`.
char* required_string(InstallContext* context, int c, const char* what) {
  // `c` is the character the caller peeked at, still unread in the stream. The caller owns the
  // returned block and must free it or store it in a record.
  if (c != '"') syntax_expected("%s", what);
  return get_str(context, 1);
}

// Splits the string at its semicolons and stores each element in path_nodes. The record was zeroed
// when allocated, so the slot after the last stored element is already the terminator.
void add_path(InstallContext* context, AutoexecChanges* changes, bool* path_seen) {
  char* value = required_string(context, optional_equals(), "a PATH node");
  // The flag is set only once an element has been stored, so a @PATH whose string yields no
  // directories does not use up the one allowed per block.
  if (*path_seen) {
    EMemFree(&value);
    fatal_message("only 1 PATH command allowed");
  }
  int count = 0;
  while (changes->path_nodes[count]) ++count;
  const char* cursor = value;
  while (char* node = split_path_node(&cursor)) {
    // Index PATH_NODES_MAX is the table's last slot and has to stay null, as readers stop at the
    // first null.
    if (count >= PATH_NODES_MAX) {
      EMemFree(&node);
      EMemFree(&value);
      fatal_message("only %d PATH nodes allowed", PATH_NODES_MAX);
    }
    // The node block passes to the table; free_autoexec_changes or the editor releases it later.
    changes->path_nodes[count++] = node;
    *path_seen = true;
  }
  EMemFree(&value);
}

void add_verbatim(InstallContext* context, AutoexecChanges* changes) {
  int count = 0;
  while (changes->verbatim[count]) ++count;
  // Checked before the string is read, so no block is held when this stops the script.
  if (count >= VERBATIM_MAX) fatal_message("only 255 %s commands allowed", "@VERBATIM");
  char* line = required_string(context, optional_equals(), "a quoted text string");
  // The blank is part of the word, so a line such as "SETUP.EXE" is not mistaken for a SET
  // command.
  if (starts_nocase(line, "SET ")) {
    EMemFree(&line);
    fatal_message("Do not use @Verbatim for SET commands; use @SetReplace()");
  }
  if (starts_nocase(line, "PATH ")) {
    EMemFree(&line);
    fatal_message("Do not use @Verbatim for PATH commands; use @Path");
  }
  // Unlike the other refusals this one is not fatal. The line is dropped after the message, its
  // slot stays null, and the next @VERBATIM takes that slot, so the table keeps no gaps. A line of
  // exactly 127 characters is accepted.
  if (std::strlen(line) > VERBATIM_LENGTH) {
    EMemFree(&line);
    wputs(err_window, "@Verbatim string too long.");
    wputs(err_window);
    wputs(err_window, "The string must be less than 128 characters long");
    wputs(err_window, "(this is due to a limitation in the operating");
    wputs(err_window, "system, not in DORVANT).");
    wputs(err_window);
    wait_esc(err_window);
    return;
  }
  changes->verbatim[count] = line;
}

// @SETREPLACE, @SETAPPEND, @SETPREPEND (name, value).
void add_set_change(InstallContext* context, AutoexecChanges* changes, int kind) {
  char* name = nullptr;
  char* value = nullptr;
  parse_args(context, {arg_string(&name), arg_string(&value)});
  // PATH has its own table and its own merging in the editor, so it is kept out of the SET list.
  if (same_text_ci(name, "PATH")) {
    EMemFree(&name);
    EMemFree(&value);
    fatal_message("Don't use an @Set... on the PATH variable; use @Path instead.");
  }
  SetChange* change;
  // A replacement is kept whole in one node, while append and prepend are split so that the editor
  // can test each element for presence. "A;B" gives one node "A;B" for @SETREPLACE and two nodes,
  // "A" and "B", for @SETAPPEND.
  if (kind == TOK_SETREPLACE) {
    change = nullptr;
    EMemCalloc(&change, 1, sizeof(SetChange),
               "get_autoexec: Allocating new variable for an @Set... command");
    ValueNode* node = nullptr;
    EMemCalloc(&node, 1, sizeof(ValueNode), "get_autoexec: Allocating new node for an @Set... command");
    // The node takes over the block, so `value` must not be freed on this path; build_node_list
    // copies its elements, so there it must be.
    node->text = value;
    change->first_node = change->last_node = node;
  } else {
    change = build_node_list(value);
    EMemFree(&value);
  }
  change->kind = static_cast<uint16_t>(kind);
  change->name = name;
  // Added at the tail to keep script order: the editor walks the list from the front, so two
  // changes to one variable take effect in the order written.
  SetChange** tail = &changes->set_changes;
  while (*tail) tail = &(*tail)->next;
  *tail = change;
}

// A statement of either block that is not its own: mode words, @TERSE, @GOTO and @IF.
// Returns false for a @GOTO (the block ends there), true when handled.
bool common_statement(InstallContext* context, int token, uint16_t* mode, uint8_t* flags) {
  switch (token) {
    case TOK_OVERWRITE: case TOK_ASKOVERWRITE: case TOK_DISKPROTO: case TOK_SCREENPROTO:
      *mode = static_cast<uint16_t>(token);
      return true;
    case TOK_TERSE:
      *flags &= static_cast<uint8_t>(~SYSCHANGE_VERBOSE);
      return true;
    case TOK_GOTO:
      // The token goes back so that whoever called the block reads the @GOTO again and carries it
      // out.
      unget_token(token);
      set_goto_pending();
      return false;
  }
  if (do_conditional(context, token)) return true;
  // No return follows, so syntax_unexpected must not come back.
  syntax_unexpected("%s", report_token_text(token));
}

void set_lastdrive(ConfigChanges* changes) {
  expect_text("=");
  skip_blanks();
  int c = readch(1);
  // End of data is tested before the letter check so that it gets its own message.
  if (c == -1) syntax_unexpected("Dateiende");
  if (!is_letter(c)) syntax_unexpected("%c as a parameter to %s", c, "@LASTDRIVE");
  c = to_upper_ascii(c);
  // The value is stored in upper case, "e" as 'E'. Zero cannot result, which matters because zero
  // means no LASTDRIVE is wanted.
  if (c < 'A' || c > 'Z') syntax_expected("ein Buchstabe von A bis Z");
  changes->lastdrive = static_cast<uint8_t>(c);
}

void add_device(InstallContext* context, ConfigChanges* changes, int* count) {
  expect_text("=");
  char* line = required_string(context, skip_blanks(), "ein DEVICE Name");
  // `count` is the caller's running index for this block. At most DEVICES_MAX lines are stored, so
  // the slot cleared below is at worst the last one, the terminator.
  if (*count >= DEVICES_MAX) {
    EMemFree(&line);
    fatal_message("only %d @DEVICE lines allowed", DEVICES_MAX);
  }
  if (changes->devices[*count]) EMemFree(&changes->devices[*count]);
  changes->devices[(*count)++] = line;
  if (changes->devices[*count]) EMemFree(&changes->devices[*count]);
  changes->devices[*count] = nullptr;
}

}  // namespace

bool is_path_char(int c) {
  if (is_alnum(c)) return true;
  // Tilde, caret and the code page's letters are legal in DOS names too (PROGRA~1).
  if (c >= 0x80 && c <= 0xFF) return true;
  // The test for zero is needed because strchr also finds the string's own terminator. Blank, ";",
  // "=", "," and "+" are not in the set, so they end an element.
  return c != 0 && std::strchr("`:$&#@!%'()-{}_/\\.~^", c) != nullptr;
}

// For "C:\DOS;;D:\X Y" the calls return "C:\DOS", then "D:\X", then nullptr: the empty element is
// passed over, and the text from the blank to the next ";" is lost.
char* split_path_node(const char** cursor) {
  const char* p = *cursor;
  while (*p) {
    const char* end = std::strchr(p, ';');
    if (!end) end = p + std::strlen(p);
    const char* start = p;
    while (start < end && !is_path_char(static_cast<unsigned char>(*start))) ++start;
    const char* stop = start;
    while (stop < end && is_path_char(static_cast<unsigned char>(*stop))) ++stop;
    // Steps over the ";" but not over the final zero, so the next call on an exhausted text stops
    // at once.
    p = *end ? end + 1 : end;
    if (stop > start) {
      *cursor = p;
      return EMemCopy(start, static_cast<size_t>(stop - start), "build_node_list: Allocating node for @Set var");
    }
  }
  *cursor = p;
  return nullptr;
}

// A null or element-free value still gives a record, with first_node and last_node both null, so
// callers must allow for an empty list.
SetChange* build_node_list(const char* value) {
  SetChange* change = nullptr;
  EMemCalloc(&change, 1, sizeof(SetChange), "build_node_list: Allocating @Set var");
  const char* cursor = value ? value : "";
  while (char* text = split_path_node(&cursor)) {
    ValueNode* node = nullptr;
    EMemCalloc(&node, 1, sizeof(ValueNode), "build_node_list: Allocating node for @Set var");
    node->text = text;
    if (change->last_node) change->last_node->next = node;
    else change->first_node = node;
    change->last_node = node;
  }
  return change;
}

bool autoexec_has_changes(const AutoexecChanges* changes) {
  // Testing slot 0 is enough because the tables are filled from the front. Mode and flags alone do
  // not count as a change.
  return changes && (changes->path_nodes[0] || changes->verbatim[0] || changes->set_changes);
}

bool config_has_changes(const ConfigChanges* changes) {
  return changes && (changes->files_wanted || changes->buffers_wanted || changes->lastdrive ||
                     changes->devices[0]);
}

void free_set_change(SetChange* change) {
  for (ValueNode* node = change->first_node; node;) {
    // The link is read before its node is freed.
    ValueNode* next = node->next;
    if (node->text) EMemFree(&node->text);
    EMemFree(&node);
    node = next;
  }
  // A record straight from build_node_list has no name yet. `next` is not followed here, so
  // whoever frees a whole list must save it first.
  if (change->name) EMemFree(&change->name);
  EMemFree(&change);
}

void free_autoexec_changes(AutoexecChanges** changes) {
  AutoexecChanges* c = *changes;
  if (!c) return;
  // Visits every slot instead of stopping at the first null, and skips those already emptied,
  // since the editor frees path nodes as it uses them.
  for (char*& node : c->path_nodes)
    if (node) EMemFree(&node);
  for (char*& line : c->verbatim)
    if (line) EMemFree(&line);
  for (SetChange* s = c->set_changes; s;) {
    SetChange* next = s->next;
    free_set_change(s);
    s = next;
  }
  EMemFree(changes);
}

void free_config_changes(ConfigChanges** changes) {
  ConfigChanges* c = *changes;
  if (!c) return;
  for (char*& line : c->devices)
    if (line) EMemFree(&line);
  EMemFree(changes);
}

void get_autoexec(InstallContext* context) {
  // Each block starts from nothing: what an earlier @SETAUTOEXEC recorded is discarded, not
  // merged.
  free_autoexec_changes(&context->autoexec_changes);
  AutoexecChanges* changes = nullptr;
  EMemCalloc(&changes, 1, sizeof(AutoexecChanges), "get_autoexec 1");
  // Attached before any statement is read, so a block left through @GOTO keeps what it has
  // recorded so far.
  context->autoexec_changes = changes;
  changes->mode = TOK_SCREENPROTO;
  changes->flags = SYSCHANGE_VERBOSE;
  bool path_seen = false;
  for (;;) {
    int t = get_token(context, 1);
    switch (t) {
      case TOK_ENDAUTOEXEC: return;
      case TOK_PATH: add_path(context, changes, &path_seen); break;
      case TOK_VERBATIM: add_verbatim(context, changes); break;
      case TOK_SETREPLACE: case TOK_SETAPPEND: case TOK_SETPREPEND:
        add_set_change(context, changes, t);
        break;
      default:
        if (!common_statement(context, t, &changes->mode, &changes->flags)) return;
    }
  }
}

void get_config(InstallContext* context) {
  // An existing record is reused, unlike in get_autoexec. LASTDRIVE, mode, the verbose flag and
  // the devices start afresh, while FILES and BUFFERS keep their earlier values unless this block
  // sets them.
  ConfigChanges* changes = context->config_changes;
  if (!changes) {
    EMemCalloc(&changes, 1, sizeof(ConfigChanges), "get_config 1");
    context->config_changes = changes;
  }
  changes->lastdrive = 0;
  changes->mode = TOK_SCREENPROTO;
  changes->flags |= SYSCHANGE_VERBOSE;
  // A new block lists its own devices: those of an earlier block go.
  for (char*& line : changes->devices)
    if (line) EMemFree(&line);
  int devices = 0;
  for (;;) {
    int t = get_token(context, 1);
    switch (t) {
      case TOK_ENDCONFIG: return;
      case TOK_FILES:
        expect_text("=");
        // The lower bounds, 8 here and 1 for @BUFFERS, keep a given number distinct from 0, which
        // means none wanted.
        changes->files_wanted = static_cast<uint16_t>(read_number("@Files", 8, 255));
        break;
      case TOK_BUFFERS:
        expect_text("=");
        changes->buffers_wanted = static_cast<uint16_t>(read_number("@Buffers", 1, 99));
        break;
      case TOK_LASTDRIVE: set_lastdrive(changes); break;
      case TOK_DEVICE: add_device(context, changes, &devices); break;
      default:
        if (!common_statement(context, t, &changes->mode, &changes->flags)) return;
    }
  }
}
