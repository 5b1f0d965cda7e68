// The Media Foundation player: a source reader gives planar IYUV frames of the first video stream, read on the
// main thread when the play time reaches them; the sound is a streamed "Sound" handle on the same file, and the
// time runs on the library's microsecond counter as a Theora movie's does.
#include "library/core/handle.h"
#include "library/core/tracked_memory.h"
#include "library/core/winapi_table.h"
#include "library/core/log.h"
#include "library/file/file_path.h"
#include "library/file/file_system.h"
#include "library/graphics/graphics_api.h"
#include "library/movie/movie_layer_graphs.h"
#include "library/movie/movie_services.h"
#include "library/movie/movie_system.h"
#include "library/movie/windows/movie_win.h"
#include "library/movie/yuv_layers_convert.h"
#include "library/sound/sound_load.h"

#include <cstring>

namespace {

// Set before the first MFStartup: a start-up is tried once per library run.
int MediaFoundationStarted = 0;

// Media Foundation times, durations and reader positions are counted in these units.
constexpr int64_t kUnitsPerSecond = 10000000;  // 100-ns units
// A frame time for movies whose rate gives none (1/60 s).
constexpr int64_t kDefaultFrameTime = 166666;

// Rounds up to a multiple of step: RoundUp(1921, 16) is 1936.
int RoundUp(int value, int step) { return (value + step - 1) / step * step; }

template <typename T>
void ReleaseCom(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

bool Loops(const MOVIE_HANDLE_DATA* m) { return (m->playType & 2) != 0; }

// Computes a * b / divisor with a 128-bit product, so a duration times a rate cannot overflow
// before the division; the quotient is cut to 64 bits.
uint64_t Product(uint64_t a, uint64_t b, uint64_t divisor) {
  return static_cast<uint64_t>(static_cast<unsigned __int128>(a) * b / divisor);
}

// The frame rate in 16.16 fixed point.
uint64_t FrameRate16(const MOVIE_MF_PART& f) {
  // Example: 30000/1001 gives 1,964,115, about 29.97 times 65536; the fraction is dropped.
  return static_cast<uint64_t>(f.rateNumerator) * 65536 / f.rateDenominator;
}

// The play position of a frame's start in microseconds.
int64_t PlayTimeOfFrame(const MOVIE_MF_PART& f, int frame) {
  // Example: frame 30 at 30000/1001 starts at 30 * 1001 * 1000000 / 30000 = 1,001,000
  // microseconds.
  return static_cast<int64_t>(static_cast<uint64_t>(frame) * f.rateDenominator * 1000000 / f.rateNumerator);
}

// With shaders the frame is read only as Y and UV layers; without them it is read only as the
// converted XRGB image.
void ReadCurrent(MOVIE_HANDLE_DATA* m, void* asyncContext) {
  const int layers = GraphicsShadersAvailable;
  Movie_MF_ReadFrame(m, layers ? 0 : 1, layers, asyncContext);
}

void FreeBuffers(MOVIE_MF_PART& f) {
  TrackedFree(f.imageBuffer);
  f.imageBuffer = nullptr;
  TrackedFree(f.yBuffer);
  f.yBuffer = nullptr;
  TrackedFree(f.uvBuffer);
  f.uvBuffer = nullptr;
}

// Failure of the open after the reader exists: nothing of the player and no temporary copy stays behind.
int FailOpen(MOVIE_HANDLE_DATA* m) {
  // Returns -1 so each check in Movie_MF_Open can end with it; the image pointers are cleared
  // along with the buffers they may describe.
  MOVIE_MF_PART& f = m->mediaFoundation;
  ReleaseCom(f.sourceReader);
  ReleaseCom(f.nativeType);
  ReleaseCom(f.outputType);
  FreeBuffers(f);
  m->frameImage.pixels = nullptr;
  m->currentImage = nullptr;
  MovieDeleteTemporaryCopy(m);
  return -1;
}

// Media Foundation packs two 32-bit values into one UINT64, with the first (width, numerator) in
// the high half; any result but S_OK leaves the outputs untouched and returns false.
bool ReadPair(IMFMediaType* type, const GUID& key, uint32_t* high, uint32_t* low) {
  QWORD value = 0;
  if (type->GetUINT64(key, &value) != S_OK) return false;
  *high = static_cast<uint32_t>(value >> 32);
  *low = static_cast<uint32_t>(value);
  return true;
}

QWORD Pair(uint32_t high, uint32_t low) { return (static_cast<QWORD>(high) << 32) | low; }

// Copies the sample's planes into the Y buffer and the interleaved UV buffer; -1 when the sample holds too few
// bytes for any layout or cannot be locked.
int TakeSample(MOVIE_MF_PART& f, IMFSample* sample) {
  IMFMediaBuffer* buffer = nullptr;
  if (FAILED(sample->GetBufferByIndex(0, &buffer)) || !buffer) return -1;
  BYTE* data = nullptr;
  DWORD maxLength = 0, length = 0;
  if (FAILED(buffer->Lock(&data, &maxLength, &length)) || !data) {
    buffer->Release();
    return -1;
  }
  const int width = static_cast<int>(f.width), height = static_cast<int>(f.height);
  MOVIE_PLANE_LAYOUT layout{};
  // The row stride and padded row counts are inferred from the locked length alone; a length below
  // even the unpadded planes fails the sample.
  if (MovieMFFindLayout(width, height, length, &layout) == 0) {
    buffer->Unlock();
    buffer->Release();
    return -1;
  }
  // IYUV holds the Y plane, then U, then V, each padded to the found layout.
  const BYTE* y = data;
  const BYTE* u = y + static_cast<size_t>(layout.yStride) * layout.yRows;
  const BYTE* v = u + static_cast<size_t>(layout.chromaStride) * layout.chromaRows;
  // When the source stride equals yPitch the plane is copied in one call, padding included;
  // otherwise width bytes are copied per row.
  if (layout.yStride == f.yPitch) {
    std::memcpy(f.yBuffer, y, static_cast<size_t>(f.yPitch) * height);
  } else {
    for (int row = 0; row < height; ++row) {
      std::memcpy(f.yBuffer + static_cast<size_t>(row) * f.yPitch, y + static_cast<size_t>(row) * layout.yStride, width);
    }
  }
  // U and V are interleaved into one plane, U at even and V at odd bytes, uvWidth pairs per row.
  for (int row = 0; row < f.uvHeight; ++row) {
    uint8_t* out = f.uvBuffer + static_cast<size_t>(row) * f.uvPitch;
    const BYTE* uRow = u + static_cast<size_t>(row) * layout.chromaStride;
    const BYTE* vRow = v + static_cast<size_t>(row) * layout.chromaStride;
    for (int x = 0; x < f.uvWidth; ++x) {
      out[2 * x] = uRow[x];
      out[2 * x + 1] = vRow[x];
    }
  }
  const HRESULT unlocked = buffer->Unlock();
  buffer->Release();
  return FAILED(unlocked) ? -1 : 0;
}

// Steps 3 and 4 of a seek: the reader was moved to frame.
void AfterReposition(MOVIE_HANDLE_DATA* m, int frame) {
  // The kept sample is forgotten and both forms are marked stale, so the next read fetches from
  // the new position; the sound is restarted there only while playing, at playTime / 1000
  // milliseconds.
  MOVIE_MF_PART& f = m->mediaFoundation;
  f.currentFrame = frame;
  f.playTime = PlayTimeOfFrame(f, frame);
  f.lastSampleTime = -1;
  f.lastSampleFrame = -1;
  f.imageValid = 0;
  f.layersValid = 0;
  if (m->playing) MovieServices.stopSound(f.sound);
  MovieServices.setSoundTime(f.playTime / 1000, f.sound);
  if (m->playing) MovieServices.playSound(f.sound, 1, 0);
}

HRESULT SetReaderPosition(IMFSourceReader* reader, int64_t position) {
  // GUID_NULL selects the 100-ns time format, so position is counted in kUnitsPerSecond units.
  PROPVARIANT p{};
  p.vt = VT_I8;
  p.hVal = position;
  return reader->SetCurrentPosition(GUID_NULL, p);
}

}  // namespace

int MovieMFSampleFrame(int64_t sampleTime, int64_t frameTime, uint32_t rateNumerator, uint32_t rateDenominator) {
  // Example at 30/1 with frameTime 333,333: a stamp of 999,000 becomes 1,082,333, rate4096 is
  // 122,880, and 1,082,333 * 122,880 / 40,960,000,000 is about 3.25, so frame 3; the quarter frame
  // keeps a slightly early stamp out of frame 2. A zero rate or a non-positive shifted time gives
  // 0, and the result is capped at 0x7FFFFFFF.
  if (rateDenominator == 0) return 0;
  const int64_t shifted = sampleTime + frameTime / 4;
  if (shifted <= 0) return 0;
  const uint64_t rate4096 = static_cast<uint64_t>(rateNumerator) * 4096 / rateDenominator;
  const uint64_t frame = Product(static_cast<uint64_t>(shifted), rate4096, 40960000000u);
  return frame > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(frame);
}

// The tries run from the most padded layout to the unpadded one, and the first that fits the
// length wins, returning its 1-based index, or 0 if none fits. Example 1920x1080: tries 1 and 2
// need 3,133,440 bytes (1088 rows, 960x544 chroma), try 3 needs 3,110,400, so a buffer of exactly
// 3,110,400 gives 3.
int MovieMFFindLayout(int width, int height, uint32_t length, MOVIE_PLANE_LAYOUT* layout) {
  // 4:2:0 keeps a chroma sample for an odd last column and row.
  const int w = (width + 1) / 2, h = (height + 1) / 2;
  const MOVIE_PLANE_LAYOUT tries[] = {
      {RoundUp(width, 16), RoundUp(height, 32), RoundUp(w, 8), RoundUp(h, 16)},
      {RoundUp(width, 16), RoundUp(height, 16), RoundUp(w, 8), RoundUp(h, 8)},
      {RoundUp(width, 8), RoundUp(height, 8), RoundUp(w, 4), RoundUp(h, 4)},
      {RoundUp(width, 4), RoundUp(height, 4), RoundUp(w, 2), RoundUp(h, 2)},
      {RoundUp(width, 2), RoundUp(height, 2), w, h},
  };
  for (int i = 0; i < 5; ++i) {
    const MOVIE_PLANE_LAYOUT& t = tries[i];
    const uint64_t need = static_cast<uint64_t>(t.yStride) * t.yRows + 2 * static_cast<uint64_t>(t.chromaStride) * t.chromaRows;
    if (need <= length) {
      *layout = t;
      return i + 1;
    }
  }
  return 0;
}

int Movie_MF_Open(MOVIE_HANDLE_DATA* m, const char16_t* path, int* width, int* height, int sizeOnly,
                  void* asyncContext) {
  // Order matters: Media Foundation is started once, a source reader is made from the path or a
  // temporary copy, the native type is checked, an IYUV output type is set, the buffers are sized,
  // the sound is loaded, and the first frame is read.
  MOVIE_MF_PART& f = m->mediaFoundation;
  m->frameImage.pixels = nullptr;
  m->callbackCalled = 0;
  f.imageBuffer = nullptr;
  f.yBuffer = nullptr;
  f.uvBuffer = nullptr;
  f.lastSampleTime = -1;
  f.lastSampleFrame = -1;

  // All four entry points must have loaded; otherwise the open fails with nothing logged.
  WinAPI_EnsureLoaded();
  if (!WinAPI.mfplat.MFStartup || !WinAPI.mfplat.MFShutdown || !WinAPI.mfreadwrite.MFCreateSourceReaderFromURL ||
      !WinAPI.mfplat.MFCreateMediaType) {
    return -1;
  }
  if (!MediaFoundationStarted) {
    MediaFoundationStarted = 1;
    if (FAILED(WINAPI_FN(mfplat, MFStartup)(MF_VERSION, MFSTARTUP_FULL))) {
      LogWriteTextWide(u"MFStartup Error\n");
      return -1;
    }
  }

  MovieStorePath(m, path);
  if (FAILED(WINAPI_FN(mfreadwrite, MFCreateSourceReaderFromURL)(m->path, nullptr, &f.sourceReader))) {
    f.sourceReader = nullptr;
    // Not a file Media Foundation can open by its path (one inside an archive): a copy of it can be.
    void* stream = StreamForward_Open(path, 0, 1, 0);
    if (!stream) return -1;
    // A failure of the copy or of the second reader returns -1 directly, since no reader is held
    // yet.
    if (MovieCopyToTemporaryFile(m, stream, nullptr) != 0) return -1;
    if (FAILED(WINAPI_FN(mfreadwrite, MFCreateSourceReaderFromURL)(m->path, nullptr, &f.sourceReader))) {
      f.sourceReader = nullptr;
      MovieDeleteTemporaryCopy(m);
      return -1;
    }
  }

  // A video stream without a size, a rate or a pixel aspect fails the open.
  if (f.sourceReader->GetCurrentMediaType(MF_SOURCE_READER_FIRST_VIDEO_STREAM, &f.nativeType) != S_OK ||
      !f.nativeType || !ReadPair(f.nativeType, MF_MT_FRAME_SIZE, &f.width, &f.height) ||
      !ReadPair(f.nativeType, MF_MT_FRAME_RATE, &f.rateNumerator, &f.rateDenominator) ||
      !ReadPair(f.nativeType, MF_MT_PIXEL_ASPECT_RATIO, &f.aspectNumerator, &f.aspectDenominator)) {
    return FailOpen(m);
  }
  // Sizes and the rate are divided by and multiplied into allocations: a movie without them cannot play.
  if (f.width == 0 || f.height == 0 || f.width > 16384 || f.height > 16384 || f.rateNumerator == 0 ||
      f.rateDenominator == 0) {
    return FailOpen(m);
  }
  // MF_PD_DURATION is in 100-ns units; 10 s at 30000/1001 is 100,000,000 * 30000 / (1001 *
  // 10,000,000) = 299 frames after truncation.
  if (f.sourceReader->GetPresentationAttribute(MF_SOURCE_READER_MEDIASOURCE, MF_PD_DURATION, &f.duration) != S_OK) {
    return FailOpen(m);
  }
  m->endPosition = f.duration.hVal;
  const uint64_t frames = Product(f.duration.uhVal, f.rateNumerator,
                                  static_cast<uint64_t>(f.rateDenominator) * kUnitsPerSecond);
  // frameCount must be positive and fit an int: Update uses it as a modulus and as a last index.
  if (frames == 0 || frames > 0x7FFFFFFF) return FailOpen(m);
  f.frameCount = static_cast<int>(frames);

  // The output type asks the reader for planar IYUV at the native size, rate and aspect, which is
  // the layout TakeSample reads.
  if (FAILED(WINAPI_FN(mfplat, MFCreateMediaType)(&f.outputType)) || !f.outputType) return FailOpen(m);
  f.outputType->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
  f.outputType->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_IYUV);
  f.outputType->SetUINT32(MF_MT_DEFAULT_STRIDE, f.width);
  f.outputType->SetUINT64(MF_MT_FRAME_RATE, Pair(f.rateNumerator, f.rateDenominator));
  f.outputType->SetUINT64(MF_MT_FRAME_SIZE, Pair(f.width, f.height));
  f.outputType->SetUINT32(MF_MT_ALL_SAMPLES_INDEPENDENT, 1);
  f.outputType->SetUINT64(MF_MT_PIXEL_ASPECT_RATIO, Pair(f.aspectNumerator, f.aspectDenominator));
  if (FAILED(f.sourceReader->SetCurrentMediaType(MF_SOURCE_READER_FIRST_VIDEO_STREAM, nullptr, f.outputType))) {
    return FailOpen(m);
  }

