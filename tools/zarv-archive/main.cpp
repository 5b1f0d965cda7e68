// zarv-archive: makes VFA archives from folders and reads them back through the library's archive reader.
//
//   zarv-archive pack <folder> <out.zarv> [--key TEXT | --no-key] [--plain-header] [--code-page N]
//                     [--span KIB] [--store auto|plain|lz|huffman|lz-huffman]
//   zarv-archive list <archive> [--key TEXT] [--memory]
//   zarv-archive extract <archive> <folder> [--key TEXT] [--memory]
#include "library/core/char_code.h"
#include "library/core/log.h"
#include "library/file/archive_file_data.h"
#include "library/file/archive_find.h"
#include "library/file/archive_reader.h"
#include "library/file/file_find_info.h"
#include "tools/zarv-archive/archive_writer.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage:\n"
               "  zarv-archive pack <folder> <out.zarv> [--key TEXT | --no-key] [--plain-header] [--code-page N]\n"
               "                    [--span KIB] [--store auto|plain|lz|huffman|lz-huffman]\n"
               "  zarv-archive list <archive> [--key TEXT] [--memory]\n"
               "  zarv-archive extract <archive> <folder> [--key TEXT] [--memory]\n");
  return 2;
}

std::string Convert(const void* text, int fromFormat, int toFormat) {
  std::vector<char> out(8192);
  const int n = TranscodeString(text, -1, fromFormat, out.data(), static_cast<int>(out.size()), toFormat);
  const int unit = FormatCodeUnitBytes(toFormat);
  return n >= unit ? std::string(out.data(), static_cast<size_t>(n - unit)) : std::string();
}

std::u16string ToWide(const std::string& utf8) {
  const std::string bytes = Convert(utf8.c_str(), 65001, 1200);
  std::u16string wide(bytes.size() / 2, u'\0');
  std::memcpy(wide.data(), bytes.data(), wide.size() * 2);
  return wide;
}

struct ReadOptions {
  std::optional<std::string> key;
  bool memory = false;
};

// Walks a directory of the archive (given in its code page, empty for the root) through the reader's listing.
bool Walk(VFA_ARCHIVE* a, const std::string& dir, const std::string& dirUtf8,
          const std::optional<std::filesystem::path>& extractTo) {
  const int cp = a->nameCodePage;
  const int unit = FormatCodeUnitBytes(cp);
  std::string sep = Convert(dir.empty() ? "*" : "\\*", 65001, cp);
  std::string pattern = dir + sep;
  pattern.append(static_cast<size_t>(unit) * 2, '\0');
  FILE_FIND_INFO info;
  ARCHIVE_FIND* find = Archive_FindFirst(a, pattern.data(), &info);
  bool ok = true;
  for (int more = find != nullptr ? 0 : -1; more == 0; more = Archive_FindNextEntry(find, &info)) {
    const std::string nameUtf8 = Convert(info.name, 1200, 65001);
    if (nameUtf8 == "." || nameUtf8 == "..") continue;
    const std::string name = Convert(info.name, 1200, cp);
    const std::string path = dir.empty() ? name : dir + Convert("\\", 65001, cp) + name;
    const std::string pathUtf8 = dirUtf8.empty() ? nameUtf8 : dirUtf8 + "/" + nameUtf8;
    if (!extractTo) {
      std::printf("%s %12lld %04d-%02d-%02d %02d:%02d:%02d %s\n", info.directory ? "D" : "F",
                  static_cast<long long>(info.size), info.lastWriteTime.year, info.lastWriteTime.month,
                  info.lastWriteTime.day, info.lastWriteTime.hour, info.lastWriteTime.minute,
                  info.lastWriteTime.second, pathUtf8.c_str());
    }
    if (info.directory) {
      if (extractTo) std::filesystem::create_directories(*extractTo / std::filesystem::u8path(pathUtf8));
      ok = Walk(a, path, pathUtf8, extractTo) && ok;
      continue;
    }
    if (!extractTo) continue;
    std::string inner = path;
    inner.append(static_cast<size_t>(unit), '\0');
    const int64_t size = Archive_ReadWholeFile(a, inner.data(), nullptr, 0);
    std::vector<uint8_t> data(static_cast<size_t>(size < 0 ? 0 : size));
    if (size < 0 || Archive_ReadWholeFile(a, inner.data(), data.data(), data.size()) != size) {
      std::fprintf(stderr, "zarv-archive: cannot read %s\n", pathUtf8.c_str());
      ok = false;
      continue;
    }
    std::ofstream out(*extractTo / std::filesystem::u8path(pathUtf8), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!out) {
      std::fprintf(stderr, "zarv-archive: cannot write %s\n", pathUtf8.c_str());
      ok = false;
    }
  }
  if (find != nullptr) Archive_FindClose(find);
  return ok;
}

