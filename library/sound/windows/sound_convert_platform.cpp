// The platform dispatcher of stage kinds 3 to 5, and the module's platform start and end, which load and unload
// the Audio Compression Manager.
#include "library/sound/sound_convert_stages.h"
#include "library/sound/windows/sound_convert_windows.h"
#include "platform/include/platform_modules.h"

// The module's function table. Every field is null until SoundConvert_PF_Initialize succeeds, and
// SoundConvert_PF_Terminate sets it back to all null.
SOUND_CONVERT_ACM_FUNCTIONS SoundConvertAcm{};
std::atomic<int64_t> SoundConvertAcmConversionCount{0};

namespace {

// Looks the name up in SoundConvertAcm.library, so the library has to be loaded first. A missing
// export leaves the slot null and returns false.
template <typename F>
bool Resolve(F& slot, const char* name) {
  slot = reinterpret_cast<F>(win::GetProcAddress(SoundConvertAcm.library, name));
  return slot != nullptr;
}

}  // namespace

bool SoundConvertAcmAvailable() {
  const SOUND_CONVERT_ACM_FUNCTIONS& a = SoundConvertAcm;
  // The library handle and all eight function pointers must be non-null; a single null slot makes
  // the answer false.
  return a.library && a.acmFormatSuggest && a.acmStreamOpen && a.acmStreamClose && a.acmMetrics &&
         a.acmStreamPrepareHeader && a.acmStreamConvert && a.acmStreamUnprepareHeader && a.acmStreamSize;
}

int SoundConvert_PF_Initialize() {
  // A start while the library is already held returns 0 without loading it again or resolving
  // anything.
  if (SoundConvertAcm.library) return 0;
  SoundConvertAcm.library = win::LoadLibraryA("msacm32.dll");
  if (!SoundConvertAcm.library) return -1;
  // In the order of the module state; the first missing one ends the start. The library is let go again: a
  // failed start leaves the module not started, so no module end would free it, and the stages then refuse.
  SOUND_CONVERT_ACM_FUNCTIONS& a = SoundConvertAcm;
  // The || chain stops at the first false, so the slots after it stay null. Terminate then clears
  // the ones already filled.
  if (!Resolve(a.acmFormatSuggest, "acmFormatSuggest") || !Resolve(a.acmStreamOpen, "acmStreamOpen") ||
      !Resolve(a.acmStreamClose, "acmStreamClose") || !Resolve(a.acmMetrics, "acmMetrics") ||
      !Resolve(a.acmStreamPrepareHeader, "acmStreamPrepareHeader") ||
      !Resolve(a.acmStreamConvert, "acmStreamConvert") ||
      !Resolve(a.acmStreamUnprepareHeader, "acmStreamUnprepareHeader") || !Resolve(a.acmStreamSize, "acmStreamSize")) {
    SoundConvert_PF_Terminate();
    return -1;
  }
  return 0;
}

int SoundConvert_PF_Terminate() {
  // This also runs after a failed start, so the table may be only partly filled. The assignment
  // below nulls the handle and every slot in any case.
  if (SoundConvertAcm.library) win::FreeLibrary(SoundConvertAcm.library);
  SoundConvertAcm = SOUND_CONVERT_ACM_FUNCTIONS{};
  return 0;
}

// Tries the stages in a fixed order: ACM over WAVE data, MP3 frames, DirectShow MP3, then Media
// Foundation. A stage whose bit is set in skipFlags is skipped, and the first open that returns 0
// wins. For example, kSoundSkipAcm | kSoundSkipMp3Frames starts with DirectShow. Returns -1 when
// every stage failed or was skipped.
int SoundConvert_PF_Open(SOUND_CONVERTER* converter, const STREAM_DATA* stream, int skipFlags) {
  if (!(skipFlags & kSoundSkipAcm)) {
    if (SoundConvert_ACM_Open(converter) == 0) return 0;
    // A failed open may have read from the stream, so the stream is sent back with Seek(0, 0)
    // before the next stage looks at it.
    stream->functions.Seek(stream->stream, 0, 0);
  }
  if (!(skipFlags & kSoundSkipMp3Frames)) {
    if (SoundConvert_MP3_Open(converter) == 0) return 0;
    stream->functions.Seek(stream->stream, 0, 0);
  }
  if (!(skipFlags & kSoundSkipDirectShowMp3)) {
    if (SoundConvert_DSMP3_Open(converter) == 0) return 0;
    stream->functions.Seek(stream->stream, 0, 0);
  }
  if (!(skipFlags & kSoundSkipMediaFoundation)) {
    if (SoundConvert_MF_Open(converter) == 0) return 0;
    stream->functions.Seek(stream->stream, 0, 0);
  }
  return -1;
}

int SoundConvert_PF_Decode(SOUND_CONVERTER* converter) {
  // Only three kinds reach a platform stage here. Both ACM opens (WAVE data and MP3 frames) run as
  // kSoundStageAcm, and any other kind returns -1.
  switch (converter->stageKind) {
    case kSoundStageAcm: return SoundConvert_ACM_Decode(converter);
    case kSoundStageDirectShowMp3: return SoundConvert_DSMP3_Decode(converter);
    case kSoundStageMediaFoundation: return SoundConvert_MF_Decode(converter);
    default: return -1;
  }
}

int SoundConvert_PF_Seek(SOUND_CONVERTER* converter, int64_t sample) {
  switch (converter->stageKind) {
    case kSoundStageAcm: return SoundConvert_ACM_Seek(converter, sample);
    case kSoundStageDirectShowMp3: return SoundConvert_DSMP3_Seek(converter, sample);
    case kSoundStageMediaFoundation: return SoundConvert_MF_Seek(converter, sample);
    default: return -1;
  }
}

int64_t SoundConvert_PF_OutputSize(SOUND_CONVERTER* converter) {
  switch (converter->stageKind) {
    case kSoundStageAcm: return SoundConvert_ACM_OutputSize(converter);
    case kSoundStageDirectShowMp3: return SoundConvert_DSMP3_OutputSize(converter);
    case kSoundStageMediaFoundation: return SoundConvert_MF_OutputSize(converter);
    default: return 0;
  }
}

int SoundConvert_PF_Close(SOUND_CONVERTER* converter) {
  switch (converter->stageKind) {
    case kSoundStageAcm: return SoundConvert_ACM_Close(converter);
    case kSoundStageDirectShowMp3: return SoundConvert_DSMP3_Close(converter);
    case kSoundStageMediaFoundation: return SoundConvert_MF_Close(converter);
    // An unknown kind closes with 0, so closing a converter that has no platform stage does not
    // fail.
    default: return 0;
  }
}
