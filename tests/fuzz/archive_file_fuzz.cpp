// libFuzzer target: an archive opened from a file (streamed, or loaded into memory) and looked up by multi-part
// paths. Input: one byte of options (bit 0: load into memory), one byte n, n bytes of a path in the archive's
// code page ('\\' and '/' separate its parts), then the archive file. The path goes through the directory walk,
// the sub-directory and file look-ups, the file information and a stream read; then every file is read.
#include "fuzz/archive_fuzz_body.h"
#include "fuzz/fuzz_scratch.h"
#include "library/core/log.h"
#include "library/file/archive_lookup.h"
#include "library/file/archive_stream.h"
#include "library/file/file_system.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

const std::u16string& ArchivePath() {
  static const std::u16string path = [] {
    const std::string narrow = (fuzz::ScratchFolder() / "archive.zarv").string();
    return std::u16string(narrow.begin(), narrow.end());
  }();
  return path;
}

void Probe(VFA_ARCHIVE* a, const std::vector<uint8_t>& path) {
  uint64_t fileOffset, directoryOffset;
  Archive_LookupFile(a, path.data(), &fileOffset, &directoryOffset);
  ARCHIVE_SEARCH_NAME name{};
  if (Archive_ChangeDir(a, path.data(), 1, &name) == 0) Archive_ChangeDir(a, "\\\0\0\0", 1, nullptr);
  Archive_FindSubDir(a, a->currentDirectory, name);
  Archive_ChangeDir(a, path.data(), 0, nullptr);
  Archive_FindFileEntry(a, a->currentDirectory, name);
  a->currentDirectory = 0;
  uint32_t position, size;
  Archive_GetFileInfo(a, a->nameCodePage, path.data(), &position, &size);
  Archive_GetFileInfo(a, 65001, path.data(), &position, &size);
  VFA_STREAM stream;
  if (ArchiveStream_Open(&stream, a, path.data(), 0) == 0) {
    uint8_t chunk[4096];
    for (int i = 0; i < 64 && ArchiveStream_Read(&stream, chunk, sizeof(chunk)) != 0; ++i) {
    }
    ArchiveStream_Seek(&stream, -1, 2);
    ArchiveStream_Read(&stream, chunk, 1);
    ArchiveStream_Close(&stream);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    SetLogOutputEnabled(0);
    return true;
  }();
  (void)quiet;
  if (size < 2 || size - 2 < data[1]) return 0;
  const bool toMemory = (data[0] & 1) != 0;
  // Callers pass paths ending in a whole zero unit of the archive's code page (up to 4 bytes wide).
  std::vector<uint8_t> path(data + 2, data + 2 + data[1]);
  path.resize((path.size() + 3) / 4 * 4 + 4, 0);
  const uint8_t* file = data + 2 + data[1];
  const size_t fileSize = size - 2 - data[1];
  const std::string narrowPath(ArchivePath().begin(), ArchivePath().end());
  FILE* out = std::fopen(narrowPath.c_str(), "wb");
  if (out == nullptr) return 0;
  std::fwrite(file, 1, fileSize, out);
  std::fclose(out);
  VFA_ARCHIVE a;
  Archive_Clear(&a);
  const int opened = toMemory ? Archive_OpenFromFileToMemory(&a, ArchivePath().c_str(), nullptr, 0)
                              : Archive_OpenFromFile(&a, ArchivePath().c_str(), nullptr);
  if (opened == 0) {
    Probe(&a, path);
    archive_fuzz::ReadEverything(&a);
  }
  Archive_Close(&a);
  std::remove(narrowPath.c_str());
  return 0;
}
