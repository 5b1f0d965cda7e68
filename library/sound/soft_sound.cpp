// Soft sounds: making and loading them (at once or queued on the loading pool), the format queries, the copies
// and integer/float conversions, and deletion of both kinds.
#include "library/sound/soft_sound.h"

#include "library/core/async_load.h"
#include "library/core/log.h"
#include "library/core/system_base.h"
#include "library/core/thread_lock.h"
#include "library/core/tracked_memory.h"
#include "library/file/file_path.h"
#include "library/file/file_system.h"
#include "library/file/memory_stream.h"
#include "library/sound/sound_convert.h"
#include "library/sound/sound_load.h"
#include "library/sound/sound_play.h"
#include "library/sound/sound_system.h"
#include "library/sound/windows/sound_output.h"

#include <cmath>
#include <cstring>

namespace {

// Room for the full path of a queued load: 2048 bytes, 1024 UTF-16 units.
constexpr size_t kFullPathBytes = 2048;
// Format tags as WAVEFORMATEX uses them: 1 integer PCM, 3 IEEE float.
constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagFloat = 3;

// No start check and no load completion: callers that need those go through ResolveSoftSound.
SOFTSOUND_HANDLE_DATA* RecordOf(int handle) {
  if (HandleTypeOf(handle) != HANDLE_TYPE_SOFTSOUND) return nullptr;
  return reinterpret_cast<SOFTSOUND_HANDLE_DATA*>(HandleGetRecordNoLock(handle));
}

int CompletePendingLoad(int handle) {
  // The pending load is completed under the soft sound type's lock.
  return HandleCompletePendingLoad(handle, HANDLE_TYPE_SOFTSOUND, SoftSoundHandleLock());
}

// A soft sound (not a player) for the queries and copies, its pending load completed.
SOFTSOUND_HANDLE_DATA* SoftSoundOf(int handle) {
  SOFTSOUND_HANDLE_DATA* r = ResolveSoftSound(handle, 1);
  return r && r->playerFlag == 0 ? r : nullptr;
}

// Queues the item for the handle, the type's lock held until the item's slot is recorded.
int QueueLoad(int handle, ASYNC_LOAD_ITEM* item) {
  SectionLockEnter(SoftSoundHandleLock(), __FILE__, __LINE__);
  // The handle is marked as loading before the item is queued; if queueing fails the mark is ended
  // again so the handle is not left waiting on a load that will never run.
  if (HandleASyncLoadBegin(handle, -1) != 0) {
    SectionLockLeave(SoftSoundHandleLock());
    return -1;
  }
  if (QueueASyncLoad(item) != 0) {
    HandleASyncLoadEnd(handle);
    SectionLockLeave(SoftSoundHandleLock());
    return -1;
  }
  if (HANDLE_COMMON_HEAD* record = HandleGetRecordNoLock(handle)) record->queueIndex = item->queueIndex;
  SectionLockLeave(SoftSoundHandleLock());
  return 0;
}

// Steps 1 to 3 of both makers: sound started, the window's activation awaited, a new handle.
int NewSoftSoundHandle() {
  if (!IsSoundSystemStarted()) return -1;
  // The hook is optional; when it is null there is no wait.
  if (SoundWindowCalls.WaitIfWindowInactive) SoundWindowCalls.WaitIfWindowInactive();
  return HandleNew(HANDLE_TYPE_SOFTSOUND, 0);
}

// LoadSoftSound calls this first with a null block, taking the returned offset as the size to
// allocate, then again into the item's block; the order of fields must match the reads in
// LoadSoftSoundASyncWork.
size_t PutLoadBlock(unsigned char* block, const SOUND_LOAD_PARAM* param, int handle, const char16_t* path,
                    const void* image, int imageSize) {
  size_t offset = 0;
  ParamBlockPutBytes(block, &offset, param, sizeof(*param));
  ParamBlockPutInt(block, &offset, handle);
  ParamBlockPutString(block, &offset, path);
  ParamBlockPutPointer(block, &offset, image);
  ParamBlockPutInt(block, &offset, imageSize);
  return offset;
}

// Used twice in the same way by MakeSoftSoundHandle; the order must match the reads in
// MakeSoftSoundASyncWork.
size_t PutMakeBlock(unsigned char* block, int handle, int playerFlag, int channels, int bits, int rate,
                    int64_t sampleCount, int floatFlag, int formatSource) {
  size_t offset = 0;
  ParamBlockPutInt(block, &offset, handle);
  ParamBlockPutInt(block, &offset, playerFlag);
  ParamBlockPutInt(block, &offset, channels);
  ParamBlockPutInt(block, &offset, bits);
  ParamBlockPutInt(block, &offset, rate);
  ParamBlockPutInt64(block, &offset, sampleCount);
  ParamBlockPutInt(block, &offset, floatFlag);
  ParamBlockPutInt(block, &offset, formatSource);
  return offset;
}

// Rounds bytes up to whole frames.
int32_t WholeFrames(uint32_t bytes, uint32_t blockAlign) {
  // E.g. 10 bytes at block align 4 gives 4 x ((10 + 3) / 4) = 12. Callers have already refused a
  // block align of 0.
  return static_cast<int32_t>(blockAlign * ((bytes + blockAlign - 1) / blockAlign));
}

// KeepPlayers answers nonzero for a player, KeepSoftSounds for a plain soft sound;
// DeleteAllSoftSounds passes the first and DeleteAllSoftSoundPlayers the second.
int KeepPlayers(HANDLE_COMMON_HEAD* record) { return reinterpret_cast<SOFTSOUND_HANDLE_DATA*>(record)->playerFlag; }
int KeepSoftSounds(HANDLE_COMMON_HEAD* record) {
  return !reinterpret_cast<SOFTSOUND_HANDLE_DATA*>(record)->playerFlag;
}

// Samples converted per frame: one for mono, two for anything else.
int64_t SampleCountOf(const SOFTSOUND_HANDLE_DATA* r) { return r->sampleCount * (r->format.nChannels == 1 ? 1 : 2); }

}  // namespace

