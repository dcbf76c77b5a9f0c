// Memory service: block sizes, zero fill, the registry's checks on free, shortage with
// and without a tag, alloc_best's halving, free_all and the free-memory query.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "common/run_end.h"
#include "base/memory.h"
#include "base/reports.h"

namespace {

// Exercises the memory service through its public calls and reads the effect back from the block
// count, the byte total and the pointers it sets. A limit set with mem_set_limit simulates a
// shortage, so the edge cases do not depend on the machine. Registry and limit are shared by the
// whole process, which is why the fixture clears both around every test; tests may therefore leave
// blocks allocated. Calls that end the program run inside EXPECT_RUN_END, which checks exit code
// and report text.
class Memory : public ::testing::Test {
 protected:
  void SetUp() override {
    reports_set_key_wait([] {});  // the reports' key wait returns at once
    free_all();
    // A limit of 0 means no limit.
    mem_set_limit(0);
  }
  void TearDown() override {
    mem_set_limit(0);
    free_all();
  }
};

using MemoryEnd = Memory;

TEST_F(Memory, BlocksAreZeroFilledAndRegisteredUntilFreed) {
  uint8_t* block = nullptr;
  // 65534 bytes is the largest size accepted; BadSizesAreInternalErrors shows 65535 being refused.
  ASSERT_EQ(EMemCalloc(&block, 1, 65534, "test"), 0);
  ASSERT_NE(block, nullptr);
  EXPECT_TRUE(std::all_of(block, block + 65534, [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(mem_block_count(), 1u);
  EXPECT_EQ(mem_bytes_in_use(), 65534u);
  EMemCheck(block);
  EMemFree(&block);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(mem_block_count(), 0u);
  EXPECT_EQ(mem_bytes_in_use(), 0u);
}

// Many blocks share buckets: freeing them in any order must unlink the right node.
TEST_F(Memory, FreesManyBlocksInAnyOrder) {
  std::vector<void*> blocks(2000);
  // The counts run from 1 to 7, so block sizes vary from 16 to 112 bytes.
  for (size_t i = 0; i < blocks.size(); i++)
    ASSERT_EQ(EMemCalloc_raw(&blocks[i], 1 + i % 7, 16, "test"), 0);
  // The fixed seed makes the order repeatable, so a failure can be reproduced.
  std::shuffle(blocks.begin(), blocks.end(), std::mt19937(7));
  for (size_t i = 0; i < blocks.size(); i++) {
    EMemFree_raw(&blocks[i]);
    EXPECT_EQ(blocks[i], nullptr);
    // Every block not yet freed is still known to the registry.
    if (i % 250 == 0)
      for (size_t j = i + 1; j < blocks.size(); j++) EMemCheck(blocks[j]);
  }
  EXPECT_EQ(mem_block_count(), 0u);
}

TEST_F(Memory, PermanentCopies) {
  char* copy = nullptr;
  EMemPerm(&copy, "C:\\TOOLS\\");
  EXPECT_STREQ(copy, "C:\\TOOLS\\");
  // Nine characters and the terminating zero.
  EXPECT_EQ(mem_bytes_in_use(), 10u);
  // Null and "" must both give an own one-byte block, never a null pointer.
  for (const char* none : {static_cast<const char*>(nullptr), ""}) {
    char* empty = nullptr;
    EMemPerm(&empty, none);
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
  }
  EXPECT_EQ(mem_bytes_in_use(), 12u);  // one byte for each empty string
}

TEST_F(Memory, ShortageWithoutTagIsReturned) {
  mem_set_limit(1000);
  // A non-null start value, so that finding null afterwards proves the failed call cleared the
  // variable.
  void* block = reinterpret_cast<void*>(1);
  EXPECT_EQ(EMemCalloc_raw(&block, 1, 1001, nullptr), 1);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(mem_block_count(), 0u);
  // Exactly the limit still fits, which also shows that the failed request reserved nothing.
  EXPECT_EQ(EMemCalloc_raw(&block, 1, 1000, nullptr), 0);
}

TEST_F(Memory, AllocBestHalvesDownToTheMinimum) {
  // Free bytes -> size obtained for wanted 30720, minimum 512: 30720, 15360, 7680,
  // 3840, 1920, 960 are tried in turn, then the minimum itself.
  const struct { size_t free, size; } cases[] = {
      {40000, 30720}, {30720, 30720}, {30719, 15360}, {8000, 7680},
      {2000, 1920},   {1000, 960},    {959, 512},     {512, 512},
  };
  for (const auto& c : cases) {
    // The block of the previous case must go first, or it would count against the new limit.
    free_all();
    mem_set_limit(c.free);
    void* block = nullptr;
    size_t size = 0;
    EXPECT_EQ(alloc_best(&block, 512, 30720, &size, "test"), 0) << c.free;
    // With 959 free, 960 just fails and the next half, 480, would be below the minimum, so 512 is
    // what remains.
    EXPECT_EQ(size, c.size) << c.free;
    EXPECT_EQ(mem_bytes_in_use(), c.size) << c.free;
  }
}

TEST_F(Memory, AllocBestWithoutNameReturnsFailure) {
  // One byte below the minimum, so even the last attempt fails. Without a name the failure is
  // returned; AllocBestWithNameReportsIt covers the same shortage with one.
  mem_set_limit(511);
  void* block = nullptr;
  size_t size = 0;
  EXPECT_EQ(alloc_best(&block, 512, 30720, &size, nullptr), 1);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(mem_block_count(), 0u);
}

TEST_F(Memory, FreeAllReleasesEveryBlock) {
  void* blocks[50];
  for (void*& b : blocks) EMemCalloc_raw(&b, 3, 100, "test");
  EXPECT_EQ(mem_block_count(), 50u);
  // The pointers in blocks dangle from here on and must not be used again.
  free_all();
  EXPECT_EQ(mem_block_count(), 0u);
  EXPECT_EQ(mem_bytes_in_use(), 0u);
  void* again = nullptr;  // the registry works on after free_all
  EXPECT_EQ(EMemCalloc_raw(&again, 1, 8, "test"), 0);
  EMemFree_raw(&again);
}

TEST_F(Memory, FarcoreleftIsWholeParagraphsWithinTheLimit) {
  EXPECT_EQ(farcoreleft() % 16, 0u);
  EXPECT_GT(farcoreleft(), 64000u);
  mem_set_limit(1000);
  // 1000 bytes hold 62 whole paragraphs of 16, which is 992.
  EXPECT_EQ(farcoreleft(), 992u);
  void* block = nullptr;
  EMemCalloc_raw(&block, 1, 100, "test");
  // 900 bytes remain, and 56 paragraphs make 896.
  EXPECT_EQ(farcoreleft(), 896u);
}

// --- Reports that end the program ------------------------------------------------------

TEST_F(MemoryEnd, BadSizesAreInternalErrors) {
  // The products matter here: 2 x 32768 is 65536, which would wrap to 0 in 16 bits and look like a
  // zero-length request, and 65535 x 65535 exceeds a signed 32-bit integer.
  const struct { size_t n, size; const char* text; } cases[] = {
      {2, 32768, "Internal memory fehler: Block too large to allocate"},
      {1, 65535, "Internal memory fehler: Block too large to allocate"},
      {65535, 65535, "Internal memory fehler: Block too large to allocate"},
      {0, 10, "Internal memory fehler: Attempted to allocate zero-len block"},
      {10, 0, "Internal memory fehler: Attempted to allocate zero-len block"},
  };
  for (const auto& c : cases) {
    void* block = nullptr;
    EXPECT_RUN_END(EMemCalloc_raw(&block, c.n, c.size, "test"), 1,
                std::string("FATALER INTERNER SPEICHER FEHLER\n") + c.text +
                    "\nAufrufende Funktion: EMemCalloc\n")
        << c.n << " x " << c.size;
  }
}

TEST_F(MemoryEnd, FreeingTwiceEndsWith255) {
  void* block = nullptr;
  EMemCalloc_raw(&block, 1, 10, "test");
  // This sets block to null, so the second free sees a null variable. That case has its own report
  // and code 255, unlike an unknown address, which ends with 1.
  EMemFree_raw(&block);
  EXPECT_RUN_END(EMemFree_raw(&block), 255,
              "Attempt to free unallocated memory\nBeliebige Taste dr");
}

TEST_F(MemoryEnd, UnknownBlocksAreInternalErrors) {
  char local[16];
  // A valid address that the registry never handed out.
  void* foreign = local;
  EXPECT_RUN_END(EMemFree_raw(&foreign), 1,
              "Memory check failed, block not allocated by EMemCalloc\\(\\)\n"
              "Aufrufende Funktion: EMemCheck");
  EXPECT_RUN_END(EMemCheck(nullptr), 1,
              "Block checking called on a NULL pointer\nAufrufende Funktion: EMemCheck");
  // A block freed already is unknown as well, even when its variable was copied.
  void* block = nullptr;
  EMemCalloc_raw(&block, 1, 10, "test");
  // The free clears only the variable passed to it, so the copy still holds the old address.
  void* copy = block;
  EMemFree_raw(&block);
  EXPECT_RUN_END(EMemCheck(copy), 1, "block not allocated");
}

TEST_F(MemoryEnd, ShortageWithTagEndsTheProgram) {
  mem_set_limit(100);
  void* block = nullptr;
  // One byte over the limit. The tag turns the returned failure into a fatal report and appears in
  // it as the caller.
  EXPECT_RUN_END(EMemCalloc_raw(&block, 1, 101, "open_data"), 1,
              "FATAL FEHLER: Out of memory in EMemCalloc, caller: open_data\n"
              "Press any key to continue ...");
}

TEST_F(MemoryEnd, AllocBestWithNameReportsIt) {
  mem_set_limit(511);
  void* block = nullptr;
  size_t size = 0;
  EXPECT_RUN_END(alloc_best(&block, 512, 30720, &size, "copy buffer"), 1, "FATALER FEHLER:copy buffer\n");
}

}  // namespace
