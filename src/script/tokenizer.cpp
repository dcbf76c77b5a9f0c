// Tokenizer: "@" words and keywords, numbers, identifiers, label definitions, quoted
// strings with escapes and variable references, operators, and the one-token push-back.
#include "script/tokenizer.h"

#include <cstdio>
#include <cstring>

#include "base/memory.h"
#include "base/reports.h"
#include "drives/drives.h"
#include "platform/dos.h"
#include "script/args.h"
#include "script/reader.h"
#include "script/state.h"
#include "script/store.h"



namespace {

// Returned by scan_token inside a quoted string for the separator "@!": no token.
constexpr int NO_TOKEN = -2;

// Expects a character that is_hex_digit accepts; there is no check here. 'c' gives 12, and so does
// 'C'.
int hex_value(int c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Keyword codes that stand for another keyword.
int fold_synonym(int k) {
  switch (k) {
    case TOK_ENDWELCOME: return TOK_ENDDISPLAY;
    case TOK_WELCOME: return TOK_DISPLAY;
    case TOK_F: return TOK_FILE;
    case TOK_S: return TOK_SIZE;
    case TOK_O: return TOK_OUT;
    case TOK_A: return TOK_APPENDTO;
    case TOK_GETQSTRING: return TOK_GETSTRING;
    case TOK_GETDIR: return TOK_GETSUBDIR;
    default: return k;
  }
}

int lookup_keyword(const char* word, size_t length) {
  // The index of the matching entry is the token code. The word must already be upper case and
  // include its "@". Comparing lengths first keeps a word from matching a longer keyword that
  // merely begins with it.
  for (int k = 0; k < KEYWORD_COUNT; ++k) {
    const KeywordEntry& e = KeywordTable[k];
    if (e.text && e.length == length && std::memcmp(e.text, word, length) == 0)
      return fold_synonym(k);
  }
  return TOK_NAME;
}

// Reads an identifier into token_text; returns its length.
size_t scan_ident() {
  char* text = lex.token.token_text;
  skip_blanks();
  size_t n = 0;
  // A longer identifier is cut here without an error, and its remaining characters stay in the
  // stream for the next read.
  while (n < TOKEN_TEXT_MAX) {
    int c = readch(1);
    // Digits are accepted in first place too, so read_ident can return a name such as "2nd";
    // scan_token comes here only after seeing a letter.
    if (!is_alnum(c) && c != '_') {
      unreadch(c);
      break;
    }
    text[n++] = static_cast<char>(c);
  }
  text[n] = '\0';
  return n;
}

// The operator starting with c (already read), or 0.
int scan_operator(int c) {
  // Takes the second character only if it matches and follows directly: "> =" gives TOK_GT and
  // then a lone "=".
  auto second = [](int wanted) {
    if (peekch() != wanted) return false;
    readch(1);
    return true;
  };
  switch (c) {
    case '/': return TOK_DIV;
    case '*': return TOK_MUL;
    case '%': return TOK_MOD;
    case '+': return TOK_PLUS;
    case '-': return TOK_MINUS;
    case '>': return second('=') ? TOK_GE : TOK_GT;
    case '<': return second('=') ? TOK_LE : TOK_LT;
    case '!': return second('=') ? TOK_NE : TOK_NOT;
    // A single "=" has no code of its own; callers can tell it from other TOK_NAME results by
    // token_text.
    case '=': return second('=') ? TOK_EQ : TOK_NAME;
    case '&': return second('&') ? TOK_AND : TOK_BITAND;
    case '^': return TOK_BITXOR;
    case '|': return second('|') ? TOK_OR : TOK_BITOR;
    case '(': return TOK_LPAREN;
    case ')': return TOK_RPAREN;
    case '\'': return TOK_APOSTROPHE;
    case '?': return TOK_QUESTION;
    case ':': return TOK_COLON;
    case '[': {
      int n = readch(1);  // taken whatever it is
      if (n == '=') return TOK_IN_GROUP;
      if (n == '!') return TOK_NOT_IN_GROUP;
      return TOK_NAME;
    }
    default: return TOK_NAME;
  }
}

// get_token without the pending slot. Inside a quoted string the separator "@!" gives
// NO_TOKEN instead of the token after it.
int scan_token(InstallContext* context, int evaluate, bool in_string) {
  TokenizerState& t = lex.token;
  for (;;) {
    // Numbers leave this text empty, which is how report_token_text knows to print the value
    // instead.
    t.token_text[0] = '\0';
    skip_blanks();
    // Saved before the next read, because readch updates the flag and the label test below needs
    // its state at the token's first character.
    bool line_start = lex.reader.at_line_start;
    int c = readch(1);
    if (c == -1) return TOK_EOF;

    if (c == '@') {
      size_t n = 0;
      t.token_text[n++] = '@';
      int next = -1;
      while (n < TOKEN_TEXT_MAX) {
        next = readch(1);
        // Unlike in scan_ident, an underscore ends the word here.
        if (!is_alnum(next)) break;
        t.token_text[n++] = static_cast<char>(to_upper_ascii(next));
      }
      t.token_text[n] = '\0';
      if (n >= TOKEN_TEXT_MAX) fatal_message("Unterminated string");
      if (n == 1 && next == '@') return TOK_ATAT;
      if (n == 1 && next == '!') {
        if (in_string) return NO_TOKEN;
        continue;  // a separator: the next token is the result
      }
      // The "@!" separator lets text follow a name directly: "@APP@!X" in a string is the value of
      // @APP and then "X". Without the "!", both characters go back in reverse order, so in "@A@B"
      // the second word is read whole next time.
      if (n > 1 && next == '@') {
        int after = readch(1);
        if (after != '!') {  // "@!" right after a word ends it and is dropped
          unreadch(after);
          unreadch('@');
        }
      } else {
        unreadch(next);
      }
      return lookup_keyword(t.token_text, n);
    }

    // A minus directly before a digit belongs to the number: "5-3" gives 5 and -3, while "5 - 3"
    // gives 5, TOK_MINUS and 3.
    if (is_digit(c) || (c == '-' && is_digit(peekch()))) {
      unreadch(c);
      read_number("Token", -2147483647, 2147483647);
      return TOK_NUMBER;
    }

    if (is_letter(c)) {
      unreadch(c);
      size_t n = scan_ident();
      // One letter stays a TOK_LETTER even at a line start before a colon, so a label needs at
      // least two characters.
      if (n <= 1) return TOK_LETTER;
      if (line_start && peekch() == ':') {
        readch(1);
        return TOK_LABEL_DEF;
      }
      return TOK_WORD;
    }

    if (c == '"') {
      unreadch(c);
      char* text = get_str(context, evaluate);
      // get_str allows up to its own limit, STRING_MAX, so the length has to be checked before the
      // copy into the token buffer.
      if (std::strlen(text) > TOKEN_TEXT_MAX) fatal_message("String to long");
      std::strcpy(t.token_text, text);
      EMemFree(&text);
      return TOK_QUOTED;
    }

    t.token_text[0] = static_cast<char>(c);
    // Two-character operators also leave just their first character here: ">=" has the text ">".
    t.token_text[1] = '\0';
    return scan_operator(c);
  }
}

// The text being built by get_str, in the shared buffer.
struct StrBuilder {
  char* buf;
  size_t n = 0;
  size_t dir_end = static_cast<size_t>(-1);  // length right after a @Dir value ending in "\"

  // Characters beyond the limit are dropped silently; get_str sees the full buffer afterwards and
  // makes it fatal. The buffer has one byte more than STRING_MAX, so a terminator at n fits.
  void put(char c) {
    if (n < STRING_MAX) buf[n++] = c;
  }
  void append(const char* s, size_t length) {
    for (size_t i = 0; i < length && n < STRING_MAX; ++i) buf[n++] = s[i];
  }
  void append(const char* s) { append(s, std::strlen(s)); }
};

// Current directory of a drive ("C:\APP") for @GetCwd inside strings.
void insert_cwd(StrBuilder& b, InstallContext* context) {
  char letter = 0;
  b.buf[b.n] = '\0';
  // Reading the arguments can call get_str, which builds in this same buffer. The text so far is
  // therefore saved and put back before anything is appended.
  size_t taken = arg_push(b.buf, STRING_MAX);
  if (peekch() == '(') parse_args(context, {arg_optional(), arg_letter(&letter)});
  arg_pop(b.buf, taken);

  // The directory is asked of the current drive, so a given letter means switching drives for the
  // query and switching back afterwards.
  int previous = dos_get_drive();
  if (letter) {
    if (!is_letter(letter)) fatal_message("Drive specified in @GetCwd() is not a valid drive");
    int drive = to_upper_ascii(letter) - 'A';
    if (!(drive_table(drive).flags & DRIVE_EXISTS)) fatal_message("Drive specified in @GetCwd() is not available");
    dos_set_drive(drive);
  }
  char dir[256] = "";
  char cwd[260];
  dos_get_cwd(0, dir, sizeof dir);
  std::snprintf(cwd, sizeof cwd, "%c:\\%s", 'A' + dos_get_drive(), dir);
  dos_set_drive(previous);
  if (b.n > 1 && b.buf[b.n - 1] == '\\') --b.n;
  b.append(cwd);
}

// A variable reference: its value by type, or a zero byte that ends the visible text.
void insert_variable(StrBuilder& b, InstallContext* context, int evaluate) {
  char name[TOKEN_TEXT_MAX + 1];
  // A handler may read further tokens and overwrite token_text, so the name is copied before the
  // lookup.
  std::strcpy(name, lex.token.token_text);
  b.buf[b.n] = '\0';
  size_t taken = arg_push(b.buf, STRING_MAX);
  Variable* v = lookup_run(context, name, evaluate);
  arg_pop(b.buf, taken);
  // With evaluate 0 no handler has run and a missing name is accepted, so a skipped string may
  // refer to variables that do not exist yet.
  if (!evaluate || !v) {
    if (evaluate) syntax_unexpected("%s", name);
    b.put('\0');
    return;
  }
  switch (v->type) {
    case VAR_INTEGER: {
      char number[16];
      std::snprintf(number, sizeof number, "%ld", static_cast<long>(v->value));
      b.append(number);
      break;
    }
    case VAR_QSTRING:
      if (v->text) b.append(v->text);
      break;
    case VAR_DIR: {
      const char* text = v->text ? v->text : "";
      size_t length = std::strlen(text);
      if (length == 0) break;
      // The value brings its own leading backslash; its closing one is dropped.
      if (b.n > 0 && b.buf[b.n - 1] == '\\') --b.n;
      // "\APP\" is added as "\APP", so "C:\\@Dir" becomes "C:\APP". A lone "\" is kept, and
      // dir_end then marks it for the backslash escape in get_str.
      b.append(text, length > 1 ? length - 1 : length);
      if (b.n > 0 && b.buf[b.n - 1] == '\\') b.dir_end = b.n;
      break;
    }
    case VAR_DRIVE:
      b.put(static_cast<char>(v->small));
      break;
    default:
      b.put('\0');
      break;
  }
}

}  // namespace

TokenCode get_token(InstallContext* context, int evaluate) {
  TokenizerState& t = lex.token;
  // A token given back is returned whatever evaluate says. get_str calls scan_token directly, so a
  // pending token is not picked up in the middle of a string.
  if (t.has_pending) {
    t.has_pending = false;
    return static_cast<TokenCode>(t.pending);
  }
  return static_cast<TokenCode>(scan_token(context, evaluate, false));
}

void unget_token(int code) {
  TokenizerState& t = lex.token;
  if (t.has_pending) fatal_message("diagnostic: unget_token");
  t.pending = code;
  t.has_pending = true;
}

bool token_pending() { return lex.token.has_pending; }
void drop_pending_token() { lex.token.has_pending = false; }

const char* token_text() { return lex.token.token_text; }
int32_t token_value() { return lex.token.token_value; }

void set_token_text(const char* text) {
  std::strncpy(lex.token.token_text, text, TOKEN_TEXT_MAX);
  lex.token.token_text[TOKEN_TEXT_MAX] = '\0';
}

int32_t read_number(const char* name, int32_t min, int32_t max) {
  skip_blanks();
  uint32_t value = 0;  // wraps like the 32-bit arithmetic of the script language
  bool negative = false;
  int c = readch(1);
  if (c == '-') {
    negative = true;
    c = readch(1);
  }
  int next;
  // Each branch leaves in next the first character after the digits, for the suffix test. Prefixes
  // are lower case only: "0x1F" is 1 * 16 + 15 = 31.
  if (c == '0' && peekch() == 'x') {
    readch(1);
    while (is_hex_digit(next = readch(1))) value = value * 16 + hex_value(next);
  } else if (c == '0' && peekch() == 'b') {
    readch(1);
    while ((next = readch(1)) == '0' || next == '1') value = value * 2 + (next - '0');
  } else {
    if (!is_digit(c)) syntax_expected("a number");
    unreadch(c);
    while (is_digit(next = readch(1))) value = value * 10 + (next - '0');
  }
  // K multiplies by 1024 and M by 1000 times that: "720K" is 737280 and "2M" is 2048000. Any other
  // character goes back, including the -1 of the end of data.
  if (next == 'K' || next == 'k')
    value <<= 10;
  else if (next == 'M' || next == 'm')
    value *= 1024000u;
  else
    unreadch(next);
  // Negated after the suffix, so "-1K" is -1024; unsigned arithmetic avoids signed overflow.
  if (negative) value = 0u - value;
  int32_t result = static_cast<int32_t>(value);
  // Stored before the end-of-data return, so a number that closes the script still has its real
  // value in token_value although -1 is returned.
  lex.token.token_value = result;
  if (next == -1) return -1;
  if (result < min)
    fatal_message("%ld is too low for %s -- number must be at least %ld", static_cast<long>(result),
                  name, static_cast<long>(min));
  if (result > max)
    fatal_message("%ld is too high for %s -- number may be at most %ld",
                  static_cast<long>(result), name, static_cast<long>(max));
  return result;
}

char* read_ident() {
  scan_ident();
  char* copy = nullptr;
  EMemPerm(&copy, lex.token.token_text);
  return copy;
}

char* get_str(InstallContext* context, int evaluate) {
  TokenizerState& t = lex.token;
  unsigned long start_line = lex.reader.line;
  skip_blanks();
  expect_text("\"");
  // Allocated at the first string and then shared by all calls, nested ones included; the caller
  // gets a separate copy.
  if (!t.str_buffer) EMemCalloc(&t.str_buffer, STRING_MAX + 1, 1, "get_str");

  StrBuilder b{t.str_buffer};
  bool closed = false;
  while (b.n < STRING_MAX) {
    int c = readch(0);
    if (c == -1) break;
    if (c == '"') {
      closed = true;
      break;
    }
    if (c == '\\') {
      int e = readch(0);
      if (e == -1) break;
      switch (e) {
        case '"': b.put('"'); break;
        case '@': b.put('@'); break;
        case '\\':
          // After a root directory value the text already ends in a backslash, so an escaped one
          // directly behind it is dropped: "C:@Dir\\F" gives "C:\F".
          if (!(b.n == b.dir_end && b.buf[b.n - 1] == '\\')) b.put('\\');
          break;
        case 'a': b.put('\a'); break;
        case 'b': b.put('\b'); break;
        case 'n': b.put('\n'); break;
        case 'r': b.put('\r'); break;
        case 't': b.put('\t'); break;
        case 'x':
        case 'X': {
          int digit = readch(0);
          if (!is_hex_digit(digit)) syntax_unexpected("character following \\x");
          unsigned value = 0;
          do {
            // All following hex digits are taken but the low eight bits remain: \x141 runs through
            // 0x01 and 0x14 to 0x41, "A".
            value = (value * 16 + hex_value(digit)) & 0xFF;
          } while (is_hex_digit(digit = readch(0)));
          unreadch(digit);
          b.put(static_cast<char>(value));
          break;
        }
        default: syntax_unexpected("character following \\");
      }
      continue;
    }
    if (c == '@') {
      unreadch(c);
      // In string mode "@!" comes back as NO_TOKEN; otherwise the scan would go on and take the
      // string's next characters as a token.
      int token = scan_token(context, evaluate, true);
      if (token == TOK_EOF) break;
      if (token == NO_TOKEN) continue;
      // These three codes lie inside the keyword table's range, so they must be tested before the
      // last case, which inserts a keyword's own text.
      if (token == TOK_ATAT)
        b.put('@');
      else if (token == TOK_GETCWD)
        insert_cwd(b, context);
      else if (token == TOK_NAME)
        insert_variable(b, context, evaluate);
      else if (token >= 0 && token < KEYWORD_COUNT && KeywordTable[token].text)
        b.append(KeywordTable[token].text);
      continue;
    }
    b.put(static_cast<char>(c));
  }
  // Tested before closed, because a full buffer also ends the loop without a closing quote and
  // would be reported as unterminated.
  if (b.n >= STRING_MAX)
    fatal_message("String starting on line %lu exceeds maximum length of %d bytes", start_line,
                  static_cast<int>(STRING_MAX));
  if (!closed) syntax_unexpected("Unterminated quoted string starting on line %lu", start_line);
  b.buf[b.n] = '\0';
  char* copy = nullptr;
  // The copy ends at the first zero byte, so whatever follows a "\x00" or an unevaluated variable
  // is lost.
  EMemPerm(&copy, b.buf);
  return copy;
}

void expect_text(const char* text) {
  skip_blanks();
  // The match is exact in case. The cast lets bytes above 127 equal readch's 0..255 values.
  for (const char* p = text; *p; ++p)
    if (readch(1) != static_cast<uint8_t>(*p)) syntax_expected("%s", text);
}

void arg_stack_init() {
  if (!lex.token.arg_area) EMemCalloc(&lex.token.arg_area, ARG_STACK_SIZE, 1, "init");
  // An existing area is kept, but its saved entries are discarded.
  lex.token.arg_top = 0;
}

size_t arg_push(const char* text, size_t limit) {
  TokenizerState& t = lex.token;
  if (!t.arg_area) arg_stack_init();
  size_t length = std::strlen(text);
  size_t taken = length + 2;
  if (limit > ARG_STACK_SIZE) limit = ARG_STACK_SIZE;
  // The limit covers all nested entries together, not one text. An entry takes its length plus 2,
  // so "ABC" uses 5 bytes.
  if (t.arg_top + taken > limit)
    fatal_message("Exceeded maximum recursion space for argument processing");
  std::memcpy(t.arg_area + t.arg_top, text, length + 1);
  t.arg_top += taken;
  return taken;
}

void arg_pop(char* dest, size_t taken) {
  TokenizerState& t = lex.token;
  // Entries come off in reverse order, each with the size its own arg_push returned; another size
  // would restore from the wrong offset.
  t.arg_top -= taken;
  std::strcpy(dest, t.arg_area + t.arg_top);
}
