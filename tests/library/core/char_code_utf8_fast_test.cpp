// UTF-8 to UTF-16LE goes through a fast part before the exact per-character loop. These tests hold its output
// to the exact route: UTF-8 to UTF-32LE (the per-character converter) and then UTF-32LE to UTF-16LE, on valid,
// random and adversarial text long enough for the fast part to run, cut at every position and into every
// destination size.
#include "library/core/char_code.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// A conversion's result and its whole destination buffer (filled with a pattern first), so that one comparison also
// catches a write past the terminator.
struct Outcome {
  int result;
  std::string bytes;
  bool operator==(const Outcome&) const = default;
};

// A destination as it is before a conversion: a pattern that differs from byte to byte, so that a route which
// puts back bytes it overwrote past its output shows if it puts back the wrong ones.
std::string Unwritten(int dstBytes) {
  std::string out(dstBytes > 0 ? size_t(dstBytes) : 0, '\0');
  for (size_t i = 0; i < out.size(); ++i) out[i] = char(0x55 ^ (i * 7));
  return out;
}

Outcome FastAtLevel(int level, const std::string& src, int srcCount, int dstBytes) {
  const int before = SetUtf8FastPathLevelForTest(level);
  std::string out = Unwritten(dstBytes);
  const int r = TranscodeString(src.c_str(), srcCount, TEXT_ENCODING_UTF8, dstBytes > 0 ? out.data() : nullptr,
                                dstBytes, TEXT_ENCODING_UTF16LE);
  SetUtf8FastPathLevelForTest(before);
  return {r, out};
}

// The conversion through every fast part this processor can run (SSE2, SSSE3, AVX2, AVX-512); when they
// disagree, an outcome no conversion gives, naming the first that differs from the most capable one.
Outcome Fast(const std::string& src, int srcCount, int dstBytes) {
  const Outcome best = FastAtLevel(INT_MAX, src, srcCount, dstBytes);
  for (int level = 0; level < 3; ++level) {
    const Outcome other = FastAtLevel(level, src, srcCount, dstBytes);
    if (!(other == best)) return {INT_MIN, "the fast part capped at level " + std::to_string(level) + " differs"};
  }
  return best;
}

// The exact route: the second conversion stops at the first character that does not fit, as the direct one must.
Outcome Exact(const std::string& src, int srcCount, int dstBytes) {
  const int n32 = TranscodeString(src.c_str(), srcCount, TEXT_ENCODING_UTF8, nullptr, 0, TEXT_ENCODING_UTF32LE);
  std::string utf32(size_t(n32), '\0');
  TranscodeString(src.c_str(), srcCount, TEXT_ENCODING_UTF8, utf32.data(), n32, TEXT_ENCODING_UTF32LE);
  std::string out = Unwritten(dstBytes);
  const int r = TranscodeString(utf32.data(), -1, TEXT_ENCODING_UTF32LE, dstBytes > 0 ? out.data() : nullptr,
                                dstBytes, TEXT_ENCODING_UTF16LE);
  return {r, out};
}

void ExpectSame(const std::string& src, const char* what) {
  const int count = int(src.size());
  ASSERT_EQ(Exact(src, -1, 0), Fast(src, -1, 0)) << what << " measured, terminated";
  ASSERT_EQ(Exact(src, count, 0), Fast(src, count, 0)) << what << " measured, counted";
  const int whole = Exact(src, count, 0).result;
  ASSERT_EQ(Exact(src, count, whole), Fast(src, count, whole)) << what << " counted";
  ASSERT_EQ(Exact(src, -1, whole + 8), Fast(src, -1, whole + 8)) << what << " terminated";
  // Room to spare past the output, where a route that stores more than it converts must leave the bytes as they were.
  ASSERT_EQ(Exact(src, count, whole + 300), Fast(src, count, whole + 300)) << what << " counted, room to spare";
}

// Pieces that text is made of: ASCII, 2-, 3- and 4-byte characters, and what the fast part must leave to the
// exact loop (stray continuation bytes, overlong forms including an overlong zero, surrogates, 5- and 6-byte
// forms, bytes that are never leads).
const std::vector<std::string>& Pieces() {
  static const std::vector<std::string> pieces = {
      "a", "Hello, world. ", "0123456789abcdef", "\xC3\xA9", "\xD0\x96", "\xE3\x81\x82", "\xE6\x97\xA5\xE6\x9C\xAC",
      "\xEF\xBC\x81", "\xF0\x9F\x98\x80", "\x80", "\xBF", "\xC0\x80", "\xC1\x81", "\xE0\x80\x80", "\xE0\x81\x81",
      "\xED\xA0\x80", "\xED\xBF\xBF", "\xF0\x80\x80\x80", "\xF4\x90\x80\x80", "\xF8\x88\x80\x80\x80",
      "\xFC\x84\x80\x80\x80\x80", "\xFE", "\xFF", "\xC3\x41", "\xE3\x41\x42", "\xE3\xC3\xA9"};
  return pieces;
}

