// Host text in the JSON dumps (host paths, commands): valid UTF-8 passes as it is, and
// every byte that is not part of a valid character comes out escaped, so that the dump
// stays valid UTF-8 for strict readers, whatever the names on the host hold.
#include <gtest/gtest.h>

#include <string>

#include "platform/cp437.h"

TEST(HostTextJson, OnlyValidUtf8PassesRaw) {
  struct Case {
    const char* text;
    const char* json;
  } cases[] = {
      {"a\xC3\xA4" "b", "\"a\xC3\xA4" "b\""},                  // a two-byte character
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},              // four bytes
      {"\xED\x9F\xBF\xEE\x80\x80", "\"\xED\x9F\xBF\xEE\x80\x80\""},  // around the surrogates
      {"\xED\xA0\x80", "\"\\u00ed\\u00a0\\u0080\""},             // a surrogate (CESU-8)
      {"\xED\xBF\xBF", "\"\\u00ed\\u00bf\\u00bf\""},
      {"\xC0\xAF", "\"\\u00c0\\u00af\""},                        // overlong
      {"\xF4\x90\x80\x80", "\"\\u00f4\\u0090\\u0080\\u0080\""},  // past U+10FFFF
      {"\xE2\x82", "\"\\u00e2\\u0082\""},                        // cut short
      {"\x80x", "\"\\u0080x\""},                                 // a lone continuation
      {"\x1B[2J\x7F", "\"\\u001b[2J\\u007f\""},                  // control bytes
  };
  for (const Case& c : cases) EXPECT_EQ(json_quoted(c.text, false), c.json) << testing::PrintToString(c.text);
}
