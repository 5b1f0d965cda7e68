// zarv-data dump on game folders damaged on purpose: each failure is told on stderr with a non-zero status, and
// the folder is left byte for byte as it was (no Log.txt, no ".broken" rename), loose or packed.
#include <gtest/gtest.h>

#include "tests/tools/shell_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;

// The loose Data folder of this built test game is copied afresh for each test and each case.
const fs::path kTestGame = fs::path(ZARV_BINARY_DIR) / "testgame";
const std::string kZarvData = ZARV_BINARY_DIR "/tools/zarv-data/zarv-data";
const std::string kZarvArchive = ZARV_BINARY_DIR "/tools/zarv-archive/zarv-archive";

// Single quotes keep a path containing spaces as one shell word.
std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

// Runs a shell command (its status is 124 when the time limit ended it).
ShellRun Shell(const std::string& command) { return RunShell(command); }

// Every entry below a folder: its kind and, for a regular file, its bytes (its size for a sparse giant).
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  // Files over 1 MiB are recorded by their size alone, so the sparse file of over 2 GiB is never
  // read. Other files are recorded by their full contents, and a FIFO is recorded only as "other",
  // so it is never opened. Comparing two snapshots then reveals any write, rename or new file.
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(e.path(), folder).string();
    if (e.is_regular_file() && e.file_size() > (1u << 20)) {
      out[name] = "size:" + std::to_string(e.file_size());
    } else if (e.is_regular_file()) {
      std::ifstream in(e.path(), std::ios::binary);
      out[name] = "file:" + std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else {
      out[name] = e.is_directory() ? "folder" : "other";
    }
  }
  return out;
}

// XORs the byte at offset 2 with 0x10 in place; the tests expect the dump to report
// CommonEvent.dat as damaged after this.
void FlipChecksum(const fs::path& file) {
  std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
  f.seekg(2);
  const char c = static_cast<char>(f.get() ^ 0x10);
  f.seekp(2);
  f.put(c);
}

