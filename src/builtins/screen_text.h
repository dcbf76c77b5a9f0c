// Screen built-ins: text at screen positions (@MOVE, @MOVECSTR, @MOVECCSTR) and
// discarding typed-ahead keys (@FLUSHKEYBOARD). Rows and columns of the script count
// from 0; the text goes to rows 1..23 and columns 1..78 of the screen.
#pragma once

struct InstallContext;
struct Variable;

// @MOVE (row, column, [text]): the cursor to that place, the text written there.
void move_handler(InstallContext* context, Variable* self);
// @MOVECSTR, @MOVECCSTR ([row], [column], [attribute], text): the text at that place
// (centred on the column for @MOVECCSTR), kept on the screen; the cursor stays.
void movecstr_handler(InstallContext* context, Variable* self);
void flushkeyboard_handler(InstallContext* context, Variable* self);
