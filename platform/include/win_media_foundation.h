// Media Foundation ("Mfplat.dll", "Mfreadwrite.dll"): attribute stores, media types, asynchronous results, byte
// streams and the source reader. Written for this project from what the library expects of them: each interface
// holds only the operations the library calls, in Windows' order. Times are in 100-ns units.
#pragma once

#include "platform/include/win_com.h"
#include "platform/include/win_propvariant.h"
#include "platform/include/win_wave_format.h"
#include "platform/include/windows_types.h"

using QWORD = uint64_t;

inline constexpr GUID GUID_NULL{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
// Media types follow the wave-format scheme: the four-character code or tag, then a fixed tail.
inline constexpr GUID MFMediaType_Audio{0x73647561, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID MFAudioFormat_PCM{0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID MFMediaType_Video{0x73646976, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
// Planar 4:2:0: the Y plane, then U, then V.
inline constexpr GUID MFVideoFormat_IYUV{0x56555949, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
// Attribute keys and interface ids of this platform.
inline constexpr GUID MF_MT_MAJOR_TYPE{0x5A4D4601, 0x0001, 0x4D46, {0x9B, 0x01, 'Z', 'A', 'R', 'V', 'M', 'F'}};
inline constexpr GUID MF_MT_SUBTYPE{0x5A4D4601, 0x0002, 0x4D46, {0x9B, 0x01, 'Z', 'A', 'R', 'V', 'M', 'F'}};
inline constexpr GUID MF_MT_AUDIO_NUM_CHANNELS{0x5A4D4601, 0x0003, 0x4D46, {0x9B, 0x01, 'Z', 'A', 'R', 'V', 'M', 'F'}};
inline constexpr GUID MF_MT_AUDIO_SAMPLES_PER_SECOND{0x5A4D4601, 0x0004, 0x4D46, {0x9B, 0x01, 'Z', 'A', 'R', 'V', 'M', 'F'}};
inline constexpr GUID MF_MT_AUDIO_BITS_PER_SAMPLE{0x5A4D4601, 0x0005, 0x4D46, {0x9B, 0x01, 'Z', 'A', 'R', 'V', 'M', 'F'}};
inline constexpr GUID MF_MT_AUDIO_BLOCK_ALIGNMENT{0x5A4D4601, 0x0006, 0x4D46, {0x9B, 0x01, 'Z', 'A', 'R', 'V', 'M', 'F'}};
inline constexpr GUID MF_MT_AUDIO_AVG_BYTES_PER_SECOND{0x5A4D4601, 0x0007, 0x4D46, {0x9B, 0x01, 'Z', 'A', 'R', 'V', 'M', 'F'}};
inline constexpr GUID MF_PD_DURATION{0x5A4D4601, 0x0008, 0x4D46, {0x9B, 0x01, 'Z', 'A', 'R', 'V', 'M', 'F'}};
// Video attributes: sizes, rates and ratios are two 32-bit halves of one 64-bit value, the first in the high half.
inline constexpr GUID MF_MT_FRAME_SIZE{0x5A4D4601, 0x0009, 0x4D46, {0x9B, 0x01, 'Z', 'A', 'R', 'V', 'M', 'F'}};
inline constexpr GUID MF_MT_FRAME_RATE{0x5A4D4601, 0x000A, 0x4D46, {0x9B, 0x01, 'Z', 'A', 'R', 'V', 'M', 'F'}};
inline constexpr GUID MF_MT_PIXEL_ASPECT_RATIO{0x5A4D4601, 0x000B, 0x4D46, {0x9B, 0x01, 'Z', 'A', 'R', 'V', 'M', 'F'}};
inline constexpr GUID MF_MT_DEFAULT_STRIDE{0x5A4D4601, 0x000C, 0x4D46, {0x9B, 0x01, 'Z', 'A', 'R', 'V', 'M', 'F'}};
inline constexpr GUID MF_MT_ALL_SAMPLES_INDEPENDENT{0x5A4D4601, 0x000D, 0x4D46, {0x9B, 0x01, 'Z', 'A', 'R', 'V', 'M', 'F'}};
inline constexpr GUID IID_IMFAttributes{0x5A4D4602, 0x0001, 0x4D46, {0x9B, 0x02, 'Z', 'A', 'R', 'V', 'M', 'F'}};
inline constexpr GUID IID_IMFMediaType{0x5A4D4602, 0x0002, 0x4D46, {0x9B, 0x02, 'Z', 'A', 'R', 'V', 'M', 'F'}};
inline constexpr GUID IID_IMFByteStream{0x5A4D4602, 0x0003, 0x4D46, {0x9B, 0x02, 'Z', 'A', 'R', 'V', 'M', 'F'}};
inline constexpr GUID IID_IMFAsyncResult{0x5A4D4602, 0x0004, 0x4D46, {0x9B, 0x02, 'Z', 'A', 'R', 'V', 'M', 'F'}};
inline constexpr GUID IID_IMFAsyncCallback{0x5A4D4602, 0x0005, 0x4D46, {0x9B, 0x02, 'Z', 'A', 'R', 'V', 'M', 'F'}};
inline constexpr GUID IID_IMFSourceReader{0x5A4D4602, 0x0006, 0x4D46, {0x9B, 0x02, 'Z', 'A', 'R', 'V', 'M', 'F'}};

inline constexpr ULONG MF_VERSION = 0x20070;
inline constexpr DWORD MFSTARTUP_FULL = 0;
inline constexpr DWORD MF_SOURCE_READER_FIRST_VIDEO_STREAM = 0xFFFFFFFC;
inline constexpr DWORD MF_SOURCE_READER_FIRST_AUDIO_STREAM = 0xFFFFFFFD;
inline constexpr DWORD MF_SOURCE_READER_MEDIASOURCE = 0xFFFFFFFF;
inline constexpr DWORD MF_SOURCE_READERF_ERROR = 0x1;
inline constexpr DWORD MF_SOURCE_READERF_ENDOFSTREAM = 0x2;
inline constexpr DWORD MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED = 0x20;
inline constexpr DWORD MFBYTESTREAM_IS_READABLE = 0x1;
inline constexpr DWORD MFBYTESTREAM_IS_SEEKABLE = 0x4;
inline constexpr HRESULT MF_E_INVALIDMEDIATYPE = static_cast<HRESULT>(0xC00D36B4u);
inline constexpr HRESULT MF_E_ATTRIBUTENOTFOUND = static_cast<HRESULT>(0xC00D36E6u);
inline constexpr HRESULT MF_E_UNSUPPORTED_BYTESTREAM_TYPE = static_cast<HRESULT>(0xC00D36C4u);
inline constexpr HRESULT MF_E_INVALIDSTREAMNUMBER = static_cast<HRESULT>(0xC00D36B3u);
inline constexpr HRESULT MF_E_NOT_INITIALIZED = static_cast<HRESULT>(0xC00D36B6u);

enum MFBYTESTREAM_SEEK_ORIGIN { msoBegin = 0, msoCurrent = 1 };


struct IMFAttributes : IUnknown {
  virtual HRESULT GetUINT32(const GUID& key, UINT* value) = 0;
  virtual HRESULT GetUINT64(const GUID& key, QWORD* value) = 0;
  virtual HRESULT GetGUID(const GUID& key, GUID* value) = 0;
  virtual HRESULT SetUINT32(const GUID& key, UINT value) = 0;
  virtual HRESULT SetUINT64(const GUID& key, QWORD value) = 0;
  virtual HRESULT SetGUID(const GUID& key, const GUID& value) = 0;
  virtual HRESULT GetCount(UINT* count) = 0;

 protected:
  ~IMFAttributes() = default;
};

struct IMFMediaType : IMFAttributes {
 protected:
  ~IMFMediaType() = default;
};

struct IMFAsyncResult : IUnknown {
  virtual HRESULT GetState(IUnknown** state) = 0;
  virtual HRESULT GetStatus() = 0;
  virtual HRESULT SetStatus(HRESULT status) = 0;
  virtual HRESULT GetObject(IUnknown** object) = 0;
  virtual IUnknown* GetStateNoAddRef() = 0;

 protected:
  ~IMFAsyncResult() = default;
};

struct IMFAsyncCallback : IUnknown {
  virtual HRESULT GetParameters(DWORD* flags, DWORD* queue) = 0;
  virtual HRESULT Invoke(IMFAsyncResult* result) = 0;

 protected:
  ~IMFAsyncCallback() = default;
};

struct IMFByteStream : IUnknown {
  virtual HRESULT GetCapabilities(DWORD* capabilities) = 0;
  virtual HRESULT GetLength(QWORD* length) = 0;
  virtual HRESULT SetLength(QWORD length) = 0;
  virtual HRESULT GetCurrentPosition(QWORD* position) = 0;
  virtual HRESULT SetCurrentPosition(QWORD position) = 0;
  virtual HRESULT IsEndOfStream(BOOL* end) = 0;
  virtual HRESULT Read(BYTE* buffer, ULONG bytes, ULONG* read) = 0;
  virtual HRESULT BeginRead(BYTE* buffer, ULONG bytes, IMFAsyncCallback* callback, IUnknown* state) = 0;
  virtual HRESULT EndRead(IMFAsyncResult* result, ULONG* read) = 0;
  virtual HRESULT Write(const BYTE* buffer, ULONG bytes, ULONG* written) = 0;
  virtual HRESULT BeginWrite(const BYTE* buffer, ULONG bytes, IMFAsyncCallback* callback, IUnknown* state) = 0;
  virtual HRESULT EndWrite(IMFAsyncResult* result, ULONG* written) = 0;
  virtual HRESULT Seek(MFBYTESTREAM_SEEK_ORIGIN origin, LONGLONG offset, DWORD flags, QWORD* position) = 0;
  virtual HRESULT Flush() = 0;
  virtual HRESULT Close() = 0;

 protected:
  ~IMFByteStream() = default;
};

struct IMFMediaBuffer : IUnknown {
  virtual HRESULT Lock(BYTE** data, DWORD* maxLength, DWORD* currentLength) = 0;
  virtual HRESULT Unlock() = 0;
  virtual HRESULT GetCurrentLength(DWORD* length) = 0;

 protected:
  ~IMFMediaBuffer() = default;
};

struct IMFSample : IUnknown {
  virtual HRESULT GetSampleTime(LONGLONG* time) = 0;
  virtual HRESULT ConvertToContiguousBuffer(IMFMediaBuffer** buffer) = 0;
  virtual HRESULT GetBufferByIndex(DWORD index, IMFMediaBuffer** buffer) = 0;

 protected:
  ~IMFSample() = default;
};

struct IMFSourceReader : IUnknown {
  virtual HRESULT SetStreamSelection(DWORD stream, BOOL selected) = 0;
  virtual HRESULT GetCurrentMediaType(DWORD stream, IMFMediaType** type) = 0;
  virtual HRESULT SetCurrentMediaType(DWORD stream, DWORD* reserved, IMFMediaType* type) = 0;
  virtual HRESULT SetCurrentPosition(const GUID& timeFormat, const PROPVARIANT& position) = 0;
  virtual HRESULT ReadSample(DWORD stream, DWORD controlFlags, DWORD* actualStream, DWORD* streamFlags,
                             LONGLONG* timestamp, IMFSample** sample) = 0;
  virtual HRESULT GetPresentationAttribute(DWORD stream, const GUID& key, PROPVARIANT* value) = 0;

 protected:
  ~IMFSourceReader() = default;
};

namespace win {

HRESULT MFStartup(ULONG version, DWORD flags);
HRESULT MFShutdown();
HRESULT MFCreateAttributes(IMFAttributes** attributes, UINT initialSize);
HRESULT MFCreateMediaType(IMFMediaType** type);
// The wave format of an audio media type, allocated with CoTaskMemAlloc (the caller frees it with CoTaskMemFree).
HRESULT MFCreateWaveFormatExFromMFMediaType(IMFMediaType* type, WAVEFORMATEX** format, UINT* bytes, UINT flags);
HRESULT MFCreateAsyncResult(IUnknown* object, IMFAsyncCallback* callback, IUnknown* state, IMFAsyncResult** result);
// Calls the result's callback (here on the calling thread).
HRESULT MFInvokeCallback(IMFAsyncResult* result);
// A reader of the first video stream of a file (the path's "\\" separators and letter case are resolved as the
// file functions do): IYUV samples, one contiguous buffer each, laid out with the Y stride rounded up to 16,
// the Y rows to 32, the chroma stride to 8 and the chroma rows to 16; time stamps from the stream's start.
HRESULT MFCreateSourceReaderFromURL(LPCWSTR url, IMFAttributes* attributes, IMFSourceReader** reader);
HRESULT MFCreateSourceReaderFromByteStream(IMFByteStream* stream, IMFAttributes* attributes, IMFSourceReader** reader);

}  // namespace win
