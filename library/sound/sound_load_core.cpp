// The core of every load: a memory image decoded whole into PCM shared by one to ten buffers, or handed to the
// stream code; the buffers of a handle; duplicates; and the two byte helpers (a whole file, a WAVE image).
#include "library/core/log.h"
#include "library/core/tracked_memory.h"
#include "library/file/file_system.h"
#include "library/sound/sound_handle.h"
#include "library/sound/sound_load.h"
#include "library/sound/sound_system.h"
#include "library/sound/soft_sound.h"
#include "library/sound/sound_rate_convert.h"
#include "library/sound/sound_settings.h"
#include "library/sound/stream_sound.h"
#include "library/sound/windows/sound_output.h"

#include <cstring>

namespace {

// Little-endian writers for the WAVE header: Put32 of 0x12345678 stores the bytes 78 56 34 12.
void Put16(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}
void Put32(uint8_t* at, uint32_t value) {
  Put16(at, value & 0xFFFF);
  Put16(at + 2, value >> 16);
}

// Copies the PCM into every buffer of the handle; each may hand back one region or two.
int CopyPcmIntoBuffers(SOUND_HANDLE_DATA* r) {
  for (int i = 0; i < r->bufferCount; ++i) {
    void* region[2] = {nullptr, nullptr};
    uint32_t bytes[2] = {0, 0};
    // Each buffer is locked over the whole PCM size from offset 0.
    if (SndBuf_Lock(&r->buffers[i], 0, r->pcmBytes, &region[0], &bytes[0], &region[1], &bytes[1]) < 0) {
      LogWriteTextUTF16LE(u"サウンドデータの転送に失敗しました_1");
      return -1;
    }
    const auto* pcm = static_cast<const uint8_t*>(r->pcm);
    uint32_t copied = 0;
    for (int k = 0; k < 2; ++k) {
      // Copies at most what remains. With 1000 PCM bytes and regions of 600 and 400, 600 go to the
      // first region and 400 to the second; any surplus region space is left as it is.
      const uint32_t n = bytes[k] < r->pcmBytes - copied ? bytes[k] : r->pcmBytes - copied;
      if (region[k] && n) std::memcpy(region[k], pcm + copied, n);
      copied += n;
    }
    if (SndBuf_Unlock(&r->buffers[i], region[0], bytes[0], region[1], bytes[1]) < 0) {
      LogWriteTextUTF16LE(u"サウンドデータの転送に失敗しました_2");
      return -1;
    }
  }
  return 0;
}

// Releases the first count buffers that are marked valid, undoing a partly built set.
void ReleaseBuffers(SOUND_HANDLE_DATA* r, int count) {
  for (int i = 0; i < count; ++i) {
    if (r->buffers[i].valid) SndBuf_Release(&r->buffers[i]);
  }
}

}  // namespace

// Milliseconds win when both are set: with ms 0/0 and samples 100/5000, only the sample positions
// are applied. Neither is applied when ignoreLoop is set.
void ApplyLoopPositionsAtLoad(const SOUND_LOAD_PARAM* p, int handle, int loading) {
  if (p->loopStartMs != p->loopEndMs && p->ignoreLoop == 0) {
    ApplyLoopTimesAtLoad(p->loopStartMs, p->loopEndMs, handle, loading);
  } else if (p->loopStartSample != p->loopEndSample && p->ignoreLoop == 0) {
    ApplyLoopSamplesAtLoad(p->loopStartSample, p->loopEndSample, handle, loading);
  }
}

