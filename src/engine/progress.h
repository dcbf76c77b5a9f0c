// Progress lines of the install engine: one line per step ("Lese: ...", "Entpacke: ...",
// "Schreibe: ...", "Überspringe: ..."), lined up on their colon.
#pragma once
#include <cstdint>

struct InstallContext;

// Column (counted from 0) at which the colon of a progress line stands.
constexpr int PROGRESS_COLON_COLUMN = 14;

// Formats one progress line (printf rules) and writes it with a line break to the
// screen's text output. A colon among the first 14 characters is moved to column 14 by
// blanks in front; other lines are shown as they are. Nothing is shown when the project
// asked for the terse display (@TERSE). A null format frees the line buffer.
void display_copy_progress(InstallContext* context, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// The aligned text of one progress line (what display_copy_progress shows).
void align_progress(char* line, unsigned size);

// How the installing notice looks with @TERSE: two texts on row 10 of the cleared
// viewport, the first at column 17, the second at its own column (or, with column -1,
// right after the first).
struct TerseNotice {
  const char* first;
  const char* second;
  int second_column;
  uint8_t first_attr;
  uint8_t second_attr;
};

// Tells the user that files are being installed now: "Installiere <@NAME> - Bitte warte"
// on the console window, or with @TERSE the given texts with the cursor hidden.
void installing_notice(InstallContext* context, const TerseNotice& terse);
