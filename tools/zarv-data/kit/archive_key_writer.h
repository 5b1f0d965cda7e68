// Writes archive key files: the key spread over a scrambled area, the extension index and the check byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ArchiveKeyFileSettings {
  uint8_t seed = 0x5A;
  uint8_t extensionIndex = 0;  // into the extension list (0 ".zarv" ... 7 ".resource")
  uint8_t checkByte = 0x95;
  uint32_t fillerSeed = 1;     // the filler bytes are pseudo-random
  int32_t size = 23736;        // the form's size; smaller makes a damaged file
  int32_t lengthOverride = -1; // >= 0: store this key length instead of the key's (to make damaged files)
};

std::vector<uint8_t> MakeArchiveKeyFile(const std::string& key, const ArchiveKeyFileSettings& settings = {});
