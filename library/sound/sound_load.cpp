// The load entry points: parameters from the create-sound settings, file and memory-image loads done at once
// or queued on the loading pool, and stream loads of files.
#include "library/sound/sound_load.h"

#include "library/core/char_code.h"
#include "library/core/log.h"
#include "library/core/system_base.h"
#include "library/core/tracked_memory.h"
#include "library/file/file_path.h"
#include "library/sound/sound_handle.h"
#include "library/sound/sound_system.h"
#include "library/sound/soft_sound.h"
#include "library/sound/sound_rate_convert.h"
#include "library/sound/sound_settings.h"
#include "library/sound/stream_sound.h"
#include "library/sound/windows/sound_output.h"

#include <cstring>

namespace {

// Byte sizes of the char16_t path buffers below. Divided by sizeof(char16_t) they give 1024 and
// 1536 elements, and the byte size itself is what the path helpers are handed.
constexpr size_t kFullPathBytes = 2048;
constexpr size_t kLoopPathBytes = 3072;

// Reads the param entry at offset and leaves offset after it for the reads that follow. An entry
// that is missing, or whose size differs from SOUND_LOAD_PARAM, yields an all-zero param instead.
SOUND_LOAD_PARAM ReadParam(const unsigned char* block, size_t* offset) {
  SOUND_LOAD_PARAM param{};
  size_t size = 0;
  const void* bytes = ParamBlockGetBytes(block, offset, &size);
  if (bytes && size == sizeof(param)) std::memcpy(&param, bytes, sizeof(param));
  return param;
}

// Queues the item for the handle: the load counts as pending before the item can run, and the type's lock is
// held until the item's slot is recorded, so that a load finishing at once finds the bookkeeping complete.
int QueueLoad(int handle, ASYNC_LOAD_ITEM* item) {
  SectionLockEnter(SoundHandleLock(), __FILE__, __LINE__);
  // The pending count is taken first. If it is refused, nothing is queued and the lock is released
  // before failing.
  if (HandleASyncLoadBegin(handle, -1) != 0) {
    SectionLockLeave(SoundHandleLock());
    return -1;
  }
  if (QueueASyncLoad(item) != 0) {
    // Gives back the count taken above, so the caller can delete the handle without waiting on a
    // load that will never run.
    HandleASyncLoadEnd(handle);
    SectionLockLeave(SoundHandleLock());
    return -1;
  }
  // When the record cannot be found, the queue slot goes unrecorded while the item stays queued.
  if (HANDLE_COMMON_HEAD* record = HandleGetRecordNoLock(handle)) record->queueIndex = item->queueIndex;
  SectionLockLeave(SoundHandleLock());
  return 0;
}

// Serializes the file-load arguments in the order LoadSoundFileASyncWork reads them back. It is
// called first with a null block to get the byte count for AllocASyncLoad, then again to fill the
// item's block, so both calls must receive the same arguments.
size_t PutFileBlock(unsigned char* block, const SOUND_LOAD_PARAM* param, int handle, const char16_t* path,
                    int bufferCount, int ringSource) {
  size_t offset = 0;
  ParamBlockPutBytes(block, &offset, param, sizeof(*param));
  ParamBlockPutInt(block, &offset, handle);
  ParamBlockPutString(block, &offset, path);
  ParamBlockPutInt(block, &offset, bufferCount);
  ParamBlockPutInt(block, &offset, ringSource);
  return offset;
}

// Used in the same two passes as PutFileBlock, in the order LoadSoundMemImageASyncWork reads. The
// size travels as int64 and is cast back to size_t on reading.
size_t PutMemoryBlock(unsigned char* block, const SOUND_LOAD_PARAM* param, int createHandle, int handle,
                      const void* image, size_t size, int bufferCount, int ringSource) {
  size_t offset = 0;
  ParamBlockPutBytes(block, &offset, param, sizeof(*param));
  ParamBlockPutInt(block, &offset, createHandle);
  ParamBlockPutInt(block, &offset, handle);
  // The image is not copied: it stays the caller's until the load has run.
  ParamBlockPutPointer(block, &offset, image);
  ParamBlockPutInt64(block, &offset, static_cast<int64_t>(size));
  ParamBlockPutInt(block, &offset, bufferCount);
  ParamBlockPutInt(block, &offset, ringSource);
  return offset;
}

// Compares only the last three characters, folding ASCII capitals, so "voice.WAV" gives true while
// a path of fewer than three characters gives false.
bool EndsWithWav(const char16_t* path) {
  size_t n = 0;
  while (path[n]) ++n;
  if (n < 3) return false;
  const char16_t* tail = path + n - 3;
  auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
  return lower(tail[0]) == u'w' && lower(tail[1]) == u'a' && lower(tail[2]) == u'v';
}

}  // namespace

