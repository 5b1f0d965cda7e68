// Writers of compressed sound files for tests, benchmarks and fuzz seeds: WAVE files with compressed data (by
// libsndfile), MP3 (by lame) and FLAC or AAC in M4A (by libavcodec and libavformat). Each returns the file's
// bytes, or an empty image when the encoder is missing or fails.
#pragma once

#include "tools/zarv-sound/sound_writer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sound_kit {

enum class WaveCodec { ImaAdpcm, MsAdpcm, MuLaw, ALaw, Gsm610 };

// A RIFF WAVE file of the samples (interleaved 16-bit) in the codec's data format.
Bytes EncodeCompressedWave(WaveCodec codec, const std::vector<int16_t>& samples, int channels, int rate);

// MP3 frames at a constant bit rate (kbit/s), without an info frame; MPEG-1 at 32 kHz and above, MPEG-2 below.
Bytes EncodeMp3(const std::vector<int16_t>& samples, int channels, int rate, int kbps);

// An ID3v2.3 tag whose syncsafe size field says size (bytes after the 10-byte header, zero-filled).
Bytes Id3v2Tag(uint32_t size);
// A 128-byte ID3v1 tag ("TAG" then text fields, including bytes that look like frame syncs).
Bytes Id3v1Tag();

// FLAC in its own container, or AAC-LC in M4A. Empty when this FFmpeg lacks the encoder (see EncoderMissing).
Bytes EncodeFlac(const std::vector<int16_t>& samples, int channels, int rate);
Bytes EncodeM4aAac(const std::vector<int16_t>& samples, int channels, int rate);
// True when libavcodec has no encoder of that name ("flac", "aac").
bool EncoderMissing(const std::string& name);

}  // namespace sound_kit
