// Sounds requested by file name: the scratch rows, the fields after the name, "INITIALIZE", the same file again
// and lists the database lacks.
#include "sound_test_world.h"

#include "library/core/log.h"

#include <cstring>
#include <iterator>

namespace {

using namespace sound_test;

// The database type of a kind is kind + 1. Column 0 holds the file name, and items 1, 2 and 3 hold
// the volume, tempo and loop, as the next test reads them.
std::string FileOfRow(int kind, int row) { return GetDatabaseString(SystemDatabase, kind + 1, row, 0); }
int ItemOfRow(int kind, int row, int item) { return *SystemDatabase.GetIntCell(kind + 1, row, item); }

// The rows run kRowLimit + i % 10, so there are ten scratch rows and the eleventh request wraps
// back to kRowLimit. The "before" row is kRowLimit + (i + 9) % 10: for i = 0 that is kRowLimit +
// 9, which is already empty; after that it is the row the previous request took.
TEST_F(SoundWorld, ElevenFileRequestsTakeTheScratchRowsInTurn) {
  WriteFile("se.wav", "bytes");
  for (int i = 0; i < 11; ++i) {
    const int row = manager_.ExecuteSoundCommand(kSoundKindEffect, 0, 0, 100, 100, 0, "se.wav");
    EXPECT_EQ(row, kRowLimit + i % 10) << "request " << i;
    EXPECT_EQ(FileOfRow(kSoundKindEffect, row), "se.wav");
    const int before = kRowLimit + (i + 9) % 10;
    EXPECT_EQ(FileOfRow(kSoundKindEffect, before), "") << "the row before is cleared";
  }
  EXPECT_EQ(CountTraced("LoadSoundFromMemoryImage"), 1) << "the file table holds the file once";
  EXPECT_EQ(SoundFileTables[1].count("Data/se.wav"), 1u);
}

// Each case gives a name with optional line-separated volume, tempo and loop fields. A field that
// is absent takes the call's own value: "bgm.ogg\n80" keeps tempo 90 and loop 7 from the
// arguments. A field that is present but empty reads 0. Leading spaces and a trailing "\r" are
// allowed, and "-5x" reads as -5.
TEST_F(SoundWorld, FieldsAfterTheNameGiveVolumeTempoAndLoop) {
  WriteFile("bgm.ogg", "bytes");
  struct Case {
    const char* name;
    int volume, tempo, loop;
  };
  for (const Case& c : {Case{"bgm.ogg\n80\n120\n500", 80, 120, 500}, Case{"bgm.ogg\n80", 80, 90, 7},
                        Case{"bgm.ogg\r\n 60\r\n-5x\n", 60, -5, 0}, Case{"bgm.ogg\n\n\n", 0, 0, 0}}) {
    SCOPED_TRACE(c.name);
    const int row = manager_.ExecuteSoundCommand(kSoundKindMusic, 0, 7, 100, 90, 0, c.name);
    ASSERT_GE(row, kRowLimit);
    EXPECT_EQ(FileOfRow(kSoundKindMusic, row), "bgm.ogg");
    EXPECT_EQ(ItemOfRow(kSoundKindMusic, row, 1), c.volume);
    EXPECT_EQ(ItemOfRow(kSoundKindMusic, row, 2), c.tempo);
    EXPECT_EQ(ItemOfRow(kSoundKindMusic, row, 3), c.loop);
    EXPECT_EQ(LastFileVolume, c.volume);
  }
  // Played, the row gives the handle its tempo and loop-back point.
  const int row = manager_.ExecuteSoundCommand(kSoundKindMusic, 0, 0, 100, 100, 0, "bgm.ogg\n80\n120\n500");
  Trace.clear();
  manager_.PlaySound(kSoundKindMusic, row, 0, 0, 0);
  const std::string h = std::to_string(manager_.music.currentHandle);
  EXPECT_TRUE(Traced("SetSoundHandleLoopBackTime(500," + h + ")"));
  EXPECT_TRUE(Traced("SetSoundHandleFrequency(52920," + h + ")"));
  EXPECT_EQ(manager_.music.targetVolume, 80);
}

// A file-played music or background sound stopped without a fade leaves its scratch row at once; at the end of
// the stop's one-unit fade its handle leaves the file table too. It must then be deleted, not lost: a game that
// plays and stops music by name would otherwise keep every such sound loaded until it ends. A fade-out over
// units ends the same way.
TEST_F(SoundWorld, AFilePlayedSoundStoppedIsDeletedWithItsFileTableEntry) {
  // Each case covers music or background, stopped without a fade or with a five-unit fade. A row
  // of -1 in PlaySound is the stop, and c.fade + 3 updates let the fade run out before the checks.
  WriteFile("bgm.ogg", "bytes");
  struct Case {
    int kind;
    int fade;
  };
  for (const Case c : {Case{kSoundKindMusic, 0}, Case{kSoundKindBackground, 0}, Case{kSoundKindMusic, 5},
                       Case{kSoundKindBackground, 5}}) {
    SCOPED_TRACE("kind " + std::to_string(c.kind) + " fade " + std::to_string(c.fade));
    const int row = manager_.ExecuteSoundCommand(c.kind, 0, 0, 100, 100, 0, "bgm.ogg");
    manager_.PlaySound(c.kind, row, 0, 0, 0);
    const Game_SoundChannel& channel = c.kind == kSoundKindMusic ? manager_.music : manager_.background;
    const int handle = channel.currentHandle;
    ASSERT_NE(handle, 0);
    Trace.clear();
    manager_.PlaySound(c.kind, -1, c.fade, 0, 0);
    for (int frame = 0; frame < c.fade + 3; ++frame) manager_.Update();
    EXPECT_TRUE(Traced("HandleDelete(" + std::to_string(handle) + ")"));
    EXPECT_EQ(SoundFileTables[0].count("Data/bgm.ogg"), 0u);
    EXPECT_EQ(channel.fadingOutHandle, 0);
  }
}

// All four names answer -1 without producing a report, including "a\n80", whose name does not
// begin with a line feed.
TEST_F(SoundWorld, EmptyNamesAndNamesStartingWithALineFeedAnswerMinusOne) {
  for (const char* name : {"", "\n80", "a\n80", "\r\r"}) {
    EXPECT_EQ(manager_.ExecuteSoundCommand(kSoundKindBackground, 0, 0, 100, 100, 0, name), -1) << name;
  }
  EXPECT_TRUE(Reports.empty());
}

// Only the exact word "INITIALIZE" resets. With a trailing "\r" the name is looked up as a file:
// it is reported as missing and still gets scratch row kRowLimit, and the music that is playing
// keeps its handle. The exact word answers kSoundRequestComplete, sets the music number to -1,
// deletes every sound handle and unloads the MIDI list.
TEST_F(SoundWorld, InitializeResetsButNotWithACarriageReturn) {
  ListedFile(kSoundKindMusic, 0, "bgm.ogg");
  manager_.PlaySound(kSoundKindMusic, 0, 0, 0, 0);
  EXPECT_EQ(manager_.ExecuteSoundCommand(kSoundKindMusic, 0, 0, 100, 100, 0, "INITIALIZE\r"), kRowLimit);
  ASSERT_EQ(Reports.size(), 1u) << "taken as the file \"INITIALIZE\"";
  EXPECT_EQ(Reports[0].text2, "ｻｳﾝﾄﾞ:ﾌｧｲﾙ「Data/INITIALIZE」が見つかりません\n");
  EXPECT_NE(manager_.music.currentHandle, 0);
  Trace.clear();
  EXPECT_EQ(manager_.ExecuteSoundCommand(kSoundKindMusic, 0, 0, 100, 100, 0, "INITIALIZE"), kSoundRequestComplete);
  EXPECT_EQ(SystemState.currentMusicNumber, -1);
  EXPECT_EQ(manager_.music.currentHandle, 0);
  EXPECT_TRUE(Traced("DeleteAllSoundHandles()"));
  EXPECT_FALSE(manager_.midiListLoaded);
}

// Requesting the same file again fades it instead of reloading or replaying it. Volume 50 at a
// music volume of 80 gives a target of 40. Fade 30 gives a length of 31, starting from 100.
TEST_F(SoundWorld, TheSameFileAtHalfVolumeFadesWithoutRestarting) {
  WriteFile("bgm.ogg", "bytes");
  const int row = manager_.ExecuteSoundCommand(kSoundKindMusic, 5, 0, 100, 100, 0, "bgm.ogg");
  manager_.PlaySound(kSoundKindMusic, row, 5, 0, 0);
  for (int i = 0; i < 10; ++i) manager_.Update();
  SystemState.musicVolume = 80;
  Trace.clear();
  EXPECT_EQ(manager_.ExecuteSoundCommand(kSoundKindMusic, 30, 0, 50, 100, 0, "bgm.ogg"), kSoundRequestComplete);
  EXPECT_EQ(CountTraced("PlaySoundHandle"), 0);
  EXPECT_EQ(CountTraced("LoadSoundFromMemoryImage"), 0);
  EXPECT_EQ(manager_.music.fadeLength, 31);
  EXPECT_EQ(manager_.music.fadeInStartVolume, 100);
  EXPECT_EQ(manager_.music.targetVolume, 40);
  EXPECT_EQ(SystemState.musicParams[0], 40);
  // Halfway the level lies between the two.
  for (int i = 0; i <= 16; ++i) manager_.Update();
  const std::string h = std::to_string(manager_.music.currentHandle);
  // After 17 updates the fade is at step 16 of 31. The level is int(16 / 31.0 * 40) = 20, plus
  // 1500 / 31 = 48, which is 68, lying between 40 and 100. Scaled by 5 / 2, the volume sent to the
  // handle is 170.
  EXPECT_EQ(Trace.back(), "ChangeSoundHandleVolume(" + std::to_string((static_cast<int>(16 / 31.0 * 40) + 100 * 15 / 31) * 5 / 2) + "," + h + ")");
}

// A limit of -11 for the effect list makes the request answer -1, leaving the database untouched
// and tracing no library call.
TEST_F(SoundWorld, AListMissingFromTheDatabaseWritesNothing) {
  limits_[kSoundKindEffect] = -11;  // what a title restart finds for a missing type
  WriteFile("se.wav", "bytes");
  const Game_Database before = SystemDatabase;
  EXPECT_EQ(manager_.ExecuteSoundCommand(kSoundKindEffect, 0, 0, 100, 100, 0, "se.wav"), -1);
  EXPECT_TRUE(SystemDatabase == before);
  EXPECT_TRUE(Trace.empty());
}

// The ".PNG" name raises one two-line report, yet the file is still loaded once.
TEST_F(SoundWorld, AnImageNamedAsASoundIsReportedAndStillLoaded) {
  WriteFile("pic.PNG", "bytes");
  manager_.ExecuteSoundCommand(kSoundKindEffect, 0, 0, 100, 100, 0, "pic.PNG");
  ASSERT_EQ(Reports.size(), 1u);
  EXPECT_EQ(Reports[0].text1, "音声ファイル読み込みエラー　強制終了の可能性があります");
  EXPECT_EQ(Reports[0].text2, "ｻｳﾝﾄﾞ:ﾌｧｲﾙ「Data/pic.PNG」は画像ファイルの可能性があります");
  EXPECT_EQ(CountTraced("LoadSoundFromMemoryImage"), 1);
}

// a.wav takes a scratch row and starts playing. Ten b.wav requests then go round all ten scratch
// rows and retake it. The old, still-playing handle is kept in straySoundEffects until StopSounds
// stops it and empties the list.
TEST_F(SoundWorld, AStillPlayingEffectOfATakenScratchRowIsStoppedAsAStray) {
  WriteFile("a.wav", "bytes");
  WriteFile("b.wav", "other bytes");
  const int row = manager_.ExecuteSoundCommand(kSoundKindEffect, 0, 0, 100, 100, 0, "a.wav");
  manager_.PlaySound(kSoundKindEffect, row, 0, 0, 0);
  manager_.Update();
  const int first = manager_.handleTables[kSoundKindEffect][row];
  for (int i = 0; i < 10; ++i) manager_.ExecuteSoundCommand(kSoundKindEffect, 0, 0, 100, 100, 0, "b.wav");
  EXPECT_EQ(manager_.straySoundEffects, std::vector<int>{first});
  Trace.clear();
  manager_.StopSounds(0);
  EXPECT_TRUE(Traced("StopSoundHandle(" + std::to_string(first) + ")"));
  EXPECT_TRUE(manager_.straySoundEffects.empty());
}

// The MIDI file is added to the player's list under id row + 1 and flagged in midiFlags. Nine more
// requests bring the tenth back to the same row, which removes that list entry and clears the
// flag.
TEST_F(SoundWorld, AMidiFileByNameGoesToThePlayerUnderItsRow) {
  WriteFile("tune.mid", "MThd");
  WriteFile("bgm.ogg", "bytes");
  WriteFile("other.ogg", "other bytes");
  const int row = manager_.ExecuteSoundCommand(kSoundKindMusic, 0, 0, 100, 100, 0, "tune.mid");
  EXPECT_TRUE(Traced("GGS4AddListFromMemory(4,1," + std::to_string(row + 1) + ")"));
  EXPECT_EQ(manager_.midiFlags[row], 1);
  for (int i = 0; i < 9; ++i) manager_.ExecuteSoundCommand(kSoundKindMusic, 0, 0, 100, 100, 0, "bgm.ogg");
  EXPECT_EQ(manager_.ExecuteSoundCommand(kSoundKindMusic, 0, 0, 100, 100, 0, "other.ogg"), row);
  EXPECT_TRUE(Traced("GGS4DeleteListItem(" + std::to_string(row + 1) + ")")) << "a streamed file takes the row over";
  EXPECT_EQ(manager_.midiFlags[row], 0);
}

// A MIDI file the player refuses (a header naming 513 tracks with none there, which hung the synthesiser) is
// still a MIDI row, and plays silence; no message stops the game, and the library's log names the file and says
// what of it the player could not read. Whether listed by the BGM list or by name. The list function is the real
// player's.
TEST_F(SoundWorld, AMidiFileThePlayerRefusesIsLoggedWithWhatItCouldNotRead) {
  // Only GGS4AddListFromMemory is swapped for the real player's function, so that the real code
  // reads and refuses the file; the other exports stay fakes.
  std::vector<PLATFORM_EXPORT> exports(std::begin(fake_midi::kExports), std::end(fake_midi::kExports));
  for (PLATFORM_EXPORT& e : exports) {
    if (std::strcmp(e.name, "GGS4AddListFromMemory") == 0) e.proc = reinterpret_cast<FARPROC>(&win::GGS4AddListFromMemory);
  }
  const PLATFORM_EXPORT_LIST list{exports.data(), exports.size()};
  PlatformSetTestExports("GuruGuruSMF4.dll", &list);
  BindMidiPlayer(win::LoadLibraryA("GuruGuruSMF4.dll"));
  // The log is written to the test folder without an echo to stderr, so its file can be read back
  // below.
  LogResetForTest();
  LogSetStderrEcho(0);
  const std::u16string folder16(folder_.begin(), folder_.end());
  LogSetFolder(folder16.c_str());
  ASSERT_EQ(LogFileSetup(), 0);
  std::ifstream in(std::string(ZARV_FIXTURES_DIR) + "/fuzz/smf_tempo_map/header_naming_513_tracks_without_one.mid",
                   std::ios::binary);
  const std::string refused((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(refused.size(), 22u);
  WriteFile("broken.mid", refused);
  WriteFile("broken2.mid", refused);
  // One track of one program change: read whole.
  WriteFile("fine.mid", std::string("MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\7\0\xC0\x49\0\xFF\x2F\0", 29));
  // Row 2 goes to the player as list id 3 (row + 1), the same numbering as for files requested by
  // name.
  SetRow(kSoundKindMusic, 2, "broken.mid");
  SetRow(kSoundKindMusic, 3, "fine.mid");
  manager_.PlaySound(kSoundKindMusic, 2, 0, 0, 0);
  EXPECT_TRUE(Traced("GGS4Play(1,3,0,0,0)")) << "the runtime asks for the piece as for any other";
  EXPECT_EQ(manager_.midiFlags[2], 1);
  const int byName = manager_.ExecuteSoundCommand(kSoundKindMusic, 0, 0, 100, 100, 0, "broken2.mid");
  EXPECT_EQ(manager_.midiFlags[byName], 1);
  // The streamed text is built only when the expectation fails, which is when Reports has an
  // entry.
  EXPECT_TRUE(Reports.empty()) << Reports.front().text2;
  std::ifstream logFile(LogGetFilePathUtf8(), std::ios::binary);
  const std::string log((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
  const std::string why = "(its header names 513 tracks, the file holds 0 whole: the chunk at byte 14 claims "
                          "4294967289 bytes where 0 are left); it is not played";
  EXPECT_NE(log.find("MIDI: Data/broken.mid was not added to the MIDI list " + why), std::string::npos) << log;
  EXPECT_NE(log.find("MIDI: Data/broken2.mid was not added to the MIDI list " + why), std::string::npos) << log;
  EXPECT_EQ(log.find("fine.mid"), std::string::npos) << log;
  // Resets the log and clears the real player's list, so the next test starts without these
  // entries.
  LogResetForTest();
  win::GGS4ClearList();
}

}  // namespace
