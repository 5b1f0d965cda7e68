// The rows of the message catalogue, compiled in: the Japanese key and its English text (UTF-8). The Japanese
// column is the key itself. The table is written at build time from listed_rows.txt and english_texts.txt.
#pragma once

#include <cstddef>

struct MessageCatalogueRow {
  const char* key;
  const char* english;
  bool listed;  // false for the rows the project adds beyond the row list
};

extern const MessageCatalogueRow kMessageCatalogueRows[];
extern const size_t kMessageCatalogueRowCount;