// Both pairs equal, as with start and end both zero, count as no loop. A set ignoreLoop makes the
// answer false even then.
bool NoLoopGiven(const SOUND_LOAD_PARAM* p) {
  return p->loopStartMs == p->loopEndMs && p->loopStartSample == p->loopEndSample && p->ignoreLoop == 0;
}

// Fills every field from the global create-sound settings except keepOnDeleteAll, which is always
// 0 here.
void InitSoundLoadParam(SOUND_LOAD_PARAM* p) {
  const SOUND_CREATE_SETTINGS& s = SoundCreateSettings;
  p->keepOnDeleteAll = 0;
  p->is3D = s.is3D;
  p->dataKind = s.dataKind;
  p->pitchOptionOn = s.pitchOptionOn;
  p->pitchFactor = s.pitchFactor;
  p->lengthOptionOn = s.lengthOptionOn;
  p->lengthFactor = s.lengthFactor;
  p->loopStartMs = s.loopStartMs;
  p->loopStartSample = s.loopStartSample;
  p->loopEndMs = s.loopEndMs;
  p->loopEndSample = s.loopEndSample;
  p->ignoreLoop = s.ignoreLoop;
  p->converterSkipFlags = s.converterSkipFlags;
  p->oggBytesPerSample = s.oggBytesPerSample;
  p->oggVariant = s.oggVariant;
  // A whole-PCM kind with a loop given in either unit, and not ignored, becomes kind 2. This is
  // the same switch to streaming the memory image that the loaders make when they find a loop
  // area.
  if (p->dataKind == 0 && (p->loopStartMs != p->loopEndMs || p->loopStartSample != p->loopEndSample) &&
      p->ignoreLoop == 0) {
    p->dataKind = 2;
  }
}

// Loads into an existing handle and rewrites param (loop samples, dataKind), so callers pass a
// copy. There are three routes: rate options through a software sound; kind 0 through the whole
// file read into memory and the core loader; and any other kind as a stream from the file.
int LoadSoundFileToHandle(SOUND_LOAD_PARAM* param, int handle, const char16_t* path, int bufferCount,
                          int ringSource, int loading) {
  // Counts above the handle's buffer array are clamped here, whereas the core loader refuses them.
  if (bufferCount > kSoundHandleMaxBuffers) bufferCount = kSoundHandleMaxBuffers;

  // The side file is read only when no explicit loop positions are given. Its sample-frame
  // positions also turn kind 0 into streaming kind 2.
  if (NoLoopGiven(param)) {
    char16_t loopPath[kLoopPathBytes / sizeof(char16_t)];
    MakeLoopFilePath(path, loopPath, sizeof(loopPath));
    int64_t start = 0, end = 0;
    if (ReadLoopFile(loopPath, &start, &end) == 0) {
      param->loopStartSample = start;
      param->loopEndSample = end;
      if (param->dataKind == 0) param->dataKind = 2;
    }
  }

  if (param->pitchOptionOn || param->lengthOptionOn) {
    // The software sound is decoded from the path with fresh settings-based parameters, while the
    // caller's param drives the rate conversion. The software sound is deleted whatever the
    // conversion answers.
    SOUND_LOAD_PARAM fresh;
    InitSoundLoadParam(&fresh);
    const int soft = LoadSoftSound(&fresh, path, nullptr, 0, 0);
    if (soft < 0) {
      LogWriteFormatWide(u"Sound File Load Error 2 : %s", path);
      return -1;
    }
    const int code = LoadSoundWithRateOptions(handle, param, soft, bufferCount, loading);
    DeleteSoftSound(soft);
    if (code < 0) {
      LogWriteFormatWide(u"Sound File Setup Error %d : %s", -code, path);
      return -1;
    }
  } else if (param->dataKind == 0) {
    void* image = nullptr;
    size_t size = 0;
    if (LoadFileToMemory(path, &image, &size, 1) < 0) {
      LogWriteFormatWide(u"Sound File Load Error : %s", path);
      return -1;
    }
    // A loading caller's handle gets a further pending count for the duration of the core call,
    // balanced right after it.
    if (loading) HandleASyncLoadBegin(handle, -1);
    const int result = LoadSoundMemByMemImageBase(param, handle, image, size, bufferCount, -1, loading);
    if (loading) HandleASyncLoadEnd(handle);
    if (result < 0) LogWriteFormatWide(u"Sound File Setup Error : %s", path);
    // The image is freed whatever the result. This route returns without reaching the loop step
    // below, because the core loader applies loop positions on its successful routes.
    TrackedFree(image);
    return result < 0 ? -1 : 0;
  } else {
    // Kind 2 or 3 is handed through, and the stream is started only after it was added.
    if (AddStreamSoundFile(param, path, 0, handle, param->dataKind, ringSource, loading) < 0) return -1;
    StartStreamSound(handle, loading);
  }
  // Reached only by the rate-option and stream routes.
  ApplyLoopPositionsAtLoad(param, handle, loading);
  return 0;
}