// The lock is the one in the soft sound type's handle table.
LOCK_RECORD* SoftSoundHandleLock() { return &HandleTypeTables[HANDLE_TYPE_SOFTSOUND].lock; }

SOFTSOUND_HANDLE_DATA* ResolveSoftSound(int handle, int finishLoad) {
  if (!IsSoundSystemStarted() || !RecordOf(handle)) return nullptr;
  if (finishLoad && CompletePendingLoad(handle) != 0) return nullptr;
  // Looked up again, since completing the load may change the slot.
  return RecordOf(handle);
}

int PrepareSoftSoundHandle(int handle, int playerFlag, int channels, int bits, int samplesPerSec, int floatFlag,
                           int64_t sampleCount) {
  if (!IsSoundSystemStarted()) return -1;
  SOFTSOUND_HANDLE_DATA* r = RecordOf(handle);
  if (!r) return -1;
  // nChannels is 16 bits wide, hence the upper limit.
  if (channels <= 0 || channels > 0xFFFF || samplesPerSec <= 0) return -1;
  r->playerFlag = playerFlag;
  WAVEFORMATEX& f = r->format;
  f.wFormatTag = floatFlag ? kTagFloat : kTagPcm;
  // A float format is always 32 bits; the bits argument is then ignored.
  f.wBitsPerSample = static_cast<uint16_t>(floatFlag ? 32 : bits);
  f.nChannels = static_cast<uint16_t>(channels);
  f.nSamplesPerSec = static_cast<uint32_t>(samplesPerSec);
  // E.g. 16-bit stereo gives block align 4 and, at 44100 Hz, 176400 bytes a second; bits below 8
  // give 0 and are refused just below, after the format fields have already been written.
  f.nBlockAlign = static_cast<uint16_t>((f.wBitsPerSample / 8) * channels);
  f.nAvgBytesPerSec = f.nBlockAlign * f.nSamplesPerSec;
  f.cbSize = 0;
  if (f.nBlockAlign == 0) return -1;

  if (!playerFlag) {
    // Copies and conversions cover sample count x block align bytes: refuse what 32 bits of size cannot hold.
    if (sampleCount < 0 || static_cast<uint64_t>(sampleCount) * f.nBlockAlign > 0xFFFFFFFFull) return -1;
    r->sampleCount = sampleCount;
    const size_t bytes = static_cast<size_t>(sampleCount) * f.nBlockAlign;
    // Zero samples still get a 1-byte block, so pcm is never null for a plain soft sound that was
    // made.
    r->pcm = TrackedAlloc(bytes > 0 ? bytes : 1, __FILE__, __LINE__);
    if (!r->pcm) {
      LogWriteTextUTF16LE(u"ソフトハンドルの波形を格納するメモリ領域の確保に失敗しました in AddSoftSoundData");
      return -1;
    }
    return 0;
  }

  // A player gets a queue and a one-second buffer instead of a PCM block.
  RingBufferInitialize(&r->queue);
  r->queuedFrames = 0;
  if (SndBuf_Create(&r->buffer, f.nAvgBytesPerSec, &f, nullptr, 1, 1, 0) < 0) {
    LogWriteTextUTF16LE(u"ソフトサウンドプレイヤー用サウンドバッファの作成に失敗しました");
    return -1;
  }
  r->bufferBytes = WholeFrames(f.nAvgBytesPerSec, f.nBlockAlign);
  r->writePosition = 0;
  r->stopPosition = -1;
  r->lastPlayPosition = 0;
  r->endFlag = 0;
  r->playingFlag = 0;
  // About 0.2 s of lead and 1/32 s of margin, each rounded up to whole frames: at 176400 bytes a
  // second, 35142 becomes 35144 and 5512 stays 5512.
  r->leadSize = WholeFrames(f.nAvgBytesPerSec * 51u / 256u, f.nBlockAlign);
  r->refillMargin = WholeFrames(f.nAvgBytesPerSec * 8u / 256u, f.nBlockAlign);
  SectionLockEnter(SoftSoundHandleLock(), __FILE__, __LINE__);
  // The player is linked into the sound system's player list under the type's lock; inPlayerList
  // tells deletion to unlink it.
  HandleListAdd(&SoundSystem.softSoundPlayerListHead, &r->playerNode, -1, r);
  r->inPlayerList = 1;
  SectionLockLeave(SoftSoundHandleLock());
  return 0;
}

