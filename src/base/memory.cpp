// Memory allocation service: the block registry (211 buckets keyed by the block's
// address), the reports on standard error, free_all and the free-memory query.
#include "base/memory.h"

#include <cstdlib>
#include <cstring>

#include "base/exit.h"
#include "base/reports.h"
#include "platform/dos.h"

namespace {

// Hands out zero-filled heap blocks and records each in a hash table keyed by its address, so that
// freeing or checking an unknown pointer is caught and free_all can release what is left.
// EMemCalloc_raw registers blocks and EMemFree_raw takes them out again, both keeping the block
// and byte totals in step with the table. A broken rule ends the program after a key press.
constexpr size_t MAX_BLOCK = 65534;
constexpr unsigned BUCKETS = 211;

// One registered block. Nodes come from the heap directly, never through EMemCalloc.
struct Node {
  void* block;
  size_t size;
  Node* next;
};

}  // namespace

struct MemoryState {
  Node* buckets[BUCKETS];
  size_t blocks;  // registered blocks
  size_t bytes;   // bytes they hold
  size_t limit;   // test limit on bytes, 0 for none
};

static MemoryState mem;

static void write_err(const char* text) { dos_console_write(2, text, std::strlen(text)); }

// The 32-bit key of a block: its address folded to 32 bits.
static uint32_t block_key(const void* block) {
  uint64_t a = reinterpret_cast<uintptr_t>(block);
  return static_cast<uint32_t>(a ^ (a >> 32));
}

// Bucket of a key: its four bytes, lowest first, weighted 64, 16, 4, 1.
static unsigned bucket_of(const void* block) {
  uint32_t k = block_key(block);
  uint32_t b0 = k & 0xFF, b1 = (k >> 8) & 0xFF, b2 = (k >> 16) & 0xFF, b3 = k >> 24;
  // Key 0x00012340 has the bytes 64, 35, 1 and 0, giving 4096 + 560 + 4 = 4660 and so bucket 18.
  return (b0 * 64 + b1 * 16 + b2 * 4 + b3) % BUCKETS;
}

// The report of a broken rule of the service (bad size, unknown block); exit code 1.
[[noreturn]] static void internal_memory_error(const char* routine, const char* text) {
  write_err("\nFATALER INTERNER SPEICHER FEHLER\n");
  dos_console_printf(2, "%s\n", text);
  dos_console_printf(2, "Aufrufende Funktion: %s\n", routine);
  write_err("Data pointed to by this block (may include hi-bit on chars):\n");
  write_err("\nBeliebige Taste dr\x81" "cken um zu beenden...");
  exit_failing(1, text);
  report_wait_key();
  dos_exit(1);
}

// Takes the node of block out of its bucket; nullptr when the block is not registered.
static Node* unlink_node(const void* block) {
  // Walks the links rather than the nodes, so removing the first node needs no special case.
  Node** link = &mem.buckets[bucket_of(block)];
  while (*link && (*link)->block != block) link = &(*link)->next;
  Node* node = *link;
  if (node) *link = node->next;
  return node;
}

// The node must already be out of its bucket, or the list would keep a dangling link. Its size is
// read before the node is cleared.
static void release(Node* node) {
  mem.blocks--;
  mem.bytes -= node->size;
  std::free(node->block);
  *node = Node{};
  std::free(node);
}

