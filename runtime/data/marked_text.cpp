#include "runtime/data/marked_text.h"

int32_t FindText(const std::string& text, const std::string& needle, int32_t start) {
  if (needle.empty()) return -1;
  if (start < 0) start = 0;
  if (static_cast<size_t>(start) > text.size()) return -1;
  if (needle.size() > 3) {
    size_t found = text.find(needle, static_cast<size_t>(start));
    return found == std::string::npos ? -1 : static_cast<int32_t>(found);
  }
  bool findMarkers = needle[0] == '\x01';
  size_t position = static_cast<size_t>(start);
  while (position + needle.size() <= text.size()) {
    if (text[position] == '\x01' && !findMarkers) {
      // A marker's length byte past the end of the text ends the search.
      if (position + 1 >= text.size()) break;
      position += static_cast<unsigned char>(text[position + 1]) + 1;
      continue;
    }
    if (text.compare(position, needle.size(), needle) == 0) return static_cast<int32_t>(position);
    ++position;
  }
  return -1;
}

std::string StripControlMarkers(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '\x01') {
      out.push_back(text[i++]);
      continue;
    }
    // A marker: its length byte and kind byte, each read only when the text holds them.
    unsigned length = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    unsigned kind = i + 2 < text.size() ? static_cast<unsigned char>(text[i + 2]) : 0;
    size_t after = i + length + 1;
    if (length == 0 || after > text.size()) after = text.size();
    if (kind == 1) {
      out.push_back('\\');
      i = after;
    } else if (kind == 9) {
      size_t comma = text.find(',', after);
      if (comma == std::string::npos) {
        out.append(text, after, std::string::npos);
        break;
      }
      out.append(text, after, comma - after);
      size_t close = text.find(']', comma);
      i = close == std::string::npos ? text.size() : close + 1;
    } else if (kind == 23 || kind == 34) {
      size_t close = text.find(']', after);
      i = close == std::string::npos ? text.size() : close + 1;
    } else {
      i = after;
    }
  }
  return out;
}
