// Replays the kept fuzz inputs (tests/press/fuzz_regress/: failures found by the fuzz
// targets and corpus inputs that reach the error paths) through the targets' own code.
#include <gtest/gtest.h>

#include <filesystem>

#define FUZZ_NO_MAIN
#include "../fuzz/fuzz_decode.cpp"
#include "../fuzz/fuzz_library.cpp"
#include "../fuzz/fuzz_lzh.cpp"
#include "../tools/redlib/lzh.cpp"
#include "press/press_harness.h"

namespace {

void replay(const char* dir, int (*one)(const uint8_t*, size_t)) {
  std::filesystem::path root = std::filesystem::path(TEST_DATA_DIR) / "press/fuzz_regress" / dir;
  for (const auto& entry : std::filesystem::directory_iterator(root)) {
    if (!entry.is_regular_file() || entry.path().filename() == ".keep") continue;
    SCOPED_TRACE(entry.path().string());
    std::vector<uint8_t> data = ph::slurp(entry.path().string());
    one(data.data(), data.size());
  }
}

TEST(FuzzRegressions, DecoderInputs) { replay("decode", fuzz_decode_one); }
TEST(FuzzRegressions, LibraryInputs) { replay("library", fuzz_library_one); }
TEST(FuzzRegressions, LzhHeaderInputs) { replay("lzh", fuzz_lzh_one); }

}  // namespace