int EMemCalloc_raw(void** out, size_t n, size_t size, const char* tag) {
  *out = nullptr;
  // Dividing avoids an overflow in n * size: for n = 2 the limit is 32767, so a size of 32768 is
  // refused. Testing n first avoids a division by zero.
  if (n != 0 && size > MAX_BLOCK / n)
    internal_memory_error("EMemCalloc", "Internal memory fehler: Block too large to allocate");
  if (n == 0 || size == 0)
    internal_memory_error("EMemCalloc",
                          "Internal memory fehler: Attempted to allocate zero-len block");
  size_t bytes = n * size;
  void* block = nullptr;
  if (mem.limit == 0 || mem.bytes + bytes <= mem.limit) block = std::calloc(1, bytes);
  if (!block) {
    // Without a tag the caller handles the shortage itself, as alloc_best does; with one, the
    // program ends here.
    if (!tag) return 1;
    dos_console_printf(2, "FATAL FEHLER: Out of memory in EMemCalloc, caller: %s\n", tag);
    write_err("Press any key to continue ...");
    exit_failing(1, "FATAL FEHLER: Out of memory in EMemCalloc");
    report_wait_key();
    dos_exit(1);
  }
  Node* node = static_cast<Node*>(std::calloc(1, sizeof(Node)));
  if (!node) {
    // The block is in no bucket yet, so free_all could not find it.
    std::free(block);
    fatal_error("s_calloc:new_block");
  }
  unsigned b = bucket_of(block);
  node->block = block;
  node->size = bytes;
  node->next = mem.buckets[b];
  mem.buckets[b] = node;
  mem.blocks++;
  mem.bytes += bytes;
  *out = block;
  return 0;
}

void EMemFree_raw(void** block) {
  if (!*block) {
    write_err("Attempt to free unallocated memory\n");
    write_err("Beliebige Taste dr\x81" "cken, wenn fertig...");
    exit_failing(255, "Attempt to free unallocated memory");
    report_wait_key();
    dos_exit(255);
  }
  // Ends the program for an unregistered block, so unlink_node has a node to return below.
  EMemCheck(*block);
  release(unlink_node(*block));
  *block = nullptr;
}

void EMemCheck(const void* block) {
  if (!block) internal_memory_error("EMemCheck", "Block checking called on a NULL pointer");
  for (Node* n = mem.buckets[bucket_of(block)]; n; n = n->next)
    if (n->block == block) return;
  internal_memory_error("EMemCheck", "Memory check failed, block not allocated by EMemCalloc()");
}

void EMemPerm(char** out, const char* text) {
  if (!text) text = "";
  size_t length = std::strlen(text);
  EMemCalloc(out, length + 1, 1, "EMemPerm");
  std::memcpy(*out, text, length);
}

char* EMemCopy(const char* text, size_t length, const char* tag) {
  char* copy = nullptr;
  // The extra byte is already zero and ends the copy, so text itself needs no terminator within
  // length.
  EMemCalloc(&copy, length + 1, 1, tag);
  std::memcpy(copy, text, length);
  return copy;
}

char* EMemCopy(const char* text, const char* tag) { return EMemCopy(text, std::strlen(text), tag); }

int alloc_best(void** out, size_t minimum, size_t wanted, size_t* size, const char* name) {
  *size = wanted;
  // Halves the size until an allocation succeeds. With wanted 64000 and minimum 10000 it tries
  // 64000, 32000 and 16000, then exactly 10000 below. The wanted size is tried once even if it is
  // under the minimum.
  do {
    if (EMemCalloc_raw(out, 1, *size, nullptr) == 0) return 0;
    *size /= 2;
  } while (*size > minimum);
  if (EMemCalloc_raw(out, 1, minimum, nullptr) == 0) {
    *size = minimum;
    return 0;
  }
  if (name) fatal_error(name);
  return 1;
}

void free_all() {
  for (Node*& head : mem.buckets) {
    while (head) {
      Node* node = head;
      // Moves the head on first, because release frees the node that holds the next pointer.
      head = node->next;
      release(node);
    }
  }
}

uint32_t farcoreleft() {
  uint32_t free_bytes = dos_largest_block() * 16u;
  if (mem.limit != 0) {
    size_t left = mem.limit > mem.bytes ? mem.limit - mem.bytes : 0;
    // Rounds down to whole 16-byte paragraphs, as DOS counts memory: 1000 bytes left are reported
    // as 992.
    if (left < free_bytes) free_bytes = static_cast<uint32_t>(left & ~size_t{15});
  }
  return free_bytes;
}

size_t mem_block_count() { return mem.blocks; }
size_t mem_bytes_in_use() { return mem.bytes; }
void mem_set_limit(size_t bytes) { mem.limit = bytes; }
