// Machine measurements of the system built-ins: the values the registry stores at start
// (DOS version, memory, processor, ports, CD-ROM, EMS/XMS, video) and the handlers of
// the system queries that answer on reference (@BOOTDRIVE, @COM/@LPT, the resident
// program tests, the EGA driver and network queries, raising an interrupt and the
// memory-block search).
//
// The emulated PC is a colour VGA machine with DOS 6.22, a 486 with its coprocessor,
// 640 KB of conventional and 3 MB of extended memory, two serial and one parallel port,
// no EMS, XMS or network. CD-ROM drives and remote drives come from the drive mapping.
#pragma once
#include <cstdint>

struct InstallContext;
struct Variable;

// Copies the port tables from the BIOS data area (done by the registry).
void machine_copy_ports();

// Measurements, each taken when the registry creates the name.
int32_t measure_cdrom_major();
int32_t measure_cdrom_minor();
int32_t measure_cdrom_first();  // drive letter or 0
int32_t measure_cdrom_total();
int32_t measure_com_total();
int32_t measure_lpt_total();
int32_t measure_ext_avail();
int32_t measure_ext_total();
int32_t measure_ram_total();
int32_t measure_ram_avail();
int32_t measure_ndp();
int32_t measure_keyboard();
int32_t measure_ansisys();
int32_t measure_os_major();
int32_t measure_os_minor();
int32_t measure_netbios();  // reads the drive table
int32_t measure_machine_id();
int32_t measure_cpu();
int32_t measure_absent();   // EMS and XMS values: no driver on this machine
int32_t measure_video_mode();
int32_t measure_video_ram();
int32_t measure_video_graph();
int32_t measure_video_monitor();
int32_t measure_video_card();

// Handlers of the queries on reference.
void bootdrive_handler(InstallContext* context, Variable* self);
void port_handler(InstallContext* context, Variable* self);      // @COM, @LPT
void resident_handler(InstallContext* context, Variable* self);  // @DOSAPPEND ... @DOSVERIFY
void ega_handler(InstallContext* context, Variable* self);       // @EGAMAJOR, @EGAMINOR
void network_handler(InstallContext* context, Variable* self);   // @LANVENDOR ... @MACHINENAME
// @INTAH, @INTAL (interrupt, AH, AL): AH or AL after the interrupt.
void interrupt_handler(InstallContext* context, Variable* self);
// @MCBSIGNATURE (offset, text): 1 when the text stands at that offset of the program
// image of a memory block's owner (every block but the last).
void mcbsignature_handler(InstallContext* context, Variable* self);
