// Groups and options: the selection sets, their dialogs and their built-ins.
#include "statements/groups.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/exit.h"
#include "base/memory.h"
#include "base/reports.h"
#include "engine/plan.h"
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
#include "vars/links.h"
#include "vars/simple.h"

// --- The group letters ---------------------------------------------------------------

int f_setgroups(InstallContext* context, int letter, int operation) {
  letter = to_upper_ascii(letter & 0xFF);
  char*& groups = context->selected_groups;
  // Only letters are ever stored: the string has room for A to Z and no more.
  bool valid = letter >= 'A' && letter <= 'Z';
  char* at = groups && valid ? std::strchr(groups, letter) : nullptr;
  switch (operation) {
    case SEL_TEST:
      return at ? 1 : 0;
    case SEL_ADD:
      if (!valid || at) return 0;
      if (!groups) EMemCalloc(&groups, GROUP_MAX + 1, 1, "f_setgroups: allocating new group list");
      groups[std::strlen(groups)] = static_cast<char>(letter);
      return 0;
    case SEL_REMOVE: {
      if (!at) return 0;
      size_t n = std::strlen(groups);
      if (n == 1) {
        EMemFree(&groups);
      } else {
        *at = groups[n - 1];  // the last letter takes its place (or cuts itself off)
        groups[n - 1] = '\0';
      }
      return 0;
    }
    case SEL_FLUSH:
      if (groups) EMemFree(&groups);
      return 0;
    default:
      return 0;
  }
}

// --- The option ranges ---------------------------------------------------------------

static OptionNode* new_option(uint16_t low, uint16_t high, OptionNode* next) {
  OptionNode* node = nullptr;
  EMemCalloc(&node, 1, sizeof(OptionNode), "set_option: allocating new option");
  node->low = low;
  node->high = high;
  node->next = next;
  return node;
}

// Takes low..high out of every node: a node inside the range goes, a node that holds
// the range on both sides is split, an overlapping one is cut back.
static void clear_range(InstallContext* context, uint16_t low, uint16_t high) {
  OptionNode** link = &context->options;
  while (OptionNode* node = *link) {
    if (node->high < low || node->low > high) {
      link = &node->next;
    } else if (node->low >= low && node->high <= high) {
      *link = node->next;
      EMemFree(&node);
    } else if (node->low < low && node->high > high) {
      node->next = new_option(static_cast<uint16_t>(high + 1), node->high, node->next);
      node->high = static_cast<uint16_t>(low - 1);
      link = &node->next->next;
    } else {
      if (node->low < low)
        node->high = static_cast<uint16_t>(low - 1);
      else
        node->low = static_cast<uint16_t>(high + 1);
      link = &node->next;
    }
  }
}

int set_option(InstallContext* context, uint16_t low, uint16_t high, int operation) {
  OptionNode* found = nullptr;
  for (OptionNode* n = context->options; n && !found; n = n->next)
    if (n->low <= low && high <= n->high) found = n;
  switch (operation) {
    case SEL_TEST:
      return found ? 1 : 0;
    case SEL_ADD:
      if (!found) context->options = new_option(low, high, context->options);
      return 0;
    case SEL_REMOVE:
      if (low <= high) clear_range(context, low, high);
      return 0;
    case SEL_FLUSH:
      while (OptionNode* n = context->options) {
        context->options = n->next;
        EMemFree(&n);
      }
      return 0;
    default:
      fatal_message("Internal fehler: Unknown option() command");
  }
}

int set_option_wrap(InstallContext* context, uint16_t n, int operation) {
  return set_option(context, n, n, operation);
}

// --- The built-in procedures ----------------------------------------------------------
//
// They read their arguments in any case, so that the script reads on correctly; without
// a context (no installation plan) they change nothing.

// An optional empty "()" after a procedure that takes no arguments.
static void empty_parens(InstallContext* context) {
  if (peek_next() == '(') parse_args(context, {});
}

void setgroup_handler(InstallContext* context, Variable*) {
  char letter = 0;
  parse_args(context, {arg_letter(&letter)});
  if (context) f_setgroups(context, static_cast<unsigned char>(letter), SEL_ADD);
}

