// The Audio Compression Manager ("msacm32.dll"): conversion streams from a compressed sound format to PCM.
// Written for this project from what the library expects of it. A format is a WAVEFORMATEX record followed in
// memory by its cbSize format-specific bytes, which start at sizeof(WAVEFORMATEX) (WaveFormatExtra).
#pragma once

#include "platform/include/win_mm_result.h"
#include "platform/include/win_wave_format.h"
#include "platform/include/windows_types.h"

struct HACMDRIVER__;
using HACMDRIVER = HACMDRIVER__*;
struct HACMSTREAM__;
using HACMSTREAM = HACMSTREAM__*;
struct HACMOBJ__;
using HACMOBJ = HACMOBJ__*;

inline constexpr MMRESULT ACMERR_NOTPOSSIBLE = 512;
inline constexpr MMRESULT ACMERR_UNPREPARED = 514;

inline constexpr DWORD ACM_FORMATSUGGESTF_WFORMATTAG = 0x00010000;
inline constexpr DWORD ACM_STREAMOPENF_QUERY = 0x00000001;
inline constexpr DWORD ACM_STREAMOPENF_NONREALTIME = 0x00000004;
inline constexpr DWORD ACM_STREAMCONVERTF_BLOCKALIGN = 0x00000004;
inline constexpr DWORD ACM_STREAMSIZEF_SOURCE = 0x00000000;
inline constexpr DWORD ACM_STREAMSIZEF_DESTINATION = 0x00000001;
inline constexpr UINT ACM_METRIC_MAX_SIZE_FORMAT = 50;
inline constexpr DWORD ACMSTREAMHEADER_STATUSF_DONE = 0x00010000;
inline constexpr DWORD ACMSTREAMHEADER_STATUSF_PREPARED = 0x00020000;

inline constexpr WORD WAVE_FORMAT_ADPCM = 0x0002;
inline constexpr WORD WAVE_FORMAT_ALAW = 0x0006;
inline constexpr WORD WAVE_FORMAT_MULAW = 0x0007;
inline constexpr WORD WAVE_FORMAT_IMA_ADPCM = 0x0011;
inline constexpr WORD WAVE_FORMAT_GSM610 = 0x0031;
inline constexpr WORD WAVE_FORMAT_MPEGLAYER3 = 0x0055;

// The format-specific bytes that follow a format record in memory.
inline const BYTE* WaveFormatExtra(const WAVEFORMATEX* format) {
  return reinterpret_cast<const BYTE*>(format) + sizeof(WAVEFORMATEX);
}

// The MPEG Layer-3 format: a format record followed in memory by its 12 specific bytes (WaveFormatExtra), laid
// out as in a WAVE file's "fmt " chunk: wID at 0, fdwFlags at 2, nBlockSize at 6, nFramesPerBlock at 8,
// nCodecDelay at 10. They are read and written at those offsets: a record with the fields in C++ order would put
// them elsewhere (fdwFlags aligned to 4), so that the bytes copied from a file would read as other fields.
inline constexpr WORD MPEGLAYER3_ID_MPEG = 1;
inline constexpr WORD kMpegLayer3ExtraBytes = 12;
struct MPEGLAYER3_FIELDS {
  WORD wID;
  DWORD fdwFlags;         // the first frame's padding bit
  WORD nBlockSize;        // bytes of one frame
  WORD nFramesPerBlock;
  WORD nCodecDelay;       // samples
};
// The fields from the specific bytes; the caller has checked that cbSize covers kMpegLayer3ExtraBytes.
inline MPEGLAYER3_FIELDS ReadMpegLayer3Fields(const WAVEFORMATEX* format) {
  const BYTE* e = WaveFormatExtra(format);
  auto word = [e](int at) { return static_cast<WORD>(e[at] | e[at + 1] << 8); };
  return {word(0), static_cast<DWORD>(word(2) | static_cast<DWORD>(word(4)) << 16), word(6), word(8), word(10)};
}
// Writes the fields into the specific bytes, which must have room for kMpegLayer3ExtraBytes.
inline void WriteMpegLayer3Fields(WAVEFORMATEX* format, const MPEGLAYER3_FIELDS& fields) {
  BYTE* e = reinterpret_cast<BYTE*>(format) + sizeof(WAVEFORMATEX);
  auto put = [e](int at, DWORD value, int bytes) {
    for (int i = 0; i < bytes; ++i) e[at + i] = static_cast<BYTE>(value >> (8 * i));
  };
  put(0, fields.wID, 2);
  put(2, fields.fdwFlags, 4);
  put(6, fields.nBlockSize, 2);
  put(8, fields.nFramesPerBlock, 2);
  put(10, fields.nCodecDelay, 2);
}

// One conversion: the caller's source and destination; the stream reports the bytes it used and made.
struct ACMSTREAMHEADER {
  DWORD cbStruct;
  DWORD fdwStatus;
  DWORD_PTR dwUser;
  BYTE* pbSrc;
  DWORD cbSrcLength;
  DWORD cbSrcLengthUsed;
  DWORD_PTR dwSrcUser;
  BYTE* pbDst;
  DWORD cbDstLength;
  DWORD cbDstLengthUsed;
  DWORD_PTR dwDstUser;
  DWORD dwReservedDriver[10];
};

namespace win {

MMRESULT acmFormatSuggest(HACMDRIVER driver, WAVEFORMATEX* source, WAVEFORMATEX* destination, DWORD destinationBytes,
                          DWORD flags);
MMRESULT acmStreamOpen(HACMSTREAM* stream, HACMDRIVER driver, WAVEFORMATEX* source, WAVEFORMATEX* destination,
                       void* filter, DWORD_PTR callback, DWORD_PTR instance, DWORD flags);
MMRESULT acmStreamClose(HACMSTREAM stream, DWORD flags);
MMRESULT acmMetrics(HACMOBJ object, UINT metric, void* value);
MMRESULT acmStreamPrepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags);
MMRESULT acmStreamConvert(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags);
MMRESULT acmStreamUnprepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags);
MMRESULT acmStreamSize(HACMSTREAM stream, DWORD inputBytes, DWORD* outputBytes, DWORD flags);

}  // namespace win