// Answers 0 with a tracked block the caller frees, or -1 with nothing kept and *data and *size
// untouched.
int LoadFileToMemory(const char16_t* path, void** data, size_t* size, int logging) {
  void* stream = StreamForward_Open(path, 0, 1, 0);
  if (!stream) {
    if (logging) LogWriteFormatWide(u"File Open Error : %s", path);
    return -1;
  }
  StreamForward_Seek(stream, 0, 2);
  const int64_t length = StreamForward_Tell(stream);
  StreamForward_Seek(stream, 0, 0);
  // A memory stream over the bytes holds at most 32 bits of size.
  if (length < 0 || length > 0xFFFFFFFFLL) {
    StreamForward_Close(stream);
    return -1;
  }
  // An empty file still gets a one-byte block so the allocation has a size. The read is then
  // skipped and the size returned is 0.
  void* block = TrackedAlloc(length > 0 ? static_cast<size_t>(length) : 1, __FILE__, __LINE__);
  if (!block) {
    if (logging) LogWriteFormatWide(u"File Load : Memory Alloc Error : %s", path);
    StreamForward_Close(stream);
    return -1;
  }
  const size_t read = length > 0 ? StreamForward_Read(block, 1, static_cast<size_t>(length), stream) : 0;
  StreamForward_Close(stream);
  // A file that shrank since its size was taken would leave bytes never written.
  if (read != static_cast<size_t>(length)) {
    TrackedFree(block);
    return -1;
  }
  *data = block;
  *size = static_cast<size_t>(length);
  return 0;
}

// Builds the RIFF, fmt and data chunks in one block of 12 + 8 + formatSize + 8 header bytes, so
// formatSize 18 gives 46 bytes before the PCM.
int MakeWaveFileImage(void** image, size_t* imageSize, const WAVEFORMATEX* format, int formatSize, const void* pcm,
                      size_t pcmSize) {
  const size_t total = pcmSize + static_cast<size_t>(formatSize) + 28;
  auto* out = static_cast<uint8_t*>(TrackedAlloc(total, __FILE__, __LINE__));
  if (!out) {
    LogWriteTextUTF16LE(u"仮WAVEファイルイメージ用のメモリ確保に失敗しました\n");
    return -1;
  }
  std::memcpy(out, "RIFF", 4);
  // The RIFF size counts everything after its own 8-byte chunk header.
  Put32(out + 4, static_cast<uint32_t>(total - 8));
  std::memcpy(out + 8, "WAVE", 4);
  std::memcpy(out + 12, "fmt ", 4);
  Put32(out + 16, static_cast<uint32_t>(formatSize));
  uint8_t* f = out + 20;
  uint8_t fields[18];
  Put16(fields, format->wFormatTag);
  Put16(fields + 2, format->nChannels);
  Put32(fields + 4, format->nSamplesPerSec);
  Put32(fields + 8, format->nAvgBytesPerSec);
  Put16(fields + 12, format->nBlockAlign);
  Put16(fields + 14, format->wBitsPerSample);
  Put16(fields + 16, format->cbSize);
  // The format area is zeroed and then gets the first min(formatSize, 18) field bytes. A
  // formatSize of 16 drops cbSize, and anything above 18 stays zero padding.
  std::memset(f, 0, static_cast<size_t>(formatSize));
  std::memcpy(f, fields, formatSize < 18 ? static_cast<size_t>(formatSize) : 18);
  uint8_t* d = f + formatSize;
  std::memcpy(d, "data", 4);
  Put32(d + 4, static_cast<uint32_t>(pcmSize));
  if (pcmSize) std::memcpy(d + 8, pcm, pcmSize);
  *image = out;
  *imageSize = total;
  return 0;
}