class GameFolderInspect : public testing::Test {
 public:
  // Two random numbers make the folder name unique, and the loose Data tree is copied into it.
  void SetUp() override {
    std::random_device rd;
    game_ = fs::temp_directory_path() / ("zarv_inspect_" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(game_);
    fs::copy(kTestGame / "loose" / "Data", game_ / "Data", fs::copy_options::recursive);
  }
  void TearDown() override {
    // The error_code overload keeps TearDown from throwing when the folder is already gone, since
    // the case loop also calls it.
    std::error_code ec;
    fs::remove_all(game_, ec);
  }
  fs::path Data(const std::string& inner) const { return game_ / "Data" / inner; }

  fs::path game_;
};

TEST_F(GameFolderInspect, DamagedFoldersAreToldAndLeftAsTheyWere) {
  struct Case {
    const char* what;
    std::function<void(GameFolderInspect&)> damage;
    const char* expected;  // on stderr
  };
  const Case cases[] = {
      {"Game.dat missing", [](GameFolderInspect& t) { fs::remove(t.Data("BasicData/Game.dat")); },
       "Data/BasicData/Game.dat: is missing"},
      {"Game.dat a folder",
       [](GameFolderInspect& t) {
         fs::remove(t.Data("BasicData/Game.dat"));
         fs::create_directory(t.Data("BasicData/Game.dat"));
       },
       "Data/BasicData/Game.dat: is a folder"},
      {"Game.dat a FIFO",
       [](GameFolderInspect& t) {
         fs::remove(t.Data("BasicData/Game.dat"));
         ASSERT_EQ(mkfifo(t.Data("BasicData/Game.dat").c_str(), 0644), 0);
       },
       "Data/BasicData/Game.dat: is not a regular file"},
      {"Game.dat over 2 GiB",
       [](GameFolderInspect& t) { fs::resize_file(t.Data("BasicData/Game.dat"), (uint64_t{1} << 31) + 16); },
       "Data/BasicData/Game.dat: is larger than 2 GiB"},
      {"a checksum that fails", [](GameFolderInspect& t) { FlipChecksum(t.Data("BasicData/CommonEvent.dat")); },
       "ファイル Data/BasicData/CommonEvent.dat が改竄されたか、破損している可能性があります。"},
      {"a map file missing", [](GameFolderInspect& t) { fs::remove(t.Data("MapData/Map001.mps")); },
       "Map001.mps: is missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh copy, so earlier damage does not carry over.
    TearDown();
    SetUp();
    c.damage(*this);
    // The snapshot is taken after the damage, so the comparison looks only at what dump itself
    // did.
    const auto before = Snapshot(game_);
    // The time limit turns a hang into a failure of its own (status 124).
    const ShellRun dump = Shell("timeout 60 " + kZarvData + " dump " + Quote(game_) + " 2>&1 >/dev/null");
    // "2>&1 >/dev/null" sends stderr into the captured output and discards stdout, so the output
    // holds only the error messages.
    EXPECT_EQ(dump.status, 1) << dump.output;
    EXPECT_NE(dump.output.find(c.expected), std::string::npos) << dump.output;
    // The dump must not rename the damaged file, nor report that it did.
    EXPECT_EQ(dump.output.find("ファイル名を変更しました"), std::string::npos) << dump.output;
    EXPECT_EQ(Snapshot(game_), before);
  }
}

TEST_F(GameFolderInspect, DamagedFileInsideAnArchiveIsNotSaidToBeRenamed) {
  FlipChecksum(Data("BasicData/CommonEvent.dat"));
  const std::string pack = " pack " + Quote(game_ / "Data") + " " + Quote(game_ / "Data.zarv") + " 2>&1";
  ASSERT_EQ(Shell(kZarvArchive + pack).status, 0);
  // With Data removed, the dump can only read the packed archive.
  fs::remove_all(game_ / "Data");
  const auto before = Snapshot(game_);
  const ShellRun dump = Shell("timeout 60 " + kZarvData + " dump " + Quote(game_) + " 2>&1 >/dev/null");
  EXPECT_EQ(dump.status, 1) << dump.output;
  EXPECT_NE(dump.output.find("CommonEvent.dat が改竄されたか、破損している可能性があります。"), std::string::npos)
      << dump.output;
  EXPECT_EQ(dump.output.find("ファイル名を変更しました"), std::string::npos) << dump.output;
  EXPECT_EQ(Snapshot(game_), before);
}

TEST_F(GameFolderInspect, WholeGameIsDumpedWithoutWritingIntoIt) {
  const auto before = Snapshot(game_);
  const ShellRun dump = Shell(kZarvData + " dump " + Quote(game_) + " 2>&1 >/dev/null");
  EXPECT_EQ(dump.status, 0) << dump.output;
  EXPECT_EQ(Snapshot(game_), before);
  // A dump that succeeds must still not create Log.txt in the game folder.
  EXPECT_FALSE(fs::exists(game_ / "Log.txt"));
}

TEST_F(GameFolderInspect, InspectionCommandsDoNotHangOnAFifo) {
  // "pipe" for verify, "pipe.dat" for dump-db, which adds the extension to the base it is given.
  ASSERT_EQ(mkfifo((game_ / "pipe").c_str(), 0644), 0);
  // Opening a FIFO for reading blocks until a writer appears, so without the timeout a command
  // that opened one would hang; the time limit turns such a hang into status 124.
  ASSERT_EQ(mkfifo((game_ / "pipe.dat").c_str(), 0644), 0);
  for (const char* command : {"verify", "dump-db"}) {
    const ShellRun run = Shell("timeout 60 " + kZarvData + " " + command + " " + Quote(game_ / "pipe") + " 2>&1");
    // Each command must refuse the FIFO with status 1 and a message prefixed "zarv-data: ".
    EXPECT_EQ(run.status, 1) << command << run.output;
    EXPECT_NE(run.output.find("zarv-data: "), std::string::npos) << command << run.output;
  }
  const ShellRun list = Shell("timeout 60 " + kZarvArchive + " list " + Quote(game_ / "pipe") + " 2>&1");
  // zarv-archive must refuse the FIFO the same way.
  EXPECT_EQ(list.status, 1) << list.output;
}

}  // namespace