// Mostly one kind of piece (so the fast part gets long stretches), with others mixed in.
std::string RandomText(std::mt19937& rng, size_t pieces, size_t common) {
  const auto& all = Pieces();
  std::string s;
  for (size_t i = 0; i < pieces; ++i) s += rng() % 4 != 0 ? all[common] : all[rng() % all.size()];
  return s;
}

TEST(Utf8FastPath, ValidAndAdversarialTextMatchesTheExactRoute) {
  std::mt19937 rng(17);
  for (size_t common = 0; common < Pieces().size(); ++common) {
    for (int round = 0; round < 20; ++round) {
      ExpectSame(RandomText(rng, 1 + rng() % 60, common), Pieces()[common].c_str());
    }
  }
}

TEST(Utf8FastPath, RandomBytesMatchTheExactRoute) {
  std::mt19937 rng(1917);
  for (int round = 0; round < 2000; ++round) {
    std::string s(size_t(rng() % 80), '\0');
    // Lead and continuation bytes are made common so that long sequences form; zero bytes end counted texts early.
    for (char& c : s) {
      const uint32_t r = rng() % 8;
      c = char(r < 3 ? 0x80 + rng() % 0x40 : r < 5 ? 0xC0 + rng() % 0x40 : r < 7 ? rng() % 0x80 : rng() % 256);
    }
    ExpectSame(s, "random");
  }
}

TEST(Utf8FastPath, TextCutAtEveryPositionMatchesTheExactRoute) {
  const std::string text =
      "ASCII first, then \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\x96\x87\xE7\xAB\xA0 and "
      "\xC3\xA9\xC3\xA8 \xF0\x9F\x98\x80 \xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88\xE3\x81\x8A end.";
  for (size_t cut = 0; cut <= text.size(); ++cut) {
    const std::string head = text.substr(0, cut);
    ASSERT_EQ(Exact(head, -1, 0), Fast(head, -1, 0)) << cut;
    // The same bytes counted inside the longer string: a character cut by the count is not read past it.
    ASSERT_EQ(Exact(text, int(cut), 0), Fast(text, int(cut), 0)) << cut;
    const int whole = Exact(text, int(cut), 0).result;
    ASSERT_EQ(Exact(text, int(cut), whole), Fast(text, int(cut), whole)) << cut;
  }
}

TEST(Utf8FastPath, EveryDestinationSizeKeepsAPrefix) {
  const std::string text =
      "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88\xE3\x81\x8A\xE3\x81\x8B\xE3\x81\x8D\xE3\x81\x8F abcdefghijklmnop"
      "qrstuvwxyz \xF0\x9F\x98\x80\xC3\xA9\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\x96\x87\xE7\xAB\xA0.";
  const int whole = Exact(text, -1, 0).result;
  for (int room = 2; room <= whole + 4; ++room) {
    ASSERT_EQ(Exact(text, -1, room), Fast(text, -1, room)) << room;
  }
}

// Text long enough for the block steps (which group a window's 1- to 3-byte characters at once), with every
// byte in turn replaced by one that breaks the grouping: a terminator, a stray continuation byte, leads whose
// continuation bytes are missing, a 4-byte lead, and the lead of an overlong zero.
TEST(Utf8FastPath, MixedTextWithEachByteReplacedMatchesTheExactRoute) {
  std::mt19937 rng(2026);
  const std::vector<std::string> kinds = {"a", "Z", " ", "\xC3\xA9", "\xE3\x81\x82", "\xE6\x97\xA5", "\xEF\xBC\x81"};
  std::string text;
  while (text.size() < 200) {
    // Mostly 3-byte characters with ASCII and 2-byte ones between, as Japanese text with Latin words is.
    const uint32_t r = rng() % 10;
    text += kinds[r < 6 ? 4 + rng() % 3 : r < 8 ? rng() % 3 : 3];
  }
  ExpectSame(text, "unchanged");
  const char replacements[] = {'\0', '\x80', '\xBF', '\xC0', '\xC3', '\xE0', '\xE3', '\xF0', 'A'};
  for (size_t at = 0; at < text.size(); ++at) {
    for (char r : replacements) {
      std::string changed = text;
      changed[at] = r;
      ExpectSame(changed, "one byte replaced");
    }
  }
}

