// The "Movie" handle type and the bookkeeping every player shares, with the Theora side of each operation; the
// Windows player does the rest through its operation of the same role.
#include "library/core/handle.h"
#include "library/core/log.h"
#include "library/file/file_system.h"
#include "library/file/memory_stream.h"
#include "library/movie/graph_movie.h"
#include "library/movie/movie_services.h"
#include "library/movie/movie_system.h"
#include "library/movie/theora_movie_decoder.h"
#include "library/movie/windows/movie_win.h"
#include "library/sound/sound_load.h"

#include <cstring>

namespace {

int Started = 0;
MOVIE_OPEN_PARAM CurrentOpenParam{};

// Frames the Theora decoder keeps decoded ahead for a movie.
constexpr int kMovieFrameStock = 20;

bool Loops(const MOVIE_HANDLE_DATA* m) { return (m->playType & 2) != 0; }

// The play position of the decoder's current frame, in microseconds.
int64_t TheoraPlayTimeOfCurrentFrame(MOVIE_HANDLE_DATA* m) {
  int frame = TheoraMovie_GetTimeFrame(m->decoder);
  if (frame < 0) frame = 0;
  return static_cast<int64_t>(static_cast<int>(1000000.0 / m->fps * frame));
}

void CloseStream(MOVIE_HANDLE_DATA* m) {
  if (!m->stream) return;
  if (m->memoryStream) MemStream_Close(m->stream);
  else StreamForward_Close(m->stream);
  m->stream = nullptr;
}

// Steps 3 to 5 of a play: the flags, then the player's start.
void StartPlaying(MOVIE_HANDLE_DATA* m, int playType, int resumeOnly) {
  m->frameChanged = 0;
  m->paused = 0;
  m->playType = playType;
  m->playing = 1;
  if (m->theora) {
    m->lastCounter = MovieServices.microSecondTick();
    m->playTime = TheoraPlayTimeOfCurrentFrame(m);
    MovieServices.playSound(m->sound, m->soundLonger == 1 ? playType : 1, 0);
  } else {
    Movie_Win_Play(m, playType, resumeOnly);
  }
}

// Step 2 of a pause. The picture is brought up to this moment before the sound stops: a movie on its last frame
// whose sound still plays must not count as ended because its sound was stopped first. -1 when the player could
// not pause.
int PauseBody(int movie, MOVIE_HANDLE_DATA* m, int keepPlaying) {
  if (m->theora) {
    UpdateMovieFrame(movie, 0);
    MovieServices.stopSound(m->sound);
    return 0;
  }
  return Movie_Win_Pause(m, keepPlaying);
}

int FailOpen(int movie, void* asyncContext) {
  if (asyncContext) HandleASyncLoadEnd(movie);
  HandleDelete(movie);
  return -1;
}

int UpdateTheoraFrame(MOVIE_HANDLE_DATA* m) {
  THEORA_MOVIE_INFO info{};
  TheoraMovie_QueryInfo(m->decoder, &info);
  if (!m->paused && info.frameCount > 0) {
    const uint64_t now = MovieServices.microSecondTick();
    const uint64_t elapsed = ScaleMovieElapsed(now - m->lastCounter, m->speed);
    m->playTime += static_cast<int64_t>(elapsed);
    m->lastCounter = now;
    int64_t frame = MovieFrameAtTime(m->playTime, static_cast<uint64_t>(static_cast<int>(info.fps * 65536.0)));
    if (frame >= info.frameCount) frame = Loops(m) ? frame % info.frameCount : info.frameCount - 1;
    const int current = TheoraMovie_GetTimeFrame(m->decoder);
    if (frame != current) {
      m->frameChanged = 1;
      int step;
      if (frame < current) {
        // Wrapped: a sound no longer than the picture starts again with it.
        step = info.frameCount - current + static_cast<int>(frame);
        if (m->soundLonger == 0) MovieServices.playSound(m->sound, 1, 1);
      } else {
        step = static_cast<int>(frame) - current;
      }
      TheoraMovie_AdvanceTimeFrames(m->decoder, step);
      m->lastChangeCounter = now;
    } else if (frame == info.frameCount - 1 && !Loops(m)) {
      // A movie whose sound outlasts its picture holds its last frame until the sound ends.
      if (m->sound == -1 || MovieServices.soundPlaying(m->sound) != 1) {
        m->playing = 0;
        m->paused = 1;
      }
    }
  }
  if (m->frameCallback) {
    m->frameCallback(m, m->callbackData);
    m->callbackCalled = 1;
  }
  return 0;
}

// Pause every running movie (keeping its playing flag) or resume every paused one that was playing, walking the
// used slots from the lowest.
template <typename Visit>
void ForEachMovie(Visit visit) {
  const HANDLE_TYPE_TABLE& table = HandleTypeTables[HANDLE_TYPE_MOVIE];
  if (!table.initialised) return;
  for (int slot = table.lowestUsedSlot; slot <= table.highestUsedSlot && slot < table.maxCount; ++slot) {
    HANDLE_COMMON_HEAD* head = table.slots[slot];
    if (!head) continue;
    MOVIE_HANDLE_DATA* m = GetMovieHandleData(head->handle);
    if (m) visit(head->handle, m);
  }
}

}  // namespace

