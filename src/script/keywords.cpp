// The keyword table: the text of every token code 0..164 (empty slots match no word),
// and the printable names of tokens for messages.
#include <cstring>

#include "script/tokenizer.h"

// Maps token codes to their text, with the code itself serving as the index into a constant table
// of texts and lengths. token_name reads the same table for messages and adds a second, smaller
// list for operators, which have codes of their own outside the keyword range. Nothing here is
// allocated or changed at run time, so the returned pointers stay valid for the whole run and must
// not be freed. K needs a string literal, because sizeof then counts the characters plus the zero:
// "@CLS" gives 5 - 1 = 4.
#define K(text) {text, static_cast<uint8_t>(sizeof(text) - 1)}
// An empty slot has a null text and length 0, so code that walks the table must test the pointer
// before using it.
#define EMPTY {nullptr, 0}

// Entries are placed by position alone, and the numbers behind them are only remarks. Inserting or
// removing a line would shift the code of every later keyword, so a new word has to take over an
// EMPTY slot or go at the end together with a larger KEYWORD_COUNT.
const KeywordEntry KeywordTable[KEYWORD_COUNT] = {
    K("INVALID KEYWORD"),  // 0
    K("@CLS"),  // 1
    K("@CRC"),  // 2
    K("@DEFINEDISK"),  // 3
    K("@DEFINEPROJECT"),  // 4
    K("@DESC"),  // 5
    K("@ENDDISK"),  // 6
    K("@ENDGROUPS"),  // 7
    K("@ENDOUTDRIVE"),  // 8
    K("@ENDPROJECT"),  // 9
    K("@ENDSUBDIR"),  // 10
    K("@ENDFINISH"),  // 11
    K("@ENDWELCOME"),  // 12
    K("@FILE"),  // 13
    K("@GETGROUPS"),  // 14
    K("@GETOUTDRIVE"),  // 15
    K("@GETSUBDIR"),  // 16
    K("@GROUP"),  // 17
    K("@LABEL"),  // 18
    EMPTY,  // 19
    EMPTY,  // 20
    K("@OUT"),  // 21
    K("@OUT0K"),  // 22
    K("@OUT128K"),  // 23
    K("@OUT360K"),  // 24
    K("@OUT512K"),  // 25
    K("@OUT720K"),  // 26
    K("@@"),  // 27
    K("@OUT1M"),  // 28
    K("@OUT1440K"),  // 29
    K("@OUT5M"),  // 30
    K("@OUT10M"),  // 31
    K("@OUT20M"),  // 32
    K("@OUT30M"),  // 33
    EMPTY,  // 34
    K("@PAUSE"),  // 35
    K("@PROMPT"),  // 36
    K("@SELECT"),  // 37
    K("@SET"),  // 38
    EMPTY,  // 39
    K("@FINISH"),  // 40
    EMPTY,  // 41
    EMPTY,  // 42
    K("@WELCOME"),  // 43
    K("STRING"),  // 44
    K("NUMBER"),  // 45
    K("@SIZE"),  // 46
    K("@MACRO"),  // 47
    K("@SETMACRO"),  // 48
    K("@APPENDTO"),  // 49
    K("@DECOMPRESS"),  // 50
    EMPTY,  // 51
    K("@EXECUTE"),  // 52
    K("@VERIFY"),  // 53
    K("@BEGINLIB"),  // 54
    K("@ENDLIB"),  // 55
    K("@OUTABS"),  // 56
    K("@REQUIRES"),  // 57
    K("@CHDIR"),  // 58
    K("@CHDRIVE"),  // 59
    K("@GETOPTION"),  // 60
    K("@OPTION"),  // 61
    K("@ENDOPTION"),  // 62
    K("@TITLEPAUSE"),  // 63
    K("@UNUSEDTOKEN"),  // 64
    K("@SCRIPTSIZE"),  // 65
    K("@PATH"),  // 66
    K("@FILES"),  // 67
    K("@BUFFERS"),  // 68
    K("@SHELL"),  // 69
    K("@LASTDRIVE"),  // 70
    K("@BREAK"),  // 71
    K("@STACKS"),  // 72
    K("@ON"),  // 73
    K("@OFF"),  // 74
    K("@SETAUTOEXEC"),  // 75
    K("@ENDAUTOEXEC"),  // 76
    K("@SETCONFIG"),  // 77
    K("@ENDCONFIG"),  // 78
    K("@VERBATIM"),  // 79
    K("@DEVICE"),  // 80
    K("@HARDDISK"),  // 81
    K("@OVERWRITE"),  // 82
    K("@ASKOVERWRITE"),  // 83
    K("@DISKPROTO"),  // 84
    K("@SCREENPROTO"),  // 85
    K("@TERSE"),  // 86
    K("@CHECKBOX"),  // 87
    K("@IF"),  // 88
    K("@ELSEIF"),  // 89
    K("@ELSE"),  // 90
    K("@ENDIF"),  // 91
    EMPTY,  // 92
    EMPTY,  // 93
    EMPTY,  // 94
    EMPTY,  // 95
    EMPTY,  // 96
    EMPTY,  // 97
    EMPTY,  // 98
    EMPTY,  // 99
    EMPTY,  // 100
    K("@NOOVERWRITE"),  // 101
    K("@ABORT"),  // 102
    EMPTY,  // 103
    EMPTY,  // 104
    EMPTY,  // 105
    EMPTY,  // 106
    EMPTY,  // 107
    EMPTY,  // 108
    EMPTY,  // 109
    EMPTY,  // 110
    EMPTY,  // 111
    EMPTY,  // 112
    EMPTY,  // 113
    EMPTY,  // 114
    K("@DISPLAY"),  // 115
    K("@ENDDISPLAY"),  // 116
    K("@INTEGER"),  // 117
    K("@DIR"),  // 118
    K("@DRIVE"),  // 119
    K("@QSTRING"),  // 120
    K("@DEFINEVARS"),  // 121
    K("@ENDVARS"),  // 122
    K("@DEFAULT"),  // 123
    K("@SUPPRESS"),  // 124
    K("@FORMAT"),  // 125
    K("@BYTE"),  // 126
    K("@GETSTRING"),  // 127
    K("@ENDSTRING"),  // 128
    K("@GETINTEGER"),  // 129
    K("@ENDINTEGER"),  // 130
    K("@F"),  // 131
    K("@S"),  // 132
    K("@O"),  // 133
    K("@A"),  // 134
    K("@GETQSTRING"),  // 135
    K("@GETDIR"),  // 136
    EMPTY,  // 137
    EMPTY,  // 138
    EMPTY,  // 139
    EMPTY,  // 140
    K("@CHAIN"),  // 141
    EMPTY,  // 142
    EMPTY,  // 143
    EMPTY,  // 144
    K("@RMDIR"),  // 145
    EMPTY,  // 146
    EMPTY,  // 147
    K("@GOTO"),  // 148
    EMPTY,  // 149
    EMPTY,  // 150
    K("@GETCWD"),  // 151
    K("@SETREPLACE"),  // 152
    K("@SETAPPEND"),  // 153
    K("@SETPREPEND"),  // 154
    EMPTY,  // 155
    EMPTY,  // 156
    EMPTY,  // 157
    EMPTY,  // 158
    K("@BEGINPATCH"),  // 159
    K("@ENDPATCH"),  // 160
    K("@SIMULATE"),  // 161
    K("@ENDSIMULATE"),  // 162
    EMPTY,  // 163
    EMPTY,  // 164
};

#undef K
#undef EMPTY

// Tries the end-of-file code first, then the keyword range, then the operators. It never returns
// nullptr, so the result can go straight into a "%s": code 27 gives "@@", while the empty slot 19
// and codes outside these ranges give "".
const char* token_name(int code) {
  if (code == TOK_EOF) return "END OF FILE";
  if (code >= 0 && code < KEYWORD_COUNT) {
    const char* text = KeywordTable[code].text;
    return text ? text : "";
  }
  // The order must follow the operator codes from TOK_DIV to TOK_COLON without gaps, 24 in all,
  // since the text is found by distance from TOK_DIV: TOK_DIV itself gives "/", and TOK_DIV + 3
  // gives "+".
  static const char* const operators[] = {
      "/", "*", "%", "+", "-", ">", "<", ">=", "<=", "!=", "==", "&",
      "^", "|", "&&", "||", "(", ")", "[=", "'", "[!", "!", "?", ":"};
  if (code >= TOK_DIV && code <= TOK_COLON) return operators[code - TOK_DIV];
  return "";
}