// Kind 1 makes a single buffer of pcmBytes and enters the handle in the stream list. Other kinds
// make bufferCount buffers, the first created and the rest duplicated from it. With a source
// handle, the source's format and size are used and every buffer is duplicated from the source's
// first buffer; kind 1 is refused with a source.
int SetupSoundHandleBuffers(const WAVEFORMATEX* format, uint32_t pcmBytes, int kind, int bufferCount, int handle,
                            int sourceHandle, int loading) {
  SOUND_HANDLE_DATA* r = ResolveSoundHandle(handle, loading);
  if (!r) return -1;
  SOUND_HANDLE_DATA* source = nullptr;
  if (sourceHandle != -1) {
    source = ResolveSoundHandle(sourceHandle, loading);
    if (!source || kind == 1) return -1;
    format = &source->format;
    pcmBytes = source->pcmBytes;
  }
  if (kind == 1) {
    if (SndBuf_Create(&r->buffers[0], pcmBytes, format, nullptr, 1, 0, r->is3D) < 0) {
      LogWriteTextUTF16LE(u"ストリーム風サウンドバッファの作成に失敗しました\n");
      return -1;
    }
    r->bufferCount = 1;
  } else {
    int made = 0;
    for (int i = 0; i < bufferCount; ++i) {
      int created;
      if (i == 0 && !source) {
        created = SndBuf_Create(&r->buffers[0], pcmBytes, format, nullptr, 0, 0, r->is3D);
      } else {
        SOUNDBUFFER* original = source ? &source->buffers[0] : &r->buffers[0];
        if (SndBuf_CreateDuplicate(&r->buffers[i], original, r->is3D) == 0) {
          ++made;
          continue;
        }
        // A failed duplicate after the first ends the loop with the buffers made so far, so asking
        // for 4 where the third fails leaves 2 and still succeeds. Only the first buffer from a
        // source falls back to a fresh one.
        if (!(i == 0 && source)) break;
        created = SndBuf_Create(&r->buffers[0], pcmBytes, format, nullptr, 0, 0, r->is3D);
      }
      // A failed creation releases what was made and fails.
      if (created < 0) {
        ReleaseBuffers(r, made);
        LogWriteTextUTF16LE(u"DirectSoundBuffer の作成に失敗しました\n");
        return -1;
      }
      ++made;
    }
    r->bufferCount = made;
  }
  r->kind = kind;
  if (kind == 1) {
    // The stream list is shared, so the entry is made under its lock.
    SectionLockEnter(&SoundSystem.streamListLock, __FILE__, __LINE__);
    HandleListAdd(&SoundSystem.streamListHead, &r->streamListNode, handle, r);
    SectionLockLeave(&SoundSystem.streamListLock);
  }
  return 0;
}

// param may be rewritten: dataKind becomes 2 whenever the whole-PCM attempt falls back to
// streaming, and the loop samples take an embedded loop area.
int LoadSoundMemByMemImageBase(SOUND_LOAD_PARAM* param, int handle, const void* image, size_t size,
                               int bufferCount, int ringSource, int loading) {
  if (!IsSoundOutputStarted() || bufferCount > kSoundHandleMaxBuffers) return -1;

  // Rate options come first: the image is decoded into a software sound, converted onto the
  // handle, and the software sound is then deleted.
  if (param->pitchOptionOn || param->lengthOptionOn) {
    const int soft = LoadSoftSound(param, nullptr, image, static_cast<int>(size), 0);
    if (soft < 0) {
      LogWriteTextUTF16LE(u"LoadSoundMemByMemImageBase Error 1");
      return -1;
    }
    const int code = LoadSoundWithRateOptions(handle, param, soft, bufferCount, loading);
    DeleteSoftSound(soft);
    if (code < 0) {
      LogWriteFormatUTF16LE(u"LoadSoundMemByMemImageBase Error %d", -code);
      return -1;
    }
    return 0;
  }

  if (param->dataKind == 0) {
    MEMORY_STREAM* memory = CreateMemStream(image, size);
    if (!memory) {
      LogWriteTextUTF16LE(u"音声ファイルのＰＣＭへの変換に失敗しました");
      return -1;
    }
    const STREAM_DATA stream{*GetMemStreamFunctions(), memory};
    // Held by value and zeroed before its first open; too big for comfort on a loading thread's stack.
    auto* converter = static_cast<SOUND_CONVERTER*>(TrackedAllocZero(sizeof(SOUND_CONVERTER), __FILE__, __LINE__));
    if (!converter || OpenSoundConverter(converter, &stream, param->converterSkipFlags, param->oggBytesPerSample,
                                         param->oggVariant) < 0) {
      LogWriteTextUTF16LE(u"音声ファイルのＰＣＭへの変換に失敗しました");
      if (converter) TrackedFree(converter);
      MemStream_Close(memory);
      return -1;
    }
    WAVEFORMATEX format{};
    void* pcm = nullptr;
    uint32_t pcmBytes = 0;
    if (ConvertWholeSound(converter, &format, &pcm, &pcmBytes) < 0) {
      LogWriteTextUTF16LE(u"音声ファイルを格納するメモリ領域の確保に失敗しました");
      CloseSoundConverter(converter);
      TrackedFree(converter);
      MemStream_Close(memory);
      return -1;
    }
    int64_t loopStart = -1, loopEnd = -1;
    // The embedded loop area is read only when no loop is given; -1 marks none found.
    if (NoLoopGiven(param)) GetSoundConverterLoopArea(converter, &loopStart, &loopEnd);
    CloseSoundConverter(converter);
    TrackedFree(converter);
    // The converter and memory stream are closed before the choice below, which needs only the
    // format and PCM.
    MemStream_Close(memory);

    // The length in seconds divides by the bytes per second: a format without them has no length.
    if (format.nAvgBytesPerSec == 0 || format.nBlockAlign == 0) {
      TrackedFree(pcm);
      return -1;
    }
    // A found loop area sends the sound to streaming with those sample positions and drops the
    // decoded PCM.
    if (loopStart >= 0 && loopEnd >= 0) {
      param->loopStartSample = loopStart;
      param->loopEndSample = loopEnd;
      TrackedFree(pcm);
      param->dataKind = 2;
    } else if (pcmBytes / format.nAvgBytesPerSec > kWholeSoundMaxSeconds ||
               SetupSoundHandleBuffers(&format, pcmBytes, 0, bufferCount, handle, -1, loading) < 0) {
      TrackedFree(pcm);
      param->dataKind = 2;
    } else {
      SOUND_HANDLE_DATA* r = ResolveSoundHandle(handle, loading);
      if (!r) {
        TrackedFree(pcm);
        return -1;
      }
      r->frequency = static_cast<int32_t>(format.nSamplesPerSec);
      // The reference count is shared with every duplicate of this handle and starts at 1.
      auto* count = static_cast<int32_t*>(TrackedAlloc(sizeof(int32_t), __FILE__, __LINE__));
      if (!count) {
        LogWriteTextUTF16LE(u"サウンドデータの参照数を保存するメモリ領域の確保に失敗しました");
        TrackedFree(pcm);
        return -1;
      }
      *count = 1;
      r->format = format;
      r->pcm = pcm;
      r->pcmBytes = pcmBytes;
      r->pcmRefCount = count;
      // From here the PCM belongs to the handle and goes with its deletion.
      if (CopyPcmIntoBuffers(r) < 0) return -1;
      ApplyLoopPositionsAtLoad(param, handle, loading);
      return 0;
    }
  }

  // Kinds other than 0, and the fallbacks above, stream from the same memory image, with the loop
  // positions applied after the start.
  if (AddStreamSoundMemImage(param, image, size, 0, handle, param->dataKind, ringSource, loading) < 0) return -1;
  StartStreamSound(handle, loading);
  ApplyLoopPositionsAtLoad(param, handle, loading);
  return 0;
}

