// String and value functions of the script language: slicing, searching, case
// conversion and number extraction on strings, @MIN/@MAX, @EVAL, @SCRIPTLINE and
// @ASSIGN. Each is a built-in handler: it reads its own arguments and leaves its result
// in its variable. Indexes count from 0; count and index arguments are 16-bit numbers
// used as signed (32768..65535 are negative).
#pragma once
#include <cstdint>
#include <string>

struct InstallContext;
struct Variable;

void strlen_handler(InstallContext* context, Variable* self);
void strhead_handler(InstallContext* context, Variable* self);
void strtail_handler(InstallContext* context, Variable* self);
void strmid_handler(InstallContext* context, Variable* self);
void strdel_handler(InstallContext* context, Variable* self);
void strindex_handler(InstallContext* context, Variable* self);
void strfind_handler(InstallContext* context, Variable* self);  // @STRFIND, @STRRFIND
void strtoken_handler(InstallContext* context, Variable* self);
void strtoint_handler(InstallContext* context, Variable* self);
void strcase_handler(InstallContext* context, Variable* self);  // @STRUPR, @STRLWR
void minmax_handler(InstallContext* context, Variable* self);   // @MIN, @MAX
void eval_handler(InstallContext* context, Variable* self);
void scriptline_handler(InstallContext* context, Variable* self);
void assign_handler(InstallContext* context, Variable* self);

// The computations themselves (s == nullptr is a missing string).
std::string str_head(const char* s, int16_t n);
std::string str_tail(const char* s, int16_t n);
std::string str_mid(const char* s, int16_t start, int16_t count);  // start >= 0
std::string str_del(const char* s, int16_t start, int16_t count);
uint8_t str_index(const char* s, int16_t i);
int32_t str_find(const char* s, const char* pattern, bool last);
std::string str_token(const char* s, int16_t n, const char* delimiters);
int32_t str_to_int(const char* s);
