// A world for the sound manager's tests: a temporary game folder with a "Data/" folder, a system database with
// the three sound lists (file name, volume, tempo, loop value), a recording fake of every library sound call
// and of the MIDI player module, and the error reports collected.
#pragma once

#include "library/file/file_handle.h"
#include "platform/include/platform_modules.h"
#include "runtime/data/basic_info.h"
#include "runtime/data/database_model.h"
#include "runtime/picture/system_state.h"
#include "runtime/services/error_output.h"
#include "runtime/services/runtime_globals.h"
#include "runtime/sound/midi_binding.h"
#include "runtime/sound/sound_library_calls.h"
#include "runtime/sound/sound_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

namespace sound_test {

// Holds the three texts in the order ErrorOutput.report receives them.
struct Report {
  std::string text1, text2, text3;
};

// What the fakes saw, in order, as "Name(arg,arg)" lines.
inline std::vector<std::string> Trace;
// Filled by the report hook that SetUp installs; TearDown removes that hook.
inline std::vector<Report> Reports;
// PlaySoundHandle adds a handle here, and stopping, deleting and deleting all remove it; tests
// erase entries themselves to simulate a sound ending.
inline std::set<int> Playing;  // handles the fake reports as playing
// Each load or duplicate takes the next number, so after SetUp the first handle a test gets is
// 100.
inline int NextHandle = 100;

template <typename... A>
void Record(const char* name, A... args) {
  std::string line = std::string(name) + "(";
  bool first = true;
  ((line += (first ? "" : ",") + std::to_string(args), first = false), ...);
  Trace.push_back(line + ")");
}

inline GameSoundLibraryCalls RecordingCalls() {
  // Any call not assigned below stays value-initialized by the braces.
  GameSoundLibraryCalls c{};
  c.SetCreateSoundDataType = [](int t) { Record("SetCreateSoundDataType", t); return 0; };
  c.SetCreateSoundIgnoreLoopInfo = [](int f) { Record("SetCreateSoundIgnoreLoopInfo", f); return 0; };
  c.LoadSoundFromMemoryImage = [](const void*, size_t size, int buffers, int ring) {
    // Only the size of the image is recorded, not its bytes, so tests match on the call's name as
    // a prefix.
    Record("LoadSoundFromMemoryImage", static_cast<int>(size), buffers, ring);
    return NextHandle++;
  };
  c.DuplicateSoundHandle = [](int h, int buffers) { Record("DuplicateSoundHandle", h, buffers); return NextHandle++; };
  // A fixed 44100 that is not traced; tempo scaling starts from it, so 150 % gives 66150.
  c.GetSoundHandleFrequency = [](int) { return 44100; };
  c.ChangeSoundHandleVolume = [](int v, int h) { Record("ChangeSoundHandleVolume", v, h); return 0; };
  c.SetSoundHandleFrequency = [](int r, int h) { Record("SetSoundHandleFrequency", r, h); return 0; };
  c.SetSoundHandleLoopBackTime = [](int64_t ms, int h) { Record("SetSoundHandleLoopBackTime", ms, h); return 0; };
  c.SetSoundHandleLoopBackSample = [](int64_t s, int h) { Record("SetSoundHandleLoopBackSample", s, h); return 0; };
  c.SetSoundHandleLoopTriggerSample = [](int64_t s, int h) { Record("SetSoundHandleLoopTriggerSample", s, h); return 0; };
  c.SetSoundHandleCurrentTime = [](int64_t ms, int h) { Record("SetSoundHandleCurrentTime", ms, h); return 0; };
  c.PlaySoundHandle = [](int h, int type, int restart) {
    Record("PlaySoundHandle", h, type, restart);
    Playing.insert(h);
    return 0;
  };
  // The second argument is ignored and not recorded.
  c.StopSoundHandle = [](int h, int) { Record("StopSoundHandle", h); Playing.erase(h); return 0; };
  c.CheckSoundHandlePlaying = [](int h) { return Playing.count(h) ? 1 : 0; };
  c.HandleDelete = [](int h) { Record("HandleDelete", h); Playing.erase(h); return 0; };
  c.DeleteAllSoundHandles = [] { Record("DeleteAllSoundHandles"); Playing.clear(); return 0; };
  c.WaitMilliSeconds = [](int ms) { Record("WaitMilliSeconds", ms); return 0; };
  return c;
}

// The MIDI player module's functions as a test's own exports of "GuruGuruSMF4.dll".
namespace fake_midi {
// Each fake records itself under the module's GGS4 export name and returns 0.
inline int OpenDevice(int device, HWND) { Record("GGS4OpenDevice", device); return 0; }
inline int Play(int option, int id, int start, int fade, int shift) { Record("GGS4Play", option, id, start, fade, shift); return 0; }
inline int Stop(int fade) { Record("GGS4Stop", fade); return 0; }
inline int Pause() { Record("GGS4Pause"); return 0; }
inline int Restart() { Record("GGS4Restart"); return 0; }
// The float tempo is traced times 100 and truncated, so 1.0 appears as 100.
inline int SetMasterTempo(float t) { Record("GGS4SetMasterTempo", static_cast<int>(t * 100)); return 0; }
inline int SetMasterVolume(int v) { Record("GGS4SetMasterVolume", v); return 0; }
inline int GetPlayerStatus(void* s, int size) {
  Record("GGS4GetPlayerStatus", size);
  // Writes 1234 into the third 32-bit field of the caller's buffer; the tests expect this as the
  // play position.
  static_cast<int32_t*>(s)[2] = 1234;
  return 0;
}
inline int AddListFromMemory(const void*, int size, int option, int id) { Record("GGS4AddListFromMemory", size, option, id); return 0; }
inline int DeleteListItem(int id) { Record("GGS4DeleteListItem", id); return 0; }
inline void ClearList() { Record("GGS4ClearList"); }
inline int GetSmfInformation(void* i, int size, int id) {
  Record("GGS4GetSmfInformation", size, id);
  // Writes 5678 into the second 32-bit field, which the tests read back as the piece's length.
  static_cast<int32_t*>(i)[1] = 5678;
  return 0;
}
// Pairs an export name with the fake function's address, cast to FARPROC.
#define ZARV_FAKE(name, fn) PLATFORM_EXPORT{name, reinterpret_cast<FARPROC>(&fn)}
inline const PLATFORM_EXPORT kExports[] = {
    ZARV_FAKE("GGS4OpenDevice", OpenDevice), ZARV_FAKE("GGS4Play", Play), ZARV_FAKE("GGS4Stop", Stop),
    ZARV_FAKE("GGS4Pause", Pause), ZARV_FAKE("GGS4Restart", Restart), ZARV_FAKE("GGS4SetMasterTempo", SetMasterTempo),
    ZARV_FAKE("GGS4SetMasterVolume", SetMasterVolume), ZARV_FAKE("GGS4GetPlayerStatus", GetPlayerStatus),
    ZARV_FAKE("GGS4AddListFromMemory", AddListFromMemory), ZARV_FAKE("GGS4DeleteListItem", DeleteListItem),
    ZARV_FAKE("GGS4ClearList", ClearList), ZARV_FAKE("GGS4GetSmfInformation", GetSmfInformation)};
#undef ZARV_FAKE
// The entry count is computed from the array's size, so adding a fake export needs no other
// change.
inline const PLATFORM_EXPORT_LIST kList{kExports, sizeof(kExports) / sizeof(kExports[0])};
}  // namespace fake_midi

inline constexpr int kListRows = 30;  // per kind: rows 0-19 the game's list, 20-29 the scratch rows
// Rows from kRowLimit upward lie past the game's list, and the row-limit test relies on this.
inline constexpr int kRowLimit = kListRows - kSoundScratchRows;

class SoundWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zarv-game-sound-XXXXXX";
    // The test works inside a fresh temporary folder, so the relative "Data/" paths used by
    // WriteFile and in the reports resolve there.
    folder_ = mkdtemp(pattern);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_);
    std::filesystem::create_directory("Data");
    InitializeFileAccess();
    Trace.clear();
    Reports.clear();
    Playing.clear();
    NextHandle = 100;
    ErrorOutput.report = [](const std::string& a, const std::string& b, const std::string& c) {
      Reports.push_back({a, b, c});
    };
    GameSoundCalls = RecordingCalls();
    // The fake exports must be registered before LoadLibraryA, or the binding would find no
    // module.
    PlatformSetTestExports("GuruGuruSMF4.dll", &fake_midi::kList);
    BindMidiPlayer(win::LoadLibraryA("GuruGuruSMF4.dll"));
    MidiAvailable = 1;
    SoundKindsSetting = 3;
    FrameTimeUnit = 1;
    GameBasicInfo = Game_BasicInfo();
    GameBasicInfo.settingValues.assign(BasicInfoValues::Count, 0);
    // Version 250 selects the MIDI volume scale that the MIDI tests expect, with -12 at 100 % and
    // -125 at 0 %.
    GameBasicInfo.settingValues[BasicInfoValues::BehaviorVersion] = 250;
    SystemState = Game_SystemState();
    SystemDatabase = Game_Database();
    // Types 1 to 3 hold the lists of kinds 0 to 2, since SetRow uses kind + 1; column 0 is set as
    // a string and columns 1 to 3 as integers.
    SystemDatabase.tables.resize(4);
    SystemDatabase.types.resize(4);
    const uint8_t kinds[] = {2, 1, 1, 1};
    const int32_t initial[] = {0, 0, 0, 0};
    for (int type = 1; type <= 3; ++type) {
      SystemDatabase.SetItemKinds(type, kinds, 4, initial);
      SystemDatabase.SetRowCount(type, kListRows);
    }
    for (int kind = 0; kind < 3; ++kind) {
      limits_[kind] = kRowLimit;
      ring_[kind] = 0;
    }
    // SoundRows takes the fixture's own arrays, which live as long as the fixture does.
    SoundRows = SoundRowPlaces{limits_, ring_};
    MusicListVolume = BackgroundSoundListVolume = LastFileVolume = 0;
    MidiPaused = false;
    manager_.Reset();
    // Clearing the trace after Reset keeps the reset's own calls out of every test's trace.
    Trace.clear();
  }
  void TearDown() override {
    UnbindMidiPlayer();
    PlatformSetTestExports("GuruGuruSMF4.dll", nullptr);
    PlatformUnhideAll();
    ErrorOutput.report = nullptr;
    // The recording calls stay: the manager of the fixture is destroyed after this and deletes all handles.
    SystemDatabase = Game_Database();
    // The working folder is restored before the temporary folder is removed.
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(folder_);
  }

  // A file in the data folder and a row of the kind's list naming it.
  static void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream out("Data/" + name, std::ios::binary);
    out << bytes;
  }
  static void SetRow(int kind, int row, const std::string& file, int volume = 0, int tempo = 0, int loop = 0) {
    // The database type is kind + 1, and the row's file name goes into column 0.
    SetDatabaseString(SystemDatabase, kind + 1, row, 0, file);
    *SystemDatabase.GetIntCell(kind + 1, row, 1) = volume;
    *SystemDatabase.GetIntCell(kind + 1, row, 2) = tempo;
    *SystemDatabase.GetIntCell(kind + 1, row, 3) = loop;
  }
  static void ListedFile(int kind, int row, const std::string& file, int volume = 0, int tempo = 0, int loop = 0) {
    // The file holds text rather than audio, which is enough because the fake load records only
    // the size.
    WriteFile(file, "sound bytes of " + file);
    SetRow(kind, row, file, volume, tempo, loop);
  }
  // Compares whole lines exactly.
  static bool Traced(const std::string& line) {
    for (const std::string& t : Trace) {
      if (t == line) return true;
    }
    return false;
  }
  // Counts lines that begin with the prefix, since rfind from position 0 can only match at the
  // start.
  static int CountTraced(const std::string& prefix) {
    int n = 0;
    for (const std::string& t : Trace) n += t.rfind(prefix, 0) == 0;
    return n;
  }

  Game_SoundManager manager_;
  // Per-kind row limits and ring values, set in SetUp and handed to SoundRows.
  int limits_[3] = {};
  int ring_[3] = {};
  std::string folder_;
  std::filesystem::path previous_;
};

}  // namespace sound_test