// Makes a handle that shares the source's PCM and its reference count, raised by one, with its own
// buffers duplicated from the source's. Kind 1 sources are refused, a 3D source gets one buffer,
// and counts above the maximum are clamped.
int DuplicateSoundHandle(int handle, int bufferCount) {
  if (!IsSoundOutputStarted()) return -1;
  SOUND_HANDLE_DATA* source = ResolveSoundHandle(handle, 0);
  if (!source || source->kind == 1) return -1;
  const int copy = CreateSoundHandle(source->is3D, source->keepOnDeleteAll, 0);
  if (copy < 0) return -1;
  SOUND_HANDLE_DATA* r = ResolveSoundHandle(copy, 0);
  r->format = source->format;
  r->pcm = source->pcm;
  r->pcmBytes = source->pcmBytes;
  r->pcmRefCount = source->pcmRefCount;
  if (r->pcmRefCount) ++*r->pcmRefCount;
  const int count = source->is3D ? 1 : (bufferCount > kSoundHandleMaxBuffers ? kSoundHandleMaxBuffers : bufferCount);
  if (SetupSoundHandleBuffers(&r->format, r->pcmBytes, 0, count, copy, handle, 0) < 0) {
    LogWriteTextUTF16LE(u"複製サウンドの DirectSoundBuffer の作成に失敗しました\n");
    HandleDelete(copy);
    return -1;
  }
  // The frequency is reset from the format, while the rate-scale settings are carried over from
  // the source.
  r->frequency = static_cast<int32_t>(r->format.nSamplesPerSec);
  r->rateScaleOn = source->rateScaleOn;
  r->rateScale = source->rateScale;
  if (CopyPcmIntoBuffers(r) < 0) {
    HandleDelete(copy);
    return -1;
  }
  return copy;
}