// Long texts (128 KiB and more) go by 64-byte blocks, which group a window's 1- to 3-byte characters at once
// through a table and find the terminator of a counted text by themselves.
std::string LongMixedText() {
  std::mt19937 rng(128);
  const std::vector<std::string> kinds = {"a", "Z", " ", "\xC3\xA9", "\xE3\x81\x82", "\xE6\x97\xA5", "\xEF\xBC\x81"};
  std::string text;
  while (text.size() < 140 * 1024) {
    const uint32_t r = rng() % 10;
    text += kinds[r < 6 ? 4 + rng() % 3 : r < 8 ? rng() % 3 : 3];
  }
  return text;
}

// Bytes that the exact loop converts on from (a lead whose continuation bytes are missing or wrong, an overlong
// lead, ASCII in place of a continuation byte), every 67 bytes, so that they fall at every offset of a step.
TEST(Utf8FastPath, LongTextWithBytesReplacedThroughoutMatchesTheExactRoute) {
  const std::string text = LongMixedText();
  ExpectSame(text, "unchanged");
  for (char r : {'\xC0', '\xC3', '\xE0', '\xE3', '\xF0', 'A'}) {
    std::string changed = text;
    for (size_t at = 5; at < changed.size(); at += 67) changed[at] = r;
    ExpectSame(changed, "bytes replaced throughout");
  }
}

// Bytes that end the conversion (a terminator, a stray continuation byte, a byte that is never a lead), at every
// position of the first blocks.
TEST(Utf8FastPath, LongTextEndingEarlyMatchesTheExactRoute) {
  std::string ascii;
  while (ascii.size() < 140 * 1024) ascii += "Hello, world. 0123456789 ";
  for (size_t at = 0; at < 400; ++at) {
    // A terminator inside a run of ASCII, which the blocks take 16 bytes at a time.
    std::string changed = ascii;
    changed[at] = '\0';
    ASSERT_EQ(Exact(changed, int(changed.size()), 0), Fast(changed, int(changed.size()), 0)) << "ASCII, zero at " << at;
  }
  const std::string text = LongMixedText();
  for (char r : {'\0', '\x80', '\xFE'}) {
    for (size_t at = 0; at < 400; ++at) {
      std::string changed = text;
      changed[at] = r;
      const int count = int(changed.size());
      ASSERT_EQ(Exact(changed, count, 0), Fast(changed, count, 0)) << int(uint8_t(r)) << " at " << at;
      const int whole = Exact(changed, count, 0).result;
      ASSERT_EQ(Exact(changed, count, whole), Fast(changed, count, whole)) << int(uint8_t(r)) << " at " << at;
    }
  }
  for (const std::string& zero : {std::string("\xC0\x80"), std::string("\xE0\x80\x80")}) {
    for (size_t at = 0; at < 200; ++at) {
      std::string changed = text;
      changed.replace(at, zero.size(), zero);
      const int count = int(changed.size());
      ASSERT_EQ(Exact(changed, count, 0), Fast(changed, count, 0)) << "overlong zero at " << at;
    }
  }
}

TEST(Utf8FastPath, ZeroBytesAndOverlongZerosEndTheText) {
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"zero inside a long ASCII run", std::string("0123456789abcdef0123") + '\0' + "0123456789abcdef0123"},
      {"zero inside a 3-byte character", std::string("\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3") + '\0' + "\x82\xE3\x81\x82\xE3\x81\x82"},
      {"overlong 2-byte zero", "\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xC0\x80\xE3\x81\x82\xE3\x81\x82"},
      {"overlong 3-byte zero among four", "\xE3\x81\x82\xE3\x81\x82\xE0\x80\x80\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82"},
  };
  for (const Case& c : cases) ExpectSame(c.text, c.name);
}

// Texts a few 64-byte blocks long, so that every kind of byte falls at every offset of a block and of the
// 16-byte windows around it: random bytes mostly forming 1- to 3-byte characters.
TEST(Utf8FastPath, RandomTextsOfSeveralBlocksMatchTheExactRoute) {
  std::mt19937 rng(64);
  const auto& all = Pieces();
  for (int round = 0; round < 3000; ++round) {
    std::string s;
    const size_t size = 60 + rng() % 300;
    const uint32_t odd = rng() % 4;  // how often a piece that is not a 1- to 3-byte character comes
    while (s.size() < size) {
      const uint32_t r = rng() % 16;
      if (r < odd) s += all[rng() % all.size()];
      else if (r < 6) s += char(0x20 + rng() % 0x5F);
      else if (r < 8) s += std::string{char(0xC2 + rng() % 0x1E), char(0x80 + rng() % 0x40)};
      else s += std::string{char(0xE0 + rng() % 0x10), char(0x80 + rng() % 0x40), char(0x80 + rng() % 0x40)};
    }
    ExpectSame(s, "several blocks");
  }
}

