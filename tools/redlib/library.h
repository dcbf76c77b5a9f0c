// Scanning libraries into their members, grouping the fragments of split files, and
// expanding or copying one file into an output handle with every check of the format.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "press/libformat.h"
#include "press/blockin.h"
#include "press/lh5dec.h"

struct Member {
  std::string lib;       // library path
  uint64_t header_pos;
  uint64_t data_pos;
  SubFileHeader h;
  std::string damage;    // what is wrong with the header or its place; empty when sound
};

// One output file: a whole member, or the fragments of a split file in order.
struct Item {
  std::vector<size_t> parts;  // indexes into the member list
  std::string damage;         // found before expanding
};

// Appends the members of one library. A header that cannot be read ends the scan of
// that library with a damaged entry.
void scan_library(const std::string& path, std::vector<Member>& out);

std::vector<Item> group_items(const std::vector<Member>& members);

// Expands (or copies) the item into out_handle. check_stored also runs the CRC over the
// stored data of every part. Returns what is wrong, empty when everything checked out.
std::string expand_item(const std::vector<Member>& members, const Item& item, int out_handle,
                        bool check_stored);

// A piece of compressed data (block CRCs included) in an open host handle.
struct Fragment {
  int handle;
  uint64_t pos;
  uint32_t stored;
  bool last;           // the last piece: stored is all there is
  uint16_t technique;  // a fragment that is not -lh5- ends the expansion
};

// Expands the fragments of one compressed file (orig bytes) into out_handle. Returns
// the first thing that went wrong, empty when none; *used gets the fragments read.
std::string expand_fragments(const std::vector<Fragment>& parts, uint32_t orig, int out_handle,
                             size_t* used);

// What expanding needs: read handles on the libraries (one each, opened on first use),
// the decoder and the input buffer. One thread uses one; the functions above use the
// tool's own (main_expander).
class Expander {
 public:
  Expander();
  ~Expander();  // closes its library handles
  Expander(const Expander&) = delete;
  Expander& operator=(const Expander&) = delete;

  std::string expand_item(const std::vector<Member>& members, const Item& item, int out_handle,
                          bool check_stored);
  std::string expand_fragments(const std::vector<Fragment>& parts, uint32_t orig, int out_handle,
                               size_t* used);
  // The read handle on a library; -1 (the reason in *why) when it cannot be opened.
  int lib_handle(const std::string& path, std::string* why = nullptr);

 private:
  struct OpenLib {
    std::string path;
    int handle;
  };
  int open_part(const Member& m);
  bool stored_crc(const Member& m, uint16_t* crc);

  std::vector<OpenLib> libs_;
  Lh5Decoder decoder_;
  uint8_t in_buf_[7 * BLOCK_SIZE];
};
Expander& main_expander();

// The member's name as it is safe to print: code page glyphs in UTF-8, control bytes
// as \xNN.
std::string printable_name(const char* name);
