// The archive key file that a game may bring beside the program or in its data folder: the key string with which
// the archive layer opens the game's archives, and the archive extension to use instead of ".zarv".
#pragma once

#include <cstdint>
#include <string>

// Base names and extensions tried, base names outer: Game.zarv, Game.data, ... BasicData2.resource. The
// extension list is also the table from which a key file chooses the archive extension.
inline constexpr const char* kArchiveKeyBaseNames[5] = {"Game", "List", "Data2", "GameFile", "BasicData2"};
inline constexpr const char16_t* kArchiveKeyExtensions[8] = {u".zarv",    u".data", u".pak", u".bin",
                                                            u".assets", u".content", u".res", u".resource"};

// The form of a key file.
inline constexpr int32_t kArchiveKeyFileSize = 23736;  // at least this long
inline constexpr int32_t kArchiveKeyExtensionOffset = 2;
inline constexpr int32_t kArchiveKeySeedOffset = 4;
inline constexpr int32_t kArchiveKeyLengthOffset = 19;
inline constexpr int32_t kArchiveKeyScrambleStart = 20;
inline constexpr int32_t kArchiveKeyScrambleEnd = 23735;  // exclusive; the check byte lies here
inline constexpr int32_t kArchiveKeyFirstByte = 30;
inline constexpr int32_t kArchiveKeySpread = 22705;       // key byte k lies at 30 + k x (22705 / N)
inline constexpr uint8_t kArchiveKeyCheckByte = 0x95;
inline constexpr int32_t kArchiveKeyMaxLength = 127;

// place -1: beside the program; place 0: in the data folder; any other place: the empty key at once. Gives the
// key, or the empty text when no valid key file was found; `archiveExtension` (UTF-8, with its dot) is written
// only when a valid key file was read.
std::string ReadArchiveKeyFile(int place, std::string& archiveExtension);

// The key and extension of a key file's bytes (the search and the file reading aside): false when the bytes are
// not a valid key file (shorter than the form, a key longer than 127 bytes, an extension index above 7, or a
// wrong check byte).
bool DecodeArchiveKeyFile(std::string bytes, std::string& key, std::string& archiveExtension);