uint64_t ScaleMovieElapsed(uint64_t elapsed, double speed) {
  if (speed >= 0.999999999 && speed <= 1.0000000001) return elapsed;
  const auto rate16 = static_cast<uint64_t>(static_cast<int>(speed * 65536.0));
  return static_cast<uint64_t>(static_cast<unsigned __int128>(elapsed) * rate16 / 65536u);
}

int64_t MovieFrameAtTime(int64_t playTime, uint64_t frameRate16) {
  if (playTime <= 0) return 0;
  return static_cast<int64_t>(static_cast<unsigned __int128>(static_cast<uint64_t>(playTime)) * frameRate16 /
                              65536000000u);
}

int64_t MovieMillisecondOfFrame(int64_t frame, uint64_t frameRate16) {
  if (frame <= 0 || frameRate16 == 0) return 0;
  // MovieFrameAtTime(ms x 1000) reaches frame once ms x rate16 >= frame x 65,536,000: the quotient rounded up.
  const unsigned __int128 product = static_cast<unsigned __int128>(static_cast<uint64_t>(frame)) * 65536000u;
  return static_cast<int64_t>((product + frameRate16 - 1) / frameRate16);
}

int StartMovieSystem() {
  if (Started) return -1;
  if (HandleTypeInitialize(HANDLE_TYPE_MOVIE, sizeof(MOVIE_HANDLE_DATA), HANDLE_MAX_MOVIE, MovieHandleCreated,
                           MovieHandleDeleted, nullptr, u"Movie") != 0) {
    return -1;
  }
  Started = 1;
  InstallGraphMovieCalls(true);
  return 0;
}

int EndMovieSystem() {
  if (!Started) return -1;
  InstallGraphMovieCalls(false);
  Movie_Win_End();
  HandleTypeTerminate(HANDLE_TYPE_MOVIE);
  Started = 0;
  return 0;
}

int IsMovieSystemStarted() { return Started; }

int InitMovieOpenParam(MOVIE_OPEN_PARAM* param) {
  if (param) *param = CurrentOpenParam;
  return 0;
}

int OpenMovieFile(int graph, const MOVIE_OPEN_PARAM* param, const char16_t* path, const void* image, int64_t size,
                  int* width, int* height, int graphKind, int sizeOnly, void* asyncContext) {
  const int movie = HandleNew(HANDLE_TYPE_MOVIE, asyncContext ? 1 : 0);
  if (movie == -1) return -1;
  auto* m = reinterpret_cast<MOVIE_HANDLE_DATA*>(HandleGetRecordNoLock(movie));
  if (!m) return -1;
  m->graph = graph;
  if (param) m->openParam = *param;

  const STREAM_FUNCTIONS* functions;
  if (path) {
    m->stream = StreamForward_Open(path, 0, 1, 0);
    functions = GetForwardStreamFunctions();
    m->memoryStream = 0;
  } else {
    m->stream = (image && size >= 0) ? CreateMemStream(image, static_cast<size_t>(size)) : nullptr;
    functions = GetMemStreamFunctions();
    m->memoryStream = 1;
  }
  if (m->stream) {
    m->decoder = TheoraMovie_Open(functions, m->stream, kMovieFrameStock, m->openParam.noLayers,
                                  m->openParam.noLayers, asyncContext);
  }

  if (!m->decoder) {
    m->graphHasFrame = 0;
    CloseStream(m);
    if (!path) {
      LogWriteTextShiftJISFromUTF16(u"ムービーファイルオープン処理時に失敗しました\n");
      return FailOpen(movie, asyncContext);
    }
    if (Movie_Win_Open(m, &m->openParam, path, width, height, graphKind, sizeOnly, asyncContext) == -1) {
      LogWriteTextShiftJISFromUTF16(u"ムービーファイルオープン処理時にエラーが発生しました\n");
      return FailOpen(movie, asyncContext);
    }
    m->width = m->frameImage.width;
    m->height = m->frameImage.height;
    m->currentImage = &m->frameImage;
  } else {
    THEORA_MOVIE_INFO info{};
    TheoraMovie_QueryInfo(m->decoder, &info);
    m->width = info.width;
    m->height = info.height;
    if (width) *width = info.width;
    if (height) *height = info.height;
    m->frameCount = info.frameCount;
    m->fps = info.fps;
    m->totalTime = static_cast<int>(1000.0 / info.fps * info.frameCount);

    m->sound = -1;
    if (!sizeOnly) {
      SOUND_LOAD_PARAM sound{};
      MovieServices.initSoundLoadParam(&sound);
      sound.keepOnDeleteAll = 1;
      sound.oggVariant = 1;
      sound.converterSkipFlags = -3;  // only Ogg Vorbis
      if (path) {
        sound.dataKind = 3;
        m->sound = MovieServices.loadSoundFile(&sound, path);
      } else {
        sound.dataKind = 2;
        m->sound = MovieServices.loadSoundMemory(&sound, image, size);
      }
      if (m->sound < 0) m->sound = -1;
    }
    if (m->sound != -1) {
      m->soundLength = static_cast<int>(MovieServices.soundTotalTime(m->sound));
      m->soundFrequency = MovieServices.soundFrequency(m->sound);
      m->soundLonger = m->soundLength > m->totalTime ? 1 : 0;
    }
    m->speed = 1.0;
    m->theora = 1;
    m->currentImage = TheoraMovie_GetImage(m->decoder);
    m->frameImageMode = 0;
  }

  m->frameChanged = 0;
  m->paused = 1;
  m->playing = 0;
  m->playType = 1;
  if (asyncContext) HandleASyncLoadEnd(movie);
  return movie;
}