void cleargroup_handler(InstallContext* context, Variable*) {
  char letter = 0;
  parse_args(context, {arg_letter(&letter)});
  if (context) f_setgroups(context, static_cast<unsigned char>(letter), SEL_REMOVE);
}

void flushgroups_handler(InstallContext* context, Variable*) {
  empty_parens(context);
  if (context) f_setgroups(context, 0, SEL_FLUSH);
}

void setoption_handler(InstallContext* context, Variable*) {
  uint16_t a = 0, b = 0;
  parse_args(context, {arg_word(&a), arg_optional(), arg_word(&b)});
  if (!context) return;
  if (a < b)
    set_option(context, a, b, SEL_ADD);
  else
    set_option_wrap(context, a, SEL_ADD);
}

void clearoption_handler(InstallContext* context, Variable*) {
  uint16_t n = 0;
  parse_args(context, {arg_word(&n)});
  if (context) set_option_wrap(context, n, SEL_REMOVE);
}

void flushoptions_handler(InstallContext* context, Variable*) {
  empty_parens(context);
  if (context) set_option(context, 0, 0, SEL_FLUSH);
}

static int group_test(InstallContext* context, int letter) {
  return context ? f_setgroups(context, letter, SEL_TEST) : 0;
}

static int option_test(InstallContext* context, uint16_t n) {
  return context ? set_option_wrap(context, n, SEL_TEST) : 0;
}

void link_groups() {
  link_vars_group_test(group_test);
  link_vars_option_test(option_test);
}

// --- The dialog blocks ---------------------------------------------------------------

namespace {

// "=" and a quoted description, checked against the limit before it is copied into
// its 80-byte buffer.
void read_description(InstallContext* context, char* dest, bool checkbox) {
  expect_text("=");
  char* text = get_str(context, 1);
  size_t limit = checkbox ? DESCRIPTION_MAX_CHECKBOX : DESCRIPTION_MAX;
  if (std::strlen(text) > limit) fatal_message("Zeichenkette zu lang");
  std::strcpy(dest, text);
  EMemFree(&text);
}

// The part of the block loop that both dialogs share. Returns the token at "@" when
// the caller has to handle it, or 0 when it was free text, a display statement or a
// conditional. A @GOTO is given back and reported as TOK_GOTO.
int next_in_block(InstallContext* context, const char* eof_text) {
  int c = readch(1);
  if (c == -1) syntax_unexpected("%s", eof_text);
  if (c != '@') {
    tty_putc(static_cast<uint8_t>(c));
    return 0;
  }
  unreadch(c);
  int t = get_token(context, 1);
  switch (t) {
    case TOK_PROMPT: {
      expect_text("=");
      char* text = get_str(context, 1);
      EMemFree(&text);
      return 0;
    }
    case TOK_GOTO:
      unget_token(t);
      set_goto_pending();
      return TOK_GOTO;
    case TOK_SET: case TOK_OPTION: case TOK_CHECKBOX: case TOK_ENDGROUPS: case TOK_ENDOPTION:
      return t;
    default:
      if (do_simple(context, t, 1)) return 0;
      if (do_conditional(context, t)) return 0;
      syntax_unexpected("%s", report_token_text(t));
  }
}

// Runs the list over the items; Esc is reported as -1.
int run_list(char** items, int count, int width, bool checkbox) {
  DialogPlace p = place_list(count, width);
  return select_menu(items, p.top, p.left, p.bottom, p.right, count - 1, 0, checkbox);
}

}  // namespace

