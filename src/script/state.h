// The state of the script layer, owned here: the lexer (the DOS handle of the file
// being read, the reader's buffer, push-back stack and line, the token buffer, the
// argument reader's nesting and its link to the expression evaluator) and the variable
// store. One of each for the run; other folders reach them through the functions of
// script/*.h.
#pragma once
#include <cstddef>
#include <cstdint>

#include "script/links.h"
#include "script/reader.h"
#include "script/store.h"
#include "script/tokenizer.h"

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

struct TokenizerState {
  char token_text[TOKEN_TEXT_MAX + 1] = {};
  int32_t token_value = 0;
  int pending = 0;            // token given back by unget_token
  bool has_pending = false;
  char* str_buffer = nullptr; // get_str's buffer (tag "get_str", allocated on first use)
  char* arg_area = nullptr;   // argument stack (ARG_STACK_SIZE bytes)
  size_t arg_top = 0;         // bytes in use above arg_area
};

struct ScriptLex {
  int handle = -1;       // DOS handle of the file being read; -1 when none is open
  ScriptReader reader;   // characters: buffer, push-back stack, line, budget
  TokenizerState token;  // the last token's text and value, the argument stack
  int args_depth = 0;    // nesting of parse_args calls
  ScriptLinks links = {};  // to the expression evaluator; empty until it links itself
};
extern ScriptLex lex;

struct VariableStore {
  Variable* buckets[VAR_BUCKETS] = {};
  // The script check: handlers never run (nothing is asked, started, written or
  // changed); a function's argument list is read over instead, so that the reader
  // stays where the handler would have left it, and its value is what it holds.
  bool handlers_quiet = false;
};
extern VariableStore variable_store;
