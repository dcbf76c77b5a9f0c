// The script layer as a whole: its reset for a fresh run.
#pragma once

// Puts the lexer, the variable store and the link to the expression evaluator back as
// at the start of the process: no file being read, no variables, no link. Buffers and
// records are dropped, not freed (the memory service keeps its blocks and may have
// released them already); the file being read is not closed.
void script_reset();
