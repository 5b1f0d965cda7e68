// The Media Foundation stage: a source reader over the library's own byte stream decodes whatever it can read
// to PCM. Times are in 100-ns units; positions in output bytes.
#include "library/core/tracked_memory.h"
#include "library/core/winapi_table.h"
#include "library/sound/sound_convert_stages.h"
#include "library/sound/windows/media_foundation_byte_stream.h"
#include "library/sound/windows/sound_convert_windows.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>

namespace {

// Media Foundation times count 100-ns units, so one second is 10,000,000. TimeToBytes and the seek
// conversions divide by this value. For example, 2.5 s is 25,000,000.
constexpr int64_t kUnitsPerSecond = 10000000;
// The read buffer's starting capacity. The same amount is added as slack each time the buffer
// grows.
constexpr int kReadBufferStart = 4096;
// Open rounds this up to whole output blocks: a block of 6 gives an output buffer of 4098 bytes.
constexpr int kOutputBufferBytes = 4096;

// Media Foundation is started once per process, by the first open of this stage.
std::atomic<int> MediaFoundationStartedFlag{0};

// Releases the object if there is one and then clears the pointer, so a repeated call releases
// nothing twice.
template <typename T>
void ReleaseCom(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

// True only when both modules are loaded and every entry point this stage calls is present;
// otherwise open returns -1 before it changes any state.
bool FunctionsPresent() {
  WinAPI_EnsureLoaded();
  return WinAPI.mfplat.module && WinAPI.mfreadwrite.module && WinAPI.mfplat.MFStartup &&
         WinAPI.mfreadwrite.MFCreateSourceReaderFromURL && WinAPI.mfreadwrite.MFCreateSourceReaderFromByteStream &&
         WinAPI.mfplat.MFCreateMediaType && WinAPI.mfplat.MFCreateAttributes && WinAPI.mfplat.MFCreateAsyncResult &&
         WinAPI.mfplat.MFInvokeCallback && WinAPI.mfplat.MFCreateWaveFormatExFromMFMediaType &&
         WinAPI.ole32.CoTaskMemFree;
}

// Finds the length by seeking to the end (origin 2) and taking the position there. It then seeks
// back to where the stream was, so the caller's read position is unchanged.
int64_t StreamLength(SOUND_CONVERTER* c) {
  const int64_t here = c->stream.functions.Tell(c->stream.stream);
  c->stream.functions.Seek(c->stream.stream, 0, 2);
  const int64_t end = c->stream.functions.Tell(c->stream.stream);
  c->stream.functions.Seek(c->stream.stream, here, 0);
  return end;
}

// Releases the reader, both types and the byte stream (the read buffer stays).
void ReleaseReader(SOUND_CONVERTER_MF& m) {
  ReleaseCom(m.sample);
  ReleaseCom(m.reader);
  ReleaseCom(m.currentType);
  ReleaseCom(m.requestedType);
  // The byte stream is closed before its last release, so its worker thread is stopped and waited
  // for.
  if (m.byteStream) {
    m.byteStream->Close();
    m.byteStream->Release();
    m.byteStream = nullptr;
  }
}

// A byte stream over the converter's stream and a reader on it, set to PCM on the first audio stream.
bool BuildReader(SOUND_CONVERTER* c) {
  SOUND_CONVERTER_MF& m = c->stageData.mf;
  // The byte stream is given the length measured beforehand, so callers refresh streamLength
  // before each build.
  m.byteStream = CreateSoundConvertMFByteStream(&c->stream, m.streamLength);
  // Any failure leaves the members built so far in place, and the caller frees them through
  // ReleaseReader or FailOpen.
  if (!m.byteStream || FAILED(m.byteStream->Initialize())) return false;
  if (FAILED(WINAPI_FN(mfreadwrite, MFCreateSourceReaderFromByteStream)(m.byteStream, nullptr, &m.reader))) return false;
  if (FAILED(WINAPI_FN(mfplat, MFCreateMediaType)(&m.requestedType))) return false;
  // Asking for audio with the PCM subtype makes the reader decode. The reader chooses the rate,
  // channels and sample size, which are then read back as the current type.
  m.requestedType->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
  m.requestedType->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_PCM);
  if (FAILED(m.reader->SetCurrentMediaType(MF_SOURCE_READER_FIRST_AUDIO_STREAM, nullptr, m.requestedType))) return false;
  if (FAILED(m.reader->GetCurrentMediaType(MF_SOURCE_READER_FIRST_AUDIO_STREAM, &m.currentType))) return false;
  return SUCCEEDED(m.reader->SetStreamSelection(MF_SOURCE_READER_FIRST_AUDIO_STREAM, 1));
}

// GUID_NULL with a VT_I8 value sets the position as a time in 100-ns units. Every caller ignores
// the result.
HRESULT SetReaderPosition(IMFSourceReader* reader, int64_t time) {
  PROPVARIANT position{};
  position.vt = VT_I8;
  position.hVal = time;
  return reader->SetCurrentPosition(GUID_NULL, position);
}

// The block comes from Media Foundation and is freed with CoTaskMemFree in FreeWaveFormat. Null on
// failure.
WAVEFORMATEX* MakeWaveFormat(IMFMediaType* type) {
  WAVEFORMATEX* format = nullptr;
  UINT bytes = 0;
  if (FAILED(WINAPI_FN(mfplat, MFCreateWaveFormatExFromMFMediaType)(type, &format, &bytes, 0))) return nullptr;
  return format;
}

void FreeWaveFormat(WAVEFORMATEX*& format) {
  if (format) WINAPI_FN(ole32, CoTaskMemFree)(format);
  format = nullptr;
}

// Undoes a partial open: frees the format, the reader objects and the read buffer, then resets the
// stage data so nothing is held.
void FailOpen(SOUND_CONVERTER* c, WAVEFORMATEX* format) {
  SOUND_CONVERTER_MF& m = c->stageData.mf;
  FreeWaveFormat(format);
  ReleaseReader(m);
  TrackedFree(m.readBuffer);
  m = SOUND_CONVERTER_MF{};
}

// Example: 15,000,000 units (1.5 s) at 176,400 bytes per second gives 15,000,000 × 176,400 /
// 10,000,000 = 264,600 bytes.
int64_t TimeToBytes(int64_t time, int64_t bytesPerSecond) {
  // 128-bit intermediate: times and rates from files may be large.
  return static_cast<int64_t>(static_cast<__int128>(time) * bytesPerSecond / kUnitsPerSecond);
}

// The stage's next sample into the read buffer; false at the end of the data.
bool ReadNextSample(SOUND_CONVERTER* c) {
  SOUND_CONVERTER_MF& m = c->stageData.mf;
  const int64_t block = c->outputFormat.nBlockAlign;
  bool rebuilt = false;
  for (;;) {
    ReleaseCom(m.sample);
    DWORD flags = 0;
    LONGLONG time = 0;
    // With no reader, for instance after a failed rebuild, E_FAIL sends the call into the rebuild
    // path.
    HRESULT r = m.reader ? m.reader->ReadSample(MF_SOURCE_READER_FIRST_AUDIO_STREAM, 0, nullptr, &flags, &time, &m.sample)
                         : E_FAIL;
    if (FAILED(r)) {
      // Rebuilt once per step: a reader that fails again ends the data.
      if (rebuilt) return false;
      rebuilt = true;
      // A failed read rebuilds everything from scratch, measuring the stream length again first.
      ReleaseReader(m);
      m.streamLength = StreamLength(c);
      if (!BuildReader(c)) return false;
      // The reader is placed back at the current output position. Example: output position 88,200
      // with block 4 at 44,100 Hz gives 22,050 frames, which is 5,000,000 units (0.5 s).
      const int64_t frames = c->outputPosition / block;
      SetReaderPosition(m.reader, static_cast<int64_t>(static_cast<__int128>(frames) * kUnitsPerSecond /
                                                       c->outputFormat.nSamplesPerSec));
      continue;
    }
    // A type-change notice carries no data, so the loop reads again.
    if (flags & MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED) continue;
    // Both the end-of-stream flag and a missing sample end the data.
    if ((flags & MF_SOURCE_READERF_ENDOFSTREAM) || !m.sample) return false;

    IMFMediaBuffer* buffer = nullptr;
    // Gives one buffer even when the sample holds several, so a single copy is enough.
    if (FAILED(m.sample->ConvertToContiguousBuffer(&buffer))) return false;
    BYTE* data = nullptr;
    DWORD length = 0;
    if (FAILED(buffer->Lock(&data, nullptr, &length))) {
      buffer->Release();
      return false;
    }
    // After a seek the reader starts before the target: the part before the output position is dropped, the
    // rest kept (whole blocks), so that a seek lands on its exact sample.
    const int64_t start = TimeToBytes(time, c->outputFormat.nAvgBytesPerSec);
    int64_t skip = 0;
    // Rounded down to whole blocks. Example: output position 10,000, sample start 9,000 and block
    // 6 give a skip of 1000 / 6 × 6 = 996 bytes.
    if (start < c->outputPosition) skip = (c->outputPosition - start) / block * block;
    // A sample that ends before the target is dropped, and the loop reads the next one.
    if (skip >= length) {
      buffer->Unlock();
      buffer->Release();
      continue;
    }
    if (length == 0) {
      buffer->Unlock();
      buffer->Release();
      return false;
    }
    // The buffer grows to the sample's length plus 4096 bytes. It must fit an int, because
    // readBytes and readPosition are ints.
    if (static_cast<int64_t>(length) > m.readBufferCapacity) {
      const int64_t capacity = static_cast<int64_t>(length) + kReadBufferStart;
      if (capacity > std::numeric_limits<int>::max()) {
        buffer->Unlock();
        buffer->Release();
        return false;
      }
      auto* grown = static_cast<uint8_t*>(TrackedAlloc(static_cast<size_t>(capacity), __FILE__, __LINE__));
      if (!grown) {
        buffer->Unlock();
        buffer->Release();
        return false;
      }
      // The old buffer is freed only after the new one has been allocated, so a failed allocation
      // keeps the old buffer.
      TrackedFree(m.readBuffer);
      m.readBuffer = grown;
      m.readBufferCapacity = static_cast<int>(capacity);
    }
    std::memcpy(m.readBuffer, data, length);
    m.readBytes = static_cast<int>(length);
    m.readPosition = static_cast<int>(skip);
    // The copied data counts as read only if the buffer unlocks successfully.
    const bool unlocked = SUCCEEDED(buffer->Unlock());
    buffer->Release();
    return unlocked;
  }
}

}  // namespace