int LoadSoftSoundCore(const SOUND_LOAD_PARAM* param, int handle, const char16_t* path, const void* image,
                      int imageSize) {
  // Loading needs the output running, not only the sound system.
  if (!IsSoundOutputStarted() || !RecordOf(handle)) return -1;
  STREAM_DATA stream{};
  if (path) {
    stream.functions = *GetForwardStreamFunctions();
    stream.stream = StreamForward_Open(path, 0, 1, 0);
  } else {
    // With no path the memory image is decoded; a null image or a negative size is refused.
    if (!image || imageSize < 0) return -1;
    stream.functions = *GetMemStreamFunctions();
    stream.stream = CreateMemStream(image, static_cast<size_t>(imageSize));
  }
  if (!stream.stream) return -1;
  // Too big for comfort on a loading thread's stack.
  auto* converter = static_cast<SOUND_CONVERTER*>(TrackedAllocZero(sizeof(SOUND_CONVERTER), __FILE__, __LINE__));
  // On failure the converter block is freed and the stream closed before returning.
  if (!converter || OpenSoundConverter(converter, &stream, param->converterSkipFlags, param->oggBytesPerSample,
                                       param->oggVariant) < 0) {
    LogWriteTextUTF16LE(u"ソフトサウンド用の音声ファイルのＰＣＭへの変換に失敗しました");
    if (converter) TrackedFree(converter);
    stream.functions.Close(stream.stream);
    return -1;
  }
  WAVEFORMATEX format{};
  void* pcm = nullptr;
  uint32_t bytes = 0;
  // The whole sound is decoded into a new PCM block; the converter and the stream are closed
  // whatever the result, before it is checked.
  const int converted = ConvertWholeSound(converter, &format, &pcm, &bytes);
  if (converted < 0) LogWriteTextUTF16LE(u"ソフトサウンド用の音声ファイルを格納するメモリ領域の確保に失敗しました");
  CloseSoundConverter(converter);
  TrackedFree(converter);
  stream.functions.Close(stream.stream);
  if (converted < 0) return -1;
  // The frame count is bytes / block align, so a trailing partial frame is dropped: 10 bytes at
  // align 4 keeps 2 frames and copies 8 bytes. PrepareSoftSoundHandle allocates the record's own
  // block, and the decoded block is then copied into it and freed.
  if (format.nBlockAlign == 0 ||
      PrepareSoftSoundHandle(handle, 0, format.nChannels, format.wBitsPerSample,
                             static_cast<int>(format.nSamplesPerSec), format.wFormatTag == kTagFloat ? 1 : 0,
                             bytes / format.nBlockAlign) < 0) {
    if (pcm) TrackedFree(pcm);
    return -1;
  }
  // Looked up again because PrepareSoftSoundHandle has filled the record.
  SOFTSOUND_HANDLE_DATA* r = RecordOf(handle);
  const size_t used = static_cast<size_t>(r->sampleCount) * r->format.nBlockAlign;
  if (used > 0) std::memcpy(r->pcm, pcm, used);
  if (pcm) TrackedFree(pcm);
  return 0;
}

