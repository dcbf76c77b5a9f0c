// Arguments of statements and built-in functions: the argument-list reader driven by
// a caller's list of argument kinds, and the reader of unquoted file names.
#pragma once
#include <cstdint>
#include <initializer_list>

struct InstallContext;

// Argument kinds.
enum : int {
  ARG_END = -1,      // ends the list (any negative kind does)
  ARG_OPTIONAL = 0,  // every argument after it may be left out
  ARG_LETTER = 1,    // one character, or a @Drive/@Byte variable -> char
  ARG_WORD = 2,      // integer expression 0..65535 -> uint16_t
  ARG_STRING = 5,    // quoted string or @QString variable -> new owned char* (EMemFree);
                     // nullptr from a variable that holds no string
  ARG_LONG = 7,      // integer expression -> int32_t
};

struct ArgSpec {
  int kind;
  void* dest;  // nullptr for ARG_END and ARG_OPTIONAL
};

inline ArgSpec arg_letter(char* dest) { return {ARG_LETTER, dest}; }
inline ArgSpec arg_word(uint16_t* dest) { return {ARG_WORD, dest}; }
inline ArgSpec arg_string(char** dest) { return {ARG_STRING, dest}; }
inline ArgSpec arg_long(int32_t* dest) { return {ARG_LONG, dest}; }
inline ArgSpec arg_optional() { return {ARG_OPTIONAL, nullptr}; }
inline ArgSpec arg_end() { return {ARG_END, nullptr}; }

// Reads "(" arguments ")" right after the token naming the function or statement
// (token_text() still holds the name, used in messages). Returns the number of
// arguments read; a left-out optional argument keeps the caller's preset value and is
// not counted. Commas between arguments are optional.
int parse_args(InstallContext* context, const ArgSpec* specs);
int parse_args(InstallContext* context, std::initializer_list<ArgSpec> specs);

// One string argument: "(" string ")", or a bare quoted string without parentheses.
// New owned string, or nullptr from a variable that holds no string.
char* parse_string_arg(InstallContext* context);

constexpr int FNAME_MAX = 260;

// Reads an unquoted file name (letters, digits and the file-name punctuation), with
// @QString/@Dir references inserted when evaluate is 1. At most 260 characters are
// read; a reference that takes the name beyond that is fatal. New owned string
// (EMemFree).
char* get_fname(InstallContext* context, int evaluate);
// Whether c may appear in an unquoted file name.
bool is_fname_char(int c);
