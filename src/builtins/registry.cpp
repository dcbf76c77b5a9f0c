// The table of built-ins in registration order and register_builtins. The order is part
// of the contract: three start-up steps sit between particular names (the work area
// after @TEXTCAPS; the line counter, drive table and port tables after @STRLWR), and
// measured values are taken just before their names are created.
#include "builtins/registry.h"
#include "builtins/state.h"

#include <cstring>

#include "base/reports.h"
#include "builtins/dates.h"
#include "builtins/files.h"
#include "builtins/machine.h"
#include "builtins/process.h"
#include "builtins/screen_text.h"
#include "builtins/strings.h"
#include "builtins/windows.h"
#include "drives/drives.h"
#include "engine/plan.h"
#include "script/reader.h"
#include "script/tokenizer.h"
#include "statements/groups.h"
#include "statements/localwindow.h"

namespace {

// Type for functions called for their effect, such as @COPY or @EXIT; in the table it appears only
// on rows made with fn().
constexpr int16_t NONE = VAR_FUNCTION;
constexpr int16_t INT = VAR_INTEGER;
constexpr int16_t STR = VAR_QSTRING;
constexpr int16_t DIR = VAR_DIR;
// create() puts the start value of a DRV or BYTE entry into the one-byte field small, not into
// value, so choosing the type here also chooses where the value is stored.
constexpr int16_t DRV = VAR_DRIVE;
constexpr int16_t BYTE = VAR_BYTE;

// The helpers fill BuiltinEntry by position, so a change to the order of its fields must be
// carried into all four. Rows of string or directory type may use val() too: text then stays null
// and create() sets no start text for them.
constexpr BuiltinEntry val(const char* name, int16_t type, Access access, int32_t value = 0) {
  return {name, type, access, nullptr, value, nullptr, nullptr};
}
constexpr BuiltinEntry text(const char* name, int16_t type, Access access, const char* start) {
  return {name, type, access, nullptr, 0, nullptr, start};
}
// Stores the function pointer, not its result. The table can therefore stay constexpr, and the
// machine is first asked when create() reaches the entry.
constexpr BuiltinEntry measured(const char* name, int16_t type, Access access, int32_t (*m)()) {
  return {name, type, access, nullptr, 0, m, nullptr};
}
// The type is that of the result the function leaves in its variable. One handler may serve
// several names, as movecstr_handler does for @MOVECSTR and @MOVECCSTR, telling them apart by
// self->name; renaming such an entry can change what its handler does.
constexpr BuiltinEntry fn(const char* name, int16_t type, VarHandler handler) {
  return {name, type, Access::function, handler, 0, nullptr, nullptr};
}

constexpr Access SET = Access::settable;
constexpr Access RO = Access::read_only;
constexpr Access SIM = Access::simulable;

// The Windows product's functions have no effect here (builtins/windows.h).
constexpr BuiltinEntry TABLE[] = {
    text("@WINDOWSDIR", DIR, SET, ""),
    val("@WINDOWSDRIVE", DRV, SET),
    val("@WINDOWSVERSION", INT, SET),
    val("@WINDOWSMAJOR", INT, SET),
    val("@WINDOWSMINOR", INT, SET),
    val("@WINDOWSMODE", INT, SET),
    val("@WINDOWSEMSFRAME", INT, SET),
    val("@DRIVERVERSION", INT, SET),
    val("@HORZSIZE", INT, SET),
    val("@VERTSIZE", INT, SET),
    val("@HORZRES", INT, SET),
    val("@VERTRES", INT, SET),
    val("@LOGPIXELSX", INT, SET),
    val("@LOGPIXELSY", INT, SET),
    val("@BITSPIXEL", INT, SET),
    val("@PLANES", INT, SET),
    val("@ASPECTX", INT, SET),
    val("@ASPECTY", INT, SET),
    val("@ASPECTXY", INT, SET),
    val("@SIZEPALETTE", INT, SET),
    val("@COLORRES", INT, SET),
    val("@RASTERCAPS", INT, SET),
    val("@CURVECAPS", INT, SET),
    val("@LINECAPS", INT, SET),
    val("@POLYGONALCAPS", INT, SET),
    val("@TEXTCAPS", INT, SET),
    val("@PLATFORM", INT, SET, 1),
    val("@REVMAJOR", INT, SET, 3),
    val("@REVMINOR", INT, SET, 30),
    val("@REVSUB", INT, SET, 2),
    measured("@CDROMMAJOR", INT, SET, measure_cdrom_major),
    measured("@CDROMMINOR", INT, SET, measure_cdrom_minor),
    measured("@CDROMFIRST", DRV, SET, measure_cdrom_first),
    measured("@CDROMTOTAL", INT, SET, measure_cdrom_total),
    fn("@DRIVECDROM", INT, drivecdrom_handler),
    fn("@BACKGROUNDMODE", INT, ignore_handler),
    fn("@RGB", INT, no_effect_handler),
    fn("@ASSIGN", NONE, assign_handler),
    fn("@INTAH", INT, interrupt_handler),
    fn("@INTAL", INT, interrupt_handler),
    fn("@EGAMAJOR", INT, ega_handler),
    fn("@EGAMINOR", INT, ega_handler),
    fn("@DOSAPPEND", INT, resident_handler),
    fn("@DOSASSIGN", INT, resident_handler),
    fn("@DISPLAYSYS", INT, resident_handler),
    fn("@DOSKEY", INT, resident_handler),
    fn("@DRIVERSYS", INT, resident_handler),
    fn("@GRAFTBL", INT, resident_handler),
    fn("@KEYBCOM", INT, resident_handler),
    fn("@NLSFUNC", INT, resident_handler),
    fn("@DOSPRINT", INT, resident_handler),
    fn("@DOSSHARE", INT, resident_handler),
    fn("@DOSVERIFY", INT, resident_handler),
    fn("@XMA2EMS", INT, resident_handler),
    fn("@WINDOWSEXIT", INT, no_effect_handler),
    fn("@WINDOWSEXITEXEC", INT, no_effect_handler),
    fn("@ADDFONT", INT, no_effect_handler),
    fn("@REMOVEFONT", INT, no_effect_handler),
    fn("@LANVENDOR", INT, network_handler),
    fn("@LANMAJOR", INT, network_handler),
    fn("@LANMINOR", INT, network_handler),
    fn("@MACHINENUM", INT, network_handler),
    fn("@MACHINENAME", STR, network_handler),
    fn("@STRUPR", STR, strcase_handler),
    fn("@STRLWR", STR, strcase_handler),
    measured("@COMTOTAL", INT, SIM, measure_com_total),
    measured("@LPTTOTAL", INT, SIM, measure_lpt_total),
    fn("@COM", INT, port_handler),
    fn("@LPT", INT, port_handler),
    val("@OUTDRIVE", DRV, SET),
    val("@INDRIVE", DRV, SET),
    val("@NAME", STR, SET),
    val("@VERSION", STR, SET),
    val("@SUBDIR", DIR, SET),
    val("@STARTUPDRIVE", DRV, SIM),
    val("@STARTUPDIR", DIR, SIM),
    val("@IMMEDIATE", INT, SET),
    val("@FORMATALLOWED", INT, RO),
    val("@INDISKBELL", INT, SET),
    val("@OUTDISKBELL", INT, SET),
    val("@TRUE", INT, RO, 1),
    val("@FALSE", INT, RO, 0),
    fn("@BOOTDRIVE", DRV, bootdrive_handler),
    measured("@EXTAVAIL", INT, SIM, measure_ext_avail),
    measured("@EXTTOTAL", INT, SIM, measure_ext_total),
    measured("@RAMTOTAL", INT, SIM, measure_ram_total),
    measured("@RAMAVAIL", INT, SIM, measure_ram_avail),
    measured("@NDP", INT, SIM, measure_ndp),
    measured("@KEYBOARD", INT, SIM, measure_keyboard),
    measured("@ANSISYS", INT, SIM, measure_ansisys),
    fn("@CRCFILE", INT, crcfile_handler),
    fn("@FILECRC", INT, crcfile_handler),
    fn("@WRITE", NONE, write_handler),
    fn("@MKDIR", INT, mkdir_handler),
    fn("@MCBSIGNATURE", INT, mcbsignature_handler),
    measured("@OSMAJOR", INT, SIM, measure_os_major),
    measured("@OSMINOR", INT, SIM, measure_os_minor),
    fn("@REMOVABLE", INT, removable_handler),
    fn("@EXISTS", INT, exists_handler),
    fn("@DIREXISTS", INT, direxists_handler),
    measured("@NETBIOS", INT, SIM, measure_netbios),
    fn("@DISKSIZE", INT, disk_handler),
    fn("@DISKFREE", INT, disk_handler),
    measured("@MACHINEID", INT, SIM, measure_machine_id),
    measured("@CPU", INT, SIM, measure_cpu),
    measured("@EMMMAJOR", INT, SIM, measure_absent),
    measured("@EMMMINOR", INT, SIM, measure_absent),
    measured("@EMMAVAIL", INT, SIM, measure_absent),
    measured("@EMMTOTAL", INT, SIM, measure_absent),
    measured("@XMSMAJOR", INT, SIM, measure_absent),
    measured("@XMSMINOR", INT, SIM, measure_absent),
    measured("@XMSREVISION", INT, SIM, measure_absent),
    measured("@XMSAVAIL", INT, SIM, measure_absent),
    measured("@XMSTOTAL", INT, SIM, measure_absent),
    measured("@XMSHANDLES", INT, SIM, measure_absent),
    measured("@VIDEOMODE", INT, SIM, measure_video_mode),
    measured("@VIDEORAM", INT, SIM, measure_video_ram),
    measured("@VIDEOGRAPH", INT, SIM, measure_video_graph),
    measured("@VIDEOMONITOR", INT, SIM, measure_video_monitor),
    measured("@VIDEOCARD", INT, SIM, measure_video_card),
    fn("@SYSTEM", INT, system_handler),
    fn("@SPAWN", INT, spawn_handler),
    fn("@DRIVEEXISTS", INT, drive_handler),
    fn("@DRIVESIZE", INT, drive_handler),
    fn("@DRIVEFREE", INT, drive_handler),
    fn("@DRIVEREMOTE", INT, drive_handler),
    fn("@EXIT", NONE, exit_handler),
    fn("@LOCALWINDOW", NONE, localwindow_handler),
    val("REQUIRES_HARDDISK", INT, SET),
    fn("@FLUSHOPTIONS", NONE, flushoptions_handler),
    fn("@SETOPTION", NONE, setoption_handler),
    fn("@CLEAROPTION", NONE, clearoption_handler),
    fn("@FLUSHGROUPS", NONE, flushgroups_handler),
    fn("@SETGROUP", NONE, setgroup_handler),
    fn("@CLEARGROUP", NONE, cleargroup_handler),
    fn("@REBOOT", NONE, reboot_handler),
    fn("@FILEATTR", INT, fileattr_handler),
    fn("@COPY", NONE, copy_handler),
    fn("@RENAME", NONE, rename_handler),
    fn("@CHMOD", NONE, fileattr_handler),
    fn("@DELETE", NONE, delete_handler),
    val("@ASSUMEHARDDISK", INT, SET),
    fn("@EVAL", INT, eval_handler),
    fn("@MOVE", NONE, move_handler),
    fn("@MOVECSTR", NONE, movecstr_handler),
    fn("@MOVECCSTR", NONE, movecstr_handler),
    fn("@RETURNVALUE", NONE, returnvalue_handler),
    fn("@DLGCTRLSIZE", NONE, ignore_handler),
    fn("@SCRIPTLINE", INT, scriptline_handler),
    val("@SCRIPTFILE", STR, RO),
    fn("@MIN", INT, minmax_handler),
    fn("@MAX", INT, minmax_handler),
    fn("@STRLEN", INT, strlen_handler),
    fn("@FLUSHKEYBOARD", NONE, flushkeyboard_handler),
    fn("@FILESIZE", INT, filesize_handler),
    fn("@FILEDATE", INT, filedate_handler),
    fn("@SYSTEMDATE", INT, systemdate_handler),
    fn("@STRTODATE", INT, strtodate_handler),
    fn("@DATETOSTR", STR, datetostr_handler),
    val("SIMULATE", INT, SET),
    fn("@SETENV", NONE, setenv_handler),
    fn("@GETENV", STR, getenv_handler),
    fn("@STRHEAD", STR, strhead_handler),
    fn("@STRTAIL", STR, strtail_handler),
    fn("@STRMID", STR, strmid_handler),
    fn("@STRDEL", STR, strdel_handler),
    fn("@STRINDEX", BYTE, strindex_handler),
    fn("@STRFIND", INT, strfind_handler),
    fn("@STRRFIND", INT, strfind_handler),
    fn("@STRTOKEN", STR, strtoken_handler),
    fn("@STRTOINT", INT, strtoint_handler),
    val("@COMPLETIONBAR", INT, SET, 1),
    val("COMPLETIONTAG", INT, SET, 0),
    fn("@PROGRAMMANAGER", INT, no_effect_handler),
    fn("@SETINI", INT, no_effect_handler),
    fn("@GETINI", STR, no_effect_handler),
    fn("@WINSCREENCAPS", INT, no_effect_handler),
    fn("@WINEXEC", INT, no_effect_handler),
};

// Compares the number of rows only: adding or removing one stops the build until BUILTIN_COUNT in
// registry.h is changed with it. A name entered twice or a row in the wrong place is not noticed
// here.
static_assert(sizeof TABLE / sizeof TABLE[0] == BUILTIN_COUNT, "every built-in has one entry");

// Turns the access of a table row into the flag bits of the variable store. A simulable entry
// carries the read-only bit as well, so a test for VAR_READ_ONLY alone finds both kinds; settable
// falls to the default and gets no bits.
uint8_t flags_of(Access access) {
  switch (access) {
    case Access::read_only: return VAR_READ_ONLY;
    case Access::simulable: return VAR_READ_ONLY | VAR_SIMULATE_OK;
    case Access::function: return VAR_HAS_HANDLER | VAR_READ_ONLY;
    default: return 0;
  }
}

// Creates one name in the store and gives it its start value. The Variable is returned so that
// register_builtins can keep a pointer to it or overwrite the start value.
Variable* create(const BuiltinEntry& e) {
  // Functions take their own way into the store and leave here, so value, measure and text of a
  // row have no effect when its access is function.
  if (e.access == Access::function) return insert_builtin(e.name, e.type, e.handler);
  Variable* v = insert_var(e.name, e.type, flags_of(e.access));
  // A measurement takes precedence over the fixed value. It runs after insert_var has added the
  // name, and anything it reads must have been set up by an earlier step of register_builtins.
  // @PLATFORM has no measurement and gets its fixed 1.
  int32_t value = e.measure ? e.measure() : e.value;
  // Only the low eight bits are kept for these types, which is enough for a drive letter: if
  // measure_cdrom_first returns 'D', small becomes 68. A result of 0 means no drive.
  if (e.type == VAR_DRIVE || e.type == VAR_BYTE)
    v->small = static_cast<uint8_t>(value);
  else
    v->value = value;
  // The test is for a null pointer, not for an empty text: a row made with text() always goes
  // through var_set_text, while a string row made with val(), such as @NAME, does not.
  if (e.text) var_set_text(v, e.text);
  return v;
}

}  // namespace

