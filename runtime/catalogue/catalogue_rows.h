// The rows of the message catalogue, compiled in: the Japanese key and its English text (UTF-8). The Japanese
// column is the key itself.
#pragma once

#include <cstddef>

struct MessageCatalogueRow {
  const char* key;
  const char* english;
};

extern const MessageCatalogueRow kMessageCatalogueRows[];
extern const size_t kMessageCatalogueRowCount;
