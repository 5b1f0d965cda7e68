// A PCM "Sound" handle turned into a stream under the same handle value, as loop points need. The PCM is
// wrapped in a WAVE image first; should the stream not come about, the PCM handle is made again from that image
// with its settings, so that nothing is lost.
#include "library/core/log.h"
#include "library/core/tracked_memory.h"
#include "library/file/memory_stream.h"
#include "library/sound/sound_handle.h"
#include "library/sound/sound_load.h"
#include "library/sound/sound_play.h"
#include "library/sound/sound_settings.h"
#include "library/sound/sound_system.h"
#include "library/sound/stream_sound.h"

#include <cstring>

namespace {

// What a PCM handle sounds like and where it plays, carried over to what replaces it.
struct KEPT_SETTINGS {
  int is3D;
  int keepOnDeleteAll;
  int bufferCount;
  int32_t channelVolumeDb[8];
  int32_t channelVolume[8];
  int32_t pan;
  int32_t frequency;  // unscaled: the rate scale is applied when it is set
  int32_t rateScaleOn;
  float rateScale;
  int64_t position;   // bytes
};

// A new record under the handle's value; is3D joins the 3-D list.
SOUND_HANDLE_DATA* MakeRecordAgain(int handle, const KEPT_SETTINGS& kept) {
  if (HandleNew(HANDLE_TYPE_SOUND, 0, handle) != handle) return nullptr;
  SOUND_HANDLE_DATA* r = ResolveSoundHandle(handle, 0);
  if (!r) return nullptr;
  r->is3D = kept.is3D;
  r->keepOnDeleteAll = kept.keepOnDeleteAll;
  if (kept.is3D) {
    SectionLockEnter(&SoundSystem.list3DLock, __FILE__, __LINE__);
    HandleListAdd(&SoundSystem.list3DHead, &r->list3DNode, handle, r);
    SectionLockLeave(&SoundSystem.list3DLock);
  }
  return r;
}

void Restore(int handle, const KEPT_SETTINGS& kept) {
  SOUND_HANDLE_DATA* r = ResolveSoundHandle(handle, 0);
  if (!r) return;
  r->rateScaleOn = kept.rateScaleOn;
  r->rateScale = kept.rateScale;
  SetSoundHandleFrequency(kept.frequency == 0 ? -1 : kept.frequency, handle);
  SetSoundHandlePan(kept.pan, handle);
  // Every channel, not only the first: each may have its own volume.
  for (int i = 0; i < 8; ++i) {
    r->channelVolumeDb[i] = kept.channelVolumeDb[i];
    r->channelVolume[i] = kept.channelVolume[i];
    for (int b = 0; b < r->bufferCount && b < kSoundHandleMaxBuffers; ++b) {
      if (r->buffers[b].valid) SndBuf_SetChannelVolume(&r->buffers[b], i, kept.channelVolumeDb[i]);
    }
  }
  SetSoundHandleCurrentPosition(kept.position, handle);
}

}  // namespace

int ConvertSoundHandleToStream(int handle) {
  SOUND_HANDLE_DATA* r = ResolveSoundHandle(handle, 0);
  if (!r) return -1;
  if (r->kind == 1) return 0;
  void* image = nullptr;
  size_t imageSize = 0;
  if (MakeWaveFileImage(&image, &imageSize, &r->format, 18, r->pcm, r->pcmBytes) < 0) return -1;

  KEPT_SETTINGS kept{};
  kept.is3D = r->is3D;
  kept.keepOnDeleteAll = r->keepOnDeleteAll;
  kept.bufferCount = r->bufferCount;
  std::memcpy(kept.channelVolumeDb, r->channelVolumeDb, sizeof(kept.channelVolumeDb));
  std::memcpy(kept.channelVolume, r->channelVolume, sizeof(kept.channelVolume));
  kept.pan = r->pan;
  kept.frequency = r->frequency;
  kept.rateScaleOn = r->rateScaleOn;
  kept.rateScale = r->rateScale;
  kept.position = GetSoundHandleCurrentPosition(handle);
  if (kept.position < 0) kept.position = 0;

  StopSoundHandle(handle, 0);
  HandleDelete(handle);
  SOUND_LOAD_PARAM param;
  InitSoundLoadParam(&param);
  param.is3D = kept.is3D;

  int result = -1;
  if (MEMORY_STREAM* memory = CreateMemStream(image, imageSize)) {
    const STREAM_DATA stream{*GetMemStreamFunctions(), memory};
    int closeStream = 1;
    if (MakeRecordAgain(handle, kept) &&
        AddSreamSound(&param, &stream, 0, handle, 0, &closeStream, -1, 0) == 0) {
      result = 0;
    }
    MemStream_Close(memory);
  }
  if (result == 0) {
    Restore(handle, kept);
    TrackedFree(image);
    return 0;
  }

  LogWriteTextUTF16LE(u"ストリームサウンドハンドルの作成に失敗しました\n");
  // The PCM handle comes back under its value from the image, whole, with its settings.
  if (ResolveSoundHandle(handle, 0)) HandleDelete(handle);
  SOUND_LOAD_PARAM whole;
  InitSoundLoadParam(&whole);
  whole.is3D = kept.is3D;
  whole.dataKind = 0;
  whole.ignoreLoop = 1;
  whole.converterSkipFlags = 0;
  whole.pitchOptionOn = whole.lengthOptionOn = 0;
  if (MakeRecordAgain(handle, kept) &&
      LoadSoundMemByMemImageBase(&whole, handle, image, imageSize, kept.bufferCount, -1, 0) == 0) {
    Restore(handle, kept);
  }
  TrackedFree(image);
  return -1;
}
