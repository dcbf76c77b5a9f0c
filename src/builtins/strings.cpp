// String and value functions. The computations work on std::string and only the
// handlers touch the variable store; a string result replaces the variable's text.
#include "builtins/strings.h"

#include <cstring>

#include "base/memory.h"
#include "base/reports.h"
#include "script/args.h"
#include "script/reader.h"
#include "script/store.h"
#include "script/tokenizer.h"
#include "vars/assign.h"
#include "vars/expr.h"

namespace {

// Slices, searches and converts strings for the script, and computes a few plain values. A string
// handler parses its arguments into heap strings and 16-bit words, casts the words to signed,
// calls the matching str_ function, stores the result in its own variable and frees the strings.
// Handlers that serve two names tell them apart by one letter of the variable's name. The str_
// functions accept a null string and pull positions into the text, so that short strings and large
// counts need no test in the handlers.
int32_t length_of(const char* s) { return s ? static_cast<int32_t>(std::strlen(s)) : 0; }

int32_t clip(int32_t v, int32_t low, int32_t high) { return v < low ? low : (v > high ? high : v); }

// Reads (string, then the given number arguments) and hands the string back; the
// caller frees it.
char* read_string_and_words(InstallContext* context, uint16_t* a, uint16_t* b) {
  // Stays null if no string arrives; the callers test for that before freeing.
  char* s = nullptr;
  // A second number is only read together with the first: with b given, a must not be null.
  if (b)
    parse_args(context, {arg_string(&s), arg_word(a), arg_word(b)});
  else if (a)
    parse_args(context, {arg_string(&s), arg_word(a)});
  else
    parse_args(context, {arg_string(&s)});
  return s;
}

void set_result(Variable* self, const std::string& text) { var_set_text(self, text.c_str()); }

}  // namespace

std::string str_head(const char* s, int16_t n) {
  int32_t length = length_of(s);
  // A negative count gives an empty string, one beyond the end the whole text.
  return s ? std::string(s, static_cast<size_t>(clip(n, 0, length))) : std::string();
}

std::string str_tail(const char* s, int16_t n) {
  int32_t length = length_of(s);
  // With "hello" and 2 the copy starts at offset 5 - 2 = 3 and gives "lo".
  int32_t count = clip(n, 0, length);
  return s ? std::string(s + length - count) : std::string();
}

std::string str_mid(const char* s, int16_t start, int16_t count) {
  if (!s) return std::string();
  int32_t length = length_of(s);
  // A start past the end becomes the length, so nothing is left to take. For "abcdef", start 4 and
  // count 5, the sum 9 exceeds 6 and the count shrinks to 2: "ef".
  int32_t from = clip(start, 0, length);
  int32_t n = count;
  if (from + n > length) n = length - from;  // 32-bit sum of 16-bit values: no overflow
  if (n < 0) n = 0;  // a negative count takes nothing
  return std::string(s + from, static_cast<size_t>(n));
}

std::string str_del(const char* s, int16_t start, int16_t count) {
  if (!s) return std::string();
  int32_t length = length_of(s);
  int32_t from = clip(start, 0, length);
  int32_t n = count;
  // "abcdef" with start 4 and count -2 becomes from 2, n 2: "cd" goes and "abef" remains. The
  // 32-bit n also holds the negation of -32768.
  if (n < 0) {  // deletes backwards from start
    n = -n;
    from -= n;
  }
  // The part before the text is taken off the count, which must happen before from is reset. Start
  // 1 with count -3 gives from -2, n 3, then n 1: only the first character goes.
  if (from < 0) {
    n += from;
    from = 0;
  }
  if (from + n > length) n = length - from;
  if (n < 0) n = 0;
  std::string result(s, static_cast<size_t>(from));
  result += s + from + n;
  return result;
}

uint8_t str_index(const char* s, int16_t i) {
  if (!s) return 0;
  // An index at or past the end reads the terminating zero, so 0 also means "no character"; a
  // negative index reads the first one.
  return static_cast<uint8_t>(s[clip(i, 0, length_of(s))]);
}

int32_t str_find(const char* s, const char* pattern, bool last) {
  if (!s || !pattern) return -1;
  std::string text(s);
  // Offsets count from 0: "bc" in "abcabc" is found at 1, or at 4 from the end.
  size_t at = last ? text.rfind(pattern) : text.find(pattern);
  return at == std::string::npos ? -1 : static_cast<int32_t>(at);
}

std::string str_token(const char* s, int16_t n, const char* delimiters) {
  if (!s || n < 0) return std::string();
  const char* delims = delimiters ? delimiters : " \t";
  const char* p = s;
  for (int32_t i = 0;; ++i) {
    // A run of delimiters counts as one and leading ones are skipped, so there are no empty
    // tokens: token 1 of "a,,b" with "," is "b".
    p += std::strspn(p, delims);
    if (!*p) return std::string();
    size_t length = std::strcspn(p, delims);
    if (i == n) return std::string(p, length);
    p += length;
  }
}

