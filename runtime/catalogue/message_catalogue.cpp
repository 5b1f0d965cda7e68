#include "runtime/catalogue/message_catalogue.h"

#include <array>
#include <mutex>
#include <string>
#include <unordered_map>

#include "runtime/catalogue/catalogue_rows.h"

int MessageLanguage = 1;

namespace {

constexpr int kJapanese = 0;
constexpr int kEnglish = 1;
constexpr int kNoLanguage = -1;
constexpr size_t kResultRingSize = 30;
constexpr const char* kMissText = "<ERROR STRING>";
constexpr const char16_t* kMissTextW = u"<ERROR STRING>";

// Game.dat's language byte reaches here unchecked: Japanese only for 0, English for every other value, so that a
// stray byte never leaves every message "<ERROR STRING>".
int TableLanguage() { return MessageLanguage == kJapanese ? kJapanese : kEnglish; }

// Code points of a UTF-8 text as UTF-16 (the rows are valid UTF-8).
std::u16string Utf8ToUtf16(const std::string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const int count = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = count == 1 ? lead : count == 2 ? (lead & 0x1F) : count == 3 ? (lead & 0x0F) : (lead & 0x07);
    for (int k = 1; k < count && i + k < text.size(); ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += static_cast<size_t>(count);
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

template <typename String>
String RowText(const MessageCatalogueRow& row, int language);

template <>
std::string RowText<std::string>(const MessageCatalogueRow& row, int language) {
  return language == kJapanese ? row.key : row.english;
}

template <>
std::u16string RowText<std::u16string>(const MessageCatalogueRow& row, int language) {
  return Utf8ToUtf16(language == kJapanese ? row.key : row.english);
}

// One lookup's table, refilled when the message language it was filled for is no longer current.
template <typename String>
class CatalogueTable {
 public:
  // The text of `key`, or null on a miss.
  const String* Find(const String& key) {
    const int language = TableLanguage();
    if (language != filledLanguage_) Fill(language);
    const auto found = texts_.find(key);
    return found == texts_.end() ? nullptr : &found->second;
  }

 private:
  void Fill(int language) {
    texts_.clear();
    filledLanguage_ = language;
    for (size_t i = 0; i < kMessageCatalogueRowCount; ++i) {
      const MessageCatalogueRow& row = kMessageCatalogueRows[i];
      texts_.emplace(RowText<String>(row, kJapanese), RowText<String>(row, language));
    }
  }

  std::unordered_map<String, String> texts_;
  int filledLanguage_ = kNoLanguage;
};

// The download worker looks texts up beside the main thread: one lock covers both tables and their refills.
struct Catalogue {
  std::mutex lock;
  CatalogueTable<std::string> narrow;
  CatalogueTable<std::u16string> wide;
};

Catalogue& TheCatalogue() {
  static Catalogue catalogue;
  return catalogue;
}

// Results live in a ring of each thread's own: a lock alone would still let the main thread's next thirty
// lookups overwrite a slot that the worker is copying after the lookup returned.
struct ResultRing {
  std::array<std::string, kResultRingSize> slots;
  size_t index = 0;
};

thread_local ResultRing Results;

}  // namespace

const char* LocalizeText(const char* japanese) {
  if (japanese == nullptr) return kMissText;
  Catalogue& catalogue = TheCatalogue();
  std::lock_guard<std::mutex> hold(catalogue.lock);
  const std::string* text = catalogue.narrow.Find(japanese);
  if (text == nullptr) return kMissText;
  // The index moves before use: the first hit fills slot 1, the 30th slot 0.
  Results.index = (Results.index + 1) % kResultRingSize;
  std::string& slot = Results.slots[Results.index];
  slot = *text;
  return slot.c_str();
}

const char16_t* LocalizeTextW(const char16_t* japanese) {
  if (japanese == nullptr) return kMissTextW;
  Catalogue& catalogue = TheCatalogue();
  std::lock_guard<std::mutex> hold(catalogue.lock);
  const std::u16string* text = catalogue.wide.Find(japanese);
  return text == nullptr ? kMissTextW : text->c_str();
}
