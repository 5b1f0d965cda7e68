// Tells, before the media library starts, whether the game's data is packed and in which variant of the archive
// format: the variant decides which archive key string start-up hands to the archive layer. Reads the 64-byte
// archive header of one path, or, when there is no such file, looks for a plain folder or file of the same
// name without its extension. Shows no message of its own.
#pragma once

// The results of ProbeArchiveHeader.
enum : int {
  ARCHIVE_PROBE_VERSION_8 = 10,          // an archive of version 8, upper 16 bits of the flags 0
  ARCHIVE_PROBE_VERSION_8_VARIANT = 11,  // version 8, upper 16 bits of the flags 300
  ARCHIVE_PROBE_UNKNOWN_VARIANT = -3,    // version 8, any other value in the upper 16 bits of the flags
  ARCHIVE_PROBE_OTHER_VERSION = 9,       // an archive of another version
  ARCHIVE_PROBE_NOT_ARCHIVE = -2,        // a file that is not an archive (wrong signature, or under 48 bytes)
  ARCHIVE_PROBE_FOLDER_ONLY = 0,         // no such file, but the path without its extension exists
  ARCHIVE_PROBE_NOTHING = -1,            // neither exists
};

// Path in UTF-8; '\\' or '/' between parts, any letter case. Always one of the results above.
int ProbeArchiveHeader(const char* path);
