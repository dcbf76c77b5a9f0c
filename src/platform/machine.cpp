// The emulated PC's answers to software interrupts raised by a script, and its chain
// of DOS memory control blocks.
//
// The machine is a colour VGA AT with DOS 6.22, 640 KB of conventional and 3 MB of
// extended memory, a coprocessor, two serial ports and one printer port, and no EMS,
// XMS, network or resident utilities. An interrupt nobody answers returns with the
// registers as they were. Interrupts that would end or restart the program are not
// passed on: the installer keeps its own exit path.
#include <cstring>

#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/drivemap.h"

namespace {

uint8_t high(uint16_t w) { return static_cast<uint8_t>(w >> 8); }
void set_low(uint16_t* w, uint8_t v) { *w = static_cast<uint16_t>((*w & 0xFF00) | v); }
void set_high(uint16_t* w, uint8_t v) { *w = static_cast<uint16_t>((*w & 0x00FF) | v << 8); }

int cdrom_drives(int* first) {
  int count = 0;
  *first = 0;
  for (int d = 0; d < 26; ++d)
    if (dos_is_cdrom(d) && count++ == 0) *first = d;
  return count;
}

void multiplex(CpuRegs* r) {
  int first = 0;
  switch (r->ax) {
    case 0x1500:  // CD-ROM extension: number of drives and the first
      r->bx = static_cast<uint16_t>(cdrom_drives(&first));
      if (r->bx) r->cx = static_cast<uint16_t>(first);
      return;
    case 0x150B:  // CD-ROM drive check
      if (cdrom_drives(&first) == 0) return;
      r->bx = 0xADAD;
      r->ax = dos_is_cdrom(r->cx) ? 0x5AD8 : 0;
      return;
    case 0x150C:  // CD-ROM extension version 2.23
      if (cdrom_drives(&first) == 0) return;
      r->bx = 0x0217;
      return;
    default:
      return;  // no resident program answers its installation check
  }
}

void dos_function(CpuRegs* r) {
  int major = 0, minor = 0;
  switch (high(r->ax)) {
    case 0x0B: set_low(&r->ax, bios_key_ready() ? 0xFF : 0x00); return;
    case 0x19: set_low(&r->ax, static_cast<uint8_t>(dos_get_drive())); return;
    case 0x30:
      dos_version(&major, &minor);
      r->ax = static_cast<uint16_t>(minor << 8 | major);
      r->bx = 0;
      r->cx = 0;
      return;
    case 0x33:
      if ((r->ax & 0xFF) == 0x05) r->dx = static_cast<uint16_t>((r->dx & 0xFF00) | dos_boot_drive());
      return;
    case 0x54: set_low(&r->ax, 0); return;  // write verification off
    case 0x00: case 0x31: case 0x4B: case 0x4C:
      return;  // program end and loading: not from a script
    default:
      r->ax = 0x0001;  // invalid function
      r->flags |= 1;
      return;
  }
}

void video(CpuRegs* r) {
  switch (high(r->ax)) {
    case 0x0F:
      r->ax = static_cast<uint16_t>(80 << 8 | bios_get_mode());
      set_high(&r->bx, 0);
      return;
    case 0x12:
      if ((r->bx & 0xFF) == 0x10) {
        uint8_t bl = 0, bh = 0, cl = 0;
        bios_ega_query(&bl, &bh, &cl);
        r->bx = static_cast<uint16_t>(bh << 8 | bl);
        set_low(&r->cx, cl);
      }
      return;
    case 0x1A:
      if ((r->ax & 0xFF) == 0x00) {
        set_low(&r->ax, 0x1A);
        r->bx = 0x0008;  // VGA with a colour display
      }
      return;
    default:
      return;
  }
}

// The memory control blocks: DOS's own data, the command processor with its
// environment, the installer's environment, a free block and the installer itself,
// which holds the rest of conventional memory.
struct Block {
  uint16_t segment;
  char type;
  uint16_t owner;
  const char* name;
};
constexpr uint16_t PROGRAM_PSP = 0x1000;
constexpr uint16_t MEMORY_TOP = 0xA000;  // 640 KB
constexpr Block BLOCKS[] = {
    {0x0253, 'M', 0x0008, "SD"},
    {0x0A44, 'M', 0x0A45, "COMMAND"},
    {0x0AEE, 'M', 0x0A45, ""},
    {0x0B0F, 'M', PROGRAM_PSP, ""},
    {0x0B30, 'M', 0x0000, ""},
    {PROGRAM_PSP - 1, 'Z', PROGRAM_PSP, "DORVANT"},
};
constexpr int BLOCK_COUNT = sizeof BLOCKS / sizeof BLOCKS[0];

uint8_t header_byte(int i, unsigned offset) {
  const Block& b = BLOCKS[i];
  uint16_t next = i + 1 < BLOCK_COUNT ? BLOCKS[i + 1].segment : MEMORY_TOP;
  uint16_t size = static_cast<uint16_t>(next - b.segment - 1);
  switch (offset) {
    case 0: return static_cast<uint8_t>(b.type);
    case 1: return static_cast<uint8_t>(b.owner);
    case 2: return static_cast<uint8_t>(b.owner >> 8);
    case 3: return static_cast<uint8_t>(size);
    case 4: return static_cast<uint8_t>(size >> 8);
    default:
      if (offset >= 8 && offset - 8 < std::strlen(b.name)) return static_cast<uint8_t>(b.name[offset - 8]);
      return 0;
  }
}

}  // namespace

void dos_interrupt(uint8_t number, CpuRegs* r) {
  switch (number) {
    case 0x10: video(r); return;
    case 0x11: r->ax = 0x4423; return;  // floppy, coprocessor, 80x25 colour, 2 serial, 1 printer
    case 0x12: r->ax = 640; return;
    case 0x15:
      if (high(r->ax) == 0x88) r->ax = 3072;
      return;
    case 0x16:
      if (high(r->ax) == 0x01) r->flags = bios_key_ready() ? r->flags & ~0x40 : r->flags | 0x40;
      return;
    case 0x21: dos_function(r); return;
    case 0x2A:
      if (high(r->ax) == 0x00) set_high(&r->ax, 0);  // no network
      return;
    case 0x2F: multiplex(r); return;
    default: return;  // an IRET: EMS (67h) and every other vector
  }
}

uint16_t dos_first_mcb() { return BLOCKS[0].segment; }

uint8_t dos_peek(uint16_t segment, uint16_t offset) {
  uint32_t address = (uint32_t(segment) * 16 + offset) & 0xFFFFF;
  for (int i = 0; i < BLOCK_COUNT; ++i) {
    uint32_t start = uint32_t(BLOCKS[i].segment) * 16;
    if (address >= start && address < start + 16) return header_byte(i, address - start);
  }
  return 0;  // no resident program has left anything in memory
}
