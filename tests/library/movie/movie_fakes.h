// A clock driven by hand and a sound that only records what the movie module asks of it, installed in the movie
// module's table of services for a test's lifetime; the movie system is started for the test and every movie is
// deleted after it.
#pragma once

#include "library/movie/movie_services.h"
#include "library/movie/movie_system.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

struct FakeMovieSound {
  static constexpr int kHandle = 0x7777;
  uint64_t now = 1000000;  // microseconds
  int64_t lengthMs = 0;
  int frequency = 22050;
  int playing = 0;
  bool loadFails = false;
  std::vector<std::string> calls;  // "play 1 0", "stop", "time 500", "volume 9000", "frequency 44100", ...
  int loadKind = 0;                // the data type of the last load
  int skipFlags = 0;
  std::u16string loadPath;
  // Whether the file the sound was loaded from still existed when the sound was deleted.
  bool fileExistedAtDelete = false;
  // Calls whose text starts with prefix.
  int Count(const std::string& prefix) const;
};

// The fake of the running test; null outside one.
extern FakeMovieSound* CurrentFakeSound;
// The services over CurrentFakeSound.
const MOVIE_SERVICES& FakeMovieServices();

class MovieWorld : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  void AdvanceMs(int milliseconds) { sound.now += static_cast<uint64_t>(milliseconds) * 1000; }
  MOVIE_HANDLE_DATA* Record(int movie) { return GetMovieHandleData(movie); }
  // Writes bytes into a file of the test's folder; its path in the library's form.
  std::u16string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes);
  int LiveMovies() const;

  FakeMovieSound sound;

 private:
  bool startedHere_ = false;
};
