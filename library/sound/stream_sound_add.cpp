// Adding sound sources to a stream "Sound" handle: from the caller's stream (read as it plays), from a file
// image kept in memory, or decoded whole and kept as a WAVE image; the first source fixes the format and makes
// the ring buffer.
#include "library/core/log.h"
#include "library/core/tracked_memory.h"
#include "library/file/memory_stream.h"
#include "library/sound/sound_handle.h"
#include "library/sound/sound_load.h"
#include "library/sound/sound_system.h"
#include "library/sound/stream_sound.h"
#include "library/sound/windows/sound_output.h"

#include <cstring>

namespace {

// Rounds up to a whole block, e.g. 10 bytes with align 4 gives 12; align must not be 0.
int64_t RoundUp(int64_t bytes, int64_t align) { return (bytes + align - 1) / align * align; }
// Rounds down to a whole block, e.g. 10 bytes with align 4 gives 8.
int64_t RoundDown(int64_t bytes, int64_t align) { return bytes / align * align; }

// A loop area carried by the data itself is taken when the load gave none.
void TakeConverterLoopArea(SOUND_LOAD_PARAM* param, SOUND_CONVERTER* converter) {
  // A loop area given by the load wins; the data's own area is read only when none was given.
  if (!NoLoopGiven(param)) return;
  int64_t start = -1, end = -1;
  // When the converter reports no area, the parameters stay unchanged.
  if (GetSoundConverterLoopArea(converter, &start, &end) == 0) {
    param->loopStartSample = start;
    param->loopEndSample = end;
  }
}

void ReleaseEntry(STREAM_ENTRY* e) {
  // The converter is closed first because it reads through the memory stream, which reads the
  // image. The pointers are then nulled so that a repeated release frees neither of them twice.
  CloseSoundConverter(&e->converter);
  if (e->ownStream.stream) MemStream_Close(e->ownStream.stream);
  e->ownStream.stream = nullptr;
  if (e->image) TrackedFree(e->image);
  e->image = nullptr;
}

// Opens the entry's converter on its own memory stream over its image.
int OpenOwnStream(STREAM_ENTRY* e, const SOUND_LOAD_PARAM* param) {
  // The memory stream only reads the entry's image; the image is freed later by ReleaseEntry.
  MEMORY_STREAM* memory = CreateMemStream(e->image, static_cast<size_t>(e->imageSize));
  if (!memory) return -1;
  e->ownStream = STREAM_DATA{*GetMemStreamFunctions(), memory};
  // On failure the caller calls ReleaseEntry, which also closes the memory stream made here.
  return OpenSoundConverter(&e->converter, &e->ownStream, param->converterSkipFlags, param->oggBytesPerSample,
                            param->oggVariant);
}

// Kind 0: the caller's data decoded whole and wrapped in a WAVE image (format size 18) that the entry keeps.
int DecodeToWaveImage(STREAM_ENTRY* e, const STREAM_DATA* stream, const SOUND_LOAD_PARAM* param) {
  void* data = nullptr;
  size_t size = 0;
  if (ReadStreamToMemory(stream, &data, &size) < 0) {
    LogWriteTextUTF16LE(u"音声データの読み込みに失敗しました");
    return -1;
  }
  MEMORY_STREAM* memory = CreateMemStream(data, size);
  // Held by value and zeroed before its open; too big for a loading thread's stack.
  auto* temporary = static_cast<SOUND_CONVERTER*>(TrackedAllocZero(sizeof(SOUND_CONVERTER), __FILE__, __LINE__));
  const STREAM_DATA over{*GetMemStreamFunctions(), memory};
  // A single check covers all three failures; the block below frees whichever of them were made.
  if (!memory || !temporary ||
      OpenSoundConverter(temporary, &over, param->converterSkipFlags, param->oggBytesPerSample,
                         param->oggVariant) < 0) {
    if (temporary) TrackedFree(temporary);
    if (memory) MemStream_Close(memory);
    TrackedFree(data);
    LogWriteTextUTF16LE(u"音声データのオープンに失敗しました");
    return -1;
  }
  WAVEFORMATEX format{};
  void* pcm = nullptr;
  uint32_t pcmBytes = 0;
  // The temporary converter, its stream and the raw data are freed whether or not decoding
  // succeeded; only the PCM remains.
  const int decoded = ConvertWholeSound(temporary, &format, &pcm, &pcmBytes);
  CloseSoundConverter(temporary);
  TrackedFree(temporary);
  MemStream_Close(memory);
  TrackedFree(data);
  if (decoded < 0) {
    LogWriteTextUTF16LE(u"音声データの変換に失敗しました");
    return -1;
  }
  void* image = nullptr;
  size_t imageSize = 0;
  // The PCM block is freed right after wrapping, because the WAVE image holds its own copy of the
  // samples.
  const int wrapped = MakeWaveFileImage(&image, &imageSize, &format, 18, pcm, pcmBytes);
  TrackedFree(pcm);
  if (wrapped < 0) return -1;
  e->image = image;
  e->imageSize = static_cast<int64_t>(imageSize);
  if (OpenOwnStream(e, param) < 0) {
    ReleaseEntry(e);
    LogWriteTextUTF16LE(u"音声データのオープンに失敗しました");
    return -1;
  }
  return 0;
}

// The first entry: the handle's format, and its ring (its own, or a source stream's of exactly this format).
int SetUpRing(SOUND_HANDLE_DATA* r, STREAM_ENTRY* e, int handle, int dataKind, int ringSource, int loading) {
  GetSoundConverterFormat(&e->converter, &r->format);
  // A zero rate or block size is refused: the sample total below divides by nBlockAlign.
  if (r->format.nAvgBytesPerSec == 0 || r->format.nBlockAlign == 0) return -1;
  SOUND_HANDLE_DATA* source = ringSource != -1 ? ResolveSoundHandle(ringSource, loading) : nullptr;
  // A ring is shared only when the source resolves, is not this record, is a stream that owns its
  // ring (so there are no chains of sharers), and has a byte-identical format. Otherwise the
  // record gets its own ring.
  if (source && source != r && source->kind == 1 && source->ringSource == -1 &&
      std::memcmp(&source->format, &r->format, sizeof(WAVEFORMATEX)) == 0) {
    SectionLockEnter(&SoundSystem.streamListLock, __FILE__, __LINE__);
    r->kind = 1;
    r->bufferCount = 1;
    HandleListAdd(&SoundSystem.streamListHead, &r->streamListNode, handle, r);
    r->ringSource = ringSource;
    source->ringSharers += 1;
    SectionLockLeave(&SoundSystem.streamListLock);
  } else {
    // For example, 176400 bytes/s with align 4 gives a ring of 176400 bytes, or 2293200 bytes when
    // the caller's stream is read as it plays (kind 3).
    const STREAM_RING_SIZES sizes = StreamRingSizes(r->format.nAvgBytesPerSec, r->format.nBlockAlign, dataKind == 3);
    // Sizes above 32 bits are refused because the buffer size and ringBytes are 32-bit.
    if (sizes.ringBytes > 0xFFFFFFFFLL ||
        SetupSoundHandleBuffers(&r->format, static_cast<uint32_t>(sizes.ringBytes), 1, 1, handle, -1, loading) < 0) {
      return -1;
    }
    r->ringSource = -1;
    r->ringBytes = static_cast<uint32_t>(sizes.ringBytes);
    r->frequency = static_cast<int32_t>(r->format.nSamplesPerSec);
  }
  // A new first entry starts with no sharers and no stream playing in its ring.
  r->ringSharers = 0;
  r->ringUser = -1;
  r->deletePending = 0;
  return 0;
}

}  // namespace

