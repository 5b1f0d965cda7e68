// The output choice on SDL's headless device: WASAPI by default, both failures without the MMDevice class, the
// shared retry after exclusive mode, the period realigned for AUDCLNT_E_BUFFER_SIZE_NOT_ALIGNED (on a fake
// client), a DirectSound start that fails half-way, the device-change restart, and the sound thread's end.
#include "sound_output_test_support.h"

#include "library/core/clock.h"
#include "library/core/system_info_log.h"
#include "library/core/winapi_table.h"
#include "platform/include/win_dsound.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using sound_test::OutputWorld;

TEST_F(OutputWorld, DefaultsStartWasapiSharedAndNoDirectSound) {
  ASSERT_EQ(StartSoundOutput(), 0);
  EXPECT_EQ(IsSoundOutputStarted(), 1);
  EXPECT_EQ(SoundOutputObject.load(), kSelfMixingOutputMarker);
  EXPECT_EQ(SelfMixingFlag.load(), 1);
  EXPECT_TRUE(LogHas("WASAPI の初期化を行います\n"));
  EXPECT_TRUE(LogHas("動作モード         : 共有モード"));
  EXPECT_TRUE(LogHas("WASAPI の初期化は正常に終了しました\n"));
  EXPECT_FALSE(LogHas("DirectSound"));
  // SDL's device: float stereo.
  EXPECT_EQ(SoundMixOutputFormat.floatFlag, 1);
  EXPECT_EQ(SoundMixOutputFormat.channels, 2);
  EXPECT_EQ(GetWasapiPeriod(), 100000);
  uint64_t position = 0, frequency = 0;
  EXPECT_EQ(GetOutputClockPosition(&position, &frequency), 0);
  EXPECT_EQ(frequency, SoundMixOutputFormat.samplesPerSec);

  EXPECT_EQ(StartSoundOutput(), -1) << "a second start while one runs";
  EXPECT_EQ(IsSoundOutputStarted(), 1);
  EXPECT_EQ(EndSoundOutput(), 0);
  EXPECT_EQ(IsSoundOutputStarted(), 0);
  EXPECT_EQ(GetOutputClockPosition(&position, &frequency), -1);
}

TEST_F(OutputWorld, WithoutMMDeviceBothBackEndsFailAndNoOutputRuns) {
  PlatformHideComClass(CLSID_MMDeviceEnumerator, true);
  EXPECT_EQ(StartSoundOutput(), -1);
  EXPECT_EQ(IsSoundOutputStarted(), 0);
  EXPECT_TRUE(LogHas("IMMDeviceEnumerator の取得に失敗しました\n"));
  EXPECT_TRUE(LogHas("DirectSound の初期化を行います\n"));
  EXPECT_TRUE(LogHas("DirectSoundインターフェースの取得に失敗しました\n"));
  EXPECT_EQ(WasapiUnusable, 1);
  EXPECT_EQ(SelfMixingFlag.load(), 0);
  EXPECT_EQ(GetRunningSoundOutput(), nullptr);
  // The setting stays cleared: the next start goes straight to DirectSound.
  EXPECT_EQ(StartSoundOutput(), -1);
  EXPECT_EQ(LogCount("WASAPI の初期化を行います"), 1u);
}

TEST_F(OutputWorld, ExclusiveModeRefusedRetriesShared) {
  WasapiExclusiveMode = 1;
  ASSERT_EQ(StartSoundOutput(), 0);
  EXPECT_EQ(WasapiExclusiveMode, 0);
  EXPECT_EQ(WasapiUnusable, 0);
  EXPECT_EQ(LogCount("WASAPI の初期化を行います"), 2u);
  EXPECT_TRUE(LogHas("デバイスが指定のフォーマットに非対応だったため他のフォーマットでの初期化を試みます"));
  EXPECT_TRUE(LogHas("WASAPI の排他モードがサポートするフォーマットが見つかりませんでした\n"));
  EXPECT_TRUE(LogHas("排他モードの初期化に失敗したので共有モードの初期化を試行します\n"));
  EXPECT_TRUE(LogHas("動作モード         : 共有モード"));
}