// Valid indexes run from 0 (@WINDOWSDIR) to 177 (@WINEXEC), in registration order. Any other index
// ends in fatal_message instead of reading past the table.
const BuiltinEntry& builtin_entry(int index) {
  if (index < 0 || index >= BUILTIN_COUNT) fatal_message("Internal error: built-in %d", index);
  return TABLE[index];
}

// The one definition of the object declared in state.h. The member initializers there give the
// starting state: no file name, zero ports not yet copied, and an empty environment pool.
BuiltinsState builtins;

// Replaces the whole object, so a field added to BuiltinsState is reset too if it has an
// initializer. The variable store is not touched, and strings already placed in the environment by
// @SETENV stay there although the pool's fill returns to 0.
void builtins_reset() { builtins = BuiltinsState{}; }

// Walks the table once, creating each entry and then running the step tied to its name, if there
// is one. The names are compared exactly: if one of them is renamed in the table but not here, its
// step is silently left out.
void register_builtins(InstallContext* context, char startup_drive, const char* startup_dir) {
  // Wipes the whole context, so whatever the caller wants to keep in it must be stored after this
  // call. The struct must stay one that may be cleared bytewise, without members such as
  // std::string.
  std::memset(context, 0, sizeof *context);
  // The position of a row matters: a measured entry that needs the drive table or the copied ports
  // must stand below @STRLWR.
  for (const BuiltinEntry& e : TABLE) {
    Variable* v = create(e);
    if (std::strcmp(e.name, "@TEXTCAPS") == 0) {
      arg_stack_init();  // the 2000-byte work area of the string and file-name readers
    } else if (std::strcmp(e.name, "@STRLWR") == 0) {
      // The script is opened later, so its line count is set to the first line in advance.
      reader_set_line(1);
      // Must come before @NETBIOS is created, because its measurement reads this table. The @CDROM
      // values stand above @STRLWR and are measured before this call.
      init_drive_table();  // read by the drive functions and @NETBIOS
      // The next two rows are @COMTOTAL and @LPTTOTAL, so the ports are copied before those
      // measurements run.
      machine_copy_ports();
    } else if (std::strcmp(e.name, "@NAME") == 0) {
      // The context holds a pointer to the variable itself, not a copy, so later changes to @NAME
      // are seen through it. The same goes for the four pointers set below.
      context->name_var = v;
    } else if (std::strcmp(e.name, "@VERSION") == 0) {
      context->version_var = v;
    } else if (std::strcmp(e.name, "@INDRIVE") == 0) {
      context->indrive_var = v;
    } else if (std::strcmp(e.name, "@OUTDRIVE") == 0) {
      context->outdrive_var = v;
    } else if (std::strcmp(e.name, "@SUBDIR") == 0) {
      context->subdir_var = v;
    } else if (std::strcmp(e.name, "@STARTUPDRIVE") == 0) {
      // Written straight into the field because the drive is known only from the caller; the table
      // row gave it 0. The letter belongs in small since the type is DRV, so 'C' is stored as 67.
      v->small = static_cast<uint8_t>(startup_drive);
    } else if (std::strcmp(e.name, "@STARTUPDIR") == 0) {
      // A null directory is taken as an empty text, so var_set_text is never handed a null pointer
      // here.
      var_set_text(v, startup_dir ? startup_dir : "");
    }
  }
}
