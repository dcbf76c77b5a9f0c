// The input side of installing: opening the input of one plan record (a plain file, a
// library, a library member), scanning a library and matching its members to the plan,
// reading one member header, and handing the decoder the next fragment of a file split
// over disks.
//
// A split file is one record of the plan whose fragments lie first in the first library
// of each following disk (fragment numbers 1, 2, 3 ...; the last one carries the
// last-piece flag). The decoder pulls them through get_in_handle; afterwards
// split_disk() and split_record() tell where the last fragment was found, so that the
// install loop goes on with the members after it.
//
// Immediate mode (the disk block installs each entry while it is read) keeps the
// library open between entries: a scan starts where the previous one stopped and wraps
// round to the library's start.
#pragma once
#include <cstdint>

#include "drives/paths.h"

struct InstallContext;
struct DiskRecord;
struct FileRecord;
struct SubFileHeader;

// Opens (or positions) the input of a record and returns its handle, also stored in
// *handle; -1 when a library without members is passed by. The record's disk is asked
// for first. A plain file gets its date and size; a compressed plain file is read as a
// library of one member; a library is scanned (normal mode) and its member list
// replaced by the matched one; a member's handle is moved to its data.
int open_in(InstallContext* context, DiskRecord* disk, FileRecord* record, int* handle);

// Scans the library open on *handle and matches its members to the records of list;
// returns the head of the list (wildcard records are replaced by one record per matching
// member, in library order). A planned member that is not in the library ends the
// installation. In immediate mode the one record of list is installed at once.
FileRecord* read_lib(InstallContext* context, FileRecord* list, int* handle, const char* lib_name,
                     const char* lib_path);

// Reads the header at the handle's position into record as a match fills it; the data
// offset is the position after the header. A corrupt header is reported (tag "join")
// and leaves every field taken from it 0.
void read_f(int handle, FileRecord* record);

// Reads one sub-file header at the handle's position (through the I/O of
// engine/pressio.h) and checks it. 0 on success, 1 on failure. With a tag, a corrupt
// header is shown in err_window (its lines, "Funktion abgebrochen." and the tag) before
// returning 1.
int h_read(int handle, SubFileHeader* out, const char* tag);

// The decoder's input function (press() hands it the run): closes the used fragment's
// handle and hands back the next fragment (its handle, stored and expanded size,
// last-piece flag). A fragment out of order ends the installation; 1 when its technique
// cannot be expanded.
int get_in_handle(InstallContext* context, int* handle, uint32_t* stored, uint32_t* expanded,
                  uint16_t* last_piece);

// Before each expansion: the expected fragment counter starts at 1, the current disk
// and record are the file's own.
void split_begin(DiskRecord* disk, FileRecord* record);
DiskRecord* split_disk();      // disk of the fragment read last
FileRecord* split_record();    // record of the fragment read last
int current_input_handle();    // the input handle open_in or get_in_handle left open

// Immediate mode: takes one member entry from the library open on
// immediate_library() and installs it at once (a wildcard entry every member it
// matches). The scan starts where the last one stopped and wraps round to the start.
void take_member(InstallContext* context, DiskRecord* disk, const FileRecord* library, FileRecord* member);

// The script's side of immediate mode, set by the compile pass: reads on in the script
// to the first library of the next disk (which it asks for and opens) and returns that
// library's handle at its start, or -1 when no disk follows.
void input_link_next_disk(int (*next_disk)(InstallContext* context));

// Immediate mode: the disk block being read is the disk in the input drive, and each
// entry is installed as it is read, from the library kept open meanwhile. The disk
// statements switch it; the install phase works on the plan with it off.
bool input_immediate();
void input_set_immediate(bool on);
// The library kept open in immediate mode: its handle (-1 while none is open), opening
// it (as open_in opens a library record) and closing it (nothing when none is open).
int immediate_library();
void open_immediate_library(InstallContext* context, DiskRecord* disk, FileRecord* library);
void close_immediate_library(const char* name, const char* tag);

// Fills a record from a member header as a match does (sizes, CRCs, date, technique,
// fragment number, last-piece and expand bits, data offset; out_name when empty).
void fill_from_header(FileRecord* record, const SubFileHeader& header, uint32_t data_offset);