// Runs a queued file load: it reads the block in PutFileBlock order and loads with loading set. It
// then ends the pending count QueueLoad began, and only after that deletes a failed handle, the
// order the delete needs.
void LoadSoundFileASyncWork(ASYNC_LOAD_ITEM* item) {
  const unsigned char* block = ASyncLoadParamBlock(item);
  size_t offset = 0;
  SOUND_LOAD_PARAM param = ReadParam(block, &offset);
  const int handle = ParamBlockGetInt(block, &offset);
  const char16_t* path = ParamBlockGetString(block, &offset);
  const int bufferCount = ParamBlockGetInt(block, &offset);
  const int ringSource = ParamBlockGetInt(block, &offset);
  const int result = LoadSoundFileToHandle(&param, handle, path, bufferCount, ringSource, 1);
  HandleASyncLoadEnd(handle);
  if (result < 0) HandleDelete(handle);
}

int LoadSoundFileWithParam(const SOUND_LOAD_PARAM* param, const char16_t* path, int bufferCount, int ringSource,
                           int asynchronous, int loading) {
  if (!IsSoundOutputStarted()) return -1;
  // The handle exists before any loading, so a queued load can hand it back at once.
  const int handle = CreateSoundHandle(param->is3D, param->keepOnDeleteAll, loading);
  if (handle < 0) return -1;
  char16_t full[kFullPathBytes / sizeof(char16_t)];
  if (ConvertToFullPath(path, full, sizeof(full), nullptr) < 0) {
    // A handle made by a work item counts its load until it is ended; a delete would wait for it for ever.
    if (loading) HandleASyncLoadEnd(handle);
    HandleDelete(handle);
    return -1;
  }

  // A caller that is itself a work item never queues again; it loads in place.
  if (asynchronous && !loading) {
    const size_t bytes = PutFileBlock(nullptr, param, handle, full, bufferCount, ringSource);
    ASYNC_LOAD_ITEM* item = AllocASyncLoad(bytes);
    if (!item) {
      HandleDelete(handle);
      return -1;
    }
    PutFileBlock(ASyncLoadParamBlock(item), param, handle, full, bufferCount, ringSource);
    item->loadFunction = LoadSoundFileASyncWork;
    if (QueueLoad(handle, item) < 0) {
      FreeASyncLoad(item);
      HandleDelete(handle);
      return -1;
    }
    // The handle is returned while its load may still be pending on the pool.
    return handle;
  }

  // The copy keeps the caller's param untouched by the loop and dataKind rewrites.
  SOUND_LOAD_PARAM copy = *param;
  const int result = LoadSoundFileToHandle(&copy, handle, full, bufferCount, ringSource, loading);
  // Ends the count that a work item's new handle carries, before any delete, as the comment above
  // requires.
  if (loading) HandleASyncLoadEnd(handle);
  if (result < 0) {
    HandleDelete(handle);
    return -1;
  }
  return handle;
}

// Queued counterpart for memory images. The image pointer is still the caller's, and a failed load
// deletes the handle only when this call created it.
void LoadSoundMemImageASyncWork(ASYNC_LOAD_ITEM* item) {
  const unsigned char* block = ASyncLoadParamBlock(item);
  size_t offset = 0;
  SOUND_LOAD_PARAM param = ReadParam(block, &offset);
  const int createHandle = ParamBlockGetInt(block, &offset);
  const int handle = ParamBlockGetInt(block, &offset);
  const void* image = ParamBlockGetPointer(block, &offset);
  const auto size = static_cast<size_t>(ParamBlockGetInt64(block, &offset));
  const int bufferCount = ParamBlockGetInt(block, &offset);
  const int ringSource = ParamBlockGetInt(block, &offset);
  const int result = LoadSoundMemByMemImageBase(&param, handle, image, size, bufferCount, ringSource, 1);
  HandleASyncLoadEnd(handle);
  if (result < 0 && createHandle) HandleDelete(handle);
}

