// The Windows player's operations: each chooses the Media Foundation branch for a movie with a source reader,
// else the DirectShow branch; the copy of archived movies into temporary files both players need.
#include "library/movie/windows/movie_win.h"

#include "library/core/tracked_memory.h"
#include "library/core/winapi_table.h"
#include "library/file/file_system.h"
#include "library/file/windows/file_win.h"
#include "library/image/pixel_format.h"
#include "library/movie/movie_services.h"
#include "library/movie/movie_system.h"
#include "platform/include/win_file.h"

#include <algorithm>

int MediaFoundationOff = 0;

namespace {

// The archived-file copy moves this much per read and write.
constexpr int64_t kCopyChunkBytes = 1048576;

// The branch is chosen from this pointer alone on every call, so any record without a source
// reader goes to DirectShow.
bool IsMediaFoundation(const MOVIE_HANDLE_DATA* m) { return m->mediaFoundation.sourceReader != nullptr; }

// The range is 0 to 10000. SetVolume turns it into the DirectShow scale by subtracting 10000, so
// 10000 gives 0 and 2500 gives -7500.
int ClampVolume(int volume) { return std::clamp(volume, 0, 10000); }

}  // namespace

// Copies at most kMoviePathUnits - 1 units and always terminates the string; a null path stores an
// empty string.
void MovieStorePath(MOVIE_HANDLE_DATA* m, const char16_t* path) {
  int i = 0;
  for (; path && path[i] && i < kMoviePathUnits - 1; ++i) m->path[i] = path[i] == u'/' ? u'\\' : path[i];
  m->path[i] = 0;
}

int MovieCopyToTemporaryFile(MOVIE_HANDLE_DATA* m, void* stream, const char16_t* extension) {
  // Seeking to the end and reading the position gives the size, and the stream then goes back to
  // the start for the copy. A negative size counts as failure.
  StreamForward_Seek(stream, 0, 2);
  const int64_t size = StreamForward_Tell(stream);
  StreamForward_Seek(stream, 0, 0);
  void* buffer = TRACKED_ALLOC(kCopyChunkBytes);
  if (!buffer || size < 0) {
    TrackedFree(buffer);
    StreamForward_Close(stream);
    return -1;
  }
  HANDLE file = File_Win_MakeTempFile(m->path, sizeof m->path, extension);
  if (!file) {
    StreamForward_Close(stream);
    TrackedFree(buffer);
    return -1;
  }
  // Set before any byte is written, so MovieDeleteTemporaryCopy can remove a partial copy.
  m->temporaryCopy = 1;
  // A copy that ends early would hand a cut movie on: every chunk must be read and written whole.
  bool whole = true;
  // A 2.5 MiB stream is copied as chunks of 1 MiB, 1 MiB and 0.5 MiB. An empty stream skips the
  // loop and yields an empty file with result 0.
  for (int64_t left = size; left > 0;) {
    const auto chunk = static_cast<size_t>(std::min(left, kCopyChunkBytes));
    const size_t read = StreamForward_Read(buffer, 1, chunk, stream);
    DWORD written = 0;
    // A read of 0 bytes fails without calling WriteFile.
    const BOOL ok = read > 0 ? WINAPI_FN(kernel32, WriteFile)(file, buffer, static_cast<DWORD>(read), &written, nullptr) : 0;
    if (read != chunk || !ok || written != read) {
      whole = false;
      break;
    }
    left -= static_cast<int64_t>(chunk);
  }
  StreamForward_Close(stream);
  // The handle is closed before a failed copy is deleted.
  WINAPI_FN(kernel32, CloseHandle)(file);
  TrackedFree(buffer);
  if (!whole) {
    MovieDeleteTemporaryCopy(m);
    return -1;
  }
  return 0;
}

void MovieDeleteTemporaryCopy(MOVIE_HANDLE_DATA* m) {
  // Without the flag the path is not a copy made here, so nothing is deleted.
  if (!m->temporaryCopy) return;
  WinAPI_DeleteFileW(m->path);
  m->temporaryCopy = 0;
}

void MovieDescribeFrameImage(MOVIE_HANDLE_DATA* m, void* pixels, int width, int height, int pitch) {
  SetPixelFormatXRGB8(&m->frameImage.format);
  m->frameImage.width = width;
  m->frameImage.height = height;
  m->frameImage.pitch = pitch;
  m->frameImage.pixels = pixels;
  // The image only points at the pixels, and pixelsBorrowed records that they are not the movie's
  // own.
  m->pixelsBorrowed = 1;
  m->currentImage = &m->frameImage;
}

int Movie_Win_Open(MOVIE_HANDLE_DATA* m, const MOVIE_OPEN_PARAM*, const char16_t* path, int* width, int* height,
                   int, int sizeOnly, void* asyncContext) {
  WinAPI_EnsureLoaded();
  // Any result other than -1 from Media Foundation counts as opened. Otherwise DirectShow gets the
  // same path, with the temporary-copy flag cleared again.
  if (MediaFoundationOff == 0) {
    m->temporaryCopy = 0;
    if (Movie_MF_Open(m, path, width, height, sizeOnly, asyncContext) != -1) return 0;
  }
  m->temporaryCopy = 0;
  return Movie_DShow_Open(m, path, width, height, asyncContext) == -1 ? -1 : 0;
}