// A text of several blocks cut at every position, counted and terminated, into every destination size.
TEST(Utf8FastPath, TextOfSeveralBlocksCutAtEveryPositionAndIntoEverySize) {
  std::string text;
  for (int i = 0; i < 24; ++i) {
    text += i % 5 == 4 ? "Latin words \xC3\xA9t\xC3\xA9 " : "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE";
  }
  for (size_t cut = 0; cut <= text.size(); ++cut) {
    const std::string head = text.substr(0, cut);
    ASSERT_EQ(Exact(head, -1, 0), Fast(head, -1, 0)) << cut;
    ASSERT_EQ(Exact(text, int(cut), 0), Fast(text, int(cut), 0)) << cut;
    const int whole = Exact(text, int(cut), 0).result;
    ASSERT_EQ(Exact(text, int(cut), whole), Fast(text, int(cut), whole)) << cut;
  }
  const int whole = Exact(text, -1, 0).result;
  for (int room = 2; room <= whole + 4; ++room) {
    ASSERT_EQ(Exact(text, -1, room), Fast(text, -1, room)) << room;
    ASSERT_EQ(Exact(text, int(text.size()), room), Fast(text, int(text.size()), room)) << room;
  }
}

// Overlong forms, surrogates and leads with their continuation bytes cut or replaced, at every position of a
// text of several blocks: the ones that decode to something (an overlong non-zero, a surrogate) are taken as
// the exact decoder takes them, the others are left to it.
TEST(Utf8FastPath, AdversarialSequencesAtEveryPositionOfSeveralBlocks) {
  std::string text;
  while (text.size() < 260) text += text.size() % 7 == 3 ? "ab" : "\xE3\x81\x82";
  const std::vector<std::string> inserts = {
      "\xC0\x80", "\xE0\x80\x80", "\xC1\x81", "\xE0\x81\x81", "\xED\xA0\x80", "\xED\xBF\xBF", "\xEF\xBF\xBF",
      "\xC2", "\xE3\x81", "\xE3", "\x80\x80", "\xF0\x9F\x98\x80", "\xF8\x88\x80\x80\x80", std::string(1, '\0')};
  for (const std::string& insert : inserts) {
    for (size_t at = 0; at + insert.size() <= text.size(); ++at) {
      std::string changed = text;
      changed.replace(at, insert.size(), insert);
      ExpectSame(changed, "replaced");
      std::string added = text;
      added.insert(at, insert);
      ExpectSame(added, "inserted");
    }
  }
}

// Texts placed hard against unreadable pages, before their first byte and after their last (the terminator, for
// the terminated ones): no route may read outside the text, whatever its length and wherever it stops.
TEST(Utf8FastPath, TextsBetweenUnreadablePagesAreNotReadOutside) {
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  void* map = mmap(nullptr, 4 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  uint8_t* const base = static_cast<uint8_t*>(map);
  ASSERT_EQ(0, mprotect(base, page, PROT_NONE));
  ASSERT_EQ(0, mprotect(base + 3 * page, page, PROT_NONE));
  uint8_t* const first = base + page;          // the first readable byte
  uint8_t* const last = base + 3 * page - 1;   // the last readable byte
  std::string text;
  while (text.size() < 700) text += text.size() % 11 == 5 ? "xy" : "\xE6\x97\xA5";
  std::vector<char16_t> out(text.size() + 8);
  for (size_t size : {1, 2, 3, 17, 63, 64, 65, 100, 127, 128, 129, 191, 192, 193, 640}) {
    const std::string head = text.substr(0, size);
    const int want = Exact(head, -1, 0).result;
    for (int level = 0; level <= 3; ++level) {
      const int before = SetUtf8FastPathLevelForTest(level);
      // Counted, from the first readable byte and up to the last.
      std::memcpy(first, head.data(), size);
      EXPECT_EQ(want, TranscodeString(first, int(size), TEXT_ENCODING_UTF8, out.data(), int(out.size() * 2),
                                      TEXT_ENCODING_UTF16LE)) << size << " at " << level;
      uint8_t* const end = last + 1 - size;
      std::memcpy(end, head.data(), size);
      EXPECT_EQ(want, TranscodeString(end, int(size), TEXT_ENCODING_UTF8, out.data(), int(out.size() * 2),
                                      TEXT_ENCODING_UTF16LE)) << size << " at " << level;
      // Terminated, its terminator the last readable byte.
      std::memcpy(end - 1, head.data(), size);
      *last = 0;
      EXPECT_EQ(want, TranscodeString(end - 1, -1, TEXT_ENCODING_UTF8, out.data(), int(out.size() * 2),
                                      TEXT_ENCODING_UTF16LE)) << size << " at " << level;
      SetUtf8FastPathLevelForTest(before);
    }
  }
  munmap(map, 4 * page);
}

}  // namespace
