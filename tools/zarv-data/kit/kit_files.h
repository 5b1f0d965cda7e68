// Writing the kit's output files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A path from a game source that stays inside the folder it is relative to: not empty, not absolute, no "..".
bool IsInsidePath(const std::string& path);
// Writes `bytes` to `path` (created or replaced), creating its folders first; false when it cannot.
bool WriteKitFile(const std::string& path, const std::vector<uint8_t>& bytes);
// Reads a whole regular file; false when it cannot (or when the path names anything but a regular file).
bool ReadKitFile(const std::string& path, std::vector<uint8_t>& bytes);
// Reads a file that a dump command inspects: false with `error` (a sentence for the user) when it is missing, no
// regular file, unreadable or larger than `maxBytes`. Nothing is written anywhere.
bool ReadInspectedFile(const std::string& path, uintmax_t maxBytes, std::vector<uint8_t>& bytes, std::string& error);
