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
#include "library/file/archive_stream.h"
#include "library/file/file_find_info.h"
#include "tools/zarv-archive/archive_writer.h"

#include <algorithm>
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

// One listed entry of a directory of the archive.
struct Listed {
  FILE_FIND_INFO info;
  std::string name;      // in the archive's code page
  std::string nameUtf8;
};

// A directory still being walked: its entries and the next one to handle.
struct Frame {
  std::string path;      // in the archive's code page, empty for the root
  std::string pathUtf8;
  std::vector<Listed> entries;
  size_t next = 0;
};

std::string Utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

void Fail(const std::string& what, const std::string& why) {
  std::fprintf(stderr, "zarv-archive: %s: %s\n", what.empty() ? "(root)" : what.c_str(), why.c_str());
}

// Letters compare without case in the archive, so of two names that differ only in case the reader finds the
// first: the second could not be read as itself.
std::string FoldCase(std::string name) {
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name;
}

// The directory's entries in record order, without the "." and ".." that every listing adds. False (reported)
// when the directory cannot be listed: a folder the reader cannot enter is never taken for an empty one.
bool ListDirectory(VFA_ARCHIVE* a, Frame* frame) {
  const int cp = a->nameCodePage;
  const int unit = FormatCodeUnitBytes(cp);
  std::string pattern = frame->path + Convert(frame->path.empty() ? "*" : "\\*", 65001, cp);
  pattern.append(static_cast<size_t>(unit) * 2, '\0');
  Listed entry;
  ARCHIVE_FIND* find = Archive_FindFirst(a, pattern.data(), &entry.info);
  if (find == nullptr) {
    Fail(frame->pathUtf8, "cannot list this folder of the archive (damaged, or names not in its code page)");
    return false;
  }
  bool ok = true;
  std::vector<std::string> seen;
  do {
    entry.nameUtf8 = Convert(entry.info.name, 1200, 65001);
    // The reader refuses archives with entries named "." or "..": these are the listing's own.
    if (entry.info.directory && (entry.nameUtf8 == "." || entry.nameUtf8 == "..")) continue;
    entry.name = Convert(entry.info.name, 1200, cp);
    const std::string pathUtf8 = frame->pathUtf8.empty() ? entry.nameUtf8 : frame->pathUtf8 + "/" + entry.nameUtf8;
    const std::string folded = FoldCase(entry.nameUtf8);
    if (std::find(seen.begin(), seen.end(), folded) != seen.end()) {
      Fail(pathUtf8, "another entry of this name (letters compared without case) comes first; not read");
      ok = false;
      continue;
    }
    seen.push_back(folded);
    frame->entries.push_back(entry);
  } while (Archive_FindNextEntry(find, &entry.info) == 0);
  Archive_FindClose(find);
  return ok;
}

