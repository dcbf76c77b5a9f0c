// The decompressor's I/O in the installer: DOS handles, the spinner on standard error and
// the default report handler's end of the program.
#include "platform/bios.h"
#include "platform/dos.h"
#include "press/pressio.h"

namespace {

void spin_stderr(char c) {
  char step[2] = {c, '\b'};
  dos_console_write(2, step, 2);
}

}  // namespace

PressIo press_io = {dos_read, dos_write, nullptr, spin_stderr};

void press_default_exit() {
  bios_read_key();
  dos_exit(1);
}