int LoadSoundFromMemoryImageWithParam(const SOUND_LOAD_PARAM* param, int createHandle, int handle, const void* image,
                                      size_t size, int bufferCount, int ringSource, int asynchronous, int loading) {
  if (!IsSoundOutputStarted()) return -1;
  // A supplied handle in a work item gets a pending count here, so that both routes end with the
  // single HandleASyncLoadEnd below.
  if (createHandle) {
    handle = CreateSoundHandle(param->is3D, param->keepOnDeleteAll, loading);
    if (handle < 0) return -1;
  } else if (loading) {
    HandleASyncLoadBegin(handle, -1);
  }
  // A created handle is returned; a supplied handle gives 0 on success.
  const int answer = createHandle ? handle : 0;

  if (asynchronous && !loading) {
    const size_t bytes = PutMemoryBlock(nullptr, param, createHandle, handle, image, size, bufferCount, ringSource);
    ASYNC_LOAD_ITEM* item = AllocASyncLoad(bytes);
    if (!item) {
      if (createHandle) HandleDelete(handle);
      return -1;
    }
    PutMemoryBlock(ASyncLoadParamBlock(item), param, createHandle, handle, image, size, bufferCount, ringSource);
    item->loadFunction = LoadSoundMemImageASyncWork;
    if (QueueLoad(handle, item) < 0) {
      FreeASyncLoad(item);
      if (createHandle) HandleDelete(handle);
      return -1;
    }
    return answer;
  }

  SOUND_LOAD_PARAM copy = *param;
  const int result = LoadSoundMemByMemImageBase(&copy, handle, image, size, bufferCount, ringSource, loading);
  if (loading) HandleASyncLoadEnd(handle);
  if (result < 0) {
    if (createHandle) HandleDelete(handle);
    return -1;
  }
  return answer;
}

// Uses a new handle and a settings-based param, and queues the load when the global switch says
// so.
int LoadSoundFromMemoryImage(const void* image, size_t size, int bufferCount, int ringSource) {
  SOUND_LOAD_PARAM param;
  InitSoundLoadParam(&param);
  return LoadSoundFromMemoryImageWithParam(&param, 1, -1, image, size, bufferCount, ringSource, GetASyncLoadSwitch(),
                                           0);
}

int LoadStreamSoundFileW(const char16_t* path) {
  // The kind is set through the global settings because InitSoundLoadParam reads it from there: 3
  // (stream from the file) for names ending in wav, else 2 (stream from the file image in memory).
  const int remembered = SoundCreateSettings.dataKind;
  SoundCreateSettings.dataKind = EndsWithWav(path) ? 3 : 2;
  SOUND_LOAD_PARAM param;
  InitSoundLoadParam(&param);
  const int handle = LoadSoundFileWithParam(&param, path, 1, -1, GetASyncLoadSwitch(), 0);
  // The remembered kind is put back afterwards, with 1 stored as 0.
  SoundCreateSettings.dataKind = remembered == 1 ? 0 : remembered;
  return handle;
}

int LoadStreamSoundFile(const char* path) {
  const int narrow = GetNarrowTextEncoding();
  const int wide = GetWideTextEncoding();
  // When both encodings agree, the narrow string is read in place as char16_t; otherwise it is
  // transcoded below.
  if (narrow == wide) return LoadStreamSoundFileW(reinterpret_cast<const char16_t*>(path));
  const size_t length = std::strlen(path);
  // Allows room for the text plus 16 units at two bytes each. The 512-unit local buffer covers
  // lengths up to 496, since (496 + 16) * 2 = 1024 bytes, while 497 characters need 1026 bytes
  // from the heap.
  const size_t bytes = (length + 16) * 2;
  char16_t local[512];
  char16_t* buffer = local;
  if (length > 496) {
    buffer = static_cast<char16_t*>(TrackedAlloc(bytes, __FILE__, __LINE__));
    if (!buffer) return -1;
  }
  TranscodeString(path, -1, narrow, buffer, static_cast<int>(bytes), wide);
  const int handle = LoadStreamSoundFileW(buffer);
  if (buffer != local) TrackedFree(buffer);
  return handle;
}
