// The XAudio2, ASIO, waveOut and DirectMusic back ends: on this platform none of them exists and each falls
// back with its own message; with fakes in the module registry and the class list their paths run.
#include "library/core/winapi_table.h"
#include "library/sound/music_handle.h"
#include "library/sound/windows/asio_output.h"
#include "library/sound/windows/midi_output.h"
#include "library/sound/windows/platform_sound_buffer.h"
#include "library/sound/windows/wave_out_output.h"
#include "library/sound/windows/xaudio2_output.h"
#include "platform/include/platform_modules.h"
#include "platform/include/win_registry.h"
#include "sound_output_test_support.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>

namespace {

using sound_test::OutputWorld;

// A playing looping buffer of a constant stereo frame (left 1000, right -2000) at the rate given: every mixed
// block is the same, whatever position the mixer has reached.
struct ConstantBuffer {
  // Fills the whole 4096-byte buffer, 1024 stereo frames, and starts it looping, so the mixer
  // always finds it playing.
  explicit ConstantBuffer(uint32_t rate) {
    // 16-bit stereo: four bytes a frame, so rate × 4 bytes a second.
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, rate, rate * 4, 4, 16, 0};
    EXPECT_EQ(SndBuf_Create(&buffer, 4096, &format, nullptr, 0, 0, 0), 0);
    void *a = nullptr, *b = nullptr;
    uint32_t na = 0, nb = 0;
    // Only region a is filled; b and nb are passed back to the unlock unchanged.
    EXPECT_EQ(SndBuf_Lock(&buffer, 0, 4096, &a, &na, &b, &nb), 0);
    auto* samples = static_cast<int16_t*>(a);
    // Steps two int16 values at a time, left then right, over na / 2 samples.
    for (uint32_t i = 0; i < na / 2; i += 2) samples[i] = 1000, samples[i + 1] = -2000;
    SndBuf_Unlock(&buffer, a, na, b, nb);
    SndBuf_Play(&buffer, 1);
    // A first block, so that whatever the mixer does at a buffer's start is behind the blocks compared.
    std::vector<uint8_t> scratch(4 * 4096);
    // As this file uses it, the mixer takes a left pointer, a right pointer, the byte step between
    // frames and a frame count; here 2048 frames × 8 bytes fill the 16384-byte scratch exactly.
    MixSoundBuffers(scratch.data(), scratch.data() + 4, 8, 2048);
  }
  // Releases the buffer when the scope ends, before the output is ended.
  ~ConstantBuffer() { SndBuf_Release(&buffer); }
  SOUNDBUFFER buffer{};
};

