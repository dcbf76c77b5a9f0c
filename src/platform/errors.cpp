// DOS error state, the critical-error and Ctrl-C vectors, and host errors as DOS codes.
#include <cerrno>

#include "platform/dos.h"
#include "platform/drivemap.h"
#include "platform/state.h"

using namespace platform;

// This file's part of the DOS state.
static ErrorState& error_state = dos.errors;

uint16_t dos_last_error() { return error_state.last; }
void dos_set_last_error(uint16_t code) { error_state.last = code; }

CriticalHandler dos_get_critical_handler() { return error_state.critical; }
void dos_set_critical_handler(CriticalHandler handler) { error_state.critical = handler; }
BreakHandler dos_get_break_handler() { return error_state.brk; }
void dos_set_break_handler(BreakHandler handler) { error_state.brk = handler; }

int dos_fail(uint16_t code) {
  error_state.last = code;
  return -1;
}

int critical_error(int drive, uint8_t code, bool writing) {
  // High byte as DOS gives it for a disk: fail, retry and ignore allowed (bits 3 to 5),
  // data area (bits 1 and 2), bit 0 set for a write.
  uint16_t flags = 0x38 | 0x06 | (writing ? 0x01 : 0x00);
  uint16_t word = uint16_t(flags << 8 | (drive & 0xFF));
  if (error_state.critical) {
    error_state.last = 0;
    error_state.critical(word, code);
    if (error_state.last == 0) error_state.last = DOSERR_FAIL_ON_INT24;
  } else {
    error_state.last = code == 0 ? DOSERR_WRITE_PROTECT : DOSERR_NOT_READY;
  }
  return -1;
}

uint16_t dos_error_from_errno(int err, uint16_t not_found) {
  switch (err) {
    case ENOENT: return not_found;
    case ENOTDIR: return DOSERR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return DOSERR_TOO_MANY_OPEN;
    case EACCES:
    case EPERM:
    case EEXIST:
    case ENOTEMPTY:
    case EISDIR:
    case ELOOP:
    case EBUSY: return DOSERR_ACCESS_DENIED;
    case EBADF: return DOSERR_BAD_HANDLE;
    case ENOMEM: return DOSERR_NO_MEMORY;
    case EXDEV: return DOSERR_NOT_SAME_DEVICE;
    case EROFS: return DOSERR_WRITE_PROTECT;
    case ENOSPC:
    case EDQUOT: return 39;  // insufficient disk space
    case EIO: return 31;     // general failure
    case ENAMETOOLONG: return DOSERR_PATH_NOT_FOUND;
    default: return 31;
  }
}