STREAM_RING_SIZES StreamRingSizes(uint32_t avgBytesPerSecond, uint32_t blockAlign, int fileStreaming) {
  const int64_t avg = avgBytesPerSecond;
  // A block size of 0 counts as 1, so the rounding never divides by zero.
  const int64_t align = blockAlign ? blockAlign : 1;
  STREAM_RING_SIZES s{};
  // Seconds in 1/256 s: 1 s or 13 s of ring, 0.75 s or 12.75 s of lead; the target in 1/512 s.
  s.ringBytes = RoundUp(avg * (fileStreaming ? 3328 : 256) / 256, align);
  s.firstFill = RoundDown(avg * (fileStreaming ? 3264 : 192) / 256, align);
  s.lead = RoundUp(avg * (fileStreaming ? 3264 : 192) / 256, align);
  s.target512 = fileStreaming ? 6144 : 192;
  // For example, with 176400 bytes/s and align 4: firstFill and lead are both 132300, and the step
  // is 22050 rounded down to 22048.
  s.step = RoundDown(avg / 8, align);
  return s;
}

int ReadStreamToMemory(const STREAM_DATA* stream, void** data, size_t* size) {
  stream->functions.Seek(stream->stream, 0, 2);
  // The length comes from Tell between the two seeks, and the stream is read from its start.
  const int64_t length = stream->functions.Tell(stream->stream);
  stream->functions.Seek(stream->stream, 0, 0);
  if (length < 0) return -1;
  // An empty stream still gets a one-byte block, so the caller always has a block to free, with a
  // size of 0.
  void* block = TrackedAlloc(length > 0 ? static_cast<size_t>(length) : 1, __FILE__, __LINE__);
  if (!block) {
    LogWriteTextUTF16LE(u"ストリームの読み込みに必要なメモリの確保に失敗しました");
    return -1;
  }
  // The whole length is read as one item, so a short read fails the whole call.
  if (length > 0 && stream->functions.Read(block, static_cast<size_t>(length), 1, stream->stream) != 1) {
    TrackedFree(block);
    return -1;
  }
  *data = block;
  *size = static_cast<size_t>(length);
  return 0;
}