TEST_F(OutputWorld, OnThisPlatformEachBackEndFailsWithItsOwnMessage) {
  struct Case {
    const char* name;
    int* setting;
    int wasapiUnusable;
    const char* message;
    int result;  // the whole choice's
  };
  // Each case switches one back end on, sets whether WASAPI counts as unusable, and expects that
  // back end's failure message and the result of the whole choice.
  const Case cases[] = {
      {"ASIO", &UseAsioOutput, 0, "ASIO の使用に必要な API が使用できませんでした\n", 0},
      {"waveOut", &UseWaveOutOutput, 0, "waveOutOpen が失敗しました\n", 0},
      // XAudio2 is tried only once WASAPI is out; DirectSound, the last resort, does not exist here either.
      {"XAudio2", &UseXAudio2Output, 1, "XAudio2インターフェースの取得に失敗しました\n", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    *c.setting = 1;
    // Only the XAudio2 case marks WASAPI unusable, so the first two fall back to WASAPI and
    // succeed.
    WasapiUnusable = c.wasapiUnusable;
    EXPECT_EQ(StartSoundOutput(), c.result);
    EXPECT_TRUE(LogHas(c.message));
    EXPECT_EQ(*c.setting, 0) << "a failed back end clears its setting";
    // A result of 0 means the fallback reached WASAPI; -1 means the choice reached DirectSound and
    // failed there.
    if (c.result == 0) {
      EXPECT_STREQ(GetRunningSoundOutput()->name, "WASAPI");
      EXPECT_TRUE(LogHas("WASAPI の初期化は正常に終了しました\n"));
    } else {
      EXPECT_TRUE(LogHas("DirectSound の初期化を行います\n"));
    }
    // Each case ends the output and resets the settings, so the next case starts from the
    // defaults.
    EndSoundOutput();
    ResetSettings();
  }
  // The XAudio2 case fails without XAudio2_8.dll being counted as loaded.
  EXPECT_EQ(PlatformModuleLoadCount("XAudio2_8.dll"), 0);
}

TEST_F(OutputWorld, DirectMusicWithoutItsLoaderFallsBackToMci) {
  // Mode 1 asks for DirectMusic; its loader cannot be made here, so the mode drops to 0, MCI, and
  // the sound output still starts on WASAPI.
  MidiPlayMode = 1;
  ASSERT_EQ(StartSoundOutput(), 0);
  EXPECT_TRUE(LogHas("DirectSound8 の初期化を行います\n"));
  EXPECT_TRUE(LogHas("DirectMusicLoader8 オブジェクトの作成に失敗しました\n"));
  EXPECT_TRUE(LogHas("前バージョンでの初期化処理に移ります\n"));
  EXPECT_EQ(MidiPlayMode, 0);
  EXPECT_STREQ(GetRunningSoundOutput()->name, "WASAPI");
}

// ---- waveOut -----------------------------------------------------------------------------------------------

struct FakeWaveOut {
  WAVEFORMATEX format{};
  DWORD_PTR callback = 0;
  DWORD flags = 0;
  int prepared = 0, unprepared = 0, resets = 0, closes = 0;
  // The headers in the order they were written; a refill appends the same header pointer again.
  std::vector<WAVEHDR*> written;
} fakeWave;
// A non-null handle that the fake open returns and the test passes back to the done callback; it
// is never dereferenced.
HWAVEOUT const kFakeDevice = reinterpret_cast<HWAVEOUT>(0x5A0D);

// Stores the format, callback and flags the back end asks for, and returns the fake device.
MMRESULT FakeWaveOutOpen(HWAVEOUT* device, UINT, const WAVEFORMATEX* format, DWORD_PTR callback, DWORD_PTR,
                         DWORD flags) {
  *device = kFakeDevice;
  fakeWave.format = *format;
  fakeWave.callback = callback;
  fakeWave.flags = flags;
  return MMSYSERR_NOERROR;
}
// Each of these fakes counts its call with the comma operator and returns success.
MMRESULT FakeWaveOutClose(HWAVEOUT) { return ++fakeWave.closes, MMSYSERR_NOERROR; }
MMRESULT FakeWaveOutPrepare(HWAVEOUT, WAVEHDR*, UINT) { return ++fakeWave.prepared, MMSYSERR_NOERROR; }
MMRESULT FakeWaveOutUnprepare(HWAVEOUT, WAVEHDR*, UINT) { return ++fakeWave.unprepared, MMSYSERR_NOERROR; }
MMRESULT FakeWaveOutWrite(HWAVEOUT, WAVEHDR* header, UINT) { return fakeWave.written.push_back(header), MMSYSERR_NOERROR; }
MMRESULT FakeWaveOutReset(HWAVEOUT) { return ++fakeWave.resets, MMSYSERR_NOERROR; }

// Pairs an export name with a function of any type, cast to FARPROC, the form the platform export
// list holds.
template <class F>
PLATFORM_EXPORT Export(const char* name, F function) {
  return PLATFORM_EXPORT{name, reinterpret_cast<FARPROC>(function)};
}
// The winmm exports the waveOut back end resolves; the MCI test registers a list of its own.
const PLATFORM_EXPORT kWinmmFakes[] = {
    Export("waveOutOpen", &FakeWaveOutOpen),           Export("waveOutClose", &FakeWaveOutClose),
    Export("waveOutPrepareHeader", &FakeWaveOutPrepare), Export("waveOutUnprepareHeader", &FakeWaveOutUnprepare),
    Export("waveOutWrite", &FakeWaveOutWrite),         Export("waveOutReset", &FakeWaveOutReset),
};
const PLATFORM_EXPORT_LIST kWinmmFakeList{kWinmmFakes, std::size(kWinmmFakes)};

// The output tests with fakes: the function table is loaded again over them, and again without them after.
class FakedOutputWorld : public OutputWorld {
 protected:
  // The base teardown runs first, while the fakes are still in place; then each faked module is
  // unregistered and the function table is freed, so the next test loads the real exports.
  void TearDown() override {
    OutputWorld::TearDown();
    for (const char* module : modules_) PlatformSetTestExports(module, nullptr);
    WinAPI_FreeAll();
  }
  // Registers fake exports for a module and frees the function table, so the next lookup resolves
  // through the fakes; the module is remembered for the teardown.
  void Fake(const char* module, const PLATFORM_EXPORT_LIST* list) {
    PlatformSetTestExports(module, list);
    modules_.push_back(module);
    WinAPI_FreeAll();
  }
  std::vector<const char*> modules_;
};

TEST_F(FakedOutputWorld, WaveOutQueuesTwoBlocksAndRefillsEachFromTheMixer) {
  fakeWave = FakeWaveOut{};
  Fake("winmm.dll", &kWinmmFakeList);
  UseWaveOutOutput = 1;
  ASSERT_EQ(StartSoundOutput(), 0);
  EXPECT_STREQ(GetRunningSoundOutput()->name, "waveOut");
  EXPECT_EQ(SelfMixingFlag.load(), 1);
  // 33.333 ms at 44100 Hz is 1470 frames a block; at 4 bytes a frame each block is 5880 bytes.
  EXPECT_TRUE(LogHas("遅延時間           : 33.333 ms"));
  EXPECT_TRUE(LogHas("MME waveOut の初期化は正常に終了しました\n"));
  EXPECT_EQ(WaveOut.framesPerBlock, 1470u);
  EXPECT_EQ(fakeWave.format.nSamplesPerSec, 44100u);
  EXPECT_EQ(fakeWave.format.nBlockAlign, 4);
  EXPECT_EQ(fakeWave.flags, CALLBACK_FUNCTION);
  EXPECT_EQ(fakeWave.callback, reinterpret_cast<DWORD_PTR>(&WaveOutDoneCallback));
  EXPECT_EQ(fakeWave.prepared, 2);
  ASSERT_EQ(fakeWave.written.size(), 2u);
  EXPECT_EQ(fakeWave.written[0]->dwBufferLength, 5880u);
  // Both blocks lie in one allocation, the second directly after the first.
  EXPECT_EQ(fakeWave.written[1]->lpData, fakeWave.written[0]->lpData + 5880);

  WAVEHDR* header = fakeWave.written[0];
  {
  // The constant buffer lives only in this scope, so it is released before the output ends.
  ConstantBuffer constant(44100);
  // WOM_OPEN does not mark a finished block and queues nothing.
  WaveOutDoneCallback(kFakeDevice, WOM_OPEN, 0, reinterpret_cast<DWORD_PTR>(header), 0);
  EXPECT_EQ(fakeWave.written.size(), 2u) << "only a finished block is refilled";
  // WOM_DONE refills the returned header from the mixer and writes that same header again.
  WaveOutDoneCallback(kFakeDevice, WOM_DONE, 0, reinterpret_cast<DWORD_PTR>(header), 0);
  ASSERT_EQ(fakeWave.written.size(), 3u);
  EXPECT_EQ(fakeWave.written[2], header);
  std::vector<uint8_t> direct(5880);
  // The constant buffer mixes to identical blocks, so a direct mix of 1470 interleaved frames,
  // right at offset 2 and a step of 4, must match the refilled block byte for byte.
  ASSERT_EQ(MixSoundBuffers(direct.data(), direct.data() + 2, 4, 1470), 0);
  EXPECT_EQ(std::memcmp(direct.data(), header->lpData, 5880), 0);
  int16_t left = 0, right = 0;
  std::memcpy(&left, header->lpData, 2);
  std::memcpy(&right, header->lpData + 2, 2);
  // A nonzero left that differs from the right shows that both channels were mixed into their own
  // places.
  EXPECT_NE(left, 0);
  EXPECT_NE(left, right);
  }

  // Ending resets the device once, unprepares both headers and closes the device.
  EXPECT_EQ(EndSoundOutput(), 0);
  EXPECT_EQ(fakeWave.resets, 1);
  EXPECT_EQ(fakeWave.unprepared, 2);
  EXPECT_EQ(fakeWave.closes, 1);
  // A WOM_DONE that arrives after the end must not queue the header again.
  WaveOutDoneCallback(kFakeDevice, WOM_DONE, 0, reinterpret_cast<DWORD_PTR>(header), 0);
  EXPECT_EQ(fakeWave.written.size(), 3u) << "a block returned at the end is not queued again";
}

// ---- ASIO ----------------------------------------------------------------------------------------------------

// A registry: keys by name, string values by name ("" for the default value).
struct FakeKey {
  // Child keys under the names as stored; lookups compare lowered names, so case does not matter.
  std::map<std::u16string, std::unique_ptr<FakeKey>> children;  // names as the registry spells them
  std::map<std::u16string, std::u16string> values;
  // Creates or replaces a child and returns it, so a path of keys can be built in one expression.
  FakeKey* Add(const std::u16string& name) { return (children[name] = std::make_unique<FakeKey>()).get(); }
};
// The two predefined roots the ASIO walk opens from, HKEY_LOCAL_MACHINE and HKEY_CLASSES_ROOT.
FakeKey fakeMachine, fakeClasses;

// Lowers ASCII A to Z only, adding 32 (u'A', 65, becomes u'a', 97); other characters stay as they
// are.
std::u16string Lowered(std::u16string s) {
  for (char16_t& c : s) c = c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
  return s;
}
// The predefined root handles map to the two globals; any other handle is a FakeKey pointer handed
// out by the fake open.
FakeKey* KeyOf(HKEY key) {
  if (key == HKEY_LOCAL_MACHINE) return &fakeMachine;
  if (key == HKEY_CLASSES_ROOT) return &fakeClasses;
  return reinterpret_cast<FakeKey*>(key);
}
// Hands back the matching child as the handle; 2 is ERROR_FILE_NOT_FOUND when no child matches.
LONG FakeRegOpenKeyExW(HKEY key, LPCWSTR name, DWORD, DWORD, HKEY* result) {
  for (auto& [childName, child] : KeyOf(key)->children) {
    if (Lowered(childName) == Lowered(name)) return *result = reinterpret_cast<HKEY>(child.get()), ERROR_SUCCESS;
  }
  return 2;
}
LONG FakeRegOpenKeyW(HKEY key, LPCWSTR name, HKEY* result) { return FakeRegOpenKeyExW(key, name, 0, 0, result); }
// Enumerates children in map order, sorted by name, so the drivers come as "A First", "B Missing",
// "C Last".
LONG FakeRegEnumKeyW(HKEY key, DWORD index, LPWSTR name, DWORD length) {
  FakeKey* k = KeyOf(key);
  if (index >= k->children.size()) return 259;  // no more items
  auto it = std::next(k->children.begin(), index);
  // 234 is ERROR_MORE_DATA: the name and its terminator must fit in length characters.
  if (it->first.size() >= length) return 234;
  std::copy(it->first.begin(), it->first.end(), name);
  name[it->first.size()] = 0;
  return ERROR_SUCCESS;
}
// A null name reads the default value, stored under "".
LONG FakeRegQueryValueExW(HKEY key, LPCWSTR name, DWORD*, DWORD*, BYTE* data, DWORD* bytes) {
  FakeKey* k = KeyOf(key);
  auto it = std::find_if(k->values.begin(), k->values.end(),
                         [&](const auto& value) { return Lowered(value.first) == Lowered(name ? name : u""); });
  if (it == k->values.end()) return 2;
  // The size in bytes includes the terminator: "A First driver", 14 characters, needs 30 bytes.
  const DWORD size = static_cast<DWORD>((it->second.size() + 1) * 2);
  if (size > *bytes) return 234;
  std::memcpy(data, it->second.c_str(), size);
  *bytes = size;
  return ERROR_SUCCESS;
}
LONG FakeRegCloseKey(HKEY) { return ERROR_SUCCESS; }
// Lowers only ASCII capitals, in place, and returns the length handled.
DWORD FakeCharLowerBuffW(LPWSTR text, DWORD length) {
  for (DWORD i = 0; i < length; ++i) text[i] = text[i] >= u'A' && text[i] <= u'Z' ? static_cast<char16_t>(text[i] + 32) : text[i];
  return length;
}
// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}"
HRESULT FakeCLSIDFromString(LPCWSTR text, GUID* id) {
  std::string hex;
  for (const char16_t* p = text; *p; ++p) {
    if (std::isxdigit(static_cast<int>(*p))) hex.push_back(static_cast<char>(*p));
  }
  if (hex.size() != 32) return E_FAIL;
  auto part = [&](size_t at, size_t n) { return std::stoull(hex.substr(at, n), nullptr, 16); };
  id->Data1 = static_cast<uint32_t>(part(0, 8));
  id->Data2 = static_cast<uint16_t>(part(8, 4));
  id->Data3 = static_cast<uint16_t>(part(12, 4));
  for (int i = 0; i < 8; ++i) id->Data4[i] = static_cast<uint8_t>(part(16 + 2 * i, 2));
  return S_OK;
}
// Fakes for the three modules the ASIO driver walk calls into, registered in AsioWorld::SetUp.
const PLATFORM_EXPORT kAdvapiFakes[] = {
    Export("RegOpenKeyW", &FakeRegOpenKeyW),           Export("RegEnumKeyW", &FakeRegEnumKeyW),
    Export("RegOpenKeyExW", &FakeRegOpenKeyExW),       Export("RegQueryValueExW", &FakeRegQueryValueExW),
    Export("RegCloseKey", &FakeRegCloseKey),
};
const PLATFORM_EXPORT_LIST kAdvapiFakeList{kAdvapiFakes, std::size(kAdvapiFakes)};
const PLATFORM_EXPORT kUserFakes[] = {Export("CharLowerBuffW", &FakeCharLowerBuffW)};
const PLATFORM_EXPORT_LIST kUserFakeList{kUserFakes, std::size(kUserFakes)};
const PLATFORM_EXPORT kOleFakes[] = {Export("CLSIDFromString", &FakeCLSIDFromString)};
const PLATFORM_EXPORT_LIST kOleFakeList{kOleFakes, std::size(kOleFakes)};

// An ASIO driver that succeeds at each step except setting the sample rate, and counts the calls
// the back end makes.
struct FakeAsio final : IASIO {
  HRESULT QueryInterface(const GUID&, void**) override { return E_NOTIMPL; }
  ULONG AddRef() override { return static_cast<ULONG>(++references); }
  ULONG Release() override { return static_cast<ULONG>(--references); }
  ASIOBool init(void*) override { return ASIOTrue; }
  ASIOError start() override { return ++starts, ASE_OK; }
  ASIOError stop() override { return ++stops, ASE_OK; }
  // The back end uses the preferred size, 256, as the log checks below confirm.
  ASIOError getBufferSize(long* minSize, long* maxSize, long* preferred, long* granularity) override {
    *minSize = 64, *maxSize = 2048, *preferred = 256, *granularity = 32;
    return ASE_OK;
  }
  ASIOError getSampleRate(ASIOSampleRate* rate) override { return *rate = 48000.0, ASE_OK; }
  ASIOError setSampleRate(ASIOSampleRate rate) override { return requestedRate = rate, -995; }  // no clock
  ASIOError getChannelInfo(ASIOChannelInfo* info) override { return info->type = 16, ASE_OK; }  // Int16LSB
  // Each channel gets two halves of 2048 samples, the driver's maximum buffer size, and the
  // callbacks are kept so the test can drive bufferSwitch itself.
  ASIOError createBuffers(ASIOBufferInfo* infos, long channels, long size, ASIOCallbacks* given) override {
    for (long c = 0; c < channels; ++c) {
      for (int h = 0; h < 2; ++h) {
        samples[c][h].assign(2048, 0);
        infos[c].buffers[h] = samples[c][h].data();
      }
    }
    bufferSize = size;
    callbacks = given;
    return ASE_OK;
  }
  ASIOError disposeBuffers() override { return ++disposed, ASE_OK; }
  ASIOError outputReady() override { return ++ready, ASE_OK; }

  // Counters read by the tests; fakeAsio is reset in AsioWorld::SetUp.
  int references = 0, starts = 0, stops = 0, disposed = 0, ready = 0;
  long bufferSize = 0;
  double requestedRate = 0;
  ASIOCallbacks* callbacks = nullptr;
  std::vector<int16_t> samples[2][2];
} fakeAsio;

// Only the first and last driver ids get a factory; the middle driver has no DLL on disk and is
// never created.
constexpr GUID kFirstDriver{0x5A0DA0A1, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
constexpr GUID kLastDriver{0x5A0DA0A1, 0, 0, {0, 0, 0, 0, 0, 0, 0, 3}};
// Set by whichever factory ran, to show which driver the index selected.
GUID createdDriver{};
// Each factory takes a reference, which the end of the output must give back.
HRESULT CreateFirstDriver(const GUID&, void** object) {
  createdDriver = kFirstDriver;
  fakeAsio.AddRef();
  return *object = static_cast<IASIO*>(&fakeAsio), S_OK;
}
HRESULT CreateLastDriver(const GUID&, void** object) {
  createdDriver = kLastDriver;
  fakeAsio.AddRef();
  return *object = static_cast<IASIO*>(&fakeAsio), S_OK;
}

class AsioWorld : public FakedOutputWorld {
 protected:
  // Builds SOFTWARE\ASIO with three drivers whose descriptions are their names plus " driver", and
  // CLSID entries pointing at DLL paths in the test folder; the DLL file is written for drivers 0
  // and 2 only.
  void SetUp() override {
    FakedOutputWorld::SetUp();
    fakeMachine = FakeKey{};
    fakeClasses = FakeKey{};
    // The whole path is one key name, and the fake open compares whole names, so the key is found
    // in one step.
    FakeKey* asio = fakeMachine.Add(u"SOFTWARE\\ASIO");
    FakeKey* clsid = fakeClasses.Add(u"CLSID");
    const char16_t* ids[3] = {u"{5A0DA0A1-0000-0000-0000-000000000001}", u"{5A0DA0A1-0000-0000-0000-000000000002}",
                              u"{5A0DA0A1-0000-0000-0000-000000000003}"};
    const char16_t* names[3] = {u"A First", u"B Missing", u"C Last"};
    for (int i = 0; i < 3; ++i) {
      FakeKey* driver = asio->Add(names[i]);
      driver->values[u"CLSID"] = ids[i];
      driver->values[u"description"] = std::u16string(names[i]) + u" driver";
      const std::string dll = folder_ + "/driver" + std::to_string(i) + ".dll";
      if (i != 1) std::ofstream(dll) << "x";
      clsid->Add(ids[i])->Add(u"InprocServer32")->values[u""] = std::u16string(dll.begin(), dll.end());
    }
    // An extra class key with no ASIO driver behind it.
    clsid->Add(u"{00000000-0000-0000-0000-000000000009}");
    Fake("advapi32.dll", &kAdvapiFakeList);
    Fake("User32.dll", &kUserFakeList);
    Fake("ole32.dll", &kOleFakeList);
    PlatformReplaceComClass(kFirstDriver, CreateFirstDriver);
    PlatformReplaceComClass(kLastDriver, CreateLastDriver);
    fakeAsio = FakeAsio{};
  }
  void TearDown() override {
    FakedOutputWorld::TearDown();
    PlatformReplaceComClass(kFirstDriver, nullptr);
    PlatformReplaceComClass(kLastDriver, nullptr);
    // The index is a global setting, so it is put back to 0 for later tests.
    AsioDriverIndex = 0;
  }
};

TEST_F(AsioWorld, TheDriverWalkSkipsMissingDllsAndLimitsTheIndex) {
  struct Case {
    int index;
    GUID expected;
  };
  // An index beyond the list picks the last driver; a negative one picks the first.
  for (const Case& c : {Case{5, kLastDriver}, Case{-1, kFirstDriver}}) {
    SCOPED_TRACE(c.index);
    UseAsioOutput = 1;
    AsioDriverIndex = c.index;
    ASSERT_EQ(StartSoundOutput(), 0);
    EXPECT_STREQ(GetRunningSoundOutput()->name, "ASIO");
    EXPECT_TRUE(IsEqualGUID(createdDriver, c.expected));
    // Two drivers, since the one without a DLL is left out of the list.
    EXPECT_EQ(Asio.driverCount, 2);
    EXPECT_TRUE(Asio.drivers[1].name == std::u16string(u"C Last driver"));
    EXPECT_EQ(fakeAsio.starts, 1);
    EXPECT_EQ(EndSoundOutput(), 0);
    EXPECT_EQ(fakeAsio.references, 0) << "the end releases the driver";
    EXPECT_EQ(fakeAsio.disposed, 1);
    // The counters are cleared so that the second case counts only its own start and disposal.
    fakeAsio.starts = fakeAsio.disposed = 0;
  }
  // The log numbers drivers from 0, so No.1 is "B Missing", No.2 is "C Last", and there is no
  // No.3.
  EXPECT_TRUE(LogHas("ASIOドライバNo.1 のドライバDllの存在が確認できませんでした"));
  EXPECT_TRUE(LogHas("ASIOドライバNo.2 のドライバをリストに追加しました"));
  EXPECT_FALSE(LogHas("ASIOドライバNo.3"));
}

TEST_F(AsioWorld, AFailedRateIsOnlyLoggedAndTheBufferSwitchFillsBothChannels) {
  UseAsioOutput = 1;
  ASSERT_EQ(StartSoundOutput(), 0);
  // The back end asks for 44100 Hz; the driver refuses, the failure is only logged, and the
  // driver's 48000 Hz is used.
  EXPECT_EQ(fakeAsio.requestedRate, 44100.0);
  EXPECT_TRUE(LogHas("ASIOのサンプルレートの設定に失敗しました"));
  EXPECT_TRUE(LogHas("\tサンプルレート : 48000.000"));
  EXPECT_TRUE(LogHas("\tフォーマットタイプ : ASIOSTInt16LSB"));
  EXPECT_TRUE(LogHas("\t使用するバッファサイズ : 256"));
  EXPECT_TRUE(LogHas("ASIO の初期化に成功しました\n"));
  EXPECT_EQ(SoundMixOutputFormat.samplesPerSec, 48000u);
  EXPECT_EQ(SoundMixOutputFormat.bitsPerSample, 16);
  EXPECT_EQ(SoundMixOutputFormat.bigEndianFlag, 0);
  ASSERT_NE(fakeAsio.callbacks, nullptr);

  {
  ConstantBuffer constant(48000);
  // Buffer index 1 is filled, and outputReady follows once.
  fakeAsio.callbacks->bufferSwitch(1, ASIOTrue);
  EXPECT_EQ(fakeAsio.ready, 1);
  std::vector<int16_t> left(256), right(256);
  // The same mix into separate left and right arrays, 2 bytes a step, 256 frames, is the reference
  // for the driver's halves.
  ASSERT_EQ(MixSoundBuffers(reinterpret_cast<uint8_t*>(left.data()), reinterpret_cast<uint8_t*>(right.data()), 2, 256),
            0);
  EXPECT_NE(left[0], 0);
  EXPECT_NE(left[0], right[0]);
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(fakeAsio.samples[0][1][i], left[i]) << i;
    ASSERT_EQ(fakeAsio.samples[1][1][i], right[i]) << i;
  }
  EXPECT_EQ(fakeAsio.samples[0][1][256], 0) << "one sample per frame, the buffer size in use";
  EXPECT_EQ(fakeAsio.samples[0][0][0], 0) << "the other half is the driver's";
  }

  // A rate change from the driver reaches both the mix format and the output format: 96000 × 4
  // bytes a second.
  fakeAsio.callbacks->sampleRateDidChange(96000.0);
  EXPECT_EQ(SoundMixOutputFormat.samplesPerSec, 96000u);
  EXPECT_EQ(SoundOutputFormat.Format.nAvgBytesPerSec, 96000u * 4);
}

// ---- XAudio2 -------------------------------------------------------------------------------------------------

struct FakeMasteringVoice final : IXAudio2MasteringVoice {
  HRESULT EnableEffect(UINT) override { return S_OK; }
  HRESULT DisableEffect(UINT) override { return S_OK; }
  HRESULT SetEffectParameters(UINT, const void*, UINT) override { return S_OK; }
  HRESULT SetOutputFilterParameters(IXAudio2Voice*, const XAUDIO2_FILTER_PARAMETERS*) override { return S_OK; }
  HRESULT SetChannelVolumes(UINT, const float*) override { return S_OK; }
  HRESULT SetOutputMatrix(IXAudio2Voice*, UINT, UINT, const float*) override { return S_OK; }
  void DestroyVoice() override { ++destroyed; }
  HRESULT GetChannelMask(DWORD* mask) override { return *mask = 0x3F, S_OK; }
  int destroyed = 0;
};
// Source and submix voices fail; only the mastering voice is made, and the rate and audio category
// asked for are recorded.
struct FakeEngine final : IXAudio2 {
  HRESULT QueryInterface(const GUID&, void**) override { return E_NOTIMPL; }
  ULONG AddRef() override { return static_cast<ULONG>(++references); }
  ULONG Release() override { return static_cast<ULONG>(--references); }
  HRESULT CreateSourceVoice(IXAudio2SourceVoice**, const WAVEFORMATEX*, DWORD, float, D_IXAudio2VoiceCallback*,
                            const XAUDIO2_VOICE_SENDS*, const XAUDIO2_EFFECT_CHAIN*) override {
    return E_FAIL;
  }
  HRESULT CreateSubmixVoice(IXAudio2SubmixVoice**, UINT, UINT, DWORD, UINT, const XAUDIO2_VOICE_SENDS*,
                            const XAUDIO2_EFFECT_CHAIN*) override {
    return E_FAIL;
  }
  HRESULT CreateMasteringVoice(IXAudio2MasteringVoice** voice, UINT, UINT rate, DWORD, LPCWSTR,
                               const XAUDIO2_EFFECT_CHAIN*, int category) override {
    masteringRate = rate;
    masteringCategory = category;
    return *voice = &mastering, S_OK;
  }
  int references = 0;
  UINT masteringRate = 0;
  int masteringCategory = -1;
  FakeMasteringVoice mastering;
} fakeEngine;
// Values passed to X3DAudioInitialize, shared by the 2.8 and 1.7 fakes.
UINT x3dMask = 0;
float x3dSpeed = 0;
// Also answers CreateAudioVolumeMeter and CreateAudioReverb, each time taking a reference on the
// one fake engine.
HRESULT FakeXAudio2Create(IXAudio2** engine, UINT, UINT) {
  fakeEngine.AddRef();
  return *engine = &fakeEngine, S_OK;
}
HRESULT FakeX3DAudioInitialize(UINT mask, float speed, X3DAUDIO_HANDLE) {
  x3dMask = mask;
  x3dSpeed = speed;
  return S_OK;
}
void FakeX3DAudioCalculate(const X3DAUDIO_HANDLE, const X3DAUDIO_LISTENER*, const X3DAUDIO_EMITTER*, UINT,
                           X3DAUDIO_DSP_SETTINGS*) {}
const PLATFORM_EXPORT kXAudio28Fakes[] = {
    Export("XAudio2Create", &FakeXAudio2Create), Export("CreateAudioVolumeMeter", &FakeXAudio2Create),
    Export("CreateAudioReverb", &FakeXAudio2Create), Export("X3DAudioInitialize", &FakeX3DAudioInitialize),
    Export("X3DAudioCalculate", &FakeX3DAudioCalculate),
};
const PLATFORM_EXPORT_LIST kXAudio28FakeList{kXAudio28Fakes, std::size(kXAudio28Fakes)};

TEST_F(FakedOutputWorld, XAudio28StartsWithItsMasteringVoiceAndConvertedPresets) {
  // The engine is a global, so its counters are cleared by hand.
  fakeEngine.references = fakeEngine.mastering.destroyed = 0;
  Fake("XAudio2_8.dll", &kXAudio28FakeList);
  WasapiUnusable = 1;
  UseXAudio2Output = 1;
  OutputSampleRate = 44100;
  ASSERT_EQ(StartSoundOutput(), 0);
  EXPECT_STREQ(GetRunningSoundOutput()->name, "XAudio2");
  EXPECT_TRUE(LogHas("XAudio2_8.dll を使用します\n"));
  EXPECT_TRUE(LogHas("成功 Ver2.8\n"));
  EXPECT_FALSE(LogHas("DirectSound"));
  EXPECT_EQ(SoundOutputObject.load(), reinterpret_cast<uintptr_t>(static_cast<IXAudio2*>(&fakeEngine)));
  EXPECT_EQ(fakeEngine.masteringRate, 44100u);
  EXPECT_EQ(fakeEngine.masteringCategory, AudioCategory_GameEffects);
  EXPECT_EQ(XAudio2Output.channelMask, 0x3Fu);
  EXPECT_EQ(XAudio2Output.channels, 6u) << "the bits of the mastering voice's mask";
  EXPECT_EQ(x3dMask, 0x3Fu);
  // 343.5 is the speed of sound handed to X3DAudio.
  EXPECT_EQ(x3dSpeed, 343.5f);
  EXPECT_NE(XAudio2Output.calculate, nullptr);
  EXPECT_EQ(XAudio2Ready.load(), 1);
  // Each native preset must equal the table preset run through the 2.8 converter; three fields are
  // compared per preset.
  for (int i = 0; i < kReverbPresetCount; ++i) {
    XAUDIO2FX_REVERB_PARAMETERS expected{};
    ConvertReverbPreset28(&ReverbPresetTable[i], &expected);
    EXPECT_EQ(ReverbPresetNative[i].DecayTime, expected.DecayTime) << i;
    EXPECT_EQ(ReverbPresetNative[i].ReflectionsDelay, expected.ReflectionsDelay) << i;
    EXPECT_EQ(ReverbPresetNative[i].DisableLateField, expected.DisableLateField) << i;
  }
  EXPECT_EQ(EndSoundOutput(), 0);
  EXPECT_EQ(fakeEngine.mastering.destroyed, 1);
  // The end destroys the mastering voice once and gives back every reference taken.
  EXPECT_EQ(fakeEngine.references, 0);
  EXPECT_EQ(SoundOutputObject.load(), 0u);
  EXPECT_EQ(XAudio2Output.engine, nullptr);
}

}  // namespace