int Read(const std::string& archivePath, const ReadOptions& options,
         const std::optional<std::filesystem::path>& extractTo) {
  VFA_ARCHIVE archive;
  Archive_Clear(&archive);
  const std::u16string path = ToWide(archivePath);
  const char* key = options.key ? options.key->c_str() : nullptr;
  const int opened = options.memory ? Archive_OpenFromFileToMemory(&archive, path.c_str(), key, 0)
                                    : Archive_OpenFromFile(&archive, path.c_str(), key);
  if (opened != 0) {
    std::fprintf(stderr, "zarv-archive: cannot open %s as an archive (missing, damaged or another key)\n",
                 archivePath.c_str());
    return 1;
  }
  if (extractTo) std::filesystem::create_directories(*extractTo);
  const bool ok = Walk(&archive, "", "", extractTo);
  Archive_Close(&archive);
  return ok ? 0 : 1;
}

int Pack(const std::vector<std::string>& args) {
  if (args.size() < 2) return Usage();
  ArchiveWriterOptions options;
  for (size_t i = 2; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--key" && hasValue) {
      options.keyString = args[++i];
    } else if (a == "--no-key") {
      options.noKey = true;
    } else if (a == "--plain-header") {
      options.plainHeader = true;
    } else if (a == "--code-page" && hasValue) {
      options.codePage = static_cast<uint32_t>(std::stoul(args[++i]));
    } else if (a == "--span" && hasValue) {
      const unsigned long span = std::stoul(args[++i]);
      if (span > 255) return Usage();
      options.huffmanSpanKiB = static_cast<uint8_t>(span);
    } else if (a == "--store" && hasValue) {
      const std::string s = args[++i];
      if (s == "auto") options.storage = ArchiveStorage::Auto;
      else if (s == "plain") options.storage = ArchiveStorage::Plain;
      else if (s == "lz") options.storage = ArchiveStorage::Lz;
      else if (s == "huffman") options.storage = ArchiveStorage::Huffman;
      else if (s == "lz-huffman") options.storage = ArchiveStorage::LzHuffman;
      else return Usage();
    } else {
      return Usage();
    }
  }
  ArchiveWriterEntry root;
  std::string error;
  if (!ArchiveTreeFromFolder(args[0], options.codePage, &root, &error) ||
      !ArchiveWriteFile(root, options, args[1], &error)) {
    std::fprintf(stderr, "zarv-archive: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The library would write its "Log.txt" into whatever folder the tool runs in; the tool reports on stderr.
  SetLogOutputEnabled(0);
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  if (command == "pack") return Pack(args);
  if (command != "list" && command != "extract") return Usage();
  ReadOptions options;
  std::vector<std::string> positional;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--key" && i + 1 < args.size()) options.key = args[++i];
    else if (args[i] == "--memory") options.memory = true;
    else positional.push_back(args[i]);
  }
  if (command == "list" && positional.size() == 1) return Read(positional[0], options, std::nullopt);
  if (command == "extract" && positional.size() == 2) {
    return Read(positional[0], options, std::filesystem::u8path(positional[1]));
  }
  return Usage();
}