  // frameTime is in 100-ns units: 30000/1001 gives 10,010,000,000 / 30000 = 333,666; only a rate
  // above 10,000,000 frames per second gives 0.
  m->frameTime = static_cast<int64_t>(static_cast<uint64_t>(f.rateDenominator) * kUnitsPerSecond / f.rateNumerator);
  if (m->frameTime == 0) m->frameTime = kDefaultFrameTime;

  const int w = static_cast<int>(f.width), h = static_cast<int>(f.height);
  // The XRGB image pitch is 4 bytes per pixel rounded up to 16: a width of 1921 needs 7684 bytes
  // and gets 7696.
  const int pitch = RoundUp(w * 4, 16);
  f.speed = 1.0;
  m->frameImageMode = 0;
  f.imageBuffer = static_cast<uint8_t*>(TRACKED_ALLOC_ZERO(static_cast<size_t>(pitch) * h));
  f.yWidth = w;
  f.yHeight = h;
  f.yPitch = RoundUp(w, 16);
  // An odd width or height keeps the chroma of its last column or row: the layers are what the decoder gives.
  f.uvWidth = (w + 1) / 2;
  f.uvHeight = (h + 1) / 2;
  // The interleaved UV row holds 2 * uvWidth bytes, which is w or w + 1, and RoundUp(w, 16) covers
  // both: width 1919 has 960 pairs, 1920 bytes, pitch 1920.
  f.uvPitch = RoundUp(w, 16);
  f.yBuffer = static_cast<uint8_t*>(TRACKED_ALLOC_ZERO(static_cast<size_t>(f.yPitch) * h));
  f.uvBuffer = static_cast<uint8_t*>(TRACKED_ALLOC_ZERO(static_cast<size_t>(f.uvPitch) * f.uvHeight));
  if (!f.imageBuffer || !f.yBuffer || !f.uvBuffer) return FailOpen(m);
  MovieDescribeFrameImage(m, f.imageBuffer, w, h, pitch);
  if (width) *width = w;
  if (height) *height = h;

