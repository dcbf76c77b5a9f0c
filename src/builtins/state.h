// The state of the built-ins over a run, one object owned by this folder. Only the files
// of src/builtins/ and its tests include this header; others go through the functions of
// the public headers (builtins_reset() puts it back as at process start).
#pragma once
#include <cstdint>
#include <string>

struct BuiltinsState {
  // @WRITE remembers the last file it was given.
  struct Files {
    std::string write_name;  // empty: none yet
  } files;
  // The port tables of @COMPORTS/@LPTPORTS, copied once from the BIOS data area.
  struct Machine {
    uint16_t com_ports[4] = {};  // serial base addresses copied from 0040:0000
    uint16_t lpt_ports[4] = {};  // parallel base addresses copied from 0040:0008
    bool ports_copied = false;
  } machine;
  // The environment pool of @SETENV (ENV_POOL_SIZE bytes over the whole run).
  struct EnvPool {
    uint32_t fill = 0;  // bytes of the pool in use
  } env_pool;
};
extern BuiltinsState builtins;
