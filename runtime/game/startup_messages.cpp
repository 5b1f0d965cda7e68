/*
 * Shows start-up message boxes with no owner window. The text is looked up in the message
 * catalogue by its Japanese key and converted to UTF-16, with file paths put in place of its "%s"
 * markers. The caption is either "Error!" or a catalogue caption.
 */
#include "runtime/game/startup_messages.h"

#include "platform/include/win_message_box.h"
#include "runtime/catalogue/message_catalogue.h"
#include "runtime/services/text_encoding.h"

namespace {

// Replaces each "%s" in turn; the texts hold no other conversions.
std::u16string FillPaths(std::u16string text, std::initializer_list<std::u16string> paths) {
  // Paths fill the markers from left to right; paths beyond the last marker are dropped, and
  // unfilled markers stay as written.
  for (const std::u16string& p : paths) {
    size_t at = text.find(u"%s");
    if (at == std::u16string::npos) break;
    text.replace(at, 2, p);
  }
  return text;
}

}  // namespace

void ShowStartupErrorWithPath(const char16_t* japanese, const std::string& path) {
  std::u16string text = FillPaths(LocalizeTextW(japanese), {Utf8ToWide(path.c_str())});
  win::MessageBoxW(nullptr, text.c_str(), u"Error!", MB_OK);
}

void ShowStartupErrorWithTwoPaths(const char16_t* japanese, const std::string& first, const std::string& second) {
  std::u16string firstWide = Utf8ToWide(first.c_str());
  std::u16string text = FillPaths(LocalizeTextW(japanese), {firstWide, Utf8ToWide(second.c_str())});
  win::MessageBoxW(nullptr, text.c_str(), u"Error!", MB_OK);
}

int ShowStartupMessage(const char* japanese, const char* captionJapanese, unsigned type) {
  std::u16string text = Utf8ToWide(LocalizeText(japanese));
  std::u16string caption = Utf8ToWide(LocalizeText(captionJapanese));
  return win::MessageBoxW(nullptr, text.c_str(), caption.c_str(), type);
}
