// The loop side file beside a sound: "LOOPSTART=n" followed by "LOOPEND=n" or "LOOPLENGTH=n", in sample frames.
#include "library/core/char_code.h"
#include "library/core/char_string.h"
#include "library/core/tracked_memory.h"
#include "library/sound/sound_load.h"

#include <cstring>

namespace {

// The text buffer holds 256 units, but transcoding writes at most 480 bytes, so the zero-filled
// tail keeps the text terminated.
constexpr size_t kLoopTextBufferBytes = 512;
constexpr int kLoopTextMaxBytes = 480;

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Case-sensitive prefix test. A text shorter than word fails at its terminator.
bool StartsWith(const char16_t* text, const char16_t* word) {
  for (; *word; ++text, ++word) {
    if (*text != *word) return false;
  }
  return true;
}

// From `at`, past "=" to the first digit; the run of digits parsed. Null when no "=" or no digit follows;
// `after` gets the character after the digits.
const char16_t* ReadNumberAfterEquals(const char16_t* at, int64_t* value, const char16_t** after) {
  while (*at && *at != u'=') ++at;
  if (!*at) return nullptr;
  while (*at && !IsDigit(*at)) ++at;
  if (!*at) return nullptr;
  const char16_t* digits = at;
  char16_t number[64]{};
  int n = 0;
  while (IsDigit(*at)) {
    // Digits beyond 63 are skipped rather than stored, and the zero-filled array keeps the copy
    // terminated. A minus sign is passed over as a non-digit, so "=-5" reads 5.
    if (n < 63) number[n++] = *at;
    ++at;
  }
  *value = CodeStrToInt(TEXT_ENCODING_UTF16LE, number);
  *after = at;
  return digits;
}

}  // namespace

// Works in the bytes of the wide encoding: "bgm/title.ogg" becomes "bgm/title_loop.txt", and a
// path without a dot gets "_loop.txt" appended. Output that would not fit is cut short but still
// terminated when the destination holds at least one code unit. The answer is always 0.
int MakeLoopFilePath(const char16_t* path, char16_t* destination, size_t destinationBytes) {
  const int format = GetWideTextEncoding();
  // The byte offset of the last ".", or the end when there is none.
  size_t end = 0, lastDot = static_cast<size_t>(-1);
  const auto* bytes = reinterpret_cast<const uint8_t*>(path);
  for (;;) {
    int size = 0;
    const uint32_t c = CodeGetFirstChar(bytes + end, format, &size);
    if (c == 0 || size <= 0) break;
    if (c == '.') lastDot = end;
    end += static_cast<size_t>(size);
  }
  if (lastDot != static_cast<size_t>(-1)) end = lastDot;

  auto* out = reinterpret_cast<uint8_t*>(destination);
  const int unit = FormatCodeUnitBytes(format);
  if (destinationBytes < static_cast<size_t>(unit)) return 0;
  // Room is kept for the terminator.
  size_t written = 0;
  const size_t room = destinationBytes - static_cast<size_t>(unit);
  bool full = false;
  for (size_t at = 0; at < end && !full;) {
    int size = 0;
    const uint32_t c = CodeGetFirstChar(bytes + at, format, &size);
    const int put = CodePutChar(c, format, out + written, room - written);
    if (put <= 0) full = true;
    written += static_cast<size_t>(put > 0 ? put : 0);
    at += static_cast<size_t>(size);
  }
  for (const char16_t* s = u"_loop.txt"; *s && !full; ++s) {
    const int put = CodePutChar(*s, format, out + written, room - written);
    if (put <= 0) full = true;
    written += static_cast<size_t>(put > 0 ? put : 0);
  }
  CodePutChar(0, format, out + written, destinationBytes - written);
  return 0;
}

int ReadLoopFile(const char16_t* path, int64_t* start, int64_t* end) {
  void* data = nullptr;
  size_t size = 0;
  if (LoadFileToMemory(path, &data, &size, 0) < 0) return -1;
  // Fewer than 3 bytes is refused, which also keeps the byte-order-mark checks inside the data.
  if (size < 3) {
    TrackedFree(data);
    return -1;
  }
  const auto* bytes = static_cast<const uint8_t*>(data);
  // Without a byte-order mark, the text is read as Shift_JIS.
  int format = TEXT_ENCODING_SHIFT_JIS;
  size_t skip = 0;
  if (bytes[0] == 0xFF && bytes[1] == 0xFE) {
    format = TEXT_ENCODING_UTF16LE;
    skip = 2;
  } else if (bytes[0] == 0xFE && bytes[1] == 0xFF) {
    format = TEXT_ENCODING_UTF16BE;
    skip = 2;
  } else if (bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    format = TEXT_ENCODING_UTF8;
    skip = 3;
  }
  const int unitBytes = FormatCodeUnitBytes(format);
  const int units = static_cast<int>((size - skip) / static_cast<size_t>(unitBytes));
  char16_t text[kLoopTextBufferBytes / sizeof(char16_t)]{};
  TranscodeString(bytes + skip, units, format, text, kLoopTextMaxBytes, TEXT_ENCODING_UTF16LE);
  TrackedFree(data);

  const char16_t* at = text;
  while (*at && *at != u'L') ++at;
  if (!StartsWith(at, u"LOOPSTART")) return -1;
  at += 9;
  int64_t first = 0;
  const char16_t* after = nullptr;
  if (!ReadNumberAfterEquals(at, &first, &after)) return -1;
  // A start number that ends the text leaves no room for its end.
  if (!*after) return -1;
  at = after;
  while (*at && *at != u'L') ++at;
  bool isLength;
  if (StartsWith(at, u"LOOPEND")) {
    isLength = false;
    at += 7;
  } else if (StartsWith(at, u"LOOPLENGTH")) {
    isLength = true;
    at += 10;
  } else {
    return -1;
  }
  int64_t number = 0;
  if (!ReadNumberAfterEquals(at, &number, &after)) return -1;
  const int64_t last = isLength ? first + number : number;
  // The area must be non-empty: a LOOPEND equal to or below the start fails.
  if (!(first < last)) return -1;
  *start = first;
  *end = last;
  return 0;
}
