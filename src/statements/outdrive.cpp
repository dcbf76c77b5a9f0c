// Output drive and subdirectory: @GETOUTDRIVE, @GETSUBDIR and the drive-type question.
#include "statements/outdrive.h"

#include <cstdio>
#include <cstring>

#include "base/memory.h"
#include "base/reports.h"
#include "drives/drives.h"
#include "engine/plan.h"
#include "screen/input.h"
#include "screen/menu.h"
#include "screen/prompt.h"
#include "screen/window.h"
#include "script/args.h"
#include "script/reader.h"
#include "script/store.h"
#include "script/tokenizer.h"
#include "statements/compile.h"
#include "statements/localwindow.h"
#include "vars/expr.h"
#include "vars/simple.h"

namespace {

// Bits of the @SUPPRESS mask: which drives the value applies to.
enum : uint16_t {
  MASK_REMOVABLE = 0x01,
  MASK_FIXED = 0x02,
  MASK_NETWORK = 0x04,
  MASK_LOCAL = 0x08,
  MASK_CDROM = 0x10,
  MASK_NOT_CDROM = 0x20,
};

// The text "Laufwerk X:" takes 11 characters and its terminator one more, so 16 bytes hold it.
constexpr int DRIVE_ITEM = 16;        // bytes of one "Laufwerk X:" item
// The menu's bottom row is top + h, so a value of 10 draws at most 11 rows.
constexpr int DRIVE_LIST_ROWS = 10;   // rows - 1 of a drive list that scrolls

// Echoes the blanks right after the block keyword; returns the next character, left in
// the stream.
int echo_blanks() {
  int c;
  while (is_blank(c = readch(1))) tty_putc(static_cast<uint8_t>(c));
  unreadch(c);
  return c;
}

// Gives a token that was read ahead back to the reader as text.
void give_back(int token) {
  // Call it before another token is read, because the text comes from token_text(), which holds
  // the latest token. @@ is written out by hand instead.
  unreadstr(token == TOK_ATAT ? "@@" : token_text());
}

// A statement of the block that is no item of it: display statements and
// conditionals, anything else is a syntax error.
void other_statement(InstallContext* context, int token) {
  if (do_simple(context, token, 1)) return;
  if (do_conditional(context, token)) return;
  syntax_unexpected("%s", report_token_text(token));
}

void ignore_prompt(InstallContext* context) {
  // The string has to be read and freed even though the drive list shows no prompt; otherwise its
  // text would be taken for the next statements of the block.
  expect_text("=");
  char* text = get_str(context, 1);
  EMemFree(&text);
}

// The bits are alternatives: one matching bit is enough. Mask 10 (0x02 + 0x08) therefore matches a
// fixed drive on the network as well as a local floppy. A kind of -1, not yet determined, counts
// as fixed here because the test is kind < 1.
bool applies(const DriveEntry& e, uint16_t mask) {
  bool network = (e.flags & DRIVE_NETWORK) != 0, cdrom = (e.flags & DRIVE_CDROM) != 0;
  return ((mask & MASK_REMOVABLE) && e.kind > 0) || ((mask & MASK_FIXED) && e.kind < 1) ||
         ((mask & MASK_NETWORK) && network) || ((mask & MASK_LOCAL) && !network) ||
         ((mask & MASK_CDROM) && cdrom) || ((mask & MASK_NOT_CDROM) && !cdrom);
}

// @SUPPRESS letter, or @SUPPRESS (letter) or (0 or 1, mask).
void suppress(InstallContext* context, uint8_t* candidates) {
  int c = skip_blanks();
  if (c != '(') {
    c = readch(1);
    if (c == -1) syntax_unexpected("%s", END_OF_DATA_TEXT);
    if (!is_letter(c)) syntax_expected("%c als Parameter von %s", c, "@SUPPRESS");
    // The letter becomes the index of its drive, so 'c' clears candidates[2]. Nothing else in the
    // list changes.
    candidates[to_upper_ascii(c) - 'A'] = 0;
    return;
  }
  uint16_t value = 0, mask = 0;
  int n = parse_args(context, {arg_word(&value), arg_optional(), arg_word(&mask)});
  if (is_letter(value)) {
    candidates[to_upper_ascii(value) - 'A'] = 0;
  } else if (value == 0 || value == 1) {
    // n is the number of arguments given. A bare 0 or 1 says nothing about which drives are meant,
    // so the mask is required with it.
    if (n < 2) syntax_expected("Entweder Laufwerks Buchstabe oder Schablone");
    // The value is written over the earlier entries, so the order of the @SUPPRESS statements
    // matters: (0, 16) takes the CD-ROM drives out, and a later (1, 16) puts them in again.
    for (int d = 0; d < 26; d++)
      if (applies(drive_table(d), mask)) candidates[d] = static_cast<uint8_t>(value);
  } else {
    syntax_expected("Laufwerks Buchstaben von 'A' bis 'Z'");
  }
}

// The drive is usable when its disk cannot be read yet (an empty floppy drive), when it
// is a CD-ROM drive, or when both its sizes can be read.
bool drive_accessible(int d) {
  char letter = static_cast<char>('A' + d);
  if (ckdrive_open(letter) == 1) return true;
  const DriveEntry& e = drive_table(d);
  // A size below 1 is queried again before it is judged. Afterwards only a negative size fails the
  // test, so a full drive with 0 bytes free still counts as accessible.
  if (e.total_size < 1) drive_total_size(letter);
  if (e.free_size < 1) drive_free_size(letter);
  return (e.flags & DRIVE_CDROM) || (e.total_size >= 0 && e.free_size >= 0);
}

void access_notice(int d) {
  wputs(key_window, "Es scheint als ob Du nicht die n\x94tigen Zugriffsrechte hast,");
  wputs(key_window, "um auf das Laufwerk %c: zu installieren.", 'A' + d);
  wputs(key_window);
  // The literal is split after \x81 because the c that follows is a hexadecimal digit and would
  // otherwise be read as part of the escape.
  wputs(key_window, "Dr\x81" "cke die [Esc] Taste, um abzubrechen; jede andere Taste zum fortfahren...");
  wait_any_key(key_window);
}

}  // namespace

