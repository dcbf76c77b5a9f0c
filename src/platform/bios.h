// BIOS services of the emulated PC: the 80x25 text buffer, cursor, video mode and keyboard.
//
// The text buffer is the adapter's memory: 25 rows of 80 cells, character byte (code
// page 437) then attribute byte. Code above the platform writes it directly; the
// platform shows it in the terminal (only changed cells) or keeps it for the headless
// dumps.
#pragma once
#include <cstdint>

constexpr int SCREEN_ROWS = 25;
constexpr int SCREEN_COLS = 80;

struct TextCell {
  uint8_t ch;
  uint8_t attr;
};

TextCell* bios_text_buffer();  // SCREEN_ROWS * SCREEN_COLS cells, row by row

// Video (INT 10h). Setting a mode clears the screen to attribute 07h.
void bios_set_mode(uint8_t mode);
uint8_t bios_get_mode();
void bios_set_cursor(int row, int col);
void bios_get_cursor(int* row, int* col);
void bios_set_cursor_shape(uint16_t shape);  // start line high byte, end line low; 0xAAAA hides
uint16_t bios_get_cursor_shape();
void bios_write_char_attr(uint8_t ch, uint8_t attr, int count);  // function 09h at the cursor
uint16_t bios_read_char_attr();  // function 08h: attribute high byte, character low byte
void bios_scroll_up(int lines, uint8_t attr, int top, int left, int bottom, int right);
void bios_scroll_down(int lines, uint8_t attr, int top, int left, int bottom, int right);

// What video detection reads of the machine: a colour VGA with 256 KB.
uint8_t bios_ega_info_byte();  // BIOS data area 0040:0087h
// Function 12h, BL = 10h: memory code, monochrome flag, switch setting.
void bios_ega_query(uint8_t* bl, uint8_t* bh, uint8_t* cl);
uint8_t bios_vga_bitmask_readback();  // graphics controller bit-mask register test (1 on VGA)

// Keyboard (INT 16h). bios_read_key waits and returns scan code << 8 | ASCII byte
// (ASCII 0 for extended keys). Ctrl-C is handed to the break handler (dos.h) and not
// returned. In headless mode, running out of keys ends the program with code 125.
uint16_t bios_read_key();
bool bios_key_ready();  // function 01h / DOS 0Bh

// The rows of the dialog on top of the screen (frame included), -1 when none: a terminal
// with a row less than the screen keeps them in view.
void bios_set_dialog_rows(int top, int bottom);
void bios_get_dialog_rows(int* top, int* bottom);

// Makes the terminal show the text buffer now (normally done before each key wait).
void bios_refresh();

// Teletype output at the cursor (function 0Eh): carriage return, line feed, backspace
// (moves left without erasing) and the bell act; other bytes are written with the
// attribute already in the cell; the whole screen scrolls up at the bottom.
void bios_teletype(uint8_t ch);

// True once the program has put the screen up: its first call of a video service
// here (detection, mode, cursor setting, character read or write, scroll) or key
// wait; reading the cursor or the buffer pointer does not count. Before that DOS console output goes to the
// host's stdout and stderr, and nothing has been sent to the terminal.
bool bios_screen_started();

// Back to the power-on state: mode 3, blank screen of attribute 07h, cursor at the top
// left with shape 0607h, screen not started. For tests.
void bios_reset();
