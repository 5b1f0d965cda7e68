/*
 * Localised formatting, message boxes and error reports for the loaders, each report passing first
 * to an optional observer. There is one observer per kind, each held in a file-level pointer; its
 * setter gives back the previous one so that a test can restore it.
 */
#include "runtime/data/loader_support.h"

#include <cstdarg>

#include "platform/include/win_message_box.h"
#include "runtime/catalogue/message_catalogue.h"
#include "runtime/services/error_output.h"
#include "runtime/services/text_encoding.h"
#include "runtime/services/text_helpers.h"

namespace {
LoaderMessageBoxObserver messageBoxObserver = nullptr;
LoaderErrorObserver errorObserver = nullptr;
}  // namespace

// Localised first, then formatted, so the arguments fill the placeholders of the translated text;
// a translation must keep the same placeholders in the same order.
std::string FormatLoaderText(const char* japaneseFormat, ...) {
  const std::string format = LocalizeText(japaneseFormat);
  va_list args;
  va_start(args, japaneseFormat);
  std::string out = FormatTextV(format.c_str(), args);
  va_end(args);
  return out;
}

int ShowLoaderMessageBox(const std::string& caption, const std::string& text, unsigned type) {
  // The observer only watches: the box is shown in any case, with caption and text converted from
  // UTF-8 to UTF-16.
  if (messageBoxObserver != nullptr) messageBoxObserver(caption, text, type);
  const std::u16string wideText = Utf8ToWide(text.c_str());
  const std::u16string wideCaption = Utf8ToWide(caption.c_str());
  return win::MessageBoxW(nullptr, wideText.c_str(), wideCaption.c_str(), type);
}

LoaderMessageBoxObserver SetLoaderMessageBoxObserver(LoaderMessageBoxObserver observer) {
  LoaderMessageBoxObserver previous = messageBoxObserver;
  messageBoxObserver = observer;
  return previous;
}

void ReportLoaderError(std::string line1, std::string line2, std::string line3) {
  // The observer sees the lines before they are moved into ShowErrorMessage.
  if (errorObserver != nullptr) errorObserver(line1, line2, line3);
  ShowErrorMessage(std::move(line1), std::move(line2), std::move(line3));
}

LoaderErrorObserver SetLoaderErrorObserver(LoaderErrorObserver observer) {
  LoaderErrorObserver previous = errorObserver;
  errorObserver = observer;
  return previous;
}

void LimitTextBytes(std::string& text, size_t maxBytes) {
  if (text.size() <= maxBytes) return;
  size_t cut = maxBytes;
  // Step back over continuation bytes so that the cut falls between characters.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
}
