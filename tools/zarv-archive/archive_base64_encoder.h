// Packed-text encoder: writes the text that the library's DecodeBase64 reads back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// 6 characters of size (4 bytes, little-endian), then the data in Base64 without padding. Below 4 GiB.
std::string ArchiveBase64Encode(const uint8_t* data, size_t size);