// Whether an entry's relative path can only name something below the target: every part a plain name.
bool IsPlainRelative(const std::string& pathUtf8) {
  if (pathUtf8.empty()) return false;
  size_t start = 0;
  while (true) {
    const size_t end = pathUtf8.find('/', start);
    const std::string part = pathUtf8.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part.empty() || part == "." || part == ".." || part.find('\\') != std::string::npos ||
        part.find(':') != std::string::npos || part.find('\0') != std::string::npos) {
      return false;
    }
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

// Where an entry goes, checked after joining: below the target's real folder, and not through a link that
// an earlier write or the folder's owner put there. Empty (reported) when it would land anywhere else.
std::optional<std::filesystem::path> OutputPath(const std::filesystem::path& target, const std::string& pathUtf8) {
  namespace fs = std::filesystem;
  if (!IsPlainRelative(pathUtf8)) {
    Fail(pathUtf8, "name is not a plain relative path; refused");
    return std::nullopt;
  }
  const fs::path out = target / fs::u8path(pathUtf8);
  std::error_code error;
  const fs::path parent = fs::weakly_canonical(out.parent_path(), error);
  if (error) {
    Fail(pathUtf8, "cannot resolve its folder: " + error.message());
    return std::nullopt;
  }
  const fs::path relative = parent.lexically_relative(target);
  if (relative.empty() || *relative.begin() == "..") {
    Fail(pathUtf8, "would be written outside " + Utf8(target) + "; refused");
    return std::nullopt;
  }
  if (fs::is_symlink(fs::symlink_status(out, error))) {
    Fail(pathUtf8, "a link stands where it would be written; refused");
    return std::nullopt;
  }
  return out;
}

bool ExtractFile(VFA_ARCHIVE* a, const std::string& inner, const std::string& pathUtf8,
                 const std::filesystem::path& out) {
  VFA_STREAM stream;
  if (ArchiveStream_Open(&stream, a, inner.data(), 0) != 0) {
    Fail(pathUtf8, "cannot read it from the archive (damaged data, or out of memory)");
    return false;
  }
  const uint64_t size = stream.file.dataSize;
  std::ofstream file(out, std::ios::binary | std::ios::trunc);
  bool ok = static_cast<bool>(file);
  if (!ok) Fail(pathUtf8, "cannot create " + Utf8(out));
  std::vector<char> chunk(size_t{1} << 16);
  uint64_t done = 0;
  while (ok && done < size) {
    const size_t n = ArchiveStream_Read(&stream, chunk.data(), chunk.size());
    if (n == 0) {
      Fail(pathUtf8, "the archive ends inside its data (" + std::to_string(done) + " of " + std::to_string(size) +
                         " bytes read)");
      ok = false;
      break;
    }
    file.write(chunk.data(), static_cast<std::streamsize>(n));
    if (!file) {
      Fail(pathUtf8, "cannot write " + Utf8(out));
      ok = false;
    }
    done += n;
  }
  ArchiveStream_Close(&stream);
  file.close();
  if (ok && !file) {
    Fail(pathUtf8, "cannot write " + Utf8(out));
    ok = false;
  }
  return ok;
}

// Lists or extracts the whole tree, depth first in record order. The walk keeps its own stack, so that a deep
// archive ends in a reported error, never in the end of the program's stack. False when anything failed; every
// failure is reported with the entry's name and the walk goes on with the rest.
bool Walk(VFA_ARCHIVE* a, const std::optional<std::filesystem::path>& extractTo) {
  const int cp = a->nameCodePage;
  const int unit = FormatCodeUnitBytes(cp);
  std::vector<Frame> stack(1);
  bool ok = ListDirectory(a, &stack.back());
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.entries.size()) {
      stack.pop_back();
      continue;
    }
    const Listed entry = frame.entries[frame.next++];
    const std::string path = frame.path.empty() ? entry.name : frame.path + Convert("\\", 65001, cp) + entry.name;
    const std::string pathUtf8 = frame.pathUtf8.empty() ? entry.nameUtf8 : frame.pathUtf8 + "/" + entry.nameUtf8;
    const FILE_FIND_INFO& info = entry.info;
    if (!extractTo) {
      std::printf("%s %12lld %04d-%02d-%02d %02d:%02d:%02d %s\n", info.directory ? "D" : "F",
                  static_cast<long long>(info.size), info.lastWriteTime.year, info.lastWriteTime.month,
                  info.lastWriteTime.day, info.lastWriteTime.hour, info.lastWriteTime.minute,
                  info.lastWriteTime.second, pathUtf8.c_str());
    }
    std::optional<std::filesystem::path> out;
    if (extractTo) {
      out = OutputPath(*extractTo, pathUtf8);
      if (!out) {
        ok = false;
        continue;
      }
    }
    if (info.directory) {
      if (out) {
        std::error_code error;
        std::filesystem::create_directory(*out, error);
        if (error || !std::filesystem::is_directory(*out, error)) {
          Fail(pathUtf8, "cannot create folder " + Utf8(*out) + (error ? ": " + error.message() : ""));
          ok = false;
          continue;
        }
      }
      Frame child;
      child.path = path;
      child.pathUtf8 = pathUtf8;
      ok = ListDirectory(a, &child) && ok;
      stack.push_back(std::move(child));
      continue;
    }
    if (!out) continue;
    std::string inner = path;
    inner.append(static_cast<size_t>(unit), '\0');
    ok = ExtractFile(a, inner, pathUtf8, *out) && ok;
  }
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
    const std::string damage = Convert(Archive_LastDamageMessage(), 1200, 65001);
    if (!damage.empty()) {
      std::fprintf(stderr, "zarv-archive: cannot open %s as an archive:\n%s\n", archivePath.c_str(), damage.c_str());
    } else {
      std::fprintf(stderr, "zarv-archive: cannot open %s as an archive (missing, not a file, damaged or another key)\n",
                   archivePath.c_str());
    }
    return 1;
  }
  std::optional<std::filesystem::path> target;
  if (extractTo) {
    std::error_code error;
    std::filesystem::create_directories(*extractTo, error);
    if (!error) target = std::filesystem::canonical(*extractTo, error);
    if (error || !std::filesystem::is_directory(*target, error)) {
      std::fprintf(stderr, "zarv-archive: cannot use %s as the folder to extract into%s%s\n",
                   Utf8(*extractTo).c_str(), error ? ": " : " (not a folder)",
                   error ? error.message().c_str() : "");
      Archive_Close(&archive);
      return 1;
    }
  }
  const bool ok = Walk(&archive, target);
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

namespace {

int Run(int argc, char** argv) {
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

}  // namespace

int main(int argc, char** argv) {
  // The library would write its "Log.txt" into whatever folder the tool runs in; the tool reports on stderr.
  SetLogOutputEnabled(0);
  try {
    return Run(argc, argv);
  } catch (const std::exception& error) {
    // Every expected failure is reported where it happens; this is the last guard against an abort.
    std::fprintf(stderr, "zarv-archive: %s\n", error.what());
    return 1;
  }
}
