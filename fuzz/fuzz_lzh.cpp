// Fuzz target for the LHA header reader of `redlib pack`: the input is an archive image.
// Every member the reader returns must lie inside the image.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "../tools/redlib/lzh.h"

int fuzz_lzh_one(const uint8_t* in, size_t n) {
  std::vector<LzhMember> members;
  std::string err;
  if (!parse_lzh(in, n, &members, &err)) return 0;
  for (const LzhMember& m : members)
    if (m.data_pos > n || m.packed > n - m.data_pos || m.method.size() != 5) std::abort();
  return 0;
}

#ifndef FUZZ_NO_MAIN
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_lzh_one(data, size);
}
#endif
