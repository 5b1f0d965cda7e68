// Feeds arbitrary game texts to the recogniser, the expansion (over fake services whose values hold codes and
// markers of their own) and the three marker conversions. Shared by the libFuzzer target and the ordinary test
// that replays the saved inputs; nothing may read outside a text, hang or end the process. The first byte
// chooses the expansion's flags, the rest is the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/text/marker_conversions.h"
#include "runtime/text/text_code_expansion.h"
#include "runtime/text/text_code_services.h"
#include "runtime/text/text_codes.h"

namespace fuzz {

namespace text_codes_detail {

inline int32_t Variable(int32_t id) { return id % 9973 - 4000; }
// Texts that bring codes, markers and the database marker of a number cell back into the text.
inline std::string StringVariable(int32_t id) {
  switch (static_cast<uint32_t>(id) % 5) {
    case 0: return "\\c[2]\\v[1]";
    case 1: return "<<ERROR>>";
    case 2: return std::string("\x01\x06\x02\x0e\x0e\x10\x01", 7) + "\\udb[1:2]";
    case 3: return "";
    default: return "a:b]\\";
  }
}
inline std::string Picture(int32_t n) { return n % 2 ? "pic\\v[3]" : ""; }
inline int32_t Width() { return 640; }
inline bool TestPlay() { return true; }
inline void Report(std::string, std::string, std::string) {}

inline void CheckOccurrences(const std::string& text, bool valuesOnly) {
  std::vector<int32_t> codes;
  std::vector<int32_t> positions;
  FindTextCodes(text, codes, positions, valuesOnly);
  if (codes.size() != positions.size()) std::abort();
  for (size_t i = 0; i < positions.size(); ++i) {
    if (positions[i] < 0 || static_cast<size_t>(positions[i]) >= text.size()) std::abort();
    if (i > 0 && positions[i] <= positions[i - 1]) std::abort();
    if (valuesOnly && !IsValueTextCode(codes[i])) std::abort();
  }
}

}  // namespace text_codes_detail

// The length of the expanded text.
inline size_t ExerciseTextCodes(const uint8_t* data, size_t size) {
  namespace d = text_codes_detail;
  if (size == 0) return 0;
  TextServices = TextCodeServices{};
  TextServices.getVariable = d::Variable;
  TextServices.getStringVariable = d::StringVariable;
  TextServices.getPictureFileName = d::Picture;
  TextServices.screenWidth = d::Width;
  TextServices.isTestPlay = d::TestPlay;
  TextServices.showErrorMessage = d::Report;

  const uint8_t flags = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  d::CheckOccurrences(text, false);
  d::CheckOccurrences(text, true);
  const std::string expanded =
      ExpandTextCodes(text, 3, 7, 11, flags & 1, flags & 2, "\\E<C>", "\\v[2]", flags & 4);
  d::CheckOccurrences(expanded, false);
  for (const std::string* t : {&text, &expanded}) {
    MarkersToTextCodes(*t);
    RestoreBackslashes(*t);
    MarkersToTextCodes(ConvertShortMarkers(*t));
  }
  // An expanded text read back through its text codes expands again without a fault.
  ExpandTextCodes(MarkersToTextCodes(expanded), 3, 7, 11, false, false, nullptr, nullptr, false);
  TextServices = TextCodeServices{};
  return expanded.size();
}

}  // namespace fuzz
