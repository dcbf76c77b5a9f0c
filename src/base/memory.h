// Memory allocation service: zero-filled blocks of up to 65534 bytes with caller tags,
// a registry that checks every free, and the release of everything at program end.
//
// A request with a tag cannot fail: a shortage ends the program with the tag in the
// report. A request without a tag is tentative and returns 1 on a shortage. All reports
// go to DOS standard error, because they must work when the windows cannot allocate.
#pragma once
#include <cstddef>
#include <cstdint>

// Allocates n * size zero bytes into *out. Returns 0, or 1 when memory is short and no
// tag was given; with a tag, a shortage ends the program with the tag in the report.
int EMemCalloc_raw(void** out, size_t n, size_t size, const char* tag);

template <typename T>
inline int EMemCalloc(T** out, size_t n, size_t size, const char* tag) {
  void* p = nullptr;
  int rc = EMemCalloc_raw(&p, n, size, tag);
  *out = static_cast<T*>(p);
  return rc;
}

// Frees a block handed out by EMemCalloc and sets the variable to none.
void EMemFree_raw(void** block);
template <typename T>
inline void EMemFree(T** block) {
  void* p = *block;
  EMemFree_raw(&p);
  *block = static_cast<T*>(p);
}

void EMemCheck(const void* block);  // ends the program when the block is not registered
// Stores an owned copy of text (an empty string for none) into *out.
void EMemPerm(char** out, const char* text);
// A new block holding length bytes of text and a terminator, under the caller's tag;
// without a length, the whole text.
char* EMemCopy(const char* text, size_t length, const char* tag);
char* EMemCopy(const char* text, const char* tag);
// Largest block from wanted down to minimum (halving); 0 or 1. On failure with a name,
// the fatal error report with that name.
int alloc_best(void** out, size_t minimum, size_t wanted, size_t* size, const char* name);
void free_all();
uint32_t farcoreleft();  // bytes in the largest free DOS memory block (multiple of 16)

struct MemoryState;  // the registry (memory.cpp)
size_t mem_block_count();  // registered blocks, for tests
size_t mem_bytes_in_use();  // bytes of the registered blocks, for tests

// For tests only: limits the bytes the registered blocks may hold together, so that a
// shortage can be produced (0 removes the limit). farcoreleft reports at most what the
// limit leaves. The program itself never sets a limit.
void mem_set_limit(size_t bytes);
