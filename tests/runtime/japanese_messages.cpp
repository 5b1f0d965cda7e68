// Linked into the test binaries whose expectations hold the Japanese texts of the code: they run with the
// message language the runtime chooses on a Japanese system.
#include "runtime/catalogue/message_catalogue.h"

namespace {

const bool kJapaneseMessages = [] {
  MessageLanguage = 0;
  return true;
}();

}  // namespace
