// The engine's state object and its reset.
#include "engine/state.h"

#include "engine/install.h"
#include "engine/ramcopy.h"
#include "press/lh5dec.h"

EngineState engine;
DiskInputState disk_input;

const uint8_t* ram_buffer() { return engine.ram.start; }
// Before the buffer exists both pointers are null, and their difference is 0.
uint32_t ram_buffered() { return static_cast<uint32_t>(engine.ram.pos - engine.ram.start); }

void engine_reset() {
  // Must precede the disk_input assignment, which overwrites this owning pointer with null.
  delete disk_input.press.decoder;
  engine = EngineState{};
  disk_input = DiskInputState{};
}
