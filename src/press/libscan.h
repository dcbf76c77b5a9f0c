// Walking a library: the header at a position, checked and placed (where its data lies,
// where the next header starts, whether the data runs past the end of the library), the
// members one after the other, and the rule that joins the fragments of a split file.
// The installer's library scan and the library tool both go through here.
#pragma once
#include <cstdint>

#include "press/libformat.h"

// Reads count bytes of the library at pos: the number read (fewer at the end) or -1.
using LibReadAt = int32_t (*)(void* context, uint64_t pos, uint8_t* buffer, uint32_t count);

struct LibEntry {
  uint64_t header_pos;
  uint64_t data_pos;   // just after the header
  uint64_t next_pos;   // where the next header starts
  SubFileHeader h;     // cleared when the header is damaged
  HeaderFault fault;   // HEADER_OK, or what is wrong with the header
  uint8_t record_type; // byte 2 as read, for the report of HEADER_TYPE
  char claimed_name[13];  // the name bytes as they stand, also in a damaged header
  bool known;          // technique 1, 9 or 11; any other one ends a scan
  bool cut;            // the data runs past the end of the library
};

// Reads and places the header at pos of a library of length bytes. HEADER_SHORT (fewer
// than 4 bytes there) is the end of the library.
void lib_entry_at(LibReadAt read, void* context, uint64_t pos, uint64_t length, LibEntry* e);

// The members of a library from its start: each entry in turn, up to the end of the
// library or an entry that ends the walk (a damaged header, an unknown technique, data
// past the end), which is handed out as the last one.
class LibraryScan {
 public:
  LibraryScan(LibReadAt read, void* context, uint64_t length)
      : read_(read), context_(context), length_(length) {}
  bool next(LibEntry* e);

 private:
  LibReadAt read_;
  void* context_;
  uint64_t length_;
  uint64_t pos_ = 0;
  bool done_ = false;
};

// Split files: whether a fragment with this number and technique continues a file whose
// next fragment must carry expected_piece.
enum SplitFault {
  split_ok = 0,
  split_out_of_order,    // another fragment number
  split_not_compressed,  // only -lh5- members are split
};
SplitFault split_continues(uint16_t expected_piece, uint16_t piece, uint16_t technique);
