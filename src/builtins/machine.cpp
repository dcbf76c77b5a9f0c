// Machine measurements and the system queries answered on reference. The emulated PC
// has no multiplex interrupt, EMS or XMS driver and no network: those queries give the
// values of an absent service. Everything else is a fixed answer of the machine or
// comes from the drive mapping and the video detection.
#include "builtins/machine.h"
#include "builtins/state.h"

#include <cstring>

#include "base/memory.h"
#include "base/reports.h"
#include "drives/cdrom.h"
#include "drives/drives.h"
#include "engine/plan.h"
#include "platform/dos.h"
#include "screen/window.h"
#include "script/args.h"
#include "script/store.h"


namespace {

// The BIOS data area of the emulated PC: COM1 3F8h, COM2 2F8h, LPT1 378h.
constexpr uint16_t BIOS_COM_PORTS[4] = {0x3F8, 0x2F8, 0, 0};
constexpr uint16_t BIOS_LPT_PORTS[4] = {0x378, 0, 0, 0};

constexpr int32_t CONVENTIONAL_KB = 640;
constexpr int32_t EXTENDED_KB = 3072;      // CMOS 17h/18h and INT 15h AH=88h
constexpr int32_t PROGRAM_PSP = 0x1000;    // segment of the installer's own prefix
constexpr uint16_t CDROM_VERSION = 0x0217; // CD-ROM extension 2.23 (major high byte)

int count_nonzero(const uint16_t* table) {
  int n = 0;
  for (int i = 0; i < 4; ++i)
    if (table[i]) ++n;
  return n;
}

}  // namespace

void machine_copy_ports() {
  std::memcpy(builtins.machine.com_ports, BIOS_COM_PORTS, sizeof BIOS_COM_PORTS);
  std::memcpy(builtins.machine.lpt_ports, BIOS_LPT_PORTS, sizeof BIOS_LPT_PORTS);
  builtins.machine.ports_copied = true;
}

int32_t measure_cdrom_major() { return cdrom_count() ? CDROM_VERSION >> 8 : 0; }
int32_t measure_cdrom_minor() { return cdrom_count() ? CDROM_VERSION & 0xFF : 0; }
int32_t measure_cdrom_first() { return cdrom_count() ? cdrom_first_letter() : 0; }
int32_t measure_cdrom_total() { return cdrom_count(); }
int32_t measure_com_total() { return count_nonzero(builtins.machine.com_ports); }
int32_t measure_lpt_total() { return count_nonzero(builtins.machine.lpt_ports); }
int32_t measure_ext_avail() { return EXTENDED_KB * 1024; }
int32_t measure_ext_total() { return EXTENDED_KB * 1024; }
int32_t measure_ram_total() { return CONVENTIONAL_KB * 1024; }
int32_t measure_ram_avail() { return measure_ram_total() - (PROGRAM_PSP - 1) * 16; }
int32_t measure_ndp() { return 1; }
int32_t measure_keyboard() { return 1; }
// The console shows escape sequences as characters: no ANSI driver answers.
int32_t measure_ansisys() { return 0; }

int32_t measure_os_major() {
  int major = 0, minor = 0;
  dos_version(&major, &minor);
  return major;
}

int32_t measure_os_minor() {
  int major = 0, minor = 0;
  dos_version(&major, &minor);
  return minor;
}

int32_t measure_netbios() {
  int n = 0;
  for (int i = 0; i < 26; ++i) {
    const DriveEntry& e = drive_table(i);
    if ((e.flags & DRIVE_NETWORK) && !(e.flags & DRIVE_CDROM)) ++n;
  }
  return n;
}

int32_t measure_machine_id() { return 0xFC; }  // AT-class model byte
int32_t measure_cpu() { return 486; }
int32_t measure_absent() { return 0; }
int32_t measure_video_mode() { return video_info().startup_mode; }
int32_t measure_video_ram() { return video_info().memory_kb; }
int32_t measure_video_graph() { return video_info().graphics_mode; }
int32_t measure_video_monitor() { return static_cast<uint8_t>(video_info().monitor); }
int32_t measure_video_card() { return static_cast<uint8_t>(video_info().adapter); }

