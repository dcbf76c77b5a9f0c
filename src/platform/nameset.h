// The host names of one directory by their DOS name, for the walk's name cache.
#pragma once
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/names.h"

namespace platform {

// The host names of one directory, found by their DOS name (the host name in upper case,
// which hashing and comparing take on the fly), one entry per spelling: most names have
// one. Names are 8.3 names, so each is kept in a small record of its own bytes, and the
// table holds record numbers: an installation of 10000 files holds two directories of
// 10000 names, and a node-based set took three times the room.
class NameSet {
 public:
  void clear() {
    entries_.clear();
    slots_.clear();
    live_ = 0;
  }

  void insert(std::string_view name) {
    if (name.size() > NAME_MAX_83) return;  // no 8.3 name is longer
    if (4 * (entries_.size() + 1) > 3 * slots_.size()) rebuild();  // at most three quarters full
    Entry e{};
    std::memcpy(e.text, name.data(), name.size());
    e.size = static_cast<uint8_t>(name.size());
    entries_.push_back(e);
    place(static_cast<uint32_t>(entries_.size() - 1));
    ++live_;
  }

  // Removes the entry of exactly this spelling; false when there is none.
  bool erase_exact(std::string_view name) {
    for (size_t i = start(name);; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_.empty() || slots_[i] == 0) return false;
      Entry& e = entries_[slots_[i] - 1];
      if (e.size != 0 && e.view() == name) {
        e.size = 0;  // a gap the table keeps until the next rebuild
        --live_;
        return true;
      }
    }
  }

  bool contains_exact(std::string_view name) const {
    bool found = false;
    each_spelling(name, [&](std::string_view n) { found = found || n == name; });
    return found;
  }

  // Calls f(spelling) for every host name of the DOS name key.
  template <class F>
  void each_spelling(std::string_view key, F&& f) const {
    if (slots_.empty()) return;
    for (size_t i = start(key); slots_[i] != 0; i = (i + 1) & (slots_.size() - 1)) {
      const Entry& e = entries_[slots_[i] - 1];
      if (e.size != 0 && same_text_ci(e.view(), key)) f(e.view());
    }
  }

  template <class F>
  void each(F&& f) const {
    for (const Entry& e : entries_)
      if (e.size != 0) f(e.view());
  }

 private:
  static constexpr size_t NAME_MAX_83 = 12;  // NAME.EXT
  struct Entry {
    char text[NAME_MAX_83];
    uint8_t size;  // 0: removed
    std::string_view view() const { return {text, size}; }
  };

  static size_t hash(std::string_view s) {
    uint64_t h = 1469598103934665603ull;
    for (char c : s) h = (h ^ static_cast<unsigned>(to_upper_ascii(static_cast<unsigned char>(c)))) * 1099511628211ull;
    return static_cast<size_t>(h ^ (h >> 29));
  }
  size_t start(std::string_view s) const { return slots_.empty() ? 0 : hash(s) & (slots_.size() - 1); }

  void place(uint32_t index) {
    size_t i = start(entries_[index].view());
    while (slots_[i] != 0) i = (i + 1) & (slots_.size() - 1);
    slots_[i] = index + 1;
  }

  // Drops the removed entries and makes the table at least twice the room the rest needs.
  void rebuild() {
    size_t want = 16;
    while (want < 2 * (live_ + 1)) want *= 2;
    // Room for every entry up to the next rebuild, so that the records move only here.
    std::vector<Entry> kept;
    kept.reserve(want * 3 / 4);
    for (const Entry& e : entries_)
      if (e.size != 0) kept.push_back(e);
    entries_.swap(kept);
    slots_.assign(want, 0);
    for (uint32_t i = 0; i < entries_.size(); ++i) place(i);
  }

  std::vector<Entry> entries_;
  std::vector<uint32_t> slots_;  // record number + 1; 0: free
  size_t live_ = 0;
};

}  // namespace platform