void LoadSoftSoundASyncWork(ASYNC_LOAD_ITEM* item) {
  const unsigned char* block = ASyncLoadParamBlock(item);
  size_t offset = 0;
  SOUND_LOAD_PARAM param{};
  size_t size = 0;
  const void* bytes = ParamBlockGetBytes(block, &offset, &size);
  // The parameters are copied only when the stored size matches; otherwise they stay zeroed.
  if (bytes && size == sizeof(param)) std::memcpy(&param, bytes, sizeof(param));
  const int handle = ParamBlockGetInt(block, &offset);
  const char16_t* path = ParamBlockGetString(block, &offset);
  const void* image = ParamBlockGetPointer(block, &offset);
  const int imageSize = ParamBlockGetInt(block, &offset);
  // A null path travels as an empty string: the work decodes the image.
  const int result = LoadSoftSoundCore(&param, handle, path && path[0] ? path : nullptr, image, imageSize);
  // The result is stored on the record before the loading mark ends; a failed load then deletes
  // the handle.
  if (HANDLE_COMMON_HEAD* record = HandleGetRecordNoLock(handle)) record->loadResult = result;
  HandleASyncLoadEnd(handle);
  if (result < 0) HandleDelete(handle);
}

int LoadSoftSound(const SOUND_LOAD_PARAM* param, const char16_t* path, const void* image, int imageSize,
                  int asynchronous) {
  // The handle is made first; every later failure deletes it before returning -1.
  const int handle = NewSoftSoundHandle();
  if (handle < 0) return -1;
  if (!asynchronous) {
    if (LoadSoftSoundCore(param, handle, path, image, imageSize) < 0) {
      HandleDelete(handle);
      return -1;
    }
    return handle;
  }
  char16_t full[kFullPathBytes / sizeof(char16_t)];
  full[0] = 0;
  // A given path is made absolute here, before queueing; with no path the buffer stays empty.
  if (path && ConvertToFullPath(path, full, sizeof(full), nullptr) < 0) {
    HandleDelete(handle);
    return -1;
  }
  // First pass for the size of the parameter block, second to write it into the item.
  const size_t bytes = PutLoadBlock(nullptr, param, handle, full, image, imageSize);
  ASYNC_LOAD_ITEM* item = AllocASyncLoad(bytes);
  if (!item) {
    HandleDelete(handle);
    return -1;
  }
  PutLoadBlock(ASyncLoadParamBlock(item), param, handle, full, image, imageSize);
  item->loadFunction = LoadSoftSoundASyncWork;
  // If queueing fails, both the item and the handle are given up.
  if (QueueLoad(handle, item) < 0) {
    FreeASyncLoad(item);
    HandleDelete(handle);
    return -1;
  }
  return handle;
}

int MakeSoftSoundCore(int handle, int playerFlag, int channels, int bits, int samplesPerSec, int64_t sampleCount,
                      int floatFlag, int formatSource) {
  // A formatSource of 0 or more copies channels, bits, rate and the float flag from that soft
  // sound, replacing the arguments; -1 keeps them.
  if (formatSource >= 0 && GetSoftSoundFormat(formatSource, &channels, &bits, &samplesPerSec, &floatFlag) < 0) {
    return -1;
  }
  return PrepareSoftSoundHandle(handle, playerFlag, channels, bits, samplesPerSec, floatFlag, sampleCount);
}

