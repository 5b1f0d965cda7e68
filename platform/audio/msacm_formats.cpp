// "msacm32.dll": format suggestions, metrics and sizes, all from each tag's block arithmetic.
#include "platform/audio/msacm_codec.h"
#include "platform/include/platform_modules.h"

#include <algorithm>

namespace msacm {

namespace {

// Bounds every source must keep; a nonzero channel count is what lets the ADPCM arithmetic below
// divide by channels.
constexpr WORD kMaxChannels = 8;
constexpr DWORD kMaxRate = 384000;
constexpr DWORD kGsmSamplesPerBlock = 320;
constexpr DWORD kGsmBlockBytes = 65;  // two 260-bit frames per block, the Microsoft packing

// Rates of 32000 and up are taken as 1152 samples a frame, lower rates as 576.
DWORD MpegSamplesPerFrame(DWORD rate) { return rate >= 32000 ? 1152 : 576; }

}  // namespace

// On false the layout is left untouched. Each accepted case leaves blockBytes and samplesPerBlock
// above zero, which acmStreamSize and ConvertBlocks divide by.
bool DescribeSource(const WAVEFORMATEX* source, SourceLayout* layout) {
  if (!source) return false;
  SourceLayout l{source->wFormatTag, source->nChannels, source->nSamplesPerSec, source->nBlockAlign, 0};
  if (l.channels == 0 || l.channels > kMaxChannels || l.rate == 0 || l.rate > kMaxRate) return false;
  switch (l.tag) {
    case WAVE_FORMAT_ADPCM: {
      // Per channel a 7-byte header holding two samples, then two 4-bit samples a byte.
      const DWORD header = 7u * l.channels;
      if (l.blockBytes <= header) return false;
      // Example: stereo, 512-byte blocks: header 14, (512 - 14) * 2 / 2 + 2 = 500 sample frames.
      l.samplesPerBlock = (l.blockBytes - header) * 2 / l.channels + 2;
      break;
    }
    case WAVE_FORMAT_IMA_ADPCM: {
      // Per channel a 4-byte header holding one sample, then two 4-bit samples a byte, in 4-byte groups.
      const DWORD header = 4u * l.channels;
      // Example: mono 256-byte blocks pass, as 252 is a multiple of 4, and give 252 * 2 / 1 + 1 =
      // 505 frames.
      if (l.blockBytes <= header || (l.blockBytes - header) % (4u * l.channels) != 0) return false;
      l.samplesPerBlock = (l.blockBytes - header) * 2 / l.channels + 1;
      break;
    }
    case WAVE_FORMAT_ALAW:
    case WAVE_FORMAT_MULAW:
      if (l.blockBytes != l.channels) return false;
      l.samplesPerBlock = 1;
      break;
    case WAVE_FORMAT_GSM610:
      if (l.channels != 1 || l.blockBytes != kGsmBlockBytes) return false;
      l.samplesPerBlock = kGsmSamplesPerBlock;
      break;
    case WAVE_FORMAT_MPEGLAYER3: {
      // The decoder is set up for mono or stereo only, and the specific bytes must be long enough
      // to hold the MP3 fields before they are read.
      if (l.channels > 2 || source->cbSize < kMpegLayer3ExtraBytes) return false;
      const MPEGLAYER3_FIELDS mp3 = ReadMpegLayer3Fields(source);
      if (mp3.nBlockSize == 0) return false;
      // nBlockSize replaces nBlockAlign, so the size arithmetic treats one frame of that length as
      // a block.
      l.blockBytes = mp3.nBlockSize;
      l.samplesPerBlock = MpegSamplesPerFrame(l.rate);
      break;
    }
    default: return false;
  }
  *layout = l;
  return true;
}

WAVEFORMATEX SuggestedPcm(const SourceLayout& layout) {
  WAVEFORMATEX pcm{};
  pcm.wFormatTag = WAVE_FORMAT_PCM;
  pcm.nChannels = layout.channels;
  pcm.nSamplesPerSec = layout.rate;
  pcm.wBitsPerSample = 16;
  pcm.nBlockAlign = static_cast<WORD>(layout.channels * 2);
  pcm.nAvgBytesPerSec = pcm.nBlockAlign * layout.rate;
  pcm.cbSize = 0;
  return pcm;
}

}  // namespace msacm