// Opens the stage. It checks the entry points, starts Media Foundation, builds the reader, and
// takes the decoded format from the reader's current type. It then sets the PCM output format, the
// output buffer size and the data size. Returns 0 on success or -1 on failure.
int SoundConvert_MF_Open(SOUND_CONVERTER* c) {
  if (!FunctionsPresent()) return -1;
  SOUND_CONVERTER_MF& m = c->stageData.mf;
  m = SOUND_CONVERTER_MF{};
  m.streamLength = StreamLength(c);
  // The flag is set only after a successful start, so a failed start is tried again by the next
  // open.
  if (!MediaFoundationStartedFlag.load()) {
    if (FAILED(WINAPI_FN(mfplat, MFStartup)(MF_VERSION, MFSTARTUP_FULL))) return -1;
    MediaFoundationStartedFlag = 1;
  }
  WAVEFORMATEX* format = nullptr;
  if (!BuildReader(c) || !(format = MakeWaveFormat(m.currentType))) {
    FailOpen(c, format);
    return -1;
  }
  DWORD flags = 0;
  LONGLONG time = 0;
  // One sample is read to learn the format. If the reader reports a type change, the format is
  // taken from the new current type instead.
  if (SUCCEEDED(m.reader->ReadSample(MF_SOURCE_READER_FIRST_AUDIO_STREAM, 0, nullptr, &flags, &time, &m.sample)) &&
      (flags & MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED)) {
    ReleaseCom(m.currentType);
    FreeWaveFormat(format);
    if (FAILED(m.reader->GetCurrentMediaType(MF_SOURCE_READER_FIRST_AUDIO_STREAM, &m.currentType)) ||
        !(format = MakeWaveFormat(m.currentType))) {
      FailOpen(c, format);
      return -1;
    }
  }
  // Goes back to the start and drops the trial sample, so decoding begins at time 0.
  SetReaderPosition(m.reader, 0);
  ReleaseCom(m.sample);

  PROPVARIANT duration{};
  // Without a duration attribute the duration stays 0, and so do dataSize and OutputSize.
  if (SUCCEEDED(m.reader->GetPresentationAttribute(MF_SOURCE_READER_MEDIASOURCE, MF_PD_DURATION, &duration))) {
    m.duration = static_cast<int64_t>(std::min<ULONGLONG>(duration.uhVal, std::numeric_limits<int64_t>::max()));
  }
  m.readBufferCapacity = kReadBufferStart;
  m.readBuffer = static_cast<uint8_t*>(TrackedAlloc(kReadBufferStart, __FILE__, __LINE__));
  // Fewer than 8 bits per sample gives 0 here, and the open is refused below.
  const int bytesPerSample = format->wBitsPerSample / 8;
  if (!m.readBuffer || format->nChannels == 0 || bytesPerSample == 0 || format->nSamplesPerSec == 0) {
    FailOpen(c, format);
    return -1;
  }
  WAVEFORMATEX& out = c->outputFormat;
  out = WAVEFORMATEX{};
  out.wFormatTag = WAVE_FORMAT_PCM;
  out.nChannels = format->nChannels;
  out.nSamplesPerSec = format->nSamplesPerSec;
  out.wBitsPerSample = format->wBitsPerSample;
  // Example: 2 channels × 2 bytes gives a block of 4, and 4 × 44,100 Hz gives 176,400 bytes per
  // second.
  out.nBlockAlign = static_cast<WORD>(out.nChannels * bytesPerSample);
  out.nAvgBytesPerSec = out.nBlockAlign * out.nSamplesPerSec;
  c->outputBufferSize = (kOutputBufferBytes + out.nBlockAlign - 1) / out.nBlockAlign * out.nBlockAlign;
  c->dataSize = TimeToBytes(m.duration, out.nAvgBytesPerSec);
  FreeWaveFormat(format);
  c->stageKind = kSoundStageMediaFoundation;
  return 0;
}

