/*
 * Keeps UTF-8 text in a 64-byte inline buffer when it is shorter than 63 bytes and in a
 * TrackedAlloc block from 63, with a hash code and lazily built narrow and UTF-16 copies. Text
 * enters only through Store, which picks the storage, frees any earlier heap block and drops both
 * caches; the constructor, Assign and CopyFrom reach it. NarrowText and WideText measure with a
 * first TranscodeString call, then convert into an inline array or a heap block by that measure.
 */
#include "library/model/live2d_string.h"

#include "library/core/char_code.h"
#include "library/core/char_string.h"
#include "library/core/tracked_memory.h"

#include <cstring>

namespace {

constexpr int kUtf8 = 65001;
constexpr int kUtf16 = 1200;

}  // namespace

int D_csmString::HashOf(const char* text, int length) {
  uint32_t h = 0;
  // Horner's rule run from the last byte: for "ab" h is 98, then 98 x 31 + 97 = 3135, which is 'a'
  // + 'b' x 31; a byte above 127 counts as negative.
  for (int i = length - 1; i >= 0; --i) h = h * 31u + static_cast<uint32_t>(static_cast<int8_t>(text[i]));
  const auto hash = static_cast<int32_t>(h);
  // A hash of -1 never comes out of HashOf.
  return hash == -1 ? -2 : hash;
}

D_csmString::D_csmString() { ResetToEmpty(); }

D_csmString::D_csmString(const char* text) {
  ResetToEmpty();
  const int length = text ? CodeStrLength(kUtf8, text) : 0;
  // An empty or null text leaves the string as ResetToEmpty made it, with hash 0.
  if (length == 0) return;
  Store(text, length);
  hash_ = HashOf(Chars(), length_);
}

D_csmString::D_csmString(const D_csmString& other) : D_Live2DTracked() {
  ResetToEmpty();
  CopyFrom(other);
}

D_csmString::~D_csmString() {
  if (heapText_) {
    TrackedFree(heapText_);
  } else if (inlineText_[0] == 0) {
    return;  // an empty string never holds converted texts on the heap
  }
  DropWideCache();
  DropNarrowCache();
}

void D_csmString::DropNarrowCache() {
  narrow_.known = 0;
  TrackedFree(narrow_.heap);
  narrow_.heap = nullptr;
  narrow_.length = 0;
  narrow_.inlineText[0] = 0;
}

void D_csmString::DropWideCache() {
  wide_.known = 0;
  TrackedFree(wide_.heap);
  wide_.heap = nullptr;
  wide_.length = 0;
  wide_.inlineText[0] = 0;
}

void D_csmString::ResetToEmpty() {
  heapText_ = nullptr;
  inlineText_[0] = 0;
  length_ = 0;
  hash_ = 0;
  narrow_.known = 0;
  narrow_.heap = nullptr;
  narrow_.length = 0;
  narrow_.inlineText[0] = 0;
  wide_.known = 0;
  wide_.heap = nullptr;
  wide_.length = 0;
  wide_.inlineText[0] = 0;
}

int D_csmString::Store(const char* text, int length) {
  if (length <= 0) return 0;
  char* block = nullptr;
  // A length of 63 or more goes to a new block of length + 1 bytes; a shorter text fits the
  // 64-byte inline buffer with its terminator.
  if (length >= kHeapFrom) {
    block = static_cast<char*>(TrackedAlloc(static_cast<size_t>(length) + 1, __FILE__, __LINE__));
    if (!block) {
      // On allocation failure the string is emptied and its old text is lost.
      Clear();
      return -1;
    }
    std::memcpy(block, text, static_cast<size_t>(length));
    block[length] = 0;
  } else {
    std::memmove(inlineText_, text, static_cast<size_t>(length));
    inlineText_[length] = 0;
  }
  // An earlier heap text would otherwise be lost.
  TrackedFree(heapText_);
  heapText_ = block;
  length_ = length;
  DropNarrowCache();
  DropWideCache();
  return 0;
}

void D_csmString::Clear() {
  if (!heapText_ && inlineText_[0] == 0) return;
  TrackedFree(heapText_);
  heapText_ = nullptr;
  DropWideCache();
  DropNarrowCache();
  ResetToEmpty();
}

D_csmString& D_csmString::Assign(const char* text) {
  Clear();
  Store(text, text ? CodeStrLength(kUtf8, text) : 0);
  // The hash is taken from the stored bytes, so a store that failed or had nothing to store leaves
  // hash 0.
  hash_ = HashOf(Chars(), length_);
  return *this;
}

D_csmString& D_csmString::CopyFrom(const D_csmString& other) {
  if (&other == this) return *this;
  Clear();
  // A text of its own, also above 62 bytes: a shared heap block would be freed by whichever string goes first.
  if (Store(other.Chars(), other.length_) == 0) hash_ = other.hash_;
  return *this;
}

bool D_csmString::EqualsChars(const char* text) const {
  // No hash is compared here: only the length and then the bytes, from the last byte back.
  const int length = text ? CodeStrLength(kUtf8, text) : 0;
  if (length != length_) return false;
  const char* mine = Chars();
  for (int i = length - 1; i >= 0; --i) {
    if (mine[i] != text[i]) return false;
  }
  return true;
}

bool D_csmString::EqualsText(const D_csmString& other) const {
  if (length_ != other.length_ || hash_ != other.hash_) return false;
  const char* mine = Chars();
  const char* theirs = other.Chars();
  for (int i = length_ - 1; i >= 0; --i) {
    if (mine[i] != theirs[i]) return false;
  }
  return true;
}

const char* D_csmString::NarrowText() {
  if (!narrow_.known) {
    const int format = GetNarrowTextEncoding();
    // The first call, with no buffer, is taken as the size with its terminator, so the length is n
    // - 1, and n of 64 or more goes to the heap.
    const int n = TranscodeString(Chars(), -1, kUtf8, nullptr, 0, format);
    narrow_.length = n - 1;
    if (n >= 64) {
      narrow_.heap = static_cast<char*>(TrackedAlloc(static_cast<size_t>(n), __FILE__, __LINE__));
      if (narrow_.heap) TranscodeString(Chars(), -1, kUtf8, narrow_.heap, n, format);
    } else {
      TranscodeString(Chars(), -1, kUtf8, narrow_.inlineText, sizeof(narrow_.inlineText), format);
    }
    narrow_.known = 1;
  }
  // The choice follows the stored length: 63 or more means n was at least 64 and the heap block
  // was used.
  return narrow_.length < 63 ? narrow_.inlineText : narrow_.heap;
}

const char16_t* D_csmString::WideText() {
  if (!wide_.known) {
    const int n = TranscodeString(Chars(), -1, kUtf8, nullptr, 0, kUtf16);
    wide_.length = n - 1;
    if (n >= 128) {
      wide_.heap = static_cast<char16_t*>(TrackedAlloc(static_cast<size_t>(n) * 2, __FILE__, __LINE__));
      if (wide_.heap) TranscodeString(Chars(), -1, kUtf8, wide_.heap, n * 2, kUtf16);
    } else {
      TranscodeString(Chars(), -1, kUtf8, wide_.inlineText, sizeof(wide_.inlineText), kUtf16);
    }
    wide_.known = 1;
  }
  // The same rule in UTF-16 units: a length of 127 or more reads the heap block, made when n
  // reached 128.
  return wide_.length < 127 ? wide_.inlineText : wide_.heap;
}
