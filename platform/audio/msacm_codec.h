// The conversion streams behind "msacm32.dll": which source formats decode, their block arithmetic, and the
// stream object that turns whole source blocks into 16-bit PCM (libavcodec for WAVE tags, libmpg123 for MP3).
#pragma once

#include "platform/include/win_acm.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct AVCodecContext;
struct AVPacket;
struct AVFrame;
struct mpg123_handle_struct;

namespace msacm {

// What a source format decodes to, by its block arithmetic. blockBytes source bytes give samplesPerBlock sample
// frames; MP3 has no fixed block (frames of the stream's own length), so it has blockBytes 0.
struct SourceLayout {
  WORD tag;
  WORD channels;
  DWORD rate;
  DWORD blockBytes;
  DWORD samplesPerBlock;
};

// True when the format is one this module decodes and its fields are sound (the layout is filled).
bool DescribeSource(const WAVEFORMATEX* source, SourceLayout* layout);
// The 16-bit PCM format suggested for a source.
WAVEFORMATEX SuggestedPcm(const SourceLayout& layout);

}  // namespace msacm

struct HACMSTREAM__ {
  msacm::SourceLayout layout;
  std::vector<BYTE> extra;  // the format-specific bytes, handed to the decoder as its set-up data
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  mpg123_handle_struct* mpeg = nullptr;
  // Decoded bytes that did not fit the caller's destination yet (MP3: the decoder takes whole feeds).
  std::vector<BYTE> pending;
  size_t pendingTaken = 0;
};
