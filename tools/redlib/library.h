// Scanning libraries into their members, grouping the fragments of split files, and
// expanding or copying one file into an output handle with every check of the format.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "press/libformat.h"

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

// The member's name as it is safe to print: code page glyphs in UTF-8, control bytes
// as \xNN.
std::string printable_name(const char* name);