  f.sound = -1;
  // The sound is a separate handle loaded from the same path; -1 means none, both when sizeOnly
  // skips it and when loading fails.
  if (!sizeOnly) {
    SOUND_LOAD_PARAM sound{};
    MovieServices.initSoundLoadParam(&sound);
    sound.keepOnDeleteAll = 1;
    sound.oggVariant = 1;
    sound.dataKind = 3;
    sound.converterSkipFlags = -65;  // only Media Foundation
    f.sound = MovieServices.loadSoundFile(&sound, m->path);
    if (f.sound < 0) f.sound = -1;
  }
  if (f.sound != -1) {
    f.soundLength = static_cast<int>(MovieServices.soundTotalTime(f.sound));
    f.soundFrequency = MovieServices.soundFrequency(f.sound);
  }
  // Update restarts the sound on a wrap only while soundLonger is 0.
  f.soundLonger = 0;

  f.imageValid = 0;
  f.layersValid = 0;
  ReadCurrent(m, asyncContext);
  return 0;
}

int Movie_MF_ReadFrame(MOVIE_HANDLE_DATA* m, int wantImage, int wantLayers, void* asyncContext) {
  MOVIE_MF_PART& f = m->mediaFoundation;
  // Nothing is read when every requested form is already valid.
  if (!(wantLayers && !f.layersValid) && !(wantImage && !f.imageValid)) return 0;
  // A kept sample at or past the current frame is reused; otherwise samples are read and dropped
  // until one maps to the current frame or later.
  if (f.lastSampleFrame < f.currentFrame) {
    IMFSample* sample = nullptr;
    for (;;) {
      ReleaseCom(sample);
      DWORD actual = 0, flags = 0;
      LONGLONG time = 0;
      const HRESULT r = f.sourceReader->ReadSample(MF_SOURCE_READER_FIRST_VIDEO_STREAM, 0, &actual, &flags, &time,
                                                   &sample);
      // A failure, the end of the stream, or a missing sample not caused by a media type change
      // ends the read with -1; a null sample after a type change is simply read again.
      if (FAILED(r) || (flags & MF_SOURCE_READERF_ENDOFSTREAM) || (!sample && !(flags & MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED))) {
        ReleaseCom(sample);
        return -1;
      }
      if (!sample) continue;
      f.lastSampleTime = time;
      // A sample counts for the frame in which its time stamp plus a quarter frame falls.
      f.lastSampleFrame = MovieMFSampleFrame(time, m->frameTime, f.rateNumerator, f.rateDenominator);
      if (f.lastSampleFrame < f.currentFrame) continue;
      break;
    }
    const int taken = TakeSample(f, sample);
    ReleaseCom(sample);
    if (taken != 0) return -1;
  }
  // Layers are made only while shaders are available, so a wantLayers request without them leaves
  // layersValid unset.
  if (wantLayers && GraphicsShadersAvailable) {
    MovieMakeLayerGraph(&m->yGraph, 1, f.yWidth, f.yHeight, asyncContext);
    MovieMakeLayerGraph(&m->uvGraph, 2, f.uvWidth, f.uvHeight, asyncContext);
    MovieTransferLayer(m->yGraph, f.yBuffer, 1, f.yWidth, f.yHeight, f.yPitch, asyncContext);
    MovieTransferLayer(m->uvGraph, f.uvBuffer, 2, f.uvWidth, f.uvHeight, f.uvPitch, asyncContext);
    f.layersValid = 1;
  }
  if (wantImage && !f.imageValid) {
    ConvertYuvLayersToXrgb8(f.yBuffer, f.yWidth, f.yHeight, f.yPitch, f.uvBuffer, f.uvWidth, f.uvHeight, f.uvPitch,
                            &m->frameImage);
    f.imageValid = 1;
  }
  return 0;
}