int Movie_Win_GetState(MOVIE_HANDLE_DATA* m) {
  // The Media Foundation branch keeps its state in the record's playing field.
  if (IsMediaFoundation(m)) return m->playing;
  return Movie_DShow_GetState(m);
}

int Movie_Win_GetFrameCount(MOVIE_HANDLE_DATA* m) {
  if (IsMediaFoundation(m)) return m->mediaFoundation.frameCount;
  if (!m->directShow.mediaSeeking) return -1;
  // The stored count passes through uint32_t, so only its low 32 bits are returned.
  return static_cast<int>(static_cast<uint32_t>(m->directShowFrameCount));
}

// frameTime counts 100-ns units, and dividing by 10 gives microseconds: 333667 becomes 33366.
int64_t Movie_Win_GetFrameTime(MOVIE_HANDLE_DATA* m) { return m->frameTime / 10; }

int Movie_Win_Play(MOVIE_HANDLE_DATA* m, int, int) {
  WinAPI_EnsureLoaded();
  if (IsMediaFoundation(m)) return Movie_MF_Play(m);
  // Returns 0 even when there is no media control to run.
  if (m->directShow.mediaControl) m->directShow.mediaControl->Run();
  return 0;
}

int Movie_Win_Pause(MOVIE_HANDLE_DATA* m, int) {
  WinAPI_EnsureLoaded();
  if (IsMediaFoundation(m)) {
    // The picture first, so that a movie on its last frame whose sound still plays does not end here.
    UpdateMovieFrame(m->head.handle, 0);
    MovieServices.stopSound(m->mediaFoundation.sound);
    return 0;
  }
  if (!m->directShow.mediaControl) return -1;
  m->directShow.mediaControl->Pause();
  return 0;
}

int Movie_Win_Seek(MOVIE_HANDLE_DATA* m, int milliSeconds) {
  WinAPI_EnsureLoaded();
  if (IsMediaFoundation(m)) return Movie_MF_Seek(m, milliSeconds);
  if (!m->directShow.mediaSeeking) return -1;
  // Converts milliseconds to 100-ns units: 1500 ms becomes 15000000. The stop position is left
  // unchanged.
  LONGLONG current = static_cast<LONGLONG>(milliSeconds) * 10000;
  return FAILED(m->directShow.mediaSeeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, nullptr,
                                                         AM_SEEKING_NoPositioning))
             ? -1
             : 0;
}

int Movie_Win_SetVolume(MOVIE_HANDLE_DATA* m, int volume) {
  WinAPI_EnsureLoaded();
  volume = ClampVolume(volume);
  if (IsMediaFoundation(m)) {
    MovieServices.setSoundVolume(volume, m->mediaFoundation.sound);
    return 0;
  }
  if (!m->directShow.basicAudio) return -1;
  m->directShow.basicAudio->put_Volume(volume - 10000);
  return 0;
}

int Movie_Win_SetSpeed(MOVIE_HANDLE_DATA* m, double rate) {
  WinAPI_EnsureLoaded();
  if (IsMediaFoundation(m)) {
    Movie_MF_SetSpeed(m, rate);
    return 0;
  }
  if (!m->directShow.mediaSeeking) return -1;
  m->directShow.mediaSeeking->SetRate(rate);
  return 0;
}

int Movie_Win_GetTime(MOVIE_HANDLE_DATA* m) {
  WinAPI_EnsureLoaded();
  if (IsMediaFoundation(m)) return Movie_MF_GetTime(m);
  if (!m->directShow.mediaSeeking) return -1;
  LONGLONG position = 0;
  if (FAILED(m->directShow.mediaSeeking->GetCurrentPosition(&position))) return -1;
  // Converts 100-ns units back to milliseconds, truncating: 15009999 gives 1500.
  return static_cast<int>(position / 10000.0);
}

int Movie_Win_Update(MOVIE_HANDLE_DATA* m) {
  WinAPI_EnsureLoaded();
  // This is not an else: both branches run when the record has both a reader and a graph builder.
  if (IsMediaFoundation(m)) Movie_MF_Update(m);
  if (m->directShow.graphBuilder) Movie_DShow_Update(m);
  return 0;
}

int Movie_Win_Release(MOVIE_HANDLE_DATA* m) {
  WinAPI_EnsureLoaded();
  // The sound and the reader read the copy: they go before the file does.
  Movie_MF_Release(m);
  Movie_DShow_Release(m);
  MovieDeleteTemporaryCopy(m);
  return 0;
}

int Movie_Win_End() {
  WinAPI_EnsureLoaded();
  Movie_MF_End();
  return 0;
}