void MakeSoftSoundASyncWork(ASYNC_LOAD_ITEM* item) {
  const unsigned char* block = ASyncLoadParamBlock(item);
  size_t offset = 0;
  const int handle = ParamBlockGetInt(block, &offset);
  const int playerFlag = ParamBlockGetInt(block, &offset);
  const int channels = ParamBlockGetInt(block, &offset);
  const int bits = ParamBlockGetInt(block, &offset);
  const int rate = ParamBlockGetInt(block, &offset);
  const int64_t sampleCount = ParamBlockGetInt64(block, &offset);
  const int floatFlag = ParamBlockGetInt(block, &offset);
  const int formatSource = ParamBlockGetInt(block, &offset);
  const int result = MakeSoftSoundCore(handle, playerFlag, channels, bits, rate, sampleCount, floatFlag, formatSource);
  if (HANDLE_COMMON_HEAD* record = HandleGetRecordNoLock(handle)) record->loadResult = result;
  HandleASyncLoadEnd(handle);
  if (result < 0) HandleDelete(handle);
}

int MakeSoftSoundHandle(int playerFlag, int channels, int bits, int samplesPerSec, int64_t sampleCount, int floatFlag,
                        int formatSource, int asynchronous) {
  const int handle = NewSoftSoundHandle();
  if (handle < 0) return -1;
  if (!asynchronous) {
    if (MakeSoftSoundCore(handle, playerFlag, channels, bits, samplesPerSec, sampleCount, floatFlag, formatSource) < 0) {
      HandleDelete(handle);
      return -1;
    }
    return handle;
  }
  const size_t bytes = PutMakeBlock(nullptr, handle, playerFlag, channels, bits, samplesPerSec, sampleCount, floatFlag,
                                    formatSource);
  ASYNC_LOAD_ITEM* item = AllocASyncLoad(bytes);
  if (!item) {
    HandleDelete(handle);
    return -1;
  }
  PutMakeBlock(ASyncLoadParamBlock(item), handle, playerFlag, channels, bits, samplesPerSec, sampleCount, floatFlag,
               formatSource);
  item->loadFunction = MakeSoftSoundASyncWork;
  if (QueueLoad(handle, item) < 0) {
    FreeASyncLoad(item);
    HandleDelete(handle);
    return -1;
  }
  return handle;
}

int MakeSoftSound(int channels, int bits, int samplesPerSec, int64_t sampleCount, int floatFlag) {
  // A plain soft sound with its own format, loaded at once or queued by the global async switch.
  return MakeSoftSoundHandle(0, channels, bits, samplesPerSec, sampleCount, floatFlag, -1, GetASyncLoadSwitch());
}

int GetSoftSoundFormat(int handle, int* channels, int* bits, int* samplesPerSec, int* floatFlag) {
  // Players are refused; null output pointers are skipped.
  SOFTSOUND_HANDLE_DATA* r = SoftSoundOf(handle);
  if (!r) return -1;
  if (channels) *channels = r->format.nChannels;
  if (bits) *bits = r->format.wBitsPerSample;
  if (samplesPerSec) *samplesPerSec = static_cast<int>(r->format.nSamplesPerSec);
  if (floatFlag) *floatFlag = r->format.wFormatTag == kTagFloat ? 1 : 0;
  return 0;
}

int64_t GetSoftSoundSampleCount(int handle) {
  SOFTSOUND_HANDLE_DATA* r = SoftSoundOf(handle);
  return r ? r->sampleCount : -1;
}

int CopySoftSoundData(int source, int destination) {
  SOFTSOUND_HANDLE_DATA* s = SoftSoundOf(source);
  SOFTSOUND_HANDLE_DATA* d = SoftSoundOf(destination);
  // Same frame count, channels, bits and tag are required; the rate is not compared.
  if (!s || !d || s->sampleCount != d->sampleCount || s->format.nChannels != d->format.nChannels ||
      s->format.wBitsPerSample != d->format.wBitsPerSample || s->format.wFormatTag != d->format.wFormatTag) {
    return -1;
  }
  // Copying a handle onto itself, or zero frames, copies nothing and returns 0.
  if (s != d && s->sampleCount > 0) {
    std::memcpy(d->pcm, s->pcm, static_cast<size_t>(s->sampleCount) * s->format.nBlockAlign);
  }
  return 0;
}

