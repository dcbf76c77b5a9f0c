// Exit code and immediate end of the program.
#include "builtins/process.h"

#include <cstdint>

#include "base/exit.h"
#include "platform/dos.h"
#include "script/args.h"

void returnvalue_handler(InstallContext* context, int handle, Variable*) {
  int32_t n = 0;
  parse_args(context, handle, {arg_long(&n)});
  exit_path.code = static_cast<int16_t>(static_cast<uint16_t>(n));
}

// Not the orderly end: the exit code of @RETURNVALUE is not used.
void exit_handler(InstallContext*, int, Variable*) { dos_exit(255); }