int AddSreamSound(SOUND_LOAD_PARAM* param, const STREAM_DATA* stream, int loopCount, int handle, int dataKind,
                  int* closeStream, int ringSource, int loading) {
  if (!IsSoundOutputStarted()) return -1;
  SOUND_HANDLE_DATA* r = ResolveSoundHandle(handle, loading);
  if (!r) return -1;
  // A further entry needs a stream handle whose ring is not playing and a free slot below
  // kStreamEntryMax.
  if (r->entryCount > 0) {
    if (r->kind != 1) {
      LogWriteTextUTF16LE(u"ストリーム風サウンドではないサウンドデータが渡されました in AddSreamSound\n");
      return -1;
    }
    SOUNDBUFFER* ring = nullptr;
    // A failed claim, when another stream holds a shared ring, does not block the add; only a ring
    // that is playing does.
    if (ClaimStreamRingBuffer(handle, r, &ring, 0) == 0 && SndBuf_IsPlaying(ring) != 0) {
      LogWriteTextUTF16LE(u"既に再生中のストリームサウンドデータにデータを追加しようとしました\n");
      return -1;
    }
    if (r->entryCount >= kStreamEntryMax) {
      LogWriteTextUTF16LE(u"ストリーム風サウンドの制御データ領域がいっぱいです\n");
      return -1;
    }
  }

  STREAM_ENTRY* e = &r->entries[r->entryCount];
  // The slot at entryCount is filled, but entryCount grows only at the end, so a failure leaves
  // the handle's entry count unchanged.
  std::memset(static_cast<void*>(e), 0, sizeof(STREAM_ENTRY));
  e->dataKind = dataKind;
  e->loopTriggerSample = -1;
  r->entryOwnsStream[r->entryCount] = 0;
  stream->functions.Seek(stream->stream, 0, 0);

  // Kind 3 keeps reading the caller's stream as it plays, so the caller must not close it, and the
  // handle gets the larger ring sized for reading from a file.
  if (dataKind == 3) {
    r->fileStreaming = 1;
    if (OpenSoundConverter(&e->converter, stream, param->converterSkipFlags, param->oggBytesPerSample,
                           param->oggVariant) < 0) {
      LogWriteTextUTF16LE(u"音声データのオープンに失敗しました");
      return -1;
    }
    TakeConverterLoopArea(param, &e->converter);
    *closeStream = 0;
  } else if (dataKind == 2) {
    size_t size = 0;
    if (ReadStreamToMemory(stream, &e->image, &size) < 0) {
      LogWriteTextUTF16LE(u"音声データの読み込みに失敗しました");
      return -1;
    }
    e->imageSize = static_cast<int64_t>(size);
    if (OpenOwnStream(e, param) < 0) {
      ReleaseEntry(e);
      LogWriteTextUTF16LE(u"音声データのオープンに失敗しました");
      return -1;
    }
    TakeConverterLoopArea(param, &e->converter);
    *closeStream = 1;
  } else {
    // Any other kind is decoded whole into a WAVE image that the entry keeps.
    if (DecodeToWaveImage(e, stream, param) < 0) return -1;
    *closeStream = 1;
  }

  // The first entry fixes the format and makes the ring; each later entry must match that format
  // byte for byte.
  if (r->entryCount == 0) {
    if (SetUpRing(r, e, handle, dataKind, ringSource, loading) < 0) {
      ReleaseEntry(e);
      return -1;
    }
  } else {
    WAVEFORMATEX format{};
    GetSoundConverterFormat(&e->converter, &format);
    if (std::memcmp(&format, &r->format, sizeof(WAVEFORMATEX)) != 0) {
      ReleaseEntry(e);
      LogWriteTextUTF16LE(u"フォーマットの違う音声データは同時に使うことは出来ません");
      return -1;
    }
  }

  // loopCount is stored in 8 bits: -1 loops for ever and N plays N + 1 passes.
  e->loopCount = static_cast<int8_t>(loopCount);
  r->entryCount += 1;
  int64_t total = 0;
  // The total is recomputed over all entries in sample frames. An entry whose size is unknown (0
  // or less) adds nothing; 400 bytes at align 4 add 100.
  for (int i = 0; i < r->entryCount; ++i) {
    const int64_t bytes = GetSoundConverterOutputSize(&r->entries[i].converter);
    if (bytes > 0) total += bytes / r->format.nBlockAlign;
  }
  r->totalSamples = total;
  return 0;
}