void get_out_drive(InstallContext* context) {
  uint8_t candidates[26];
  // The list starts with the drives that exist; the @SUPPRESS statements of the block then change
  // it before the menu is built from it.
  for (int d = 0; d < 26; d++) candidates[d] = (drive_table(d).flags & DRIVE_EXISTS) ? 1 : 0;

  Variable* target = nullptr;
  // A variable may follow the keyword directly. If no drive variable is named there, the choice
  // goes to @OUTDRIVE.
  if (echo_blanks() == '@') {
    int t = get_token(context, 1);
    if (t == TOK_NAME) {
      Variable* v = lookup_run(context, token_text(), 1);
      if (v && v->type == VAR_DRIVE) target = v;
    } else {
      give_back(t);
    }
  }
  if (!target) target = context_var(context, &InstallContext::outdrive_var, "@OUTDRIVE");
  // Taken before the block is read and before a choice overwrites it, since the menu opens on this
  // drive.
  int remembered = target->small;

  for (bool done = false; !done;) {
    int t = next_text_token(context, END_OF_DATA_TEXT);
    switch (t) {
      case TOK_ENDOUTDRIVE: done = true; break;
      case TOK_PROMPT: ignore_prompt(context); break;
      case TOK_SUPPRESS: suppress(context, candidates); break;
      case TOK_GOTO:
        // The jump is left for the caller's loop to carry out. Returning here skips the menu, so
        // the target keeps its drive, and nothing has been allocated yet that would need freeing.
        unget_token(t);
        set_goto_pending();
        return;
      default: other_statement(context, t);
    }
  }

  char* texts = nullptr;
  EMemCalloc(&texts, 26, DRIVE_ITEM, "get_out_drive");
  char* items[26];
  char letters[26];
  int count = 0, start = 0;
  for (int d = 0; d < 26; d++) {
    if (candidates[d] != 1) continue;
    letters[count] = static_cast<char>('A' + d);
    items[count] = texts + count * DRIVE_ITEM;
    std::snprintf(items[count], DRIVE_ITEM, "Laufwerk %c:", 'A' + d);
    // The start ends up on the last listed drive at or before the remembered letter. With A, C and
    // E listed and D remembered it is 1, drive C; with 0 remembered it stays on the first entry.
    if (letters[count] <= remembered) start = count;
    count++;
  }

  // Rows minus one: 3 drives give 2, while 12 drives give 10 and the list scrolls.
  int h = count > DRIVE_LIST_ROWS ? DRIVE_LIST_ROWS : count - 1;
  int top = 5, left = 34, row, col;
  if (dialog_centre_get(&row, &col)) {
    // Centres the list on the dialog row and keeps it between rows 2 and 22. With h = 10 and row
    // 20, top would be 15 and is pulled back to 12, so the last row is 22.
    top = row - h / 2;
    if (top < 2) top = 2;
    if (top > 22 - h) top = 22 - h;
    left = col >= 7 ? (col - 5 > 67 ? 67 : col - 5) : 2;
  }
  // 11 characters and 2 more columns: the largest left of 67 gives a right edge of 80.
  int right = left + static_cast<int>(std::strlen("Laufwerk A:")) + 2;

  for (;;) {
    int chosen = select_menu(items, top, left, top + h, right, count - 1, start, false);
    if (chosen < 0) abort_run(false);
    int d = letters[chosen] - 'A';
    // Stored before the access check, so a refused drive stays in the variable until the next
    // round of the loop overwrites it.
    target->small = static_cast<uint8_t>(letters[chosen]);
    ask_drive_type(context, d);
    drive_mark_type_asked(d);
    if (drive_accessible(d)) break;
    access_notice(d);
  }
  clear_viewport();
  EMemFree(&texts);
}

