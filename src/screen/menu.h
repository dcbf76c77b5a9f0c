// The selection menu: a framed list of items with one highlighted, moved with the
// cursor keys (and their letter twins), with optional J/N check marks per item.
#pragma once

// Items are writable strings; in checkbox mode each must hold right - left + 1 bytes,
// since the marks are written into them while the menu runs. Returns the chosen index,
// or -1 for Esc or an empty list (last < 0).
int select_menu(char** items, int top, int left, int bottom, int right, int last, int start,
                bool checkbox);

// The check set: one bit per item index (4000 items), kept for the run.
constexpr int CHECK_ITEMS = 4000;
void check_clear_all();
int check_set(int index, bool on);  // returns the new bit
int check_get(int index);
