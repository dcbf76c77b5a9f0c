// Progress lines of the install engine: one line per step ("Lese: ...", "Entpacke: ...",
// "Schreibe: ...", "Überspringe: ..."), lined up on their colon.
#pragma once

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