// Traced for "  dos util ": upper case, the trailing blank dropped, a backslash added, the leading
// blanks erased and a backslash put in front, which gives "\DOS UTIL\". Blanks inside the name
// stay.
std::string normalise_subdir(const char* answer) {
  std::string s;
  for (const char* p = answer; *p; ++p) s += static_cast<char>(to_upper_ascii(static_cast<unsigned char>(*p)));
  if (s.empty()) s = "\\";
  while (!s.empty() && s.back() == ' ') s.pop_back();
  // An answer of blanks only is empty by now and becomes "\" here. That also guarantees the search
  // below a character that is no blank, and front() a character to look at.
  if (s.empty() || s.back() != '\\') s += '\\';
  size_t lead = s.find_first_not_of(' ');
  s.erase(0, lead);
  if (s.front() != '\\') s.insert(s.begin(), '\\');
  return s;
}

void get_subdir(InstallContext* context) {
  Variable* subdir = context_var(context, &InstallContext::subdir_var, "@SUBDIR");
  Variable* target = subdir;
  if (echo_blanks() == '@') {
    int t = get_token(context, 1);
    Variable* v = t == TOK_NAME ? lookup_var(token_text()) : nullptr;
    if (v && v->type == VAR_DIR && !(v->flags & VAR_HAS_HANDLER))
      target = v;
    else
      give_back(t);
  }
  // A copy, because a @DEFAULT in the block may replace the variable's text while this string is
  // still needed.
  std::string default_text = target->text ? target->text : "";
  char prompt[SUBDIR_PROMPT + 1] = {};

  for (bool done = false; !done;) {
    int t = next_text_token(context, "end of file");
    switch (t) {
      case TOK_ENDSUBDIR: done = true; break;
      case TOK_PROMPT: {
        expect_text("=");
        char* text = get_str(context, 1);
        std::strncpy(prompt, text, SUBDIR_PROMPT);
        prompt[SUBDIR_PROMPT] = '\0';
        EMemFree(&text);
        break;
      }
      case TOK_DEFAULT: {
        // The default is also the project's directory from now on, whichever variable
        // the block asks for.
        expect_text("=");
        char* text = get_str(context, 1);
        // Copied before the upper-casing below, so the input box offers the default in the
        // script's own spelling while @SUBDIR gets the upper-case form.
        default_text = text;
        for (char* p = text; *p; ++p) *p = static_cast<char>(to_upper_ascii(static_cast<unsigned char>(*p)));
        var_set_text(subdir, text);
        EMemFree(&text);
        break;
      }
      case TOK_GOTO:
        unget_token(t);
        set_goto_pending();
        return;
      default: other_statement(context, t);
    }
  }
  if (!prompt[0]) std::strcpy(prompt, " Bitte gebe den Namen des Unterverzeichnises an: ");

  char answer[SUBDIR_ANSWER] = {};
  if (default_text.empty()) {
    std::strcpy(answer, "\\");
  } else {
    // The box shows the directory without its closing backslash, "\DOS\" as "\DOS";
    // normalise_subdir adds it again. A lone "\" is kept.
    if (default_text.size() > 1 && default_text.back() == '\\') default_text.pop_back();
    // The buffer starts zeroed and at most 99 characters are copied, so the last byte remains the
    // terminator.
    std::strncpy(answer, default_text.c_str(), SUBDIR_ANSWER - 1);
  }

  int row = 0, col = 0;
  // The input window is moved only for this question. Its old centre is put back before the Esc
  // test, so both outcomes leave it where it was.
  int old_row = window_centre_row(input_window), old_col = window_centre_col(input_window);
  if (!dialog_centre_get(&row, &col)) get_cursor(&row, &col);
  set_window_centre(input_window, row, col);
  int key = input_box(prompt, answer, SUBDIR_ANSWER - 1, CHARS_DIR);
  set_window_centre(input_window, old_row, old_col);
  if (key == FIELD_ESC) abort_run(false);

  std::string value = normalise_subdir(answer);
  if (target->text) EMemFree(&target->text);
  // One zeroed byte more than the text: the copy below brings no terminator of its own.
  EMemCalloc(&target->text, value.size() + 1, 1, "get_subdir");
  std::memcpy(target->text, value.c_str(), value.size());
  clear_viewport();
}

