// libFuzzer target: arbitrary bytes as a movie file through the video source reader, driven as the movie player
// drives it: opened by its path, asked for its type and duration, set to IYUV, read frame by frame, set back to a
// position and read on. Input: one byte of options (bits 0-2: where the seek lands, in eighths of the duration;
// bit 3: read on to the end rather than eight frames), then the file's bytes: any container FFmpeg knows and the
// streams in it. Every sample must hold the IYUV planes of the size the type gave, at their rounded strides and
// rows. Inputs worth keeping go to tests/fixtures/fuzz/mf_video_reader/.
#include "fuzz/fuzz_scratch.h"
#include "platform/include/win_media_foundation.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

template <typename T>
void Release(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

int RoundUp(int value, int step) { return (value + step - 1) / step * step; }

// The bytes of an IYUV frame of w x h as the reader lays it out: Y, then U and V, at strides and rows rounded up.
size_t LaidOutBytes(int w, int h) {
  return static_cast<size_t>(RoundUp(w, 16)) * RoundUp(h, 32) + 2 * static_cast<size_t>(RoundUp(w / 2, 8)) * RoundUp(h / 2, 16);
}

// Reads up to `count` samples; each must be laid out for the frame size. False at the end of the stream or on
// a failure.
bool ReadSamples(IMFSourceReader* reader, int count, size_t expected) {
  for (int i = 0; i < count; ++i) {
    DWORD actual = 0, flags = 0;
    LONGLONG time = 0;
    IMFSample* sample = nullptr;
    const HRESULT r = reader->ReadSample(MF_SOURCE_READER_FIRST_VIDEO_STREAM, 0, &actual, &flags, &time, &sample);
    if (FAILED(r) || (flags & MF_SOURCE_READERF_ENDOFSTREAM)) {
      Release(sample);
      return false;
    }
    if (!sample) __builtin_trap();  // neither a sample nor the end
    IMFMediaBuffer* buffer = nullptr;
    if (FAILED(sample->ConvertToContiguousBuffer(&buffer)) || !buffer) __builtin_trap();
    BYTE* bytes = nullptr;
    DWORD length = 0, capacity = 0;
    if (FAILED(buffer->Lock(&bytes, &capacity, &length))) __builtin_trap();
    if (length != expected || !bytes) __builtin_trap();
    buffer->Unlock();
    Release(buffer);
    Release(sample);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 18) return 0;
  static const std::filesystem::path file = fuzz::ScratchFolder() / "movie";
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  const std::string narrow = file.string();
  const std::u16string path(narrow.begin(), narrow.end());

  IMFSourceReader* reader = nullptr;
  if (FAILED(win::MFCreateSourceReaderFromURL(path.c_str(), nullptr, &reader)) || !reader) return 0;
  IMFMediaType* native = nullptr;
  QWORD frameSize = 0, rate = 0;
  if (reader->GetCurrentMediaType(MF_SOURCE_READER_FIRST_VIDEO_STREAM, &native) != S_OK || !native ||
      FAILED(native->GetUINT64(MF_MT_FRAME_SIZE, &frameSize)) || FAILED(native->GetUINT64(MF_MT_FRAME_RATE, &rate))) {
    __builtin_trap();  // an open reader always has its type
  }
  Release(native);
  const int width = static_cast<int>(frameSize >> 32), height = static_cast<int>(frameSize & 0xFFFFFFFFu);
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) __builtin_trap();
  PROPVARIANT duration{};
  const bool timed = reader->GetPresentationAttribute(MF_SOURCE_READER_MEDIASOURCE, MF_PD_DURATION, &duration) == S_OK;

  IMFMediaType* output = nullptr;
  if (SUCCEEDED(win::MFCreateMediaType(&output)) && output) {
    output->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    output->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_IYUV);
    output->SetUINT64(MF_MT_FRAME_SIZE, frameSize);
    if (FAILED(reader->SetCurrentMediaType(MF_SOURCE_READER_FIRST_VIDEO_STREAM, nullptr, output))) __builtin_trap();
  }
  Release(output);

  const size_t expected = LaidOutBytes(width, height);
  const int count = (data[0] & 8) ? 64 : 8;
  ReadSamples(reader, count, expected);
  PROPVARIANT position{};
  position.vt = VT_I8;
  position.hVal = timed ? static_cast<LONGLONG>(duration.uhVal / 8 * (data[0] & 7)) : 0;
  if (SUCCEEDED(reader->SetCurrentPosition(GUID_NULL, position))) ReadSamples(reader, 4, expected);
  Release(reader);
  return 0;
}