void get_groups(InstallContext* context) {
  check_clear_all();
  char* buffers = nullptr;
  EMemCalloc(&buffers, GROUP_MAX, DESCRIPTION_BUFFER, "get_groups");
  char* items[GROUP_MAX];
  char letters[GROUP_MAX];
  for (int i = 0; i < GROUP_MAX; i++) items[i] = buffers + i * DESCRIPTION_BUFFER;
  int count = 0;
  bool checkbox = false;
  for (bool done = false; !done;) {
    int t = next_in_block(context, END_OF_DATA_TEXT);
    switch (t) {
      case 0: break;
      case TOK_ENDGROUPS: done = true; break;
      case TOK_GOTO: EMemFree(&buffers); return;
      case TOK_CHECKBOX: checkbox = true; break;
      case TOK_SET: {
        int c = skip_blanks();
        if (!is_letter(c)) syntax_expected("Ein einer Gruppe zugeordneter Buchstabe");
        readch(1);
        if (count == GROUP_MAX) fatal_message("Nur 26 Gruppen sind m\x94glich");
        letters[count] = static_cast<char>(to_upper_ascii(c));
        read_description(context, items[count], checkbox);
        if (checkbox) check_set(count, f_setgroups(context, letters[count], SEL_TEST) != 0);
        count++;
        skip_blanks();
        break;
      }
      default: syntax_unexpected("%s", report_token_text(t));
    }
  }
  if (count == 0) syntax_expected("@SET");

  int longest = 0;
  for (int i = 0; i < count; i++) longest = std::max(longest, static_cast<int>(std::strlen(items[i])));
  int width = (longest - 1) + 4 + (checkbox ? 4 : 0);
  if (width > 75) {
    wputs(key_window, "WARNUNG: %s Zeichenkette zu lang", "@SET");
    wait_any_key(key_window);
  }
  // The marks end one column before the list's right edge and start with a blank: one
  // column more keeps the last letter of the longest description visible beside them.
  if (checkbox) width++;
  // The list and its frame must stay on the screen (and the marks inside the item
  // buffers): a wider list shows the descriptions cut at the right.
  width = std::min(width, LIST_WIDTH_MAX);

  int chosen = run_list(items, count, width, checkbox);
  if (chosen < 0) {
    wputs(key_window, "Installation wird abgebrochen");
    wait_any_key(key_window);
    program_abort();
  }
  if (!checkbox) {
    f_setgroups(context, letters[chosen], SEL_ADD);
  } else {
    for (int i = 0; i < count; i++)
      f_setgroups(context, letters[i], check_get(i) ? SEL_ADD : SEL_REMOVE);
  }
  EMemFree(&buffers);
  clear_viewport();
}

void get_options(InstallContext* context) {
  check_clear_all();
  uint16_t* numbers = nullptr;
  char** items = nullptr;
  EMemCalloc(&numbers, OPTION_ITEMS_MAX, sizeof(uint16_t), "get_option 1");
  EMemCalloc(&items, OPTION_ITEMS_MAX, sizeof(char*), "get_option 2");
  int count = 0;
  bool checkbox = false;
  auto release = [&] {
    for (int i = 0; i < count; i++) EMemFree(&items[i]);
    EMemFree(&items);
    EMemFree(&numbers);
  };
  for (bool done = false; !done;) {
    int t = next_in_block(context, END_OF_DATA_TEXT);
    switch (t) {
      case 0: break;
      case TOK_ENDOPTION: done = true; break;
      case TOK_GOTO: release(); return;
      case TOK_CHECKBOX: checkbox = true; break;
      case TOK_OPTION: {
        if (count == OPTION_ITEMS_MAX)
          fatal_message("Too many options in one @GetOption block; limit is %d", OPTION_ITEMS_MAX);
        int32_t n = read_number("@Option", 0, 65535);
        if (n < 0) syntax_unexpected("%s", END_OF_DATA_TEXT);
        char* text = nullptr;
        EMemCalloc(&text, 1, DESCRIPTION_BUFFER, "get_options");
        items[count] = text;
        numbers[count] = static_cast<uint16_t>(n);
        count++;
        read_description(context, text, checkbox);
        if (checkbox) check_set(count - 1, set_option_wrap(context, numbers[count - 1], SEL_TEST) != 0);
        skip_blanks();
        break;
      }
      default: syntax_unexpected("%s", report_token_text(t));
    }
  }
  if (count == 0) syntax_expected("@OPTION");

  int longest = 0;
  for (int i = 0; i < count; i++) longest = std::max(longest, static_cast<int>(std::strlen(items[i])));
  int width = longest + 4 + (checkbox ? 4 : 0);
  if (width > 75) fatal_message("%s Zeichenkette zu lang", "@OPTION");

  int chosen = run_list(items, count, width, checkbox);
  if (chosen < 0) abort_run(false);
  if (!checkbox) {
    set_option_wrap(context, numbers[chosen], SEL_ADD);
  } else {
    for (int i = 0; i < count; i++)
      set_option_wrap(context, numbers[i], check_get(i) ? SEL_ADD : SEL_REMOVE);
  }
  release();
  clear_viewport();
}