int AddStreamSoundFile(SOUND_LOAD_PARAM* param, const char16_t* path, int loopCount, int handle, int dataKind,
                       int ringSource, int loading) {
  void* file = StreamForward_Open(path, 0, 1, 0);
  if (!file) {
    LogWriteFormatWide(u"Sound File Open Error : %s", path);
    return -1;
  }
  const STREAM_DATA stream{*GetForwardStreamFunctions(), file};
  // The stream is closed here on failure, and on success only when the entry does not keep reading
  // it.
  int closeStream = 1;
  if (AddSreamSound(param, &stream, loopCount, handle, dataKind, &closeStream, ringSource, loading) < 0) {
    StreamForward_Close(file);
    LogWriteFormatWide(u"Sound File Setup Error : %s", path);
    return -1;
  }
  if (closeStream == 1) StreamForward_Close(file);
  // The handle is resolved again to mark the entry just added, at entryCount - 1, as owning its
  // stream.
  if (SOUND_HANDLE_DATA* r = ResolveSoundHandle(handle, loading)) r->entryOwnsStream[r->entryCount - 1] = 1;
  return 0;
}

int AddStreamSoundMemImage(SOUND_LOAD_PARAM* param, const void* image, size_t size, int loopCount, int handle,
                           int dataKind, int ringSource, int loading) {
  MEMORY_STREAM* memory = CreateMemStream(image, size);
  if (!memory) {
    LogWriteTextUTF16LE(u"ＷＡＶファイルのストリームイメージハンドルの作成に失敗しました \n");
    return -1;
  }
  const STREAM_DATA stream{*GetMemStreamFunctions(), memory};
  int closeStream = 1;
  // The caller's image is read during the load only: reading it as it plays would outlive it.
  if (AddSreamSound(param, &stream, loopCount, handle, dataKind == 3 ? 2 : dataKind, &closeStream, ringSource,
                    loading) < 0) {
    MemStream_Close(memory);
    LogWriteTextUTF16LE(u"ＷＡＶファイルのストリームイメージのセットアップに失敗しました \n");
    return -1;
  }
  // The memory stream is closed here only when the entry does not read it.
  if (closeStream == 1) MemStream_Close(memory);
  if (SOUND_HANDLE_DATA* r = ResolveSoundHandle(handle, loading)) r->entryOwnsStream[r->entryCount - 1] = 1;
  return 0;
}
