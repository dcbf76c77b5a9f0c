// The header at a position, the walk over a library's members, and the fragment rule.
#include "press/libscan.h"

#include <cstring>

void lib_entry_at(LibReadAt read, void* context, uint64_t pos, uint64_t length, LibEntry* e) {
  std::memset(e, 0, sizeof *e);
  e->header_pos = pos;
  e->data_pos = pos + SUB_HEADER_SIZE;
  uint8_t raw[SUB_HEADER_SIZE] = {};
  int32_t got = read(context, pos, raw, SUB_HEADER_SIZE);
  e->fault = sub_header_parse(raw, got < 0 ? 0 : static_cast<uint32_t>(got), &e->h);
  e->record_type = raw[2];
  // Twelve bytes go into a 13-byte field, so the memset above supplies the closing NUL; raw starts
  // zeroed, so bytes a short read did not deliver are zero here.
  std::memcpy(e->claimed_name, raw + 26, 12);
  if (e->fault != HEADER_OK) return;
  e->known = technique_known(e->h.technique);
  e->next_pos = e->data_pos + e->h.stored_size;
  // Data that ends exactly at length is whole: a header at 0 with stored_size 100 in a library of
  // 141 bytes gives next_pos 141 and no cut.
  e->cut = e->next_pos > length;
}

bool LibraryScan::next(LibEntry* e) {
  if (done_ || pos_ >= length_) return false;
  lib_entry_at(read_, context_, pos_, length_, e);
  if (e->fault != HEADER_OK || !e->known || e->cut) {
    done_ = true;
    return true;
  }
  pos_ = e->next_pos;
  return true;
}

SplitFault split_continues(uint16_t expected_piece, uint16_t piece, uint16_t technique) {
  if (piece != expected_piece) return split_out_of_order;
  // Only the low byte decides, so bits set in the high byte do not matter.
  if (static_cast<uint8_t>(technique) != TECH_LH5) return split_not_compressed;
  return split_ok;
}