// A client that refuses its first Initialize with AUDCLNT_E_BUFFER_SIZE_NOT_ALIGNED and offers 441 frames.
struct FakeRecord {
  std::vector<REFERENCE_TIME> periods;
  int activations = 0;
};
FakeRecord fake;

template <class I>
struct Static : I {
  HRESULT QueryInterface(const GUID&, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
};

struct FakeClient final : Static<IAudioClient> {
  HRESULT Initialize(AUDCLNT_SHAREMODE, DWORD, REFERENCE_TIME duration, REFERENCE_TIME, const WAVEFORMATEX*,
                     const GUID*) override {
    fake.periods.push_back(duration);
    return fake.periods.size() == 1 ? AUDCLNT_E_BUFFER_SIZE_NOT_ALIGNED : S_OK;
  }
  HRESULT GetBufferSize(UINT* frames) override {
    *frames = 441;
    return S_OK;
  }
  HRESULT GetCurrentPadding(UINT* frames) override {
    *frames = 0;
    return S_OK;
  }
  HRESULT IsFormatSupported(AUDCLNT_SHAREMODE, const WAVEFORMATEX*, WAVEFORMATEX**) override { return S_OK; }
  HRESULT GetMixFormat(WAVEFORMATEX** format) override {
    auto* f = static_cast<WAVEFORMATEXTENSIBLE*>(win::CoTaskMemAlloc(sizeof(WAVEFORMATEXTENSIBLE)));
    *f = WAVEFORMATEXTENSIBLE{{WAVE_FORMAT_EXTENSIBLE, 2, 44100, 44100 * 8, 8, 32, 22}, 32, 3,
                              KSDATAFORMAT_SUBTYPE_IEEE_FLOAT};
    *format = &f->Format;
    return S_OK;
  }
  HRESULT GetDevicePeriod(REFERENCE_TIME* d, REFERENCE_TIME* m) override {
    *d = 90000;
    *m = 30000;
    return S_OK;
  }
  HRESULT Start() override { return S_OK; }
  HRESULT Stop() override { return S_OK; }
  HRESULT SetEventHandle(HANDLE) override { return S_OK; }
  HRESULT GetService(const GUID&, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;  // no clock: the start ends there
  }
};
FakeClient fakeClient;

struct FakeDevice final : Static<IMMDevice> {
  HRESULT Activate(const GUID&, DWORD, void*, void** object) override {
    ++fake.activations;
    *object = static_cast<IAudioClient*>(&fakeClient);
    return S_OK;
  }
  HRESULT OpenPropertyStore(DWORD, IPropertyStore**) override { return E_FAIL; }
};
FakeDevice fakeDevice;

struct FakeEnumerator final : Static<IMMDeviceEnumerator> {
  HRESULT GetDefaultAudioEndpoint(EDataFlow, ERole, IMMDevice** device) override {
    *device = &fakeDevice;
    return S_OK;
  }
  HRESULT RegisterEndpointNotificationCallback(D_IMMNotificationClient*) override { return S_OK; }
  HRESULT UnregisterEndpointNotificationCallback(D_IMMNotificationClient*) override { return S_OK; }
};
FakeEnumerator fakeEnumerator;

HRESULT CreateFakeEnumerator(const GUID&, void** object) {
  *object = static_cast<IMMDeviceEnumerator*>(&fakeEnumerator);
  return S_OK;
}

TEST_F(OutputWorld, UnalignedBufferSizeRealignsThePeriod) {
  fake = FakeRecord{};
  PlatformReplaceComClass(CLSID_MMDeviceEnumerator, CreateFakeEnumerator);
  EXPECT_EQ(StartSoundOutput(), -1);
  ASSERT_EQ(fake.periods.size(), 2u);
  EXPECT_EQ(fake.periods[0], 90000);
  EXPECT_EQ(fake.periods[1], 100000) << "10,000,000 x 441 / 44100";
  EXPECT_EQ(fake.activations, 2) << "a new client for the second try";
  EXPECT_TRUE(LogHas("オーディオクライアントのバッファサンプル数 : 441 sample"));
  EXPECT_TRUE(LogHas("調整後の遅延時間   : 10000.0 μs ( 10.000 ms )"));
  EXPECT_TRUE(LogHas("オーディオクロックの取得に失敗しました\n"));
}

TEST(WasapiSleep, HalfThePeriodAtLeastOneMillisecond) {
  EXPECT_EQ(WasapiSharedSleepMilliseconds(100000), 5);
  EXPECT_EQ(WasapiSharedSleepMilliseconds(19999), 1);
  EXPECT_EQ(WasapiSharedSleepMilliseconds(0), 1);
}

TEST(WasapiNotification, OnlyTheConsoleRenderDefaultCounts) {
  auto* client = new D_CMMNotificationClient();
  struct Case {
    EDataFlow flow;
    ERole role;
    int raised;
  } cases[] = {{eRender, eConsole, 1}, {eRender, eMultimedia, 0}, {eRender, eCommunications, 0}, {eCapture, eConsole, 0}};
  for (const Case& c : cases) {
    DeviceChangedFlag = 0;
    EXPECT_EQ(client->OnDefaultDeviceChanged(c.flow, c.role, u""), S_OK);
    EXPECT_EQ(DeviceChangedFlag.load(), c.raised);
  }
  void* same = nullptr;
  EXPECT_EQ(client->QueryInterface(IID_IMMNotificationClient, &same), S_OK);
  EXPECT_EQ(client->Release(), 1u);
  EXPECT_EQ(client->Release(), 0u);
  DeviceChangedFlag = 0;
}

// DirectSound whose cooperative level is refused: the object is released once and cleared, so the end does not
// release it again.
struct FailingDirectSound final : IDirectSound {
  HRESULT QueryInterface(const GUID&, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return ++references; }
  ULONG Release() override { return --references; }
  HRESULT CreateSoundBuffer(const DSBUFFERDESC*, IDirectSoundBuffer**, IUnknown*) override { return E_FAIL; }
  HRESULT GetCaps(DSCAPS*) override { return S_OK; }
  HRESULT SetCooperativeLevel(HWND, DWORD) override { return failCooperativeLevel ? E_FAIL : S_OK; }
  HRESULT Initialize(const GUID*) override { return S_OK; }
  int references = 1;
  bool failCooperativeLevel = true;
};
FailingDirectSound failingDirectSound;
HRESULT CreateFailingDirectSound(const GUID&, void** object) {
  failingDirectSound.references = 1;
  *object = static_cast<IDirectSound*>(&failingDirectSound);
  return S_OK;
}

TEST_F(OutputWorld, DirectSoundFailureClearsTheObjectSoItIsReleasedOnce) {
  WasapiUnusable = 1;
  PlatformReplaceComClass(CLSID_DirectSound, CreateFailingDirectSound);
  for (bool cooperativeFails : {true, false}) {
    SCOPED_TRACE(cooperativeFails ? "cooperative level" : "primary buffer");
    failingDirectSound.failCooperativeLevel = cooperativeFails;
    EXPECT_EQ(StartSoundOutput(), -1);
    EXPECT_EQ(SoundOutputObject.load(), 0u);
    EXPECT_EQ(failingDirectSound.references, 0);
    EndSoundOutput();
    EXPECT_EQ(failingDirectSound.references, 0) << "the end finds nothing to release";
  }
  EXPECT_TRUE(LogHas("DirectSoundの協調レベルの設定に失敗しました\n"));
  EXPECT_TRUE(LogHas("DirectSoundのプライマリサウンドバッファの作成に失敗しました\n"));
}

// A restart that fails after a device change keeps the self-mixing output (silent) and tries again at the next
// change; buffer operations never turn to a platform object.
TEST_F(OutputWorld, FailedRestartStaysSelfMixingAndRetriesAtTheNextChange) {
  ASSERT_EQ(StartSoundOutput(), 0);
  PlatformHideComClass(CLSID_MMDeviceEnumerator, true);
  PlatformAudioSignalDeviceChange();
  EXPECT_EQ(DeviceChangedFlag.load(), 1);
  EXPECT_EQ(ProcessAudioDeviceChange(), 0);
  EXPECT_EQ(DeviceChangedFlag.load(), 0);
  EXPECT_EQ(SelfMixingFlag.load(), 1);
  EXPECT_EQ(WasapiUnusable, 0);
  EXPECT_EQ(IsSoundOutputStarted(), 1);
  uint64_t position = 0, frequency = 0;
  EXPECT_EQ(GetOutputClockPosition(&position, &frequency), -1) << "no device now";

  WAVEFORMATEX f{WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0};
  SOUNDBUFFER b{};
  ASSERT_EQ(SndBuf_Create(&b, 200, &f, nullptr, 0, 1, 0), 0);
  EXPECT_EQ(SndBuf_Play(&b, 1), 0);
  EXPECT_EQ(b.inMixList, 1) << "the mix list, not a platform object";
  EXPECT_EQ(SndBuf_SetPan(&b, 500), 0);

  PlatformHideComClass(CLSID_MMDeviceEnumerator, false);
  DeviceChangedFlag = 1;
  ProcessAudioDeviceChange();
  EXPECT_EQ(GetOutputClockPosition(&position, &frequency), 0) << "running again";
  // The play thread mixes the buffer that waited in the list.
  for (int i = 0; i < 200 && OutputFramesMixed.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GT(OutputFramesMixed.load(), 0u);
  SndBuf_Release(&b);
}

// While WASAPI runs, a playing buffer's position is estimated from the audio clock: frames the device took since
// the buffer's frame 0, which is the output frames mixed when it started.
TEST_F(OutputWorld, PlayPositionFollowsTheAudioClock) {
  ASSERT_EQ(StartSoundOutput(), 0);
  if (SoundMixOutputFormat.samplesPerSec != 44100) GTEST_SKIP() << "the bounds below assume equal rates";
  WAVEFORMATEX f{WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};
  SOUNDBUFFER b{};
  ASSERT_EQ(SndBuf_Create(&b, 44100 * 4 * 10, &f, nullptr, 0, 1, 0), 0);
  const int64_t mixedBefore = static_cast<int64_t>(OutputFramesMixed.load());
  SndBuf_Play(&b, 0);
  const int64_t mixedAfter = static_cast<int64_t>(OutputFramesMixed.load());
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  uint64_t clockBefore = 0, clockAfter = 0, frequency = 0;
  GetOutputClockPosition(&clockBefore, &frequency);
  uint32_t play = 0;
  ASSERT_EQ(SndBuf_GetPosition(&b, &play, nullptr), 0);
  GetOutputClockPosition(&clockAfter, &frequency);
  const int64_t frames = play / 4;
  EXPECT_GE(frames, std::max<int64_t>(0, static_cast<int64_t>(clockBefore) - mixedAfter));
  EXPECT_LE(frames, std::max<int64_t>(0, static_cast<int64_t>(clockAfter) - mixedBefore));
  SndBuf_Release(&b);
}

// A run that records its sound calls learns from each start and stop where the mixer and the device stood at one
// moment: the mixer's frames as the call saw them, and, only while asked, the device's taken with them under the
// mix lock, so that the device can never have taken more than the one silent buffer and what was mixed.
TEST_F(OutputWorld, StartsAndStopsMarkTheMixerAndTheDeviceTogether) {
  OutputFramesMixed = 0;  // as the sound system's start leaves it: the device counts from its own start too
  ASSERT_EQ(StartSoundOutput(), 0);
  WAVEFORMATEX f{WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};
  SOUNDBUFFER b{};
  ASSERT_EQ(SndBuf_Create(&b, 44100 * 4, &f, nullptr, 0, 1, 0), 0);
  DeviceFramesAtLastStartOrStop = 12345;
  SndBuf_Play(&b, 1);
  EXPECT_EQ(DeviceFramesAtLastStartOrStop.load(), 12345u) << "read although no run asked for it";
  SndBuf_Stop(&b, 0);

  RecordDeviceFramesAtStartOrStop = true;
  const int64_t buffer = GetWasapiBufferFrames();
  for (int i = 0; i < 10; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(7));
    uint64_t deviceBefore = 0, deviceAfter = 0;
    GetOutputClockPosition(&deviceBefore, nullptr);
    const uint64_t mixedBefore = OutputFramesMixed.load();
    if (i % 2 == 0) {
      SndBuf_Play(&b, 1);
    } else {
      SndBuf_Stop(&b, 0);
    }
    const uint64_t mixedAfter = OutputFramesMixed.load();
    GetOutputClockPosition(&deviceAfter, nullptr);
    const uint64_t mixed = MixPositionOfLastStartOrStop.load(), device = DeviceFramesAtLastStartOrStop.load();
    EXPECT_GE(mixed, mixedBefore);
    EXPECT_LE(mixed, mixedAfter);
    EXPECT_GE(device, deviceBefore);
    EXPECT_LE(device, deviceAfter);
    EXPECT_GE(static_cast<int64_t>(mixed) + buffer, static_cast<int64_t>(device));
  }
  RecordDeviceFramesAtStartOrStop = false;
  SndBuf_Release(&b);
}

std::atomic<int> passes{0};
std::atomic<bool> insidePass{false};
int SlowPass() {
  insidePass = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  ++passes;
  insidePass = false;
  return 0;
}
int PumpReportsTheEnd() { return 1; }

// Even when the pump reports the end, EndSoundThread waits for the thread's last pass.
TEST_F(OutputWorld, SoundThreadEndAlwaysJoins) {
  if (LogicalProcessorCount() <= 1) GTEST_SKIP() << "no sound thread on one processor";
  SoundThreadCalls = SOUND_THREAD_CALLS{SlowPass, nullptr, nullptr, nullptr};
  ASSERT_EQ(StartSoundThread(), 0);
  EXPECT_EQ(IsSoundThreadRunning(), 1);
  while (!insidePass.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const CLOCK_WAIT_HOOKS hooks{PumpReportsTheEnd, nullptr, nullptr};
  ClockSetWaitHooks(&hooks);
  EXPECT_EQ(EndSoundThread(), 0);
  ClockSetWaitHooks(nullptr);
  EXPECT_FALSE(insidePass.load()) << "the pass in progress finished before the end returned";
  const int after = passes.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  EXPECT_EQ(passes.load(), after);
  EXPECT_EQ(IsSoundThreadRunning(), 0);
  EXPECT_EQ(EndSoundThread(), 0) << "a second end does nothing";
  SoundThreadCalls = SOUND_THREAD_CALLS{};
}

HANDLE NoThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE, LPVOID, DWORD, DWORD*) { return nullptr; }

// A thread that cannot be made is reported, and the pump takes over its work (it asks IsSoundThreadRunning).
TEST_F(OutputWorld, FailedThreadCreationIsLogged) {
  if (LogicalProcessorCount() <= 1) GTEST_SKIP() << "no sound thread on one processor";
  WinAPI_EnsureLoaded();
  FARPROC saved = WinAPI.kernel32.CreateThread;
  WinAPI.kernel32.CreateThread = reinterpret_cast<FARPROC>(&NoThread);
  EXPECT_EQ(StartSoundThread(), 0);
  WinAPI.kernel32.CreateThread = saved;
  EXPECT_EQ(IsSoundThreadRunning(), 0);
  EXPECT_TRUE(LogHas("サウンド処理用スレッドの作成に失敗しました\n"));
}

}  // namespace
