/*
 * Converts a find result between the wide and the narrow layout: the name is transcoded between
 * the library's narrow encoding and UTF-16LE, while the directory flag, size and both times are
 * copied as they are.
 */
#include "library/file/file_find_info.h"

#include "library/core/char_code.h"

int FindInfoNarrowToWide(const FILE_FIND_INFO_NARROW* source, FILE_FIND_INFO* destination) {
  // The name is emptied first, so a transcode that writes nothing leaves an empty name.
  destination->name[0] = 0;
  TranscodeString(source->name, -1, GetNarrowTextEncoding(), destination->name, sizeof destination->name,
                  TEXT_ENCODING_UTF16LE);
  // The last unit is forced to zero so the name is terminated even when the transcode fills the
  // array.
  destination->name[FILE_FIND_NAME_UNITS - 1] = 0;
  destination->directory = source->directory;
  destination->size = source->size;
  destination->creationTime = source->creationTime;
  destination->lastWriteTime = source->lastWriteTime;
  return 0;
}

int FindInfoWideToNarrow(const FILE_FIND_INFO* source, FILE_FIND_INFO_NARROW* destination) {
  destination->name[0] = 0;
  TranscodeString(source->name, -1, TEXT_ENCODING_UTF16LE, destination->name, sizeof destination->name,
                  GetNarrowTextEncoding());
  destination->name[FILE_FIND_NAME_UNITS - 1] = 0;
  destination->directory = source->directory;
  destination->size = source->size;
  destination->creationTime = source->creationTime;
  destination->lastWriteTime = source->lastWriteTime;
  return 0;
}