int Movie_MF_Advance(MOVIE_HANDLE_DATA* m, int step) {
  MOVIE_MF_PART& f = m->mediaFoundation;
  // Only forward steps are handled here; Update sends backward moves through Movie_Win_SeekFrame.
  if (step <= 0) return 0;
  f.currentFrame += step;
  // A sample already mapped at or past the new frame still stands for it, so its picture is kept
  // and nothing is read.
  if (f.lastSampleFrame >= f.currentFrame) return 0;
  f.imageValid = 0;
  f.layersValid = 0;
  ReadCurrent(m, nullptr);
  return 0;
}

int Movie_MF_Update(MOVIE_HANDLE_DATA* m) {
  MOVIE_MF_PART& f = m->mediaFoundation;
  // While paused only a missing form is filled, with the form chosen as ReadCurrent chooses it.
  if (m->paused) {
    const int layers = GraphicsShadersAvailable;
    if (layers && !f.layersValid) Movie_MF_ReadFrame(m, 0, 1, nullptr);
    else if (!layers && !f.imageValid) Movie_MF_ReadFrame(m, 1, 0, nullptr);
  } else {
    // Layers lost with the device while the frame stays are filled again from the kept frame.
    if (GraphicsShadersAvailable && !f.layersValid && f.lastSampleFrame >= f.currentFrame) {
      Movie_MF_ReadFrame(m, 0, 1, nullptr);
    }
    const uint64_t now = MovieServices.microSecondTick();
    // The play clock advances by the elapsed microseconds scaled by speed, so the frame follows
    // real time rather than one frame per call.
    f.playTime += static_cast<int64_t>(ScaleMovieElapsed(now - f.lastCounter, f.speed));
    f.lastCounter = now;
    int64_t frame = MovieFrameAtTime(f.playTime, FrameRate16(f));
    // Past the end a looping movie wraps (frame 305 of 300 becomes 5) and a non-looping one holds
    // the last frame.
    if (frame >= f.frameCount) frame = Loops(m) ? frame % f.frameCount : f.frameCount - 1;
    if (frame != f.currentFrame) {
      m->frameChanged = 1;
      if (frame < f.currentFrame) {
        Movie_Win_SeekFrame(m, static_cast<int>(frame));
        // The picture wrapped: its sound, played once, starts again with it.
        if (Loops(m) && f.soundLonger == 0) MovieServices.playSound(f.sound, 1, 1);
      } else {
        int step = static_cast<int>(frame) - f.currentFrame;
        // A jump of exactly two frames is cut to one unless lag, taken from the time since the
        // last frame change, reaches 2.
        if (step == 2) {
          const int64_t frameMicro = m->frameTime / 10;
          const int64_t lag = frameMicro == 0 ? 0 : (m->frameTime / 100 + static_cast<int64_t>(m->lastChangeCounter) -
                                                     static_cast<int64_t>(now)) / frameMicro;
          if (lag < 2) step = 1;
        }
        Movie_MF_Advance(m, step);
      }
      m->lastChangeCounter = now;
    }
    // A non-looping movie on its last frame stops only once its sound, if it has one, is no longer
    // playing.
    if (frame == f.currentFrame && frame >= f.frameCount - 1 && !Loops(m)) {
      if (f.sound == -1 || MovieServices.soundPlaying(f.sound) != 1) {
        m->playing = 0;
        m->paused = 1;
      }
    }
  }
  // The callback runs on every Update, paused or not, whether or not the frame changed.
  if (m->frameCallback) {
    m->frameCallback(m, m->callbackData);
    m->callbackCalled = 1;
  }
  return 0;
}

