// libFuzzer target: the archive-aware file layer as a game reads through it. A game folder of the target's own
// (each input runs inside it) holds "Data.zarv" (folders, every storage kind, a Japanese name) beside a loose
// "Data" folder, and "Fuzz.zarv" made of the input's tail: game paths are resolved folder by folder into
// archives, opened and read, and used as find patterns with wildcards. Input: one byte of options (bit 0: the
// disk before the archives; bit 1: the path is raw UTF-16LE, else UTF-8; bit 2: "Fuzz.zarv" is preloaded into
// memory), the path up to the first zero byte (a zero unit for UTF-16), then the bytes of "Fuzz.zarv" (none: no
// such file). Inputs worth keeping go to tests/fixtures/fuzz/archive_paths/.
#include "fuzz/fuzz_scratch.h"
#include "library/core/char_code.h"
#include "library/file/archive_cache.h"
#include "library/file/file_find_info.h"
#include "library/file/file_system.h"
#include "tools/zarv-archive/archive_writer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> Text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

ArchiveWriterEntry& AddFile(ArchiveWriterEntry& root, const std::string& path, std::vector<uint8_t> contents,
                            ArchiveStorage storage) {
  bool namesFit = true;
  ArchiveWriterEntry& file = ArchiveTreeAddFile(&root, path, 932, 0, &namesFit);
  if (!namesFit) std::abort();
  file.contents = std::move(contents);
  file.storage = storage;
  return file;
}

fs::path MakeGameFolder() {
  const fs::path root = fuzz::ScratchFolder() / "archive_game";
  fs::create_directories(root);
  std::string text;
  while (text.size() < 5000) text += "The quick brown fox jumps over the lazy dog. いろはにほへと ";
  ArchiveWriterEntry tree;
  tree.directory = true;
  AddFile(tree, "X.PNG", Text("x.png as packed"), ArchiveStorage::Plain);
  AddFile(tree, "Picture/Title.png", Text(text), ArchiveStorage::Huffman);
  AddFile(tree, "Picture/a.b.png", Text(text.substr(100)), ArchiveStorage::Lz);
  AddFile(tree, "BasicData/Game.dat", Text(text + text), ArchiveStorage::LzHuffman);
  AddFile(tree, "データ/ソース.dat", Text("source"), ArchiveStorage::Auto);
  AddFile(tree, "Sub/Deep/file.bin", Text(text.substr(7, 900)), ArchiveStorage::Auto);
  AddFile(tree, "Sub/Deep/empty.txt", {}, ArchiveStorage::Plain);
  ArchiveWriterOptions options;
  options.huffmanSpanKiB = 1;
  std::vector<uint8_t> image;
  std::string error;
  if (!ArchiveWriteImage(tree, options, &image, &error)) std::abort();
  WriteBytes(root / "Data.zarv", image);
  WriteBytes(root / "Data/x.png", Text("x.png lying loose"));
  WriteBytes(root / "Data/Only/loose.txt", Text("only on disk"));
  WriteBytes(root / "Data/Save/Save01.sav", Text("save 1"));
  if (InitializeArchive() != 0) std::abort();
  SetUseArchive(1);
  SetFileSystemFunctions(nullptr);
  SetArchiveExtension("zarv");
  SetArchiveKeyString(nullptr);
  return root;
}

std::u16string PathOf(const uint8_t* data, size_t size, bool utf16, size_t* used) {
  std::u16string path;
  size_t i = 0;
  if (utf16) {
    for (; i + 1 < size; i += 2) {
      const char16_t unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
      if (unit == 0) {
        i += 2;
        break;
      }
      path += unit;
    }
    if (i + 1 >= size && i < size) i = size;
  } else {
    std::string narrow;
    for (; i < size && data[i] != 0; ++i) narrow += static_cast<char>(data[i]);
    if (i < size) ++i;
    std::u16string wide(narrow.size() + 1, u'\0');
    const int bytes = TranscodeString(narrow.c_str(), -1, TEXT_ENCODING_UTF8, wide.data(),
                                      static_cast<int>(wide.size() * 2), TEXT_ENCODING_UTF16LE);
    wide.resize(bytes > 0 ? static_cast<size_t>(bytes) / 2 - 1 : 0);
    path = wide.substr(0, wide.find(u'\0'));
  }
  *used = std::min(i, size);
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fs::path root = MakeGameFolder();
  if (size < 1 || size > 1 << 16) return 0;
  const fuzz::InsideFolder inside(root);
  const uint8_t options = data[0];
  size_t used = 0;
  const std::u16string path = PathOf(data + 1, size - 1, (options & 2) != 0, &used);
  const uint8_t* archive = data + 1 + used;
  const size_t archiveBytes = size - 1 - used;
  std::error_code error;
  if (archiveBytes > 0) {
    WriteBytes("Fuzz.zarv", std::vector<uint8_t>(archive, archive + archiveBytes));
  } else {
    fs::remove("Fuzz.zarv", error);
  }
  SetArchivePriority(options & 1);
  const bool preloaded = (options & 4) != 0 && archiveBytes > 0 && PreloadArchive("Fuzz.zarv", 0) == 0;

  if (void* stream = StreamForward_Open(path.c_str(), 0, 1, 0)) {
    uint8_t buffer[4096];
    // A path may climb to a device that never ends: a game file is read whole, this only so far.
    for (int i = 0; i < 256; ++i) {
      const size_t got = StreamForward_Read(buffer, 1, sizeof buffer, stream);
      while (StreamForward_IdleCheck(stream) == 0) {
      }
      if (got == 0) break;
    }
    StreamForward_Seek(stream, 3, SEEK_SET);
    StreamForward_Tell(stream);
    StreamForward_Eof(stream);
    StreamForward_Close(stream);
  }
  FILE_FIND_INFO info;
  const intptr_t find = StreamFindFirst(path.c_str(), &info);
  if (find != -1) {
    for (int i = 0; i < 4096 && StreamFindNext(find, &info) == 0; ++i) {
    }
    StreamFindClose(find);
  }

  if (preloaded) {
    const std::string full = (fs::current_path() / "Fuzz.zarv").string();
    ReleasePreloadedArchive(full.c_str());
  }
  // The next input's "Fuzz.zarv" is another file: nothing of this one may stay open.
  ArchiveCache_Enter(__FILE__, __LINE__);
  ArchiveCache_ReleaseUnused(0);
  ArchiveCache_Leave();
  return 0;
}
