/*
 * Builds an archive image from an entry tree: ArchiveWriteImage lays directories out
 * breadth-first, gives each directory's entries consecutive file records, codes and keys each
 * file's contents into the data area, then joins the name, file and directory tables into a header
 * block that is coded and keyed as a whole. The image is the fixed header, the data, then that
 * block. ArchiveTreeFromFolder and ArchiveTreeAddFile build the tree from a folder on disk or from
 * slash-separated paths, converting UTF-8 names to the archive's code page through
 * ArchiveNameFromUtf8; ArchiveWriteFile writes the image to a file.
 */
#include "tools/zarv-archive/archive_writer.h"

#include "library/core/char_code.h"
#include "library/file/archive_format.h"
#include "library/file/archive_key.h"
#include "library/file/archive_scramble.h"
#include "tools/zarv-archive/archive_huffman_encoder.h"
#include "tools/zarv-archive/archive_lz_encoder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

namespace {

// One directory in breadth-first order; its index in the plan is also the position of its record
// in the directory table.
struct DirectoryPlan {
  const ArchiveWriterEntry* entry;
  int parent;                 // index in the plan, -1 for the root
  uint64_t ownFileOffset;     // the directory's record in its parent's list (unused for the root)
  uint64_t firstEntryOffset;  // in the file table
};

// Appends the low `bytes` bytes of value, least significant first.
void PutLe(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The name record: N, check value, search form, then the name as written with a zero unit.
std::vector<uint8_t> NameRecord(int codePage, const std::string& name) {
  ARCHIVE_SEARCH_NAME search;
  Archive_MakeSearchName(codePage, name.data(), name.size(), &search);
  std::vector<uint8_t> record;
  PutLe(record, search.units, 2);
  PutLe(record, search.check, 2);
  record.insert(record.end(), search.bytes, search.bytes + size_t{search.units} * 4);
  record.insert(record.end(), name.begin(), name.end());
  // The terminator is one code unit of zero bytes, as wide as the code page's units.
  record.insert(record.end(), static_cast<size_t>(Archive_CodeUnitSize(codePage)), 0);
  return record;
}

// Appends the upper-cased name in whole characters while the key string stays within its limit, as the reader
// does when it builds a file's key string.
void AppendKeyName(int codePage, const std::string& name, std::vector<uint8_t>* keyString) {
  ARCHIVE_SEARCH_NAME search;
  // A name that has no search form adds nothing.
  if (!Archive_MakeSearchName(codePage, name.data(), name.size(), &search)) return;
  size_t pos = 0;
  while (pos < search.nameBytes) {
    uint32_t code;
    const size_t n = Archive_NextChar(codePage, search.bytes + pos, search.nameBytes - pos, &code);
    // Stops on a character that cannot be read or on a zero character; with the limit check below,
    // only whole characters are ever added.
    if (n == 0 || (n == static_cast<size_t>(Archive_CodeUnitSize(codePage)) && code == 0)) break;
    if (keyString->size() + n > ARCHIVE_FILE_KEY_STRING_MAX) break;
    keyString->insert(keyString->end(), search.bytes + pos, search.bytes + pos + n);
    pos += n;
  }
}

std::vector<uint8_t> HuffmanStored(const std::vector<uint8_t>& x, const ArchiveWriterOptions& options,
                                   uint64_t* huffmanSize) {
  const uint8_t span = options.huffmanSpanKiB;
  const bool statesSize = options.huffmanStatesStreamSize;
  // When the library reports the size as partial for this span, only the first and last span KiB
  // are Huffman-coded, together, and the middle follows uncoded: with span 1 and 5000 bytes, 2048
  // bytes are coded and 2952 appended, and huffmanSize is the coded part's length.
  if (!Archive_HuffmanIsPartial(x.size(), span)) {
    std::vector<uint8_t> h = ArchiveHuffmanEncode(x.data(), x.size(), statesSize);
    *huffmanSize = h.size();
    return h;
  }
  const size_t k = size_t{span} * 1024;
  std::vector<uint8_t> ends(x.begin(), x.begin() + static_cast<ptrdiff_t>(k));
  ends.insert(ends.end(), x.end() - static_cast<ptrdiff_t>(k), x.end());
  std::vector<uint8_t> stored = ArchiveHuffmanEncode(ends.data(), ends.size(), statesSize);
  *huffmanSize = stored.size();
  stored.insert(stored.end(), x.begin() + static_cast<ptrdiff_t>(k), x.end() - static_cast<ptrdiff_t>(k));
  return stored;
}

// Codes one file's contents; fills S, L and H of its record and returns the stored bytes.
std::vector<uint8_t> StoreContents(const std::vector<uint8_t>& contents, ArchiveStorage storage,
                                   const ArchiveWriterOptions& options, uint64_t* lzSize, uint64_t* huffmanSize) {
  *lzSize = VFA_NONE;
  *huffmanSize = VFA_NONE;
  if (contents.empty()) return {};  // a file of size 0 stores nothing
  std::vector<uint8_t> x = contents;
  const bool tryLz = storage == ArchiveStorage::Lz || storage == ArchiveStorage::LzHuffman ||
                     storage == ArchiveStorage::Auto;
  const bool tryHuffman = storage == ArchiveStorage::Huffman || storage == ArchiveStorage::LzHuffman ||
                          storage == ArchiveStorage::Auto;
  if (tryLz) {
    std::vector<uint8_t> lz = ArchiveLzEncode(contents.data(), contents.size());
    // Auto keeps the LZ form only when it is smaller, an explicit LZ mode keeps it anyway; lzSize
    // stays VFA_NONE when it is not kept.
    if (storage != ArchiveStorage::Auto || lz.size() < contents.size()) {
      *lzSize = lz.size();
      x = std::move(lz);
    }
  }
  if (tryHuffman) {
    uint64_t h = 0;
    std::vector<uint8_t> stored = HuffmanStored(x, options, &h);
    // Huffman codes x, which is the LZ output when that was kept, and Auto again keeps the result
    // only when smaller.
    if (storage != ArchiveStorage::Auto || stored.size() < x.size()) {
      *huffmanSize = h;
      return stored;
    }
  }
  return x;
}

}  // namespace

bool ArchiveWriteImage(const ArchiveWriterEntry& root, const ArchiveWriterOptions& options,
                       std::vector<uint8_t>* image, std::string* error) {
  const int codePage = Archive_ValidateCodePage(options.codePage);
  // The key string as the reader keeps it: up to its first zero byte, at most 63 bytes.
  std::string keyString = options.keyString.value_or(ARCHIVE_DEFAULT_KEY_STRING);
  keyString = keyString.substr(0, std::min<size_t>(std::strlen(keyString.c_str()), ARCHIVE_KEY_STRING_MAX));

  // Directories in breadth-first order; each directory's entries take consecutive file records.
  std::vector<DirectoryPlan> dirs{{&root, -1, 0, 0}};
  // dirs grows while it is walked: each child directory is pushed with its parent and the offset
  // of its own record, this directory's first record plus i. Root holding [a/, b] with a holding
  // [c]: root's entries are records 0 and 1, a's own record is 0, and a's entries start at record
  // 2.
  uint64_t fileRecords = 0;
  for (size_t d = 0; d < dirs.size(); ++d) {
    dirs[d].firstEntryOffset = fileRecords * VFA_FILE_ENTRY_SIZE;
    std::set<std::vector<uint8_t>> names;
    const auto& children = dirs[d].entry->children;
    for (size_t i = 0; i < children.size(); ++i) {
      const ArchiveWriterEntry& child = children[i];
      ARCHIVE_SEARCH_NAME search;
      if (child.name.empty() || !Archive_MakeSearchName(codePage, child.name.data(), child.name.size(), &search)) {
        *error = "a name is empty or too long";
        return false;
      }
      // Names are compared in search form, so any two names giving the same form fail, whatever
      // their case.
      if (!names.insert({search.bytes, search.bytes + size_t{search.units} * 4}).second) {
        *error = "two names of one folder differ only in letter case: " + child.name;
        return false;
      }
      if (!child.directory && child.contents.size() >= (uint64_t{1} << 32)) {
        *error = "a file is 4 GiB or larger: " + child.name;
        return false;
      }
      if (child.directory) {
        dirs.push_back({&child, static_cast<int>(d), (fileRecords + i) * VFA_FILE_ENTRY_SIZE, 0});
      }
    }
    fileRecords += children.size();
  }

  std::vector<uint8_t> nameTable, fileTable, directoryTable, data;
  // Directory record 0 is the root; child directories meet here in the order the first pass pushed
  // them, so nextDir gives each the index it has in dirs.
  size_t nextDir = 1;
  for (size_t d = 0; d < dirs.size(); ++d) {
    const DirectoryPlan& plan = dirs[d];
    VFA_DIRECTORY_ENTRY dirRecord{plan.ownFileOffset, plan.parent < 0 ? VFA_NONE : uint64_t(plan.parent) * 32,
                                  plan.entry->children.size(), plan.firstEntryOffset};
    uint8_t dirBytes[VFA_DIRECTORY_ENTRY_SIZE];
    Archive_WriteDirectoryEntry(dirRecord, dirBytes);
    directoryTable.insert(directoryTable.end(), dirBytes, dirBytes + VFA_DIRECTORY_ENTRY_SIZE);

    for (const ArchiveWriterEntry& child : plan.entry->children) {
      VFA_FILE_ENTRY record{};
      record.nameOffset = nameTable.size();
      std::vector<uint8_t> name = NameRecord(codePage, child.name);
      nameTable.insert(nameTable.end(), name.begin(), name.end());
      record.creationTime = child.creationTime;
      record.lastAccessTime = child.lastAccessTime;
      record.lastWriteTime = child.lastWriteTime;
      if (child.directory) {
        record.attributes = VFA_ATTRIBUTE_DIRECTORY;
        record.dataOffset = uint64_t(nextDir++) * VFA_DIRECTORY_ENTRY_SIZE;
        record.lzSize = record.huffmanSize = VFA_NONE;
      } else {
        record.attributes = 0x20;  // FILE_ATTRIBUTE_ARCHIVE, as files copied on Windows carry
        // Data offsets count from the start of the data area, which the header places right after
        // itself.
        record.dataOffset = data.size();
        record.dataSize = child.contents.size();
        std::vector<uint8_t> stored = StoreContents(child.contents, child.storage.value_or(options.storage),
                                                    options, &record.lzSize, &record.huffmanSize);
        // Only stored bytes are keyed; an empty file has none.
        if (!options.noKey && !stored.empty()) {
          // The file's key string: the archive's, the file's search form, then its folders' innermost first.
          std::vector<uint8_t> fileKeyString(keyString.begin(), keyString.end());
          AppendKeyName(codePage, child.name, &fileKeyString);
          // Stops before the root, whose name never enters a key string.
          for (int p = static_cast<int>(d); dirs[p].parent >= 0; p = dirs[p].parent) {
            AppendKeyName(codePage, dirs[p].entry->name, &fileKeyString);
          }
          uint8_t key[ARCHIVE_KEY_SIZE];
          Archive_MakeKey(fileKeyString.data(), fileKeyString.size(), key);
          Archive_XorKey(stored.data(), stored.size(), record.dataSize, key);
        }
        data.insert(data.end(), stored.begin(), stored.end());
      }
      uint8_t fileBytes[VFA_FILE_ENTRY_SIZE];
      Archive_WriteFileEntry(record, fileBytes);
      fileTable.insert(fileTable.end(), fileBytes, fileBytes + VFA_FILE_ENTRY_SIZE);
    }
  }

  while (nameTable.size() % 8 != 0) nameTable.push_back(0);
  // The block is names, file table, directory table; the name table was padded to a multiple of 8,
  // so the file table starts on one, and both offsets count from the block's start.
  std::vector<uint8_t> block = nameTable;
  const uint64_t fileTableOffset = block.size();
  block.insert(block.end(), fileTable.begin(), fileTable.end());
  const uint64_t directoryTableOffset = block.size();
  block.insert(block.end(), directoryTable.begin(), directoryTable.end());

  std::vector<uint8_t> storedBlock;
  if (options.plainHeader) {
    storedBlock = block;
  } else {
    // Unless plain, the block is always LZ then Huffman coded, with no size check, and then keyed
    // with the archive's own key string.
    const std::vector<uint8_t> lz = ArchiveLzEncode(block.data(), block.size());
    storedBlock = ArchiveHuffmanEncode(lz.data(), lz.size(), options.huffmanStatesStreamSize);
  }
  if (!options.noKey) {
    uint8_t key[ARCHIVE_KEY_SIZE];
    Archive_MakeKey(keyString.data(), keyString.size(), key);
    Archive_XorKey(storedBlock.data(), storedBlock.size(), 0, key);
  }

  VFA_HEADER header{};
  header.signature = VFA_SIGNATURE;
  header.version = VFA_VERSION;
  // The size is that of the uncoded block.
  header.headerBlockSize = static_cast<uint32_t>(block.size());
  header.dataOffset = VFA_HEADER_SIZE;
  header.headerBlockOffset = VFA_HEADER_SIZE + data.size();
  header.fileTableOffset = fileTableOffset;
  header.directoryTableOffset = directoryTableOffset;
  header.codePage = options.codePage;
  // Only the high 16 bits of extraFlags are taken; the low bits come from the options alone.
  header.flags = (options.noKey ? VFA_FLAG_NO_KEY : 0) | (options.plainHeader ? VFA_FLAG_PLAIN_HEADER : 0) |
                 (options.extraFlags & 0xFFFF0000u);
  header.huffmanSpanKiB = options.huffmanSpanKiB;

  // The header is written over a zeroed VFA_HEADER_SIZE prefix; the data and the stored block
  // follow it.
  image->assign(VFA_HEADER_SIZE, 0);
  Archive_WriteHeader(header, image->data());
  image->insert(image->end(), data.begin(), data.end());
  image->insert(image->end(), storedBlock.begin(), storedBlock.end());
  return true;
}

bool ArchiveWriteFile(const ArchiveWriterEntry& root, const ArchiveWriterOptions& options, const std::string& path,
                      std::string* error) {
  std::vector<uint8_t> image;
  // When the image cannot be built the file is never opened.
  if (!ArchiveWriteImage(root, options, &image, error)) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  if (!out) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

bool ArchiveNameFromUtf8(const std::string& utf8, uint32_t codePage, std::string* out) {
  const int cp = Archive_ValidateCodePage(codePage);
  // 65001 is the UTF-8 code page, so the name is kept as it is.
  if (cp == 65001) {
    *out = utf8;
    return true;
  }
  std::vector<char> buffer(utf8.size() * 4 + 8);
  // The written count is one code unit longer than the name, and that unit is cut off below; a
  // count under one unit leaves no name and fails.
  const int written = TranscodeString(utf8.c_str(), -1, 65001, buffer.data(), static_cast<int>(buffer.size()), cp);
  const int unit = Archive_CodeUnitSize(cp);
  if (written < unit) return false;
  out->assign(buffer.data(), static_cast<size_t>(written - unit));
  // Characters the code page lacks are dropped by the conversion: converting back must give the name again.
  std::vector<char> back(out->size() * 4 + 8);
  // The length is passed in code units, and the UTF-8 result carries one byte more than the text,
  // removed before comparing.
  const int backBytes = TranscodeString(out->data(), static_cast<int>(out->size() / unit), cp, back.data(),
                                        static_cast<int>(back.size()), 65001);
  return backBytes >= 1 && std::string(back.data(), static_cast<size_t>(backBytes - 1)) == utf8;
}

namespace {

uint64_t ToFileTime(const struct timespec& t) {
  // FILETIME counts 100 ns from 1601-01-01; the Unix epoch lies 11644473600 s later.
  return (static_cast<uint64_t>(t.tv_sec) + 11644473600ull) * 10000000ull + static_cast<uint64_t>(t.tv_nsec) / 100;
}

bool ReadFolder(const std::filesystem::path& folder, uint32_t codePage, ArchiveWriterEntry* dir, std::string* error) {
  std::vector<std::filesystem::path> items;
  std::error_code ec;
  // The error_code form reports an unreadable folder through ec instead of throwing.
  for (const auto& item : std::filesystem::directory_iterator(folder, ec)) items.push_back(item.path());
  if (ec) {
    *error = "cannot read folder " + folder.string();
    return false;
  }
  // Sorted paths give the same archive for the same folder, as directory_iterator's order is
  // unspecified.
  std::sort(items.begin(), items.end());
  for (const auto& item : items) {
    ArchiveWriterEntry child;
    const std::string utf8 = item.filename().string();
    // Readers refuse a name holding '\\' or ':' (a separator or a drive there), so such an archive would not open.
    if (utf8.find_first_of("\\:") != std::string::npos) {
      *error = "a name in an archive cannot hold '\\' or ':': " + item.string();
      return false;
    }
    if (!ArchiveNameFromUtf8(utf8, codePage, &child.name)) {
      *error = "the archive's code page cannot hold the name " + utf8;
      return false;
    }
    struct stat st {};
    // stat follows symbolic links, so a link is stored as what it points to.
    if (::stat(item.c_str(), &st) != 0) {
      *error = "cannot read " + item.string();
      return false;
    }
    child.lastWriteTime = ToFileTime(st.st_mtim);
    child.lastAccessTime = ToFileTime(st.st_atim);
    // POSIX stat has no creation time; st_ctim is the last status change.
    child.creationTime = ToFileTime(st.st_ctim);
    if (S_ISDIR(st.st_mode)) {
      child.directory = true;
      // A failure anywhere below ends the whole read with that error.
      if (!ReadFolder(item, codePage, &child, error)) return false;
    } else {
      std::ifstream in(item, std::ios::binary);
      child.contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      if (in.bad()) {
        *error = "cannot read " + item.string();
        return false;
      }
    }
    dir->children.push_back(std::move(child));
  }
  return true;
}

}  // namespace

bool ArchiveTreeFromFolder(const std::string& folder, uint32_t codePage, ArchiveWriterEntry* root,
                           std::string* error) {
  *root = ArchiveWriterEntry{};
  // The root is a nameless directory; whatever it held before was cleared above.
  root->directory = true;
  if (!std::filesystem::is_directory(folder)) {
    *error = "not a folder: " + folder;
    return false;
  }
  return ReadFolder(folder, codePage, root, error);
}

// Adds a file entry at a '/'-separated path such as "Data/Map/a.dat", reusing folders of the same
// converted name and creating missing ones with folderWriteTime, and returns the new entry for the
// caller to fill. The reference stays valid only until its folder's children vector grows again.
// namesFit turns false when the code page cannot hold any part, yet the entry is still added.
ArchiveWriterEntry& ArchiveTreeAddFile(ArchiveWriterEntry* root, const std::string& path, uint32_t codePage,
                                       uint64_t folderWriteTime, bool* namesFit) {
  *namesFit = true;
  ArchiveWriterEntry* dir = root;
  size_t start = 0;
  for (size_t slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1) {
    // The conversion stands before && below, so each part still gets its name after an earlier
    // part failed.
    std::string name;
    *namesFit = ArchiveNameFromUtf8(path.substr(start, slash - start), codePage, &name) && *namesFit;
    ArchiveWriterEntry* next = nullptr;
    for (ArchiveWriterEntry& child : dir->children) {
      if (child.directory && child.name == name) next = &child;
    }
    if (next == nullptr) {
      dir->children.push_back({});
      next = &dir->children.back();
      next->directory = true;
      next->name = name;
      next->lastWriteTime = folderWriteTime;
    }
    dir = next;
  }
  dir->children.push_back({});
  ArchiveWriterEntry& file = dir->children.back();
  *namesFit = ArchiveNameFromUtf8(path.substr(start), codePage, &file.name) && *namesFit;
  return file;
}