namespace {

// The XAudio2 2.7 engine, made through COM, which lists devices and makes its mastering voice by
// device index.
struct FakeEngine27 final : IXAudio2_7 {
  HRESULT QueryInterface(const GUID&, void**) override { return E_NOTIMPL; }
  ULONG AddRef() override { return static_cast<ULONG>(++references); }
  ULONG Release() override { return static_cast<ULONG>(--references); }
  HRESULT CreateSourceVoice(IXAudio2SourceVoice**, const WAVEFORMATEX*, DWORD, float, D_IXAudio2VoiceCallback*,
                            const XAUDIO2_VOICE_SENDS*, const XAUDIO2_EFFECT_CHAIN*) override {
    return E_FAIL;
  }
  HRESULT CreateSubmixVoice(IXAudio2SubmixVoice**, UINT, UINT, DWORD, UINT, const XAUDIO2_VOICE_SENDS*,
                            const XAUDIO2_EFFECT_CHAIN*) override {
    return E_FAIL;
  }
  HRESULT Initialize(UINT, UINT) override { return ++initialised, S_OK; }
  // Only device 0 exists: four channels at 48000 Hz, 8 bytes a frame, and mask 0x33 with four bits
  // set.
  HRESULT GetDeviceDetails(UINT index, XAUDIO2_DEVICE_DETAILS* details) override {
    if (index != 0) return E_FAIL;
    const std::u16string name = u"Fake Speakers";
    std::copy(name.begin(), name.end(), details->DisplayName);
    details->OutputFormat = WAVEFORMATEX{WAVE_FORMAT_PCM, 4, 48000, 48000 * 8, 8, 16, 0};
    details->OutputChannelMask = 0x33;
    return S_OK;
  }
  HRESULT CreateMasteringVoice27(IXAudio2MasteringVoice** voice, UINT, UINT, DWORD, UINT device,
                                 const XAUDIO2_EFFECT_CHAIN*) override {
    masteringDevice = static_cast<int>(device);
    return *voice = &mastering, S_OK;
  }
  int references = 0, initialised = 0, masteringDevice = -1;
  FakeMasteringVoice mastering;
} fakeEngine27;
// Refuses any interface but IID_IXAudio2_7.
HRESULT CreateFakeEngine27(const GUID& interfaceId, void** object) {
  if (!IsEqualGUID(interfaceId, IID_IXAudio2_7)) return E_NOINTERFACE;
  fakeEngine27.AddRef();
  return *object = static_cast<IXAudio2_7*>(&fakeEngine27), S_OK;
}
const PLATFORM_EXPORT kX3DAudio17Fakes[] = {
    Export("X3DAudioInitialize", &FakeX3DAudioInitialize),
    Export("X3DAudioCalculate", &FakeX3DAudioCalculate),
};
const PLATFORM_EXPORT_LIST kX3DAudio17FakeList{kX3DAudio17Fakes, std::size(kX3DAudio17Fakes)};

class XAudio27World : public FakedOutputWorld {
 protected:
  // Every test of this fixture chooses XAudio2 with WASAPI marked unusable, and the 2.7 class is
  // served by the fake.
  void SetUp() override {
    FakedOutputWorld::SetUp();
    fakeEngine27.references = fakeEngine27.initialised = fakeEngine27.mastering.destroyed = 0;
    PlatformReplaceComClass(CLSID_XAudio2_7, CreateFakeEngine27);
    WasapiUnusable = 1;
    UseXAudio2Output = 1;
  }
  void TearDown() override {
    FakedOutputWorld::TearDown();
    PlatformReplaceComClass(CLSID_XAudio2_7, nullptr);
  }
};

TEST_F(XAudio27World, TheClassWithX3DAudioTakesTheFirstDevicesFormat) {
  Fake("X3DAudio1_7.dll", &kX3DAudio17FakeList);
  ASSERT_EQ(StartSoundOutput(), 0);
  EXPECT_TRUE(LogHas("成功 Ver2.7\n"));
  EXPECT_TRUE(LogHas("X3DAudio.DLL の読み込み中... 成功\n"));
  EXPECT_TRUE(LogHas("Device Name : Fake Speakers"));
  EXPECT_TRUE(LogHas("チャンネル数:4"));
  EXPECT_TRUE(LogHas("サンプリングレート:48000Hz"));
  EXPECT_EQ(fakeEngine27.initialised, 1);
  // The mastering voice goes to device 0, whose format gave the four channels.
  EXPECT_EQ(fakeEngine27.masteringDevice, 0);
  EXPECT_EQ(XAudio2Output.channelMask, 0x33u);
  EXPECT_EQ(XAudio2Output.channels, 4u) << "the device format's channels";
  EXPECT_EQ(x3dMask, 0x33u);
  XAUDIO2FX_REVERB_PARAMETERS expected{};
  // Preset 5 must equal the table entry run through the 2.7 converter, compared byte for byte.
  ConvertReverbPreset27(&ReverbPresetTable[5], &expected);
  EXPECT_EQ(std::memcmp(&ReverbPresetNative[5], &expected, sizeof(expected)), 0);
  EXPECT_EQ(EndSoundOutput(), 0);
  EXPECT_EQ(fakeEngine27.mastering.destroyed, 1);
  EXPECT_EQ(fakeEngine27.references, 0);
}

// With no faked X3DAudio1_7.dll exports the X3DAudio load fails; the engine is released and the
// choice goes on to DirectSound, which fails too.
TEST_F(XAudio27World, WithoutX3DAudioTheEngineIsReleasedAndTheChoiceGoesOn) {
  EXPECT_EQ(StartSoundOutput(), -1) << "DirectSound, the last resort, does not exist here";
  EXPECT_TRUE(LogHas("失敗、X3DAudio、XAudio2は使用しません\n"));
  EXPECT_TRUE(LogHas("DirectSound の初期化を行います\n"));
  EXPECT_EQ(UseXAudio2Output, 0);
  EXPECT_EQ(fakeEngine27.references, 0);
  EXPECT_EQ(XAudio2Output.engine, nullptr);
}

}  // namespace