namespace win {

MMRESULT acmFormatSuggest(HACMDRIVER, WAVEFORMATEX* source, WAVEFORMATEX* destination, DWORD destinationBytes,
                          DWORD flags) {
  // The caller's buffer must be at least kWaveFormatExStoredBytes long.
  if (!source || !destination || destinationBytes < kWaveFormatExStoredBytes) return MMSYSERR_INVALPARAM;
  msacm::SourceLayout layout;
  if (!msacm::DescribeSource(source, &layout)) return ACMERR_NOTPOSSIBLE;
  // With the tag flag the caller fixes the tag, and only PCM is offered.
  if ((flags & ACM_FORMATSUGGESTF_WFORMATTAG) && destination->wFormatTag != WAVE_FORMAT_PCM) return ACMERR_NOTPOSSIBLE;
  *destination = msacm::SuggestedPcm(layout);
  return MMSYSERR_NOERROR;
}

MMRESULT acmMetrics(HACMOBJ, UINT metric, void* value) {
  if (!value) return MMSYSERR_INVALPARAM;
  // Only the largest-format metric is answered; every other metric is refused as a bad parameter.
  if (metric != ACM_METRIC_MAX_SIZE_FORMAT) return MMSYSERR_INVALPARAM;
  // The largest format record with its specific bytes that any decoder here takes (MS ADPCM with 7 coefficient
  // pairs: 32 bytes).
  *static_cast<DWORD*>(value) = static_cast<DWORD>(sizeof(WAVEFORMATEX) + 32);
  return MMSYSERR_NOERROR;
}

MMRESULT acmStreamSize(HACMSTREAM stream, DWORD inputBytes, DWORD* outputBytes, DWORD flags) {
  if (!stream) return MMSYSERR_INVALHANDLE;
  if (!outputBytes) return MMSYSERR_INVALPARAM;
  const msacm::SourceLayout& l = stream->layout;
  // PCM bytes one whole block yields; IMA ADPCM mono with 256-byte blocks gives 505 * 1 * 2 =
  // 1010.
  const uint64_t blockOut = static_cast<uint64_t>(l.samplesPerBlock) * l.channels * 2;
  uint64_t result = 0;
  if (flags == ACM_STREAMSIZEF_SOURCE) {
    // Whole source blocks only, a partial one gives nothing: 1000 source bytes of that IMA stream
    // are 3 blocks, 3030 bytes.
    result = static_cast<uint64_t>(inputBytes) / l.blockBytes * blockOut;
  } else if (flags == ACM_STREAMSIZEF_DESTINATION) {
    // Rounds up to whole blocks, in 64 bits so the addition cannot wrap: 2000 PCM bytes need 2
    // blocks, 512 source bytes.
    result = (inputBytes + blockOut - 1) / blockOut * l.blockBytes;
  } else {
    return MMSYSERR_INVALFLAG;
  }
  // A zero result is written but reported not possible; one past 32 bits is refused unwritten.
  if (result > 0xFFFFFFFFu) return ACMERR_NOTPOSSIBLE;
  *outputBytes = static_cast<DWORD>(result);
  return result == 0 ? ACMERR_NOTPOSSIBLE : MMSYSERR_NOERROR;
}

}  // namespace win

PLATFORM_DEFINE_EXPORTS(MsacmFormatExports, PLATFORM_EXPORT_FN(acmFormatSuggest), PLATFORM_EXPORT_FN(acmMetrics),
                        PLATFORM_EXPORT_FN(acmStreamSize));
