// Tokenizer: turns the reader's characters into tokens. Keywords ("@" words found in the
// keyword table), variable names, numbers, identifiers, label definitions, quoted
// strings (with escapes and inserted variable values) and operators.
//
// There is one token buffer for the whole program: token_text() and token_value() hold
// what the last token left there; one token can be given back with unget_token().
#pragma once
#include <cstddef>
#include <cstdint>


enum : int {
  TOKEN_TEXT_MAX = 1500,   // characters of token_text (plus the terminating zero)
  STRING_MAX = 1500,       // buffer of get_str
  ARG_STACK_SIZE = 2000,   // area of the argument stack
};

struct InstallContext;

enum TokenCode : int16_t {
  TOK_EOF = -1,
  TOK_NAME = 0,            // "@" word that is no keyword, or a character that starts no token
  TOK_INVALID = 0,         // the table's printable name: "INVALID KEYWORD"
  TOK_CLS = 1,
  TOK_CRC = 2,
  TOK_DEFINEDISK = 3,
  TOK_DEFINEPROJECT = 4,
  TOK_DESC = 5,
  TOK_ENDDISK = 6,
  TOK_ENDGROUPS = 7,
  TOK_ENDOUTDRIVE = 8,
  TOK_ENDPROJECT = 9,
  TOK_ENDSUBDIR = 10,
  TOK_ENDFINISH = 11,
  TOK_ENDWELCOME = 12,     // folded to TOK_ENDDISPLAY
  TOK_FILE = 13,
  TOK_GETGROUPS = 14,
  TOK_GETOUTDRIVE = 15,
  TOK_GETSUBDIR = 16,
  TOK_GROUP = 17,
  TOK_LABEL = 18,
  TOK_OUT = 21,
  TOK_OUT0K = 22,
  TOK_OUT128K = 23,
  TOK_OUT360K = 24,
  TOK_OUT512K = 25,
  TOK_OUT720K = 26,
  TOK_ATAT = 27,           // "@@"
  TOK_OUT1M = 28,
  TOK_OUT1440K = 29,
  TOK_OUT5M = 30,
  TOK_OUT10M = 31,
  TOK_OUT20M = 32,
  TOK_OUT30M = 33,
  TOK_PAUSE = 35,
  TOK_PROMPT = 36,
  TOK_SELECT = 37,
  TOK_SET = 38,
  TOK_FINISH = 40,
  TOK_WELCOME = 43,        // folded to TOK_DISPLAY
  TOK_WORD = 44,           // identifier of two or more characters ("STRING")
  TOK_STRING = 44,
  TOK_NUMBER = 45,         // value in token_value()
  TOK_SIZE = 46,
  TOK_MACRO = 47,
  TOK_SETMACRO = 48,
  TOK_APPENDTO = 49,
  TOK_DECOMPRESS = 50,
  TOK_EXECUTE = 52,
  TOK_VERIFY = 53,
  TOK_BEGINLIB = 54,
  TOK_ENDLIB = 55,
  TOK_OUTABS = 56,
  TOK_REQUIRES = 57,
  TOK_CHDIR = 58,
  TOK_CHDRIVE = 59,
  TOK_GETOPTION = 60,
  TOK_OPTION = 61,
  TOK_ENDOPTION = 62,
  TOK_TITLEPAUSE = 63,
  TOK_UNUSEDTOKEN = 64,
  TOK_SCRIPTSIZE = 65,
  TOK_PATH = 66,
  TOK_FILES = 67,
  TOK_BUFFERS = 68,
  TOK_SHELL = 69,
  TOK_LASTDRIVE = 70,
  TOK_BREAK = 71,
  TOK_STACKS = 72,
  TOK_ON = 73,
  TOK_OFF = 74,
  TOK_SETAUTOEXEC = 75,
  TOK_ENDAUTOEXEC = 76,
  TOK_SETCONFIG = 77,
  TOK_ENDCONFIG = 78,
  TOK_VERBATIM = 79,
  TOK_DEVICE = 80,
  TOK_HARDDISK = 81,
  TOK_OVERWRITE = 82,
  TOK_ASKOVERWRITE = 83,
  TOK_DISKPROTO = 84,
  TOK_SCREENPROTO = 85,
  TOK_TERSE = 86,
  TOK_CHECKBOX = 87,
  TOK_IF = 88,
  TOK_ELSEIF = 89,
  TOK_ELSE = 90,
  TOK_ENDIF = 91,
  TOK_NOOVERWRITE = 101,
  TOK_ABORT = 102,
  TOK_DISPLAY = 115,
  TOK_ENDDISPLAY = 116,
  TOK_INTEGER = 117,
  TOK_DIR = 118,
  TOK_DRIVE = 119,
  TOK_QSTRING = 120,       // also every quoted string (text in token_text())
  TOK_QUOTED = 120,
  TOK_DEFINEVARS = 121,
  TOK_ENDVARS = 122,
  TOK_DEFAULT = 123,
  TOK_SUPPRESS = 124,
  TOK_FORMAT = 125,
  TOK_BYTE = 126,          // also every single letter (the letter in token_text())
  TOK_LETTER = 126,
  TOK_GETSTRING = 127,
  TOK_ENDSTRING = 128,
  TOK_GETINTEGER = 129,
  TOK_ENDINTEGER = 130,
  TOK_F = 131,             // folded to TOK_FILE
  TOK_S = 132,             // folded to TOK_SIZE
  TOK_O = 133,             // folded to TOK_OUT
  TOK_A = 134,             // folded to TOK_APPENDTO
  TOK_GETQSTRING = 135,    // folded to TOK_GETSTRING
  TOK_GETDIR = 136,        // folded to TOK_GETSUBDIR
  TOK_CHAIN = 141,
  TOK_RMDIR = 145,
  TOK_GOTO = 148,
  TOK_LABEL_DEF = 149,     // identifier at line start followed by ":" (the colon consumed)
  TOK_GETCWD = 151,
  TOK_SETREPLACE = 152,
  TOK_SETAPPEND = 153,
  TOK_SETPREPEND = 154,
  TOK_BEGINPATCH = 159,
  TOK_ENDPATCH = 160,
  TOK_SIMULATE = 161,
  TOK_ENDSIMULATE = 162,

