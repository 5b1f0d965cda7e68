// The sound manager's calls on the library and the MIDI player, traced through recording fakes, for the edge
// cases of listed sounds, fades, the sound-effect queue and MIDI music.
#include "sound_test_world.h"

#include <vector>

namespace {

using namespace sound_test;
using Lines = std::vector<std::string>;

// With the setting at 1 the request only records row 5 as the current music and makes no library
// call; once the setting is back at 3, a second request for row 5 finds that row already current,
// so no file is loaded.
TEST_F(SoundWorld, SoundSettingOneRemembersTheMusicRowAndLaterTreatsItAsTheSameRow) {
  ListedFile(kSoundKindMusic, 5, "bgm.ogg");
  SoundKindsSetting = 1;
  manager_.PlaySound(kSoundKindMusic, 5, 0, 0, 0);
  EXPECT_EQ(SystemState.currentMusicNumber, 5);
  EXPECT_TRUE(Trace.empty());
  SoundKindsSetting = 3;
  manager_.PlaySound(kSoundKindMusic, 5, 0, 0, 0);
  EXPECT_EQ(CountTraced("LoadSoundFromMemoryImage"), 0) << "a same-row request loads nothing";
}

// The row's volume of 80 goes to MusicListVolume, and a repeat of the current piece is ignored
// unless it comes with a start position.
TEST_F(SoundWorld, TheCurrentMusicAgainRestartsOnlyWithAPosition) {
  ListedFile(kSoundKindMusic, 0, "bgm.ogg", 80);
  manager_.PlaySound(kSoundKindMusic, 0, 0, 0, 0);
  const int h = manager_.music.currentHandle;
  ASSERT_NE(h, 0);
  // The first start expects play type 3 with a last argument of 1, while the restart from a
  // position below expects 0 after the time has been set.
  EXPECT_TRUE(Traced("PlaySoundHandle(" + std::to_string(h) + ",3,1)"));
  Trace.clear();
  manager_.PlaySound(kSoundKindMusic, 0, 0, 0, 0);
  EXPECT_TRUE(Trace.empty());
  manager_.PlaySound(kSoundKindMusic, 0, 0, 3000, 0);
  const std::string hs = std::to_string(h);
  // A restart from a position reuses the same handle in a fixed order: stop it, set the time to
  // 3000, then play it again.
  EXPECT_EQ(Trace, (Lines{"StopSoundHandle(" + hs + ")", "SetSoundHandleCurrentTime(3000," + hs + ")",
                          "PlaySoundHandle(" + hs + ",3,0)"}));
  EXPECT_EQ(MusicListVolume, 80);
}

// Each case starts from a fresh manager and system state, so the handle and the fade counter of
// the first case cannot leak into the second.
TEST_F(SoundWorld, StoppingTheMusicDeletesAtOnceOrFadesOverFadePlusOneUnits) {
  // The first update applies the starting levels, so a fade of f ends (counter 0) at update f + 2.
  struct Case {
    int fade;
    bool deletedByTheRequest;
    int updatesUntilReleased;
  };
  // With fade 0 the stop request deletes the handle at once, but fadingOutHandle only clears at
  // update 2; with fade 30 the delete comes later and the field clears at update 32, as 30 + 2.
  for (const Case& c : {Case{0, true, 2}, Case{30, false, 32}}) {
    SCOPED_TRACE(c.fade);
    manager_.Reset();
    SystemState = Game_SystemState();
    ListedFile(kSoundKindMusic, 0, "bgm.ogg");
    manager_.PlaySound(kSoundKindMusic, 0, 0, 0, 0);
    manager_.Update();
    const std::string h = std::to_string(manager_.music.currentHandle);
    Trace.clear();
    manager_.PlaySound(kSoundKindMusic, -1, c.fade, 0, 0);
    EXPECT_EQ(Traced("HandleDelete(" + h + ")"), c.deletedByTheRequest);
    EXPECT_EQ(SystemState.currentMusicNumber, -1);
    for (int u = 1; u <= c.updatesUntilReleased; ++u) {
      manager_.Update();
      // The handle field is checked at every update, so clearing it one update early or late also
      // fails.
      EXPECT_EQ(manager_.music.fadingOutHandle == 0, u == c.updatesUntilReleased) << "update " << u;
    }
    // Whether the request or the fade deletes it, the handle is deleted exactly once.
    EXPECT_EQ(CountTraced("HandleDelete(" + h + ")"), 1);
    // A finished fade leaves the counter at -1.
    EXPECT_EQ(manager_.music.fadeCounter, -1);
  }
  // Halfway through a fade of 30 from 100 % at factor 2.5 the piece sounds at half its volume.
  manager_.Reset();
  SystemState = Game_SystemState();
  manager_.PlaySound(kSoundKindMusic, 0, 0, 0, 0);
  manager_.Update();
  const std::string h = std::to_string(manager_.music.currentHandle);
  manager_.PlaySound(kSoundKindMusic, -1, 30, 0, 0);
  for (int u = 0; u <= 15; ++u) manager_.Update();
  // Sixteen updates after the stop request the expected level is 16/31 of 100 %, truncated to 51;
  // 51 * 5 / 2 is 127 in integer arithmetic, so the trace should end with
  // ChangeSoundHandleVolume(127,h).
  EXPECT_EQ(Trace.back(), "ChangeSoundHandleVolume(" + std::to_string(static_cast<int>(16 / 31.0 * 100) * 5 / 2) + "," + h + ")");
}

TEST_F(SoundWorld, AtSystemVolumeZeroABackgroundSoundAimsAtOneAndMusicAtZero) {
  ListedFile(kSoundKindMusic, 1, "bgm.ogg", 40);
  ListedFile(kSoundKindBackground, 1, "bgs.ogg", 40);
  SystemState.musicVolume = 0;
  SystemState.backgroundSoundVolume = 0;
  manager_.PlaySound(kSoundKindMusic, 1, 0, 0, 0);
  manager_.PlaySound(kSoundKindBackground, 1, 0, 0, 0);
  // At system volume 0 the music target is 0, while the background target stays at 1.
  EXPECT_EQ(manager_.music.targetVolume, 0);
  EXPECT_EQ(manager_.background.targetVolume, 1);
  // The same background row again does nothing, even with a position.
  Trace.clear();
  // Unlike music, a background row that is already current ignores a start position.
  manager_.PlaySound(kSoundKindBackground, 1, 0, 3000, 0);
  EXPECT_TRUE(Trace.empty());
}

TEST_F(SoundWorld, ASoundEffectStartsWhenItsDelayRunsOut) {
  struct Case {
    int delay;
    int startsAtUpdate;
  };
  // A delay of d starts the sound at update d + 1: 0 starts at update 1 and 20 at update 21.
  for (const Case& c : {Case{0, 1}, Case{20, 21}}) {
    SCOPED_TRACE(c.delay);
    ListedFile(kSoundKindEffect, 3, "se.wav");
    manager_.PlaySound(kSoundKindEffect, 3, c.delay, 0, 0);
    // The handle compared is the one held in the effect table for row 3.
    const std::string h = std::to_string(manager_.handleTables[kSoundKindEffect][3]);
    for (int u = 1; u <= c.startsAtUpdate; ++u) {
      Trace.clear();
      manager_.Update();
      EXPECT_EQ(Traced("PlaySoundHandle(" + h + ",1,1)"), u == c.startsAtUpdate) << "update " << u;
    }
    // Once it has ended it is released.
    Playing.clear();
    manager_.Update();
    EXPECT_TRUE(Traced("HandleDelete(" + h + ")"));
    EXPECT_TRUE(manager_.queueHandles.empty());
  }
}

TEST_F(SoundWorld, TaggedSoundEffectsAreSeparateInstancesDeletedWhenStoppedOrEnded) {
  // The row's volume of 50 and tempo of 150 are applied to the duplicate, not to the listed handle
  // it was copied from.
  ListedFile(kSoundKindEffect, 2, "se.wav", 50, 150);
  manager_.PlaySound(kSoundKindEffect, 2, 0, 0, 7);
  const int listed = manager_.handleTables[kSoundKindEffect][2];
  const std::string dup = std::to_string(manager_.queueHandles.at(0));
  EXPECT_TRUE(Traced("DuplicateSoundHandle(" + std::to_string(listed) + ",1)"));
  EXPECT_TRUE(Traced("ChangeSoundHandleVolume(125," + dup + ")")) << "50 % at factor 2.5";
  EXPECT_TRUE(Traced("SetSoundHandleFrequency(66150," + dup + ")")) << "150 % of 44100 Hz";
  manager_.Update();
  // StopSounds (0) leaves other tags alone; StopSounds (7) stops and deletes the instance.
  manager_.StopSounds(0);
  EXPECT_EQ(manager_.queueHandles.size(), 1u);
  Trace.clear();
  manager_.StopSounds(7);
  EXPECT_EQ(Trace, (Lines{"StopSoundHandle(" + dup + ")", "HandleDelete(" + dup + ")"}));

  // An instance that ends by itself is deleted too, not left until no handle is free.
  manager_.PlaySound(kSoundKindEffect, 2, 0, 0, 7);
  const std::string second = std::to_string(manager_.queueHandles.at(0));
  manager_.Update();
  // Only this instance is removed from Playing, so only it looks as if it ended by itself.
  Playing.erase(std::stoi(second));
  Trace.clear();
  manager_.Update();
  EXPECT_TRUE(Traced("HandleDelete(" + second + ")"));
  EXPECT_TRUE(manager_.queueHandles.empty());
}

TEST_F(SoundWorld, AQueuedStopRunsWhenItsDelayRunsOut) {
  ListedFile(kSoundKindEffect, 2, "se.wav");
  manager_.PlaySound(kSoundKindEffect, 2, 0, 0, 0);
  manager_.Update();
  // Row -1 asks for effects to stop, and the third argument acts as a delay: a delay of 2 runs the
  // stop at the third update, the same d + 1 rule that starts a sound.
  manager_.PlaySound(kSoundKindEffect, -1, 2, 0, 0);
  const std::string h = std::to_string(manager_.handleTables[kSoundKindEffect][2]);
  Trace.clear();
  manager_.Update();
  manager_.Update();
  EXPECT_FALSE(Traced("StopSoundHandle(" + h + ")"));
  manager_.Update();
  EXPECT_TRUE(Traced("StopSoundHandle(" + h + ")"));
  EXPECT_TRUE(manager_.queueHandles.empty());
}

TEST_F(SoundWorld, RowsAtTheLimitOrBeyondTheListLoadNothing) {
  ListedFile(kSoundKindEffect, kRowLimit, "se.wav");
  // Row kRowLimit is the first scratch row, so the request must load nothing even though the row
  // names a file.
  manager_.PlaySound(kSoundKindEffect, kRowLimit, 0, 0, 0);
  // A row far beyond the list and its MIDI flags: the limit is tested before any flag is read.
  EXPECT_TRUE(manager_.LoadListedSound(kSoundKindMusic, kListRows + 500));
  manager_.PlaySound(kSoundKindMusic, kListRows + 500, 0, 0, 0);
  EXPECT_EQ(CountTraced("LoadSoundFromMemoryImage"), 0);
  EXPECT_TRUE(manager_.queueHandles.empty());
}

TEST_F(SoundWorld, MidiInTheEffectOrBackgroundListIsReported) {
  struct Case {
    int kind;
    const char* text1;
  };
  // Each expected text must match byte for byte, and the two differ in the spaces before their
  // second part.
  for (const Case& c : {Case{kSoundKindEffect, "音声ファイル読み込みエラー　SEにMIDIが設定されています"},
                        Case{kSoundKindBackground, "音声ファイル読み込みエラー  BGSにMIDIが設定されています"}}) {
    Reports.clear();
    ListedFile(c.kind, 4, "tune.mid");
    EXPECT_FALSE(manager_.LoadListedSound(c.kind, 4));
    ASSERT_EQ(Reports.size(), 1u);
    EXPECT_EQ(Reports[0].text1, c.text1);
    EXPECT_EQ(Reports[0].text2, "tune.mid");
  }
  EXPECT_EQ(CountTraced("LoadSoundFromMemoryImage"), 0);
}

TEST_F(SoundWorld, AMissingOrBlankFileIsReportedWithItsRow) {
  // Row 6 names no file and row 7 names a file that was never written, so each gives one report.
  SetRow(kSoundKindEffect, 6, "");
  SetRow(kSoundKindEffect, 7, "gone.wav");
  EXPECT_FALSE(manager_.LoadListedSound(kSoundKindEffect, 6));
  EXPECT_FALSE(manager_.LoadListedSound(kSoundKindEffect, 7));
  ASSERT_EQ(Reports.size(), 2u);
  EXPECT_EQ(Reports[0].text2,
            "ｼｽﾃﾑDBﾀｲﾌﾟ3-6 のファイル名を読み込もうとしましたが空欄です。ファイル名を設定してください。");
  // The report for a missing file carries both the row and the path under Data/.
  EXPECT_EQ(Reports[1].text2, "ｼｽﾃﾑDBﾀｲﾌﾟ3-7:Data/gone.wav が見つかりません");
}

TEST_F(SoundWorld, ANegativeFadeCountsAsNoFade) {
  ListedFile(kSoundKindMusic, 0, "bgm.ogg");
  ListedFile(kSoundKindBackground, 0, "bgs.ogg");
  // A fade of -1 is stored as a length of 1, the same as no fade.
  manager_.PlaySound(kSoundKindMusic, 0, -1, 0, 0);
  manager_.PlaySound(kSoundKindBackground, 0, -1, 0, 0);
  EXPECT_EQ(manager_.music.fadeLength, 1);
  EXPECT_EQ(manager_.background.fadeLength, 1);
  manager_.Update();  // would divide by a fade length of 0
  const std::string h = std::to_string(manager_.music.currentHandle);
  // The first update starts from level 0, and the second one reaches 250, the full level at factor
  // 2.5.
  EXPECT_TRUE(Traced("ChangeSoundHandleVolume(0," + h + ")"));
  manager_.Update();
  EXPECT_TRUE(Traced("ChangeSoundHandleVolume(250," + h + ")"));
  // A music command for row -1 is expected to return kRowLimit.
  EXPECT_EQ(manager_.ExecuteSoundCommand(kSoundKindMusic, -1, 0, 100, 100, 0, "bgm.ogg"), kRowLimit);
}

TEST_F(SoundWorld, MusicLoopPointsComeFromTheRowOrTheOggTags) {
  // The fake image holds only the two tags, and the row's loop value is left at 0.
  WriteFile("tagged.ogg", "OggS....LOOPSTART=44100....LOOPLENGTH=88200....");
  SetRow(kSoundKindMusic, 0, "tagged.ogg");
  SetRow(kSoundKindMusic, 1, "tagged.ogg", 0, 0, 500);
  manager_.PlaySound(kSoundKindMusic, 0, 0, 0, 0);
  const std::string h = std::to_string(manager_.music.currentHandle);
  EXPECT_TRUE(Traced("SetSoundHandleLoopBackSample(44100," + h + ")"));
  // The trigger sample is the loop start plus the loop length: 44100 + 88200 = 132300.
  EXPECT_TRUE(Traced("SetSoundHandleLoopTriggerSample(132300," + h + ")"));
  // Row 1 has a loop value of 500, so a loop-back time of 500 is set in place of the tag samples.
  manager_.PlaySound(kSoundKindMusic, 1, 0, 0, 0);
  EXPECT_TRUE(Traced("SetSoundHandleLoopBackTime(500," + std::to_string(manager_.music.currentHandle) + ")"));
}

TEST_F(SoundWorld, LoopTagsAreSeenOnlyWhenTheyBeginInTheFirstThousandBytes) {
  struct Case {
    size_t at;
    int start;
  };
  // A tag that begins at byte 999 is still read, while one that begins at byte 1000 or later is
  // ignored.
  for (const Case& c : {Case{0, 44100}, Case{990, 44100}, Case{999, 44100}, Case{1000, 0}, Case{1001, 0}}) {
    SCOPED_TRACE(c.at);
    std::string image(c.at, 'x');
    image += "LOOPSTART=44100";  // the digits may run past byte 1000
    Game_SoundManager m;
    m.ReadOggLoopTags(9, reinterpret_cast<const unsigned char*>(image.data()), image.size());
    // The manager stores loop starts by the key passed to ReadOggLoopTags, which is 9 here.
    EXPECT_EQ(m.loopStarts.count(9) ? m.loopStarts[9] : 0, c.start);
  }
  // A tag cut off by the end of the image has no digits: no loop.
  Game_SoundManager m;
  const std::string cut = "LOOPSTAR";
  m.ReadOggLoopTags(9, reinterpret_cast<const unsigned char*>(cut.data()), cut.size());
  EXPECT_TRUE(m.loopStarts.empty());
}

TEST_F(SoundWorld, MidiMusicPlaysThroughThePlayerWithItsKeyShiftClamped) {
  WriteFile("tune.mid", "MThd");
  struct Case {
    int row;
    int loop;
    int keyShift;
  };
  // For MIDI rows the loop column supplies the key shift, which is clamped to ±24: 30 gives 24,
  // -30 gives -24, and 5 stays 5.
  for (const Case& c : {Case{2, 30, 24}, Case{3, -30, -24}, Case{4, 5, 5}}) SetRow(kSoundKindMusic, c.row, "tune.mid", 0, 0, c.loop);
  Lines all;
  for (const Case& c : {Case{2, 30, 24}, Case{3, -30, -24}, Case{4, 5, 5}}) {
    SCOPED_TRACE(c.loop);
    // The trace is collected across all iterations, so the count after the loop sees every row's
    // list load.
    all.insert(all.end(), Trace.begin(), Trace.end());
    Trace.clear();
    manager_.PlaySound(kSoundKindMusic, c.row, 0, 0, 0);
    // Each piece's identifier in the player is its row plus 1.
    const std::string id = std::to_string(c.row + 1);
    Lines expected{"GGS4SetMasterVolume(-127)", "GGS4SetMasterTempo(100)",
                   "GGS4Play(1," + id + ",0,0," + std::to_string(c.keyShift) + ")"};
    Lines midi;
    for (const std::string& t : Trace) {
      // Calls that load the list are filtered out, so the comparison sees only volume, tempo and
      // play.
      if (t.rfind("GGS4", 0) == 0 && t.rfind("GGS4AddList", 0) != 0) midi.push_back(t);
    }
    EXPECT_EQ(midi, expected);
  }
  all.insert(all.end(), Trace.begin(), Trace.end());
  Trace = all;
  // The 4 in the prefix is the byte count of the file's contents, "MThd".
  EXPECT_EQ(CountTraced("GGS4AddListFromMemory(4,1,"), 3) << "the list is loaded once, one piece per row";
  EXPECT_EQ(CountTraced("LoadSoundFromMemoryImage"), 0);
  // The current piece again at a position: stop, then the same identifier from there with no key shift.
  Trace.clear();
  manager_.PlaySound(kSoundKindMusic, 4, 0, 3000, 0);
  EXPECT_EQ(Trace, (Lines{"GGS4Stop(0)", "GGS4Play(1,5,3000,0,0)"}));
  // These two values are the numbers that the fake status and information calls write into their
  // buffers.
  EXPECT_EQ(MidiPlayPositionMs(), 1234);
  EXPECT_EQ(MidiLengthMs(5), 5678);
}

TEST_F(SoundWorld, MidiFadesSetTheMasterVolumeAndPauseAtZero) {
  WriteFile("tune.mid", "MThd");
  SetRow(kSoundKindMusic, 2, "tune.mid");
  manager_.PlaySound(kSoundKindMusic, 2, 0, 0, 0);
  Trace.clear();
  manager_.Update();
  // -125 is the level for 0 % at version 250, the version set in SetUp.
  EXPECT_EQ(Trace, (Lines{"GGS4SetMasterVolume(-125)"})) << "the first step starts from silence";
  manager_.Update();
  // -12 is the level for 100 % at version 250.
  EXPECT_EQ(Trace.back(), "GGS4SetMasterVolume(-12)");
  // The system volume falls to 0: at the fade's end the player pauses, and restarts with the next audible fade.
  SystemState.musicVolume = 0;
  EXPECT_EQ(manager_.ExecuteSoundCommand(kSoundKindMusic, 0, 0, 100, 100, 0, "tune.mid"), kSoundRequestComplete);
  Trace.clear();
  manager_.Update();
  manager_.Update();
  // Over the two updates the player is paused exactly once.
  EXPECT_EQ(CountTraced("GGS4Pause"), 1);
  SystemState.musicVolume = 100;
  manager_.ExecuteSoundCommand(kSoundKindMusic, 0, 0, 100, 100, 0, "tune.mid");
  Trace.clear();
  manager_.Update();
  // An audible fade after the pause first restarts the player.
  EXPECT_EQ(Trace.at(0), "GGS4Restart()");
}

TEST(MidiVolume, PercentMapsToTheMasterVolumeByDataVersion) {
  struct Case {
    int target;
    int version;
    int volume;
  };
  // At version 250 the levels run from -125 at 0 % to -12 at 100 %; at version 210 they run from
  // -69 to -6, and 50 % gives -76 and -38 respectively.
  for (const Case& c : {Case{100, 250, -12}, Case{100, 210, -6}, Case{0, 250, -125}, Case{0, 210, -69},
                        Case{50, 250, -76}, Case{50, 210, -38}}) {
    EXPECT_EQ(MidiVolumeFromPercent(false, 0, 1, c.target, 0, 0, c.version), c.volume)
        << c.target << " % at version " << c.version;
  }
  // Fading out from 100 % over 31 units: the start and the end.
  EXPECT_EQ(MidiVolumeFromPercent(true, 31, 31, 0, 0, 100, 250), -12);
  EXPECT_EQ(MidiVolumeFromPercent(true, 0, 31, 0, 0, 100, 250), -125);
}

TEST_F(SoundWorld, WithoutTheModuleTheDeviceOpenAnswersFifteenAndNothingIsCalled) {
  UnbindMidiPlayer();
  PlatformHideModule("GuruGuruSMF4.dll", true);
  EXPECT_EQ(win::LoadLibraryA("GuruGuruSMF4.dll"), nullptr);
  // With the module hidden, opening the device answers 15.
  EXPECT_EQ(OpenMidiDevice(-1), 15);
  WriteFile("tune.mid", "MThd");
  SetRow(kSoundKindMusic, 2, "tune.mid");
  // With MidiAvailable at 0 the row is recorded but no call of any kind is made.
  MidiAvailable = 0;
  manager_.PlaySound(kSoundKindMusic, 2, 0, 0, 0);
  EXPECT_EQ(SystemState.currentMusicNumber, 2) << "the row is still recorded";
  EXPECT_EQ(manager_.midiFlags[2], 1) << "and never loaded as a sound";
  EXPECT_TRUE(Trace.empty());
  // Bound to the fake module, the device opens with the number asked.
  BindMidiPlayer(win::LoadLibraryA("GuruGuruSMF4.dll"));  // still hidden: an empty binding
  EXPECT_EQ(OpenMidiDevice(-1100), 15);
  PlatformHideModule("GuruGuruSMF4.dll", false);
  BindMidiPlayer(win::LoadLibraryA("GuruGuruSMF4.dll"));
  // Once the module is visible and bound again, the device number is passed through unchanged and
  // the call answers 0.
  EXPECT_EQ(OpenMidiDevice(-1100), 0);
  EXPECT_EQ(Trace.back(), "GGS4OpenDevice(-1100)");
}

TEST_F(SoundWorld, AMissingMidiFileMarksItsRowAndPlaysNothing) {
  SetRow(kSoundKindMusic, 2, "gone.mid");
  manager_.PlaySound(kSoundKindMusic, 2, 0, 0, 0);
  ASSERT_EQ(Reports.size(), 1u);
  EXPECT_EQ(Reports[0].text1, "MIDI読み込みエラー");
  EXPECT_EQ(Reports[0].text2, "[初期化]MIDIファイル Type1-2:gone.mid が見つかりません\n");
  // A missing MIDI file marks its row's flag as -1.
  EXPECT_EQ(manager_.midiFlags[2], -1);
  EXPECT_EQ(CountTraced("GGS4Play"), 0);
  EXPECT_EQ(CountTraced("LoadSoundFromMemoryImage"), 0);
}

}  // namespace