namespace {

// ---- MIDI ----------------------------------------------------------------------------------------------------

struct MciCommand {
  // One recorded MCI call.
  MCIDEVICEID device;
  UINT message;
  DWORD_PTR flags;
  DWORD from;
};
std::vector<MciCommand> mciCommands;
MMRESULT FakeMciSendCommandW(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR parameters) {
  // The from field is read only for MCI_PLAY, since other commands pass other parameter blocks.
  const DWORD from = message == MCI_PLAY ? reinterpret_cast<const MCI_PLAY_PARMS*>(parameters)->dwFrom : 0;
  mciCommands.push_back(MciCommand{device, message, flags, from});
  return 0;
}
const PLATFORM_EXPORT kMciFakes[] = {Export("mciSendCommandW", &FakeMciSendCommandW)};
const PLATFORM_EXPORT_LIST kMciFakeList{kMciFakes, std::size(kMciFakes)};

class MidiWorld : public FakedOutputWorld {
 protected:
  // MidiOutput is reset first, while the faked winmm is still registered.
  void TearDown() override {
    MidiOutput = MIDI_OUTPUT_STATE{};
    FakedOutputWorld::TearDown();
  }
};

TEST_F(MidiWorld, MciReplaysFromTheStartUntilTheRequestIsClearedAndTheStopDeletesTheTemporaryFile) {
  mciCommands.clear();
  Fake("winmm.dll", &kMciFakeList);
  // Device 7 and a pending request: each notification replays the piece from 0 with MCI_NOTIFY.
  MidiOutput.mciDevice = 7;
  MidiOutput.mciPlayRequest = 1;
  ASSERT_EQ(ProcessMciMidiNotify(), 0);
  ASSERT_EQ(ProcessMciMidiNotify(), 0) << "the piece's end notification";
  ASSERT_EQ(mciCommands.size(), 2u);
  for (const MciCommand& c : mciCommands) {
    EXPECT_EQ(c.device, 7u);
    EXPECT_EQ(c.message, MCI_PLAY);
    EXPECT_EQ(c.flags, MCI_NOTIFY | MCI_FROM);
    EXPECT_EQ(c.from, 0u);
  }
  EXPECT_EQ(MidiOutput.mciPlayingFlag, 1);

  // A real file marked as the temporary MIDI file, which the stop must delete.
  const std::string temporary = folder_ + "/music.mid";
  std::ofstream(temporary) << "MThd";
  std::copy(temporary.begin(), temporary.end(), MidiOutput.tempFileName);
  MidiOutput.tempFileFlag = 1;
  MUSIC_HANDLE_DATA music{};
  // The request is cleared first, so no replay follows the stop.
  MidiOutput.mciPlayRequest = 0;
  ASSERT_EQ(StopMusicPlatform(&music), 0);
  ASSERT_EQ(mciCommands.size(), 3u);
  EXPECT_EQ(mciCommands[2].message, MCI_STOP);
  EXPECT_EQ(MidiOutput.mciPlayingFlag, 0);
  EXPECT_EQ(MidiOutput.tempFileFlag, 0);
  EXPECT_FALSE(std::filesystem::exists(temporary));
  EXPECT_EQ(ProcessMciMidiNotify(), 0);
  EXPECT_EQ(mciCommands.size(), 3u) << "nothing plays and nothing is asked";
}

// references starts at 1 for the reference the music record holds; releasing the segment brings it
// to 0.
struct FakeSegment final : IDirectMusicSegment8 {
  HRESULT QueryInterface(const GUID&, void**) override { return E_NOTIMPL; }
  ULONG AddRef() override { return static_cast<ULONG>(++references); }
  ULONG Release() override { return static_cast<ULONG>(--references); }
  HRESULT Unload(IUnknown* performance) override { return unloadedFrom = performance, S_OK; }
  int references = 1;
  IUnknown* unloadedFrom = nullptr;
};
struct FakeLoader final : IDirectMusicLoader8 {
  HRESULT QueryInterface(const GUID&, void**) override { return E_NOTIMPL; }
  ULONG AddRef() override { return static_cast<ULONG>(++references); }
  ULONG Release() override { return static_cast<ULONG>(--references); }
  HRESULT ReleaseObjectByUnknown(IUnknown* object) override { return dropped = object, S_OK; }
  int references = 0;
  IUnknown* dropped = nullptr;
} fakeLoader;
// InitAudio always fails, which the start test uses as a failure after the loader and performance
// exist; IsPlaying returns whatever the test sets.
struct FakePerformance final : IDirectMusicPerformance8 {
  HRESULT QueryInterface(const GUID&, void**) override { return E_NOTIMPL; }
  ULONG AddRef() override { return static_cast<ULONG>(++references); }
  ULONG Release() override { return static_cast<ULONG>(--references); }
  HRESULT InitAudio(IDirectMusic**, void**, HWND, DWORD, DWORD, DWORD, DMUS_AUDIOPARAMS*) override { return E_FAIL; }
  HRESULT Stop(IDirectMusicSegment8*, IDirectMusicSegmentState*, int64_t, DWORD) override { return ++stops, S_OK; }
  HRESULT StopEx(IUnknown* segment, int64_t, DWORD) override { return stoppedSegment = segment, S_OK; }
  HRESULT IsPlaying(IDirectMusicSegment8*, IDirectMusicSegmentState*) override { return playing; }
  HRESULT CloseDown() override { return ++closed, S_OK; }
  int references = 0, stops = 0, closed = 0;
  HRESULT playing = S_FALSE;
  IUnknown* stoppedSegment = nullptr;
} fakePerformance;
// Each factory takes a reference on the global fake, which a failed start must give back.
HRESULT CreateFakeLoader(const GUID&, void** object) {
  fakeLoader.AddRef();
  return *object = static_cast<IDirectMusicLoader8*>(&fakeLoader), S_OK;
}
HRESULT CreateFakePerformance(const GUID&, void** object) {
  fakePerformance.AddRef();
  return *object = static_cast<IDirectMusicPerformance8*>(&fakePerformance), S_OK;
}

TEST_F(MidiWorld, DirectMusicFollowsTheSegmentOnceSeenPlayingAndReleasesIt) {
  // Mode 2 with the fakes set directly, without starting the output.
  MidiPlayMode = 2;
  fakePerformance = FakePerformance{};
  fakeLoader = FakeLoader{};
  MidiOutput.performance = &fakePerformance;
  MidiOutput.loader = &fakeLoader;
  FakeSegment segment;
  MUSIC_HANDLE_DATA music{};
  music.platformObject = &segment;
  music.playingFlag = 1;
  struct Step {
    HRESULT answer;
    int seen, playing;
  };
  // Until the segment has been seen playing, only the seen flag moves; afterwards playing follows each answer.
  for (const Step& step : {Step{S_FALSE, 0, 1}, Step{S_OK, 1, 1}, Step{S_OK, 1, 1}, Step{S_FALSE, 1, 0}}) {
    fakePerformance.playing = step.answer;
    ASSERT_EQ(UpdateMusicPlayState(&music), 0);
    EXPECT_EQ(music.seenPlayingFlag, step.seen);
    EXPECT_EQ(music.playingFlag, step.playing);
    EXPECT_EQ(GetMusicPlatformPlayState(&music), step.playing);
  }
  ASSERT_EQ(StopMusicPlatform(&music), 0);
  EXPECT_EQ(fakePerformance.stoppedSegment, &segment);
  // Releasing unloads the segment from the performance, drops it from the loader and clears the
  // record's pointer.
  ASSERT_EQ(ReleaseMusicSegment(&music), 0);
  EXPECT_EQ(segment.unloadedFrom, &fakePerformance);
  EXPECT_EQ(fakeLoader.dropped, &segment);
  EXPECT_EQ(segment.references, 0);
  EXPECT_EQ(music.platformObject, nullptr);
  // In mode 3 the platform play state is -1.
  MidiPlayMode = 3;
  EXPECT_EQ(GetMusicPlatformPlayState(&music), -1);
}

TEST_F(MidiWorld, AFailureAfterTheLoaderAndPerformanceEndsTheStart) {
  fakePerformance = FakePerformance{};
  fakeLoader = FakeLoader{};
  PlatformReplaceComClass(CLSID_DirectMusicLoader, CreateFakeLoader);
  PlatformReplaceComClass(CLSID_DirectMusicPerformance, CreateFakePerformance);
  MidiPlayMode = 1;
  UseXAudio2Output = 1;
  // InitAudio fails after both objects are made, and the start gives up without trying another
  // back end.
  EXPECT_EQ(StartSoundOutput(), -1);
  PlatformReplaceComClass(CLSID_DirectMusicLoader, nullptr);
  PlatformReplaceComClass(CLSID_DirectMusicPerformance, nullptr);
  EXPECT_TRUE(LogHas("DirectMusic オブジェクトの取得に失敗しました\n"));
  EXPECT_FALSE(LogHas("WASAPI")) << "no other back end is tried";
  EXPECT_EQ(UseXAudio2Output, 0);
  EXPECT_EQ(MidiPlayMode, 1);
  EXPECT_EQ(IsSoundOutputStarted(), 0);
  // CloseDown runs once and both references are given back.
  EXPECT_EQ(fakePerformance.closed, 1);
  EXPECT_EQ(fakePerformance.references, 0);
  EXPECT_EQ(fakeLoader.references, 0);
}

}  // namespace
