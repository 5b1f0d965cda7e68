/*
 * Services that the movie module calls instead of the real clock and sound are built here. Each
 * one reads or changes the FakeMovieSound that CurrentFakeSound points at, so a test sets the
 * fake's fields to steer the answers and reads calls afterwards. MovieWorld::SetUp has to point
 * CurrentFakeSound at the fixture's sound before it installs the table, and TearDown undoes both
 * after the movies are deleted.
 */
#include "movie_fakes.h"

#include "library/core/handle.h"
#include "library/sound/sound_load.h"

#include <filesystem>
#include <fstream>

FakeMovieSound* CurrentFakeSound = nullptr;

// rfind(prefix, 0) == 0 tests whether the text starts with prefix, so an empty prefix counts every
// call.
int FakeMovieSound::Count(const std::string& prefix) const {
  int n = 0;
  for (const std::string& c : calls) n += c.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

namespace {

// Every service goes through here, so one may run only while a MovieWorld test has
// CurrentFakeSound set.
FakeMovieSound& S() { return *CurrentFakeSound; }
void Record(const std::string& text) { S().calls.push_back(text); }

// Keeps the data kind and skip flags of the last load for the test to check, then returns the
// fixed handle or -1 when loadFails is set.
int Load(const SOUND_LOAD_PARAM* p) {
  S().loadKind = p->dataKind;
  S().skipFlags = p->converterSkipFlags;
  return S().loadFails ? -1 : FakeMovieSound::kHandle;
}

// Aggregate initialisation: the lambdas fill MOVIE_SERVICES in its member order, so their order
// must follow the struct's declaration.
const MOVIE_SERVICES kFake{
    [] { return S().now; },
    [](SOUND_LOAD_PARAM* p) { *p = SOUND_LOAD_PARAM{}; },
    [](const SOUND_LOAD_PARAM* p, const char16_t* path) {
      S().loadPath = path;
      return Load(p);
    },
    [](const SOUND_LOAD_PARAM* p, const void*, int64_t) { return Load(p); },
    [](int) { return S().lengthMs; },
    [](int) { return S().frequency; },
    [](int sound, int type, int restart) {
      // A sound handle of -1 means the movie has no sound; the call is refused and nothing is
      // recorded.
      if (sound == -1) return -1;
      Record("play " + std::to_string(type) + " " + std::to_string(restart));
      S().playing = 1;
      return 0;
    },
    [](int sound) {
      if (sound == -1) return -1;
      Record("stop");
      S().playing = 0;
      return 0;
    },
    [](int sound) { return sound == -1 ? -1 : S().playing; },
    [](int64_t ms, int sound) {
      if (sound != -1) Record("time " + std::to_string(ms));
      return 0;
    },
    [](int volume, int sound) {
      if (sound != -1) Record("volume " + std::to_string(volume));
      return 0;
    },
    [](int frequency, int sound) {
      if (sound != -1) Record("frequency " + std::to_string(frequency));
      return 0;
    },
    [](int) {
      // Turns backslashes into slashes and narrows each char16_t to one char, so the existence
      // check only holds for ASCII paths; a sound loaded from memory has an empty loadPath and
      // reports false.
      Record("delete");
      std::string path;
      for (char16_t c : S().loadPath) path.push_back(c == u'\\' ? '/' : static_cast<char>(c));
      std::error_code e;
      S().fileExistedAtDelete = !path.empty() && std::filesystem::exists(path, e);
      return 0;
    },
};

}  // namespace

const MOVIE_SERVICES& FakeMovieServices() { return kFake; }

// Starts the movie system only if nothing else has, and remembers doing so, so that TearDown ends
// only a system this fixture started.
void MovieWorld::SetUp() {
  CurrentFakeSound = &sound;
  MovieServices = kFake;
  if (!IsMovieSystemStarted()) {
    ASSERT_EQ(StartMovieSystem(), 0);
    startedHere_ = true;
  }
}

void MovieWorld::TearDown() {
  // Movies are deleted while the fake services are still installed, so their sound deletions are
  // recorded on this test's fake.
  HandleDeleteAllOfType(HANDLE_TYPE_MOVIE);
  if (startedHere_) EndMovieSystem();
  MovieServices = DefaultMovieServices();
  CurrentFakeSound = nullptr;
}

std::u16string MovieWorld::WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Widens each byte to one char16_t, which is right for ASCII names only.
  return std::u16string(name.begin(), name.end());
}

int MovieWorld::LiveMovies() const {
  const HANDLE_TYPE_TABLE& t = HandleTypeTables[HANDLE_TYPE_MOVIE];
  if (!t.initialised) return 0;
  int n = 0;
  // Counts occupied slots up to maxCount; a table that was never initialised counts as zero
  // movies.
  for (int i = 0; i < t.maxCount; ++i) n += t.slots[i] ? 1 : 0;
  return n;
}
