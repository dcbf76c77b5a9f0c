// Setting variables: the assignment statement, the @DEFINEVARS declaration block, the
// @SIMULATE block, the @GETSTRING and @GETINTEGER input blocks, and trim_dir, the
// form in which a @Dir value is shown.
#pragma once
#include <string>

struct InstallContext;

// Called with a token just read: 1 when it started an assignment ("@NAME = value")
// that has been done, 0 when it is no assignment (nothing was read).
int assign(InstallContext* context, int token);
// @DEFINEVARS ... @ENDVARS (called after @DEFINEVARS).
void define_vars(InstallContext* context);
// @SIMULATE ... @ENDSIMULATE: SIMULATE is 1 inside; simulable read-only values may be
// assigned there.
void simulate_block(InstallContext* context);
// @GETSTRING / @GETQSTRING ... @ENDSTRING and @GETINTEGER ... @ENDINTEGER.
void get_string(InstallContext* context);
void get_integer(InstallContext* context);

// The normalised @Dir form of a text: upper case, no drive, no blanks, starting and
// ending with a backslash ("" gives "\").
std::string normalise_dir(const char* text);
// A @Dir value as shown: a copy of at most 254 characters without one trailing
// backslash (unless that is all). Shared buffer, overwritten by each call; nullptr for
// nullptr.
const char* trim_dir(const char* text);
