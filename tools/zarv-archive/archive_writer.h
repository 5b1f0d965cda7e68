// Writes version-8 VFA archives: a tree of files and folders, each file stored plain, LZ-coded, Huffman-coded
// (whole or head and tail around a plain middle) or both, scrambled with per-file keys or not, with the header
// block stored plain or compressed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class ArchiveStorage {
  Plain,       // the contents as they are
  Lz,          // the LZ stream
  Huffman,     // the Huffman stream of the contents
  LzHuffman,   // the Huffman stream of the LZ stream
  Auto,        // LZ and then Huffman where each makes the data smaller
};

struct ArchiveWriterEntry {
  std::string name;  // bytes in the archive's code page, without a terminator
  bool directory = false;
  std::vector<uint8_t> contents;
  std::vector<ArchiveWriterEntry> children;
  uint64_t creationTime = 0;  // FILETIME values
  uint64_t lastAccessTime = 0;
  uint64_t lastWriteTime = 0;
  std::optional<ArchiveStorage> storage;  // overrides the archive's choice for this file
};

struct ArchiveWriterOptions {
  std::optional<std::string> keyString;  // none: the default key string; cut to 63 bytes like the reader does
  bool noKey = false;                     // header flag bit 0: nothing scrambled
  bool plainHeader = false;               // header flag bit 1: header block stored without compression
  uint32_t codePage = 932;
  uint8_t huffmanSpanKiB = 255;           // 255: Huffman codes whole streams
  ArchiveStorage storage = ArchiveStorage::Auto;
  uint32_t extraFlags = 0;                // upper 16 bits of the flags, for the game's start-up to read
  bool huffmanStatesStreamSize = true;    // false: every Huffman header's stream size is 0, as readers ignore it
};

// The archive image of the tree below `root` (its own name is not used). False with a message when two names
// of one folder have the same search form, a name is empty or a file is 4 GiB or larger.
bool ArchiveWriteImage(const ArchiveWriterEntry& root, const ArchiveWriterOptions& options,
                       std::vector<uint8_t>* image, std::string* error);
bool ArchiveWriteFile(const ArchiveWriterEntry& root, const ArchiveWriterOptions& options, const std::string& path,
                      std::string* error);

// The tree of a folder on disk (UTF-8 names converted to `codePage`; a name the code page cannot hold is an
// error), with the files' times.
bool ArchiveTreeFromFolder(const std::string& folder, uint32_t codePage, ArchiveWriterEntry* root,
                           std::string* error);
// A name given in UTF-8 in the archive's code page; false when a character cannot be held.
bool ArchiveNameFromUtf8(const std::string& utf8, uint32_t codePage, std::string* out);
// Adds an empty file at `path` (UTF-8, '/' between parts) below `root`, with the folders on its way that are not
// there yet, names in code page `codePage`; a new folder's last write time is `folderWriteTime`. Gives the file,
// to be filled in before anything else is added; `namesFit` turns false when a part's name cannot be held.
ArchiveWriterEntry& ArchiveTreeAddFile(ArchiveWriterEntry* root, const std::string& path, uint32_t codePage,
                                       uint64_t folderWriteTime, bool* namesFit);