  // Operators.
  TOK_DIV = 292,        // /
  TOK_MUL = 293,        // *
  TOK_MOD = 294,        // %
  TOK_PLUS = 295,       // +
  TOK_MINUS = 296,      // -
  TOK_GT = 297,         // >
  TOK_LT = 298,         // <
  TOK_GE = 299,         // >=
  TOK_LE = 300,         // <=
  TOK_NE = 301,         // !=
  TOK_EQ = 302,         // ==
  TOK_BITAND = 303,     // &
  TOK_BITXOR = 304,     // ^
  TOK_BITOR = 305,      // |
  TOK_AND = 306,        // &&
  TOK_OR = 307,         // ||
  TOK_LPAREN = 308,     // (
  TOK_RPAREN = 309,     // )
  TOK_IN_GROUP = 310,   // [=  (group or option is chosen)
  TOK_APOSTROPHE = 311, // '
  TOK_NOT_IN_GROUP = 312,  // [!  (group or option is not chosen)
  TOK_NOT = 313,        // !
  TOK_QUESTION = 314,   // ?
  TOK_COLON = 315,      // :
};

enum : int {
  KEYWORD_COUNT = 165,     // table entries 0..164
};

struct KeywordEntry {
  const char* text;  // nullptr for an empty slot
  uint8_t length;
};
extern const KeywordEntry KeywordTable[KEYWORD_COUNT];


// The shared token buffers: text of the last token and the value of the last number.
const char* token_text();
int32_t token_value();
// Puts a name in place of the last token's text before the token is handed on (cut to
// TOKEN_TEXT_MAX characters).
void set_token_text(const char* text);
// How the syntax reports name the end of the script's data.
inline constexpr char END_OF_DATA_TEXT[] = "Dateiende";

// Printable name of a token code: the keyword table's text, the operator's characters,
// "END OF FILE" for -1, "" for an unknown code.
const char* token_name(int code);

// Reads the next token. `evaluate` 1 inserts variable values into quoted strings and
// runs built-in handlers there; 0 only skips over them.
TokenCode get_token(InstallContext* context, int evaluate);
// Gives one token back (text and value are not saved). A second one is fatal.
void unget_token(int code);
// Whether a token has been given back, and forgetting it (a new file, a jump).
bool token_pending();
void drop_pending_token();
// Reads a number (decimal, 0x hex, 0b binary, K/M suffix, leading "-"); values outside
// min..max are fatal, naming `name`. Returns -1 without range check when the number
// runs into the end of data.
int32_t read_number(const char* name, int32_t min, int32_t max);
// Reads an identifier (letters, digits, "_"), also left in token_text(). The result is
// owned by the caller (free with EMemFree); "" when the next character starts none.
char* read_ident();
// Reads a quoted string with escapes and variable references. Owned by the caller.
char* get_str(InstallContext* context, int evaluate);
// Skips blanks and comments, then requires exactly the characters of `text`.
void expect_text(const char* text);

// Argument stack: saves a partly built text while a variable's handler runs (the
// handler may read strings itself). arg_push copies `text` and returns the bytes it
// took; beyond `limit` bytes above the area's beginning it is fatal. arg_pop copies the
// top entry (of `taken` bytes) back into `dest`. arg_stack_init allocates the area
// (tag "init") at start-up; arg_push allocates it itself if that did not happen.
void arg_stack_init();
size_t arg_push(const char* text, size_t limit);
void arg_pop(char* dest, size_t taken);