int CopySoftSoundIntToFloat(int source, int destination) {
  SOFTSOUND_HANDLE_DATA* s = SoftSoundOf(source);
  SOFTSOUND_HANDLE_DATA* d = SoftSoundOf(destination);
  // The source must be integer PCM and the destination float.
  if (!s || !d || s->format.wFormatTag == kTagFloat || d->format.wFormatTag != kTagFloat ||
      s->sampleCount != d->sampleCount || s->format.nChannels != d->format.nChannels) {
    return -1;
  }
  const int64_t n = SampleCountOf(s);
  auto* out = static_cast<float*>(d->pcm);
  // Only 8 and 16 bits are converted; other depths leave the destination untouched and still
  // return 0.
  if (s->format.wBitsPerSample == 8) {
    const auto* in = static_cast<const uint8_t*>(s->pcm);
    // The centre is 127 both ways, so that 8-bit data goes to float and back unchanged.
    for (int64_t i = 0; i < n; ++i) out[i] = static_cast<float>(in[i] - 127) * 0.0078125f;
  } else if (s->format.wBitsPerSample == 16) {
    const auto* in = static_cast<const int16_t*>(s->pcm);
    // The factor is 1/32768, so -32768 maps to -1.0.
    for (int64_t i = 0; i < n; ++i) out[i] = static_cast<float>(in[i]) * 0.000030517578125f;
  }
  return 0;
}

int CopySoftSoundFloatToInt(int source, int destination) {
  SOFTSOUND_HANDLE_DATA* s = SoftSoundOf(source);
  SOFTSOUND_HANDLE_DATA* d = SoftSoundOf(destination);
  if (!s || !d || s->format.wFormatTag == kTagPcm || d->format.wFormatTag != kTagPcm ||
      s->sampleCount != d->sampleCount || s->format.nChannels != d->format.nChannels) {
    return -1;
  }
  const int64_t n = SampleCountOf(d);
  const auto* in = static_cast<const float*>(s->pcm);
  if (d->format.wBitsPerSample == 8) {
    auto* out = static_cast<uint8_t*>(d->pcm);
    for (int64_t i = 0; i < n; ++i) {
      // The inverse of the 8-bit read: 1.0 gives 255 and -0.9921875 gives 0; values out of range
      // are clamped after truncation toward zero.
      float v = std::trunc(in[i] * 128.0f + 127.0f);
      v = v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v);
      out[i] = static_cast<uint8_t>(v);
    }
  } else if (d->format.wBitsPerSample == 16) {
    auto* out = static_cast<int16_t*>(d->pcm);
    for (int64_t i = 0; i < n; ++i) {
      // 1.0 gives 32768, which the clamp holds at 32767.
      float v = std::trunc(in[i] * 32768.0f);
      v = v < -32768.0f ? -32768.0f : (v > 32767.0f ? 32767.0f : v);
      out[i] = static_cast<int16_t>(v);
    }
  }
  return 0;
}

int DeleteSoftSound(int handle) {
  SOFTSOUND_HANDLE_DATA* r = RecordOf(handle);
  // Players are refused here.
  if (!IsSoundSystemStarted() || !r || r->playerFlag != 0) return -1;
  return HandleDelete(handle);
}

int DeleteSoftSoundHandleData(HANDLE_COMMON_HEAD* record) {
  auto* r = reinterpret_cast<SOFTSOUND_HANDLE_DATA*>(record);
  // A player releases its queue and buffer and leaves the player list; a plain soft sound frees
  // its PCM block. Either way pcm ends up null.
  if (r->playerFlag) {
    RingBufferTerminate(&r->queue);
    SndBuf_Release(&r->buffer);
    if (r->inPlayerList) HandleListRemove(&r->playerNode);
    r->inPlayerList = 0;
  } else if (r->pcm) {
    TrackedFree(r->pcm);
  }
  r->pcm = nullptr;
  return 0;
}

int DeleteAllSoftSounds() { return HandleDeleteAllOfType(HANDLE_TYPE_SOFTSOUND, KeepPlayers); }
int DeleteAllSoftSoundPlayers() { return HandleDeleteAllOfType(HANDLE_TYPE_SOFTSOUND, KeepSoftSounds); }
