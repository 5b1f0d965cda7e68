#include "library/font/font_names.h"

#include "library/core/char_code.h"
#include "library/core/tracked_memory.h"
#include "library/font/font_handle.h"
#include "library/font/windows/font_win.h"

#include <cstring>
#include <string>

namespace {

constexpr int kEntryUnits = 64;

// A narrow-format string in the library's wide format (null stays null).
bool ToWide(const char* text, std::u16string* out) {
  if (!text) return false;
  int narrow = GetNarrowTextEncoding();
  size_t length = std::strlen(text);
  std::u16string buffer(length * 2 + 4, u'\0');
  TranscodeString(text, -1, narrow, buffer.data(), static_cast<int>(buffer.size() * sizeof(char16_t)),
                  GetWideTextEncoding());
  *out = buffer.c_str();
  return true;
}

// A wide name into one narrow entry: whole characters only, at most 63 bytes and the terminator.
void NarrowEntry(const char16_t* name, char* entry) {
  int narrow = GetNarrowTextEncoding();
  char converted[kEntryUnits * 4 + 8] = {};
  TranscodeString(name, -1, GetWideTextEncoding(), converted, sizeof(converted), narrow);
  int used = 0;
  while (converted[used] != 0) {
    int bytes = 0;
    CodeGetFirstChar(converted + used, narrow, &bytes);
    if (bytes <= 0 || used + bytes > FONT_NAME_ENTRY_BYTES - 1) break;
    used += bytes;
  }
  std::memcpy(entry, converted, static_cast<size_t>(used));
  std::memset(entry + used, 0, static_cast<size_t>(FONT_NAME_ENTRY_BYTES - used));
}

}  // namespace

int EnumFontNamesCore(char16_t* buffer, int maximum, int japaneseOnly, int extended, int charSetIndex,
                      const char16_t* filter, int existenceOnly, char16_t** list) {
  FONT_ENUM_CONTEXT context{};
  context.names = buffer;
  context.maximum = maximum;
  // The extended enumeration lists a face once per character set and knows no Japanese-only mode.
  context.japaneseOnly = extended ? 0 : japaneseOnly;
  context.filter = filter;
  context.collect = !existenceOnly && !buffer && list ? 1 : 0;
  Font_Win_EnumFontNames(&context, extended, charSetIndex);
  if (list) *list = context.growable;
  else TrackedFree(context.growable);
  return existenceOnly ? context.found : context.count;
}

int EnumFontFaceMatches(const char16_t* name, int charSetIndex, char16_t** list) {
  return EnumFontNamesCore(nullptr, 0, 0, 1, charSetIndex, name, 0, list);
}

int CheckFontNameInstalled(const char* name, int charSetIndex) {
  std::u16string wide;
  if (!ToWide(name, &wide)) return -1;
  return EnumFontNamesCore(nullptr, 0, 0, 1, charSetIndex, wide.c_str(), 1, nullptr);
}

int EnumFontNamesFiltered(char* names, int maximum, int japaneseOnly, int extended, int charSetIndex,
                          const char* filter, int existenceOnly) {
  std::u16string wideFilter;
  bool hasFilter = ToWide(filter, &wideFilter);
  const char16_t* f = hasFilter ? wideFilter.c_str() : nullptr;
  if (existenceOnly) return EnumFontNamesCore(nullptr, 0, japaneseOnly, extended, charSetIndex, f, 1, nullptr);
  // Distinct names can only be counted by keeping them, so a count without a buffer collects them too.
  char16_t* list = nullptr;
  int count = EnumFontNamesCore(nullptr, maximum, japaneseOnly, extended, charSetIndex, f, 0, &list);
  for (int i = 0; names && i < count && list; ++i) {
    NarrowEntry(list + static_cast<size_t>(i) * kEntryUnits, names + static_cast<size_t>(i) * FONT_NAME_ENTRY_BYTES);
  }
  TrackedFree(list);
  return count;
}
