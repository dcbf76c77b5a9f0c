// The lexer's state, shared by the character reader, the tokenizer and the syntax
// reports: the DOS handle of the file being read, the reader's buffer, push-back stack
// and line, and the token buffer.
//
// There is one lexer in the program. Whoever opens a file for it (the script locator,
// the system-file editors, a test) puts its handle into lex.handle and calls
// reset_reader(); every reading routine then reads from that file.
#pragma once
#include <cstddef>
#include <cstdint>

enum : int {
  READER_BUFFER_SIZE = 1024,  // bytes per read from the file
  READER_PUSHBACK = 3000,     // entries of the push-back stack
  PEEK_NEXT_BUFFER = 512,     // look-ahead buffer of peek_next
};

struct ScriptReader {
  uint8_t* buffer = nullptr;   // last block read (allocated on first use, tag "readch")
  uint16_t count = 0;          // bytes the last read delivered
  uint16_t index = 0;          // next byte in the buffer
  int16_t* stack = nullptr;    // push-back stack (allocated on first use, tag "readch")
  uint16_t depth = 0;          // entries on the push-back stack
  int32_t budget = 0x07FFFFFF; // bytes that may still be taken from the file
  uint32_t line = 1;           // current line number
  bool at_line_start = false;  // set by CR/LF, cleared by a character that is not alnum
  char* peek_buffer = nullptr; // look-ahead buffer of peek_next, tag "peek_next"
  bool took_supplied_cr = false; // the last character taken was a carriage return the
                                 // reader supplied after a line feed (no byte of the file)
};

enum : int {
  TOKEN_TEXT_MAX = 1500,   // characters of token_text (plus the terminating zero)
  STRING_MAX = 1500,       // buffer of get_str
  ARG_STACK_SIZE = 2000,   // area of the argument stack
};

struct TokenizerState {
  char token_text[TOKEN_TEXT_MAX + 1] = {};
  int32_t token_value = 0;
  int pending = 0;            // token given back by unget_token
  bool has_pending = false;
  char* str_buffer = nullptr; // get_str's buffer (tag "get_str", allocated on first use)
  char* arg_area = nullptr;   // argument stack (ARG_STACK_SIZE bytes)
  size_t arg_top = 0;         // bytes in use above arg_area
};

struct LexState {
  int handle = -1;       // DOS handle of the file being read; -1 when none is open
  ScriptReader reader;   // characters: buffer, push-back stack, line, budget
  TokenizerState token;  // the last token's text and value, the argument stack
};
extern LexState lex;
