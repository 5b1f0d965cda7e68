// CP932 to UTF-16LE goes through a fast part (64-byte blocks whose character starts come from the lead-byte
// mask) before the exact per-character loop. These tests hold its output to the exact route: CP932 to UTF-32LE
// (the per-character converter) and then UTF-32LE to UTF-16LE, on every double-byte code, random bytes, text cut
// at every position and into every destination size, and terminators anywhere.
#include "library/core/char_code.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// A conversion's result and its whole destination buffer (filled with 0x55 first), so that one comparison also
// catches a write past the terminator.
struct Outcome {
  int result;
  std::string bytes;
  bool operator==(const Outcome&) const = default;
};

Outcome Fast(const std::string& src, int srcCount, int dstBytes) {
  std::string out(dstBytes > 0 ? size_t(dstBytes) : 0, '\x55');
  const int r = TranscodeString(src.c_str(), srcCount, TEXT_ENCODING_SHIFT_JIS,
                                dstBytes > 0 ? out.data() : nullptr, dstBytes, TEXT_ENCODING_UTF16LE);
  return {r, out};
}

Outcome Exact(const std::string& src, int srcCount, int dstBytes) {
  const int n32 = TranscodeString(src.c_str(), srcCount, TEXT_ENCODING_SHIFT_JIS, nullptr, 0, TEXT_ENCODING_UTF32LE);
  std::string utf32(size_t(n32), '\0');
  TranscodeString(src.c_str(), srcCount, TEXT_ENCODING_SHIFT_JIS, utf32.data(), n32, TEXT_ENCODING_UTF32LE);
  std::string out(dstBytes > 0 ? size_t(dstBytes) : 0, '\x55');
  const int r = TranscodeString(utf32.data(), -1, TEXT_ENCODING_UTF32LE, dstBytes > 0 ? out.data() : nullptr,
                                dstBytes, TEXT_ENCODING_UTF16LE);
  return {r, out};
}

void ExpectSame(const std::string& src, const std::string& what) {
  const int count = int(src.size());
  ASSERT_EQ(Exact(src, -1, 0), Fast(src, -1, 0)) << what << ", measured, terminated";
  ASSERT_EQ(Exact(src, count, 0), Fast(src, count, 0)) << what << ", measured, counted";
  const int whole = Exact(src, count, 0).result;
  ASSERT_EQ(Exact(src, count, whole), Fast(src, count, whole)) << what << ", counted";
  ASSERT_EQ(Exact(src, -1, whole + 8), Fast(src, -1, whole + 8)) << what << ", terminated";
}

bool IsLead(uint32_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Every lead byte with every non-zero second byte (mapped, unmapped and second bytes that look like leads or
// ASCII), after 0 to 3 ASCII bytes so that the characters fall at every offset of a block.
TEST(Cp932FastPath, EveryDoubleByteCodeMatchesTheExactRoute) {
  for (uint32_t lead = 0x80; lead <= 0xFF; ++lead) {
    if (!IsLead(lead)) continue;
    std::string codes;
    for (uint32_t second = 1; second <= 0xFF; ++second) {
      codes += char(lead);
      codes += char(second);
    }
    for (int shift = 0; shift < 4; ++shift) {
      ExpectSame(std::string(size_t(shift), 'a') + codes, "lead " + std::to_string(lead));
    }
  }
}

// Every single byte (ASCII, half-width katakana, the bytes that are never leads) in long runs and between
// double-byte characters.
TEST(Cp932FastPath, EverySingleByteMatchesTheExactRoute) {
  std::string singles;
  for (uint32_t b = 1; b <= 0xFF; ++b) {
    if (!IsLead(b)) singles += char(b);
  }
  ExpectSame(singles + singles + singles, "single bytes");
  std::string mixed;
  for (char c : singles) mixed += std::string(1, c) + "\x82\xA0";
  ExpectSame(mixed, "single bytes between kana");
  ExpectSame(std::string(200, 'x'), "ASCII only");
}

TEST(Cp932FastPath, RandomBytesMatchTheExactRoute) {
  std::mt19937 rng(932);
  for (int round = 0; round < 3000; ++round) {
    std::string s(size_t(rng() % 300), '\0');
    // Lead bytes are made common so that long runs of lead-class bytes form; zero bytes end counted texts early.
    for (char& c : s) {
      const uint32_t r = rng() % 10;
      c = char(r < 4 ? (rng() % 2 ? 0x81 + rng() % 0x1F : 0xE0 + rng() % 0x1D) : r < 7 ? 0x40 + rng() % 0xBD
               : r < 9 ? 0x20 + rng() % 0x5F : rng() % 256);
    }
    ExpectSame(s, "random round " + std::to_string(round));
  }
}

// Japanese-looking text (kana, kanji, full-width punctuation, ASCII and half-width katakana).
std::string JapaneseText(size_t characters) {
  const std::vector<std::string> pieces = {"\x82\xA0", "\x82\xF1", "\x83\x41", "\x83\x93", "\x93\xFA", "\x96\x7B",
                                           "\x8C\xEA", "\x81\x42", "\x81\x41", "A", "1", " ", "\xB1", "\xDF"};
  std::mt19937 rng(20261212);
  std::string s;
  for (size_t i = 0; i < characters; ++i) s += pieces[rng() % pieces.size()];
  return s;
}

TEST(Cp932FastPath, TextCutAtEveryPositionMatchesTheExactRoute) {
  const std::string text = JapaneseText(120);
  for (size_t cut = 0; cut <= text.size(); ++cut) {
    const std::string head = text.substr(0, cut);
    ASSERT_EQ(Exact(head, -1, 0), Fast(head, -1, 0)) << cut;
    // The same bytes counted inside the longer string: a character cut by the count is not read past it.
    ASSERT_EQ(Exact(text, int(cut), 0), Fast(text, int(cut), 0)) << cut;
    const int whole = Exact(text, int(cut), 0).result;
    ASSERT_EQ(Exact(text, int(cut), whole), Fast(text, int(cut), whole)) << cut;
  }
}

TEST(Cp932FastPath, EveryDestinationSizeKeepsAPrefix) {
  const std::string text = JapaneseText(150);
  const int whole = Exact(text, -1, 0).result;
  for (int room = 2; room <= whole + 4; ++room) {
    ASSERT_EQ(Exact(text, -1, room), Fast(text, -1, room)) << room;
  }
}

// A zero byte anywhere ends a counted text: as a single byte, as the byte after a lead, and right after a block.
TEST(Cp932FastPath, ZeroByteAtEveryPositionEndsTheText) {
  const std::string text = JapaneseText(100);
  for (size_t at = 0; at < text.size(); ++at) {
    std::string changed = text;
    changed[at] = '\0';
    ASSERT_EQ(Exact(changed, int(changed.size()), 0), Fast(changed, int(changed.size()), 0)) << at;
    const int whole = Exact(changed, int(changed.size()), 0).result;
    ASSERT_EQ(Exact(changed, int(changed.size()), whole), Fast(changed, int(changed.size()), whole)) << at;
  }
}

}  // namespace
