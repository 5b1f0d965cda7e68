// Shared by the archive tests: a temporary folder, a log that lands in it, and a generated tree of files that
// covers every way a file can be stored.
#pragma once

#include "file_test_support.h"
#include "tools/zarv-archive/archive_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace archive_test {

using Bytes = std::vector<uint8_t>;

// The file-layer tests' temporary folder, which receives the library's log.
using file_test::TempFolder;
using file_test::Widen;

inline Bytes Sample(size_t size, unsigned seed, int alphabet = 256) {
  std::mt19937 rng(seed);
  Bytes b(size);
  for (size_t i = 0; i < size; ++i) {
    if (i > 32 && rng() % 2 == 0) {
      b[i] = b[i - 1 - rng() % 32];
    } else {
      b[i] = static_cast<uint8_t>(rng() % static_cast<unsigned>(alphabet));
    }
  }
  return b;
}

struct TreeFile {
  std::string path;  // UTF-8, '/' between parts
  Bytes contents;
};

// Adds an empty file at `path` (UTF-8, '/' between parts) below `root`, with the folders on its way that are not
// there yet, names in code page `codePage`; a new folder's last write time is `folderWriteTime`. Gives the file,
// to be filled in before anything else is added.
inline ArchiveWriterEntry& AddTreeFile(ArchiveWriterEntry* root, const std::string& path, uint32_t codePage,
                                       uint64_t folderWriteTime) {
  bool namesFit = true;
  ArchiveWriterEntry& file = ArchiveTreeAddFile(root, path, codePage, folderWriteTime, &namesFit);
  EXPECT_TRUE(namesFit) << path;
  return file;
}

// The Huffman span the sample tree is written with, in KiB: small, so that partial coding is exercised.
inline constexpr uint8_t kSpan = 1;

// Files in folders, in code page `codePage` (Japanese names need 932, 65001 or a UTF form), with each storage
// kind, partial-Huffman sizes around 2 x span x 1024 and a file of size 0.
inline ArchiveWriterEntry SampleTree(uint32_t codePage, std::vector<TreeFile>* files) {
  struct Spec {
    std::string path;
    Bytes contents;
    ArchiveStorage storage;
  };
  const size_t edge = 2 * kSpan * 1024;
  std::string text;
  while (text.size() < 20000) text += "The quick brown fox jumps over the lazy dog. いろはにほへと ";
  const std::vector<Spec> specs = {
      {"Readme.txt", Bytes(text.begin(), text.end()), ArchiveStorage::Auto},
      {"empty.bin", {}, ArchiveStorage::LzHuffman},
      {"Plain.dat", Sample(3000, 1), ArchiveStorage::Plain},
      {"lz.bin", Sample(7000, 2, 16), ArchiveStorage::Lz},
      {"Picture/Title.PNG", Sample(10000, 3, 64), ArchiveStorage::Huffman},
      {"Picture/a.b.png", Sample(12000, 4, 8), ArchiveStorage::LzHuffman},
      {"Picture/ハーフ/minus.bin", Sample(edge - 1, 5, 32), ArchiveStorage::Huffman},
      {"Picture/ハーフ/exact.bin", Sample(edge, 6, 32), ArchiveStorage::Huffman},
      {"Picture/ハーフ/plus.bin", Sample(edge + 1, 7, 32), ArchiveStorage::Huffman},
      {"Picture/ハーフ/lz_plus.bin", Sample(40000, 8, 200), ArchiveStorage::LzHuffman},
      {"データ/ソース.dat", Sample(500, 9), ArchiveStorage::Auto},
      {"データ/ャMixedCase.Txt", Sample(800, 10, 4), ArchiveStorage::Lz},
      {"Sound/BGM/Deep/end.ogg", Bytes{42}, ArchiveStorage::Plain},
  };
  ArchiveWriterEntry root;
  root.directory = true;
  for (const Spec& spec : specs) {
    ArchiveWriterEntry& file = AddTreeFile(&root, spec.path, codePage, 133000000000000000ull);
    file.contents = spec.contents;
    file.storage = spec.storage;
    file.creationTime = 132000000000000000ull;
    file.lastWriteTime = 133000000000000000ull + file.contents.size();
    files->push_back({spec.path, spec.contents});
  }
  return root;
}

// A path in the archive's code page, zero-terminated in its unit size.
inline std::string ArchivePath(const std::string& utf8, uint32_t codePage) {
  std::string out;
  EXPECT_TRUE(ArchiveNameFromUtf8(utf8, codePage, &out)) << utf8;
  const int unit = (codePage == 1200 || codePage == 1201) ? 2 : (codePage == 32766 || codePage == 32767) ? 4 : 1;
  out.append(static_cast<size_t>(unit), '\0');
  return out;
}

inline Bytes WriteImage(const ArchiveWriterEntry& root, const ArchiveWriterOptions& options) {
  Bytes image;
  std::string error;
  EXPECT_TRUE(ArchiveWriteImage(root, options, &image, &error)) << error;
  return image;
}

inline void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace archive_test