MOVIE_HANDLE_DATA* GetMovieHandleData(int movie) {
  if (!HandleGetRecordNoLock(movie) || HandleTypeOf(movie) != HANDLE_TYPE_MOVIE) return nullptr;
  if (HandleIsASyncLoading(movie)) {
    if (HandleWaitASyncLoad(movie) < 0) return nullptr;
  }
  return reinterpret_cast<MOVIE_HANDLE_DATA*>(HandleGetRecordNoLock(movie));
}

int GetMovieHandleState(int movie) {
  MOVIE_HANDLE_DATA* m = GetMovieHandleData(movie);
  if (!m) return -1;
  return m->theora ? m->playing : Movie_Win_GetState(m);
}

int GetMovieHandleFrameCount(int movie) {
  MOVIE_HANDLE_DATA* m = GetMovieHandleData(movie);
  if (!m) return -1;
  return m->theora ? m->frameCount : Movie_Win_GetFrameCount(m);
}

int64_t GetMovieHandleFrameTime(int movie) {
  MOVIE_HANDLE_DATA* m = GetMovieHandleData(movie);
  if (!m) return -1;
  return m->theora ? static_cast<int64_t>(static_cast<int>(1000000.0 / m->fps)) : Movie_Win_GetFrameTime(m);
}

int GetMovieHandleTime(int movie) {
  MOVIE_HANDLE_DATA* m = GetMovieHandleData(movie);
  if (!m) return -1;
  if (!m->theora) return Movie_Win_GetTime(m);
  UpdateMovieFrame(movie, 0);
  const int frame = TheoraMovie_GetTimeFrame(m->decoder);
  THEORA_MOVIE_INFO info;
  TheoraMovie_QueryInfo(m->decoder, &info);
  // The frame's start truncated to the millisecond can lie in the frame before it: the first millisecond inside
  // the frame is reported, so that a seek to the reported time shows this frame again.
  int milliSeconds = static_cast<int>(frame * 1000 / m->fps);
  // (Rounding up is one millisecond at most; a second step covers the division's own rounding.)
  for (int step = 0; step < 2 && TheoraMovie_TimeFrameAt(info.fps, int64_t{milliSeconds} * 1000) < frame; ++step) {
    ++milliSeconds;
  }
  return milliSeconds;
}

int PlayMovieHandle(int movie, int playType, int resumeOnly) {
  MOVIE_HANDLE_DATA* m = GetMovieHandleData(movie);
  if (!m) return -1;
  if (playType == -1) playType = m->playType;
  if (playType == 0) playType = 1;
  if (!m->paused) return 0;
  if (resumeOnly == 1 && m->playing == 0) return 0;
  StartPlaying(m, playType, resumeOnly);
  return 0;
}

int PauseMovieHandle(int movie, int keepPlaying) {
  MOVIE_HANDLE_DATA* m = GetMovieHandleData(movie);
  if (!m) return -1;
  if (m->paused) return 0;
  if (PauseBody(movie, m, keepPlaying) == -1) return 0;
  m->paused = 1;
  if (keepPlaying == 0) m->playing = 0;
  return 0;
}

