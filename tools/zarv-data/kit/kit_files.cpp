/*
 * Reads and writes whole files for the kit by UTF-8 path names. IsInsidePath screens relative
 * paths taken from game sources. WriteKitFile creates missing folders and then replaces the
 * target. ReadKitFile refuses anything but a regular file, and ReadInspectedFile checks existence,
 * type and size, builds a sentence for the user on failure, and then delegates to ReadKitFile.
 */
#include "tools/zarv-data/kit/kit_files.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "runtime/services/path_helpers.h"

// Refuses a leading slash or backslash and a drive prefix such as "C:"; parent components are left
// to HasParentComponent.
bool IsInsidePath(const std::string& path) {
  if (path.empty() || path[0] == '/' || path[0] == '\\' || (path.size() > 1 && path[1] == ':')) return false;
  return !HasParentComponent(path);
}

bool WriteKitFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::error_code error;
  const std::filesystem::path target = std::filesystem::u8path(path);
  // A failure here stays in `error` and is not returned; if the folder is still missing, the open
  // below fails and gives false.
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), error);
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // False when the write left the stream in a failed state.
  return static_cast<bool>(out);
}

bool ReadKitFile(const std::string& path, std::vector<uint8_t>& bytes) {
  // A FIFO would hold the open until a writer came, a device would read without end: only files are read.
  std::error_code error;
  if (!std::filesystem::is_regular_file(std::filesystem::u8path(path), error)) return false;
  std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// Each check gives its own sentence, so a user sees whether the file was missing, of the wrong
// type, too big or unreadable.
bool ReadInspectedFile(const std::string& path, uintmax_t maxBytes, std::vector<uint8_t>& bytes, std::string& error) {
  std::error_code code;
  const std::filesystem::path file = std::filesystem::u8path(path);
  const std::filesystem::file_status status = std::filesystem::status(file, code);
  if (code || !std::filesystem::exists(status)) {
    error = path + " does not exist";
    return false;
  }
  if (!std::filesystem::is_regular_file(status)) {
    error = path + " is no regular file";
    return false;
  }
  // The size is taken first, so that a file over `maxBytes` is refused before any byte is read.
  const uintmax_t size = std::filesystem::file_size(file, code);
  if (code) {
    error = "cannot read " + path;
    return false;
  }
  if (size > maxBytes) {
    error = path + " has " + std::to_string(size) + " bytes, more than the " + std::to_string(maxBytes) +
            " this kind of file can have";
    return false;
  }
  // A byte count that differs from the size measured above, for example when the file changed
  // between the two calls, is also reported as unreadable.
  if (!ReadKitFile(path, bytes) || bytes.size() != size) {
    error = "cannot read " + path;
    return false;
  }
  return true;
}
