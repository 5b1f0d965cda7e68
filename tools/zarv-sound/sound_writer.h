// Writers of the sound formats the converter reads: WAVE images chunk by chunk (including broken ones), and
// Ogg Vorbis and Opus encoded with libvorbisenc and libopusenc. Tests, benchmarks and fuzz seeds build their
// inputs with these instead of shipping files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sound_kit {

using Bytes = std::vector<uint8_t>;

void PutLe16(Bytes& out, uint32_t v);
void PutLe32(Bytes& out, uint32_t v);
void PutLe64(Bytes& out, uint64_t v);

// One chunk of a RIFF file. The stated size is the body's length unless given (a lying header); a pad byte
// follows an odd body unless padded is false.
struct WaveChunk {
  WaveChunk(std::string chunkId, Bytes chunkBody, std::optional<uint32_t> stated = std::nullopt, bool pad = true)
      : id(std::move(chunkId)), body(std::move(chunkBody)), statedSize(stated), padded(pad) {}
  std::string id;
  Bytes body;
  std::optional<uint32_t> statedSize;
  bool padded = true;
};

// A "fmt " body of bodyBytes bytes (16 or 18; more are zero-filled).
Bytes FmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint32_t bytesPerSecond, uint16_t blockAlign,
              uint16_t bits, size_t bodyBytes = 16);
// A consistent PCM or float "fmt " body.
Bytes FmtBodyFor(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, size_t bodyBytes = 16);
// A "smpl" body of bodyBytes bytes (60 holds one loop record) whose first loop runs from loopStart to loopEnd.
Bytes SmplBody(uint32_t loopStart, uint32_t loopEnd, size_t bodyBytes = 60);
// A "ds64" body (28 bytes: RIFF size, data size, sample count, empty table).
Bytes Ds64Body(uint64_t riffSize, uint64_t dataSize, uint64_t sampleCount);

// "RIFF" (or "RF64"), a size, "WAVE", then the chunks in order.
Bytes WaveImage(const std::vector<WaveChunk>& chunks, bool rf64 = false);
// A plain 16-byte-"fmt " RIFF WAVE file of PCM bytes.
Bytes PcmWave(uint16_t channels, uint32_t rate, uint16_t bits, const uint8_t* pcm, size_t bytes);

Bytes Int16Bytes(const std::vector<int16_t>& samples);
// Interleaved sine tones (one frequency per channel), 16 bits.
std::vector<int16_t> SineTone(int channels, int rate, int frames);

// Ogg Vorbis of interleaved 16-bit samples; each comment is "TAG=value". Empty on failure.
Bytes EncodeOggVorbis(const std::vector<int16_t>& samples, int channels, int rate,
                      const std::vector<std::string>& comments);
// Opus (input at the given rate) with the same comments. Empty on failure.
Bytes EncodeOpus(const std::vector<int16_t>& samples, int channels, int rate, const std::vector<std::string>& comments);

}  // namespace sound_kit