int PauseAllMovies() {
  if (!Started) return -1;
  ForEachMovie([](int movie, MOVIE_HANDLE_DATA* m) {
    if (m->paused) return;
    if (PauseBody(movie, m, 1) == -1) return;
    m->paused = 1;
  });
  return 0;
}

int ResumeAllMovies() {
  if (!Started) return -1;
  ForEachMovie([](int, MOVIE_HANDLE_DATA* m) {
    if (!m->paused || !m->playing) return;
    StartPlaying(m, m->playType == 0 ? 1 : m->playType, 1);
  });
  return 0;
}

int SeekMovieHandle(int movie, int milliSeconds) {
  MOVIE_HANDLE_DATA* m = GetMovieHandleData(movie);
  if (!m) return -1;
  m->frameChanged = 0;
  // A negative position names no place in the movie.
  if (milliSeconds < 0) return -1;
  if (!m->theora) return Movie_Win_Seek(m, milliSeconds) == -1 ? -1 : 0;
  if (milliSeconds >= m->totalTime) return -1;
  TheoraMovie_SeekTime(m->decoder, static_cast<int64_t>(milliSeconds) * 1000);
  m->playTime = TheoraPlayTimeOfCurrentFrame(m);
  if (m->playing) MovieServices.stopSound(m->sound);
  MovieServices.setSoundTime(milliSeconds, m->sound);
  if (m->playing) MovieServices.playSound(m->sound, 1, 0);
  return 0;
}

int SetMovieHandleVolume(int volume, int movie) {
  MOVIE_HANDLE_DATA* m = GetMovieHandleData(movie);
  if (!m) return -1;
  if (m->theora) {
    MovieServices.setSoundVolume(volume, m->sound);
    return 0;
  }
  return Movie_Win_SetVolume(m, volume);
}

int SetMovieHandleSpeed(int movie, double rate) {
  MOVIE_HANDLE_DATA* m = GetMovieHandleData(movie);
  if (!m) return -1;
  // A negative or NaN rate would turn into a huge unsigned factor of the elapsed time.
  if (!(rate >= 0.0)) rate = 0.0;
  if (rate > kMovieSpeedMax) rate = kMovieSpeedMax;
  if (m->theora) {
    m->speed = rate;
    if (m->sound != -1) MovieServices.setSoundFrequency(static_cast<int>(m->soundFrequency * rate), m->sound);
  } else {
    Movie_Win_SetSpeed(m, rate);
  }
  return 0;
}

int SetMovieHandleCallback(int movie, MovieFrameCallback callback, int data) {
  MOVIE_HANDLE_DATA* m = GetMovieHandleData(movie);
  if (!m) return -1;
  m->frameCallback = callback;
  m->callbackData = data;
  return 0;
}

int UpdateMovieFrame(int movie, int) {
  MOVIE_HANDLE_DATA* m = GetMovieHandleData(movie);
  if (!m) return -1;
  if (m->theora) return UpdateTheoraFrame(m);
  return Movie_Win_Update(m);
}

int InvalidateMovieSurface(int movie) {
  MOVIE_HANDLE_DATA* m = GetMovieHandleData(movie);
  if (!m) return -1;
  // The device takes the graph's texture and the layer graphs' with it and gives them back empty: the current
  // frame has to reach them again even when no new frame is decoded (a paused or ended movie), or the movie is
  // drawn empty until its next frame.
  m->graphHasFrame = 0;
  m->mediaFoundation.layersValid = 0;
  if (m->theora) TheoraMovie_MarkSurfaceLost(m->decoder);
  return 0;
}

int MovieHandleDeleted(HANDLE_COMMON_HEAD* record) {
  auto* m = reinterpret_cast<MOVIE_HANDLE_DATA*>(record);
  if (m->yGraph >= 0) HandleDelete(m->yGraph);
  m->yGraph = -1;
  if (m->uvGraph >= 0) HandleDelete(m->uvGraph);
  m->uvGraph = -1;
  Movie_Win_Release(m);
  if (m->theora || m->decoder) {
    if (m->decoder) TheoraMovie_Close(m->decoder);
    CloseStream(m);
    if (m->sound != -1) MovieServices.deleteSound(m->sound);
    m->sound = -1;
    m->decoder = nullptr;
    m->theora = 0;
  }
  CloseStream(m);
  if (m->frameImage.pixels && !m->pixelsBorrowed) ReleaseBaseImage(&m->frameImage);
  m->frameImage.pixels = nullptr;
  return 0;
}