int Movie_MF_Seek(MOVIE_HANDLE_DATA* m, int milliSeconds) {
  MOVIE_MF_PART& f = m->mediaFoundation;
  // Negative times, and times at or past the last frame, fail before the reader moves; the reader
  // gets milliseconds times 10,000, so 1500 ms is 15,000,000.
  if (milliSeconds < 0) return -1;
  const int64_t frame = MovieFrameAtTime(static_cast<int64_t>(milliSeconds) * 1000, FrameRate16(f));
  if (frame >= f.frameCount) return -1;
  if (FAILED(SetReaderPosition(f.sourceReader, static_cast<int64_t>(milliSeconds) * 10000))) return -1;
  AfterReposition(m, static_cast<int>(frame));
  ReadCurrent(m, nullptr);
  return 0;
}

int Movie_Win_SeekFrame(MOVIE_HANDLE_DATA* m, int frame) {
  MOVIE_MF_PART& f = m->mediaFoundation;
  // Example at 30/1: frame 45 is 45 * 1 * 10,000,000 / 30 = 15,000,000. No frame is read here;
  // AfterReposition marks both forms stale.
  if (!f.sourceReader || frame < 0 || frame >= f.frameCount) return -1;
  const uint64_t position = static_cast<uint64_t>(frame) * f.rateDenominator * kUnitsPerSecond / f.rateNumerator;
  if (FAILED(SetReaderPosition(f.sourceReader, static_cast<int64_t>(position)))) return -1;
  AfterReposition(m, frame);
  return 0;
}