void ask_drive_type(InstallContext*, int drive) {
  if (drive_table(drive).kind != -1) return;
  Variable* assume = lookup_var("@ASSUMEHARDDISK");
  if (assume && assume->value != 0) {
    // A negative value means removable (1), a positive one fixed (0); zero has already been ruled
    // out and leads to the question.
    drive_set_kind(drive, assume->value < 0 ? 1 : 0);
    return;
  }
  clear_viewport();
  set_cursor(2, 18);
  wputs(console_window, "  Bitte w\x84hle den Laufwerkstyp des Ausgabelaufwerks %c:", 'A' + drive);
  set_cursor(10, 1);
  wputs(console_window, "  If you are installing onto a hard disk, RAM disk, or other NON-REMOVABLE\n");
  wputs(console_window, "  disk please select \"Hard Disk\".  If you are installing onto a 5.25\"\n");
  wputs(console_window, "  floppy diskette, 3.5\" microfloppy diskette, or other REMOVABLE disk\n");
  wputs(console_window, "  please select \"Floppy Disk\".");
  char hard[] = "Hard Disk";
  char floppy[] = "Floppy Disk";
  char* items[] = {hard, floppy};
  // The item's index is stored as the kind, so the order of the items matters: 0 is the hard disk
  // and 1 the floppy.
  int chosen = select_menu(items, 5, 33, 6, 47, 1, 0, false);
  if (chosen < 0) abort_run(false);
  drive_set_kind(drive, static_cast<int16_t>(chosen));
  clear_viewport();
}
