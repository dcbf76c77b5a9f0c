// DOS 8.3 names: validity, upper-casing and the wildcard match of the directory search.
//
// Names are plain ASCII on the host side; a host entry whose name is not a valid 8.3
// name (in any case) is invisible to DOS.
#pragma once
#include <string>
#include <string_view>

// The program's one case folding: a to z only, whatever the code page (DOS names, key
// words, variable names, key names; code page letters keep their case).
constexpr int to_upper_ascii(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }
// Upper-cases a to z only.
std::string dos_upper(std::string_view s);
// Whether two texts are equal when a to z are compared without regard to case.
inline bool same_text_ci(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (to_upper_ascii(static_cast<unsigned char>(*a)) != to_upper_ascii(static_cast<unsigned char>(*b)))
      return false;
    if (*a == 0) return true;
  }
}
inline bool same_text_ci(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (to_upper_ascii(static_cast<unsigned char>(a[i])) != to_upper_ascii(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// True for NAME or NAME.EXT with 1 to 8 and 0 to 3 characters of the DOS name set,
// compared without regard to case. "." and ".." are not names.
bool dos_valid_name(std::string_view name);

// DOS cuts a path component that is too long before it acts: the name to 8 characters,
// the extension (after the first dot) to 3. "PROGRAMME" is "PROGRAMM", "README.TEXT"
// is "README.TEX". Nothing else changes: characters DOS refuses stay and are refused
// by the validity check.
bool dos_name_too_long(std::string_view part);
std::string dos_cut_name(std::string_view part);

// True when the pattern is a valid 8.3 name in which * and ? may also appear.
bool dos_valid_pattern(std::string_view pattern);
bool dos_has_wildcards(std::string_view pattern);

// The DOS rule: pattern and name are spread into the 11 characters of a directory
// entry (8 name, 3 extension, blank padded; * fills the rest of its field with ?),
// then compared position by position, ? matching any character including padding.
// So "*" matches only names without an extension, "*.*" matches every name.
bool dos_match(const std::string& pattern, const std::string& name);