int32_t str_to_int(const char* s) {
  if (!s) return -1;
  for (const char* p = s; *p; ++p) {
    // A minus counts only directly before a digit: "a-12b" gives -12, but "- 5" gives 5.
    bool minus = *p == '-' && is_digit(static_cast<unsigned char>(p[1]));
    if (!minus && !is_digit(static_cast<unsigned char>(*p))) continue;
    const char* d = minus ? p + 1 : p;
    uint32_t value = 0;  // 32-bit and wrapping, as the DOS conversion
    for (; is_digit(static_cast<unsigned char>(*d)); ++d) value = value * 10u + static_cast<uint32_t>(*d - '0');
    return static_cast<int32_t>(minus ? 0u - value : value);
  }
  // The same result as for the text "-1"; a caller cannot tell the two apart.
  return -1;
}

void strlen_handler(InstallContext* context, Variable* self) {
  char* s = read_string_and_words(context, nullptr, nullptr);
  self->value = length_of(s);
  if (s) EMemFree(&s);
}

void strhead_handler(InstallContext* context, Variable* self) {
  uint16_t n = 0;
  char* s = read_string_and_words(context, &n, nullptr);
  set_result(self, str_head(s, static_cast<int16_t>(n)));
  if (s) EMemFree(&s);
}

void strtail_handler(InstallContext* context, Variable* self) {
  uint16_t n = 0;
  char* s = read_string_and_words(context, &n, nullptr);
  set_result(self, str_tail(s, static_cast<int16_t>(n)));
  if (s) EMemFree(&s);
}

void strmid_handler(InstallContext* context, Variable* self) {
  uint16_t start = 0, count = 0;
  char* s = read_string_and_words(context, &start, &count);
  // 32768 to 65535 are negative here and end in the fatal message; str_mid itself would treat them
  // as start 0.
  if (static_cast<int16_t>(start) < 0) fatal_message("In @StrMid() 2nd parm must >= 0");
  set_result(self, str_mid(s, static_cast<int16_t>(start), static_cast<int16_t>(count)));
  if (s) EMemFree(&s);
}

void strdel_handler(InstallContext* context, Variable* self) {
  uint16_t start = 0, count = 0;
  char* s = read_string_and_words(context, &start, &count);
  set_result(self, str_del(s, static_cast<int16_t>(start), static_cast<int16_t>(count)));
  if (s) EMemFree(&s);
}

void strindex_handler(InstallContext* context, Variable* self) {
  uint16_t i = 0;
  char* s = read_string_and_words(context, &i, nullptr);
  // The character code goes to the small field, unlike the 32-bit results, which go to value.
  self->small = str_index(s, static_cast<int16_t>(i));
  if (s) EMemFree(&s);
}

void strfind_handler(InstallContext* context, Variable* self) {
  char* s = nullptr;
  char* pattern = nullptr;
  parse_args(context, {arg_string(&s), arg_string(&pattern)});
  // Index 4 is 'R' in @STRRFIND and 'F' in @STRFIND.
  self->value = str_find(s, pattern, self->name[4] == 'R');  // @STRRFIND
  if (s) EMemFree(&s);
  if (pattern) EMemFree(&pattern);
}

void strtoken_handler(InstallContext* context, Variable* self) {
  char* s = nullptr;
  char* delimiters = nullptr;
  uint16_t n = 0;
  // Without the last argument delimiters stays null, and str_token then splits at blanks and tabs.
  parse_args(context, {arg_string(&s), arg_word(&n), arg_optional(), arg_string(&delimiters)});
  set_result(self, str_token(s, static_cast<int16_t>(n), delimiters));
  if (s) EMemFree(&s);
  if (delimiters) EMemFree(&delimiters);
}

void strtoint_handler(InstallContext* context, Variable* self) {
  char* s = read_string_and_words(context, nullptr, nullptr);
  self->value = str_to_int(s);
  if (s) EMemFree(&s);
}

void strcase_handler(InstallContext* context, Variable* self) {
  char* s = read_string_and_words(context, nullptr, nullptr);
  // Index 4 is 'U' in @STRUPR and 'L' in @STRLWR. Only the letters A to Z are converted; umlauts
  // stay as they are.
  bool upper = self->name[4] == 'U';  // @STRUPR
  std::string text = s ? s : "";
  for (char& c : text) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  set_result(self, text);
  if (s) EMemFree(&s);
}

void minmax_handler(InstallContext* context, Variable* self) {
  int32_t a = 0, b = 0;
  parse_args(context, {arg_long(&a), arg_long(&b)});
  // Index 2 is 'A' in @MAX and 'I' in @MIN.
  bool max = self->name[2] == 'A';  // @MAX
  self->value = max ? (a <= b ? b : a) : (a >= b ? b : a);
}

void eval_handler(InstallContext* context, Variable* self) {
  int32_t value = 0;
  parse_args(context, {arg_long(&value)});
  self->value = value;
}

void scriptline_handler(InstallContext*, Variable* self) {
  self->value = static_cast<int32_t>(reader_line());
}

// The assignment statement in function form: a variable's name, "=" and its value
// follow. A keyword in place of the name is consumed and nothing else happens.
void assign_handler(InstallContext* context, Variable*) {
  int token = get_token(context, 0);
  if (token != TOK_NAME) return;
  if (!assign(context, token)) expect_text("=");
}