// Fills outputBuffer with whole blocks, up to outputBufferSize bytes, from what is left of the
// current sample. It reads the next sample when less than a block remains. Returns -1 at the end
// of the data.
int SoundConvert_MF_Decode(SOUND_CONVERTER* c) {
  SOUND_CONVERTER_MF& m = c->stageData.mf;
  const int block = c->outputFormat.nBlockAlign;
  // A sample's partial block at its end is never copied: the next sample starts on a whole block again.
  if (m.readBytes - m.readPosition < block) {
    m.readBytes = 0;
    m.readPosition = 0;
    if (!ReadNextSample(c)) return -1;
    // A new sample holding less than one block after its skip also ends the data.
    if (m.readBytes - m.readPosition < block) return -1;
  }
  // Example: 10,002 bytes left, an output size of 4096 and block 6 give min(10,002, 4096) = 4096,
  // cut to 4092.
  int64_t amount = std::min<int64_t>(m.readBytes - m.readPosition, c->outputBufferSize);
  amount -= amount % block;
  std::memcpy(c->outputBuffer, m.readBuffer + m.readPosition, static_cast<size_t>(amount));
  m.readPosition += static_cast<int>(amount);
  c->validBytes = amount;
  return 0;
}

// The sample argument counts frames, and a negative value is treated as 0. Example: 44,100 frames
// at 44,100 Hz gives a time of 10,000,000 units.
int SoundConvert_MF_Seek(SOUND_CONVERTER* c, int64_t sample) {
  SOUND_CONVERTER_MF& m = c->stageData.mf;
  const uint64_t frames = static_cast<uint64_t>(std::max<int64_t>(sample, 0));
  const uint64_t time = static_cast<uint64_t>(static_cast<unsigned __int128>(frames) * kUnitsPerSecond /
                                              c->outputFormat.nSamplesPerSec);
  // The time is capped at the largest int64 before it is passed to the reader.
  if (m.reader) SetReaderPosition(m.reader, static_cast<int64_t>(std::min<uint64_t>(time, std::numeric_limits<int64_t>::max())));
  // Everything buffered is dropped, so the next Decode reads from the new reader position.
  m.readBytes = 0;
  m.readPosition = 0;
  c->validBytes = 0;
  c->takenBytes = 0;
  // ReadNextSample compares each sample's start time against this position to drop data that comes
  // before the target.
  c->outputPosition = SoundConvertScale(static_cast<int64_t>(frames), c->outputFormat.nBlockAlign);
  return 0;
}

// Computed the same way as dataSize at open.
int64_t SoundConvert_MF_OutputSize(SOUND_CONVERTER* c) {
  return TimeToBytes(c->stageData.mf.duration, c->outputFormat.nAvgBytesPerSec);
}

// Releases the reader objects and the read buffer, then resets the stage data.
int SoundConvert_MF_Close(SOUND_CONVERTER* c) {
  SOUND_CONVERTER_MF& m = c->stageData.mf;
  ReleaseReader(m);
  TrackedFree(m.readBuffer);
  m = SOUND_CONVERTER_MF{};
  return 0;
}