int Movie_MF_Play(MOVIE_HANDLE_DATA* m) {
  MOVIE_MF_PART& f = m->mediaFoundation;
  ReadCurrent(m, nullptr);
  MovieServices.playSound(f.sound, 1, 0);
  // The counter is restarted so time spent stopped is not added, and playTime is realigned to the
  // start of the current frame.
  f.lastCounter = MovieServices.microSecondTick();
  f.playTime = PlayTimeOfFrame(f, f.currentFrame);
  return 0;
}

int Movie_MF_GetTime(MOVIE_HANDLE_DATA* m) {
  // Update runs first, so the time reflects the frame the play clock has reached.
  UpdateMovieFrame(m->head.handle, 0);
  const MOVIE_MF_PART& f = m->mediaFoundation;
  return static_cast<int>(MovieMillisecondOfFrame(f.currentFrame, FrameRate16(f)));
}

void Movie_MF_SetSpeed(MOVIE_HANDLE_DATA* m, double rate) {
  MOVIE_MF_PART& f = m->mediaFoundation;
  f.speed = rate;
  // The sound keeps pace through its frequency: 44,100 Hz at rate 1.5 becomes 66,150.
  if (f.sound != -1) MovieServices.setSoundFrequency(static_cast<int>(f.soundFrequency * rate), f.sound);
}

void Movie_MF_Release(MOVIE_HANDLE_DATA* m) {
  MOVIE_MF_PART& f = m->mediaFoundation;
  if (f.sound > 0) MovieServices.deleteSound(f.sound);
  f.sound = -1;
  ReleaseCom(f.sourceReader);
  ReleaseCom(f.nativeType);
  ReleaseCom(f.outputType);
  FreeBuffers(f);
  if (m->pixelsBorrowed) m->frameImage.pixels = nullptr;
}

void Movie_MF_End() {
  // Only a started Media Foundation is shut down; clearing the flag lets the next open start it
  // again.
  if (!MediaFoundationStarted) return;
  MediaFoundationStarted = 0;
  if (WinAPI.mfplat.MFShutdown) WINAPI_FN(mfplat, MFShutdown)();
}