void bootdrive_handler(InstallContext* context, Variable* self) {
  char letter = 0;
  int major = 0, minor = 0;
  dos_version(&major, &minor);
  if (major >= 4) {
    letter = static_cast<char>(dos_boot_drive() + 0x40);
  } else if (const char* comspec = dos_getenv("COMSPEC"); comspec && comspec[0] && comspec[1] == ':') {
    letter = comspec[0];
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  } else if (context && context->outdrive_var) {
    letter = static_cast<char>(context->outdrive_var->small);
  }
  self->small = static_cast<uint8_t>(letter);
  self->flags &= static_cast<uint8_t>(~VAR_HAS_HANDLER);  // from now on a plain value
}

void port_handler(InstallContext* context, Variable* self) {
  int32_t n = 0;
  parse_args(context, {arg_long(&n)});
  if (n < 1 || n > 4) syntax_unexpected("Parameter to %s() out of range", self->name);
  const uint16_t* table = self->name[1] == 'C' ? builtins.machine.com_ports : builtins.machine.lpt_ports;
  self->value = table[n - 1];
}

// No multiplex interrupt answers: no resident utility is found, verification is off.
void resident_handler(InstallContext*, Variable* self) { self->value = 0; }

// No EGA register interface driver.
void ega_handler(InstallContext*, Variable* self) { self->value = 0; }

// No network: vendor, versions and machine number 0, the machine name empty.
void network_handler(InstallContext*, Variable* self) {
  const char* n = self->name;
  size_t length = std::strlen(n);
  if (length > 9 && n[9] == 'A' && self->type == VAR_QSTRING) {
    var_set_text(self, "");
    return;
  }
  bool known = (length > 4 && n[4] == 'V') || (length > 5 && n[4] == 'M' && (n[5] == 'A' || n[5] == 'I')) ||
               (length > 9 && n[9] == 'U');
  self->value = known ? 0 : -1;
}

void interrupt_handler(InstallContext* context, Variable* self) {
  uint16_t number = 0, ah = 0, al = 0;
  parse_args(context, {arg_word(&number), arg_word(&ah), arg_word(&al)});
  CpuRegs regs{};  // the registers the script does not set start at zero
  regs.ax = static_cast<uint16_t>(ah << 8 | (al & 0xFF));
  dos_interrupt(static_cast<uint8_t>(number), &regs);
  self->value = self->name[5] == 'H' ? regs.ax >> 8 : regs.ax & 0xFF;  // @INTAH, @INTAL
}

void mcbsignature_handler(InstallContext* context, Variable* self) {
  int32_t offset = 0;
  char* text = nullptr;
  parse_args(context, {arg_long(&offset), arg_string(&text)});
  size_t length = text ? std::strlen(text) : 0;
  self->value = 0;
  uint16_t segment = dos_first_mcb();
  // A chain longer than memory has blocks is broken: it ends the search.
  for (int blocks = 0; blocks < 0x10000 && dos_peek(segment, 0) == 'M'; ++blocks) {
    uint16_t owner = static_cast<uint16_t>(dos_peek(segment, 1) | dos_peek(segment, 2) << 8);
    uint16_t size = static_cast<uint16_t>(dos_peek(segment, 3) | dos_peek(segment, 4) << 8);
    uint16_t image = static_cast<uint16_t>(owner + 0x10);
    size_t i = 0;
    while (i < length && dos_peek(image, static_cast<uint16_t>(offset + i)) == static_cast<uint8_t>(text[i])) ++i;
    if (i == length) {
      self->value = 1;
      break;
    }
    segment = static_cast<uint16_t>(segment + size + 1);
  }
  if (text) EMemFree(&text);
}
