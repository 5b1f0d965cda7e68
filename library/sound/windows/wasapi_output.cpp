// WASAPI output: start (with the exclusive-mode format walk and the shared retry), the play thread, the stop,
// the default-device restart and the audio clock.
#include "library/sound/windows/wasapi_output.h"

#include "library/core/base_functions.h"
#include "library/core/log.h"
#include "library/core/thread_lock.h"
#include "library/core/winapi_table.h"
#include "library/sound/sound_buffer.h"
#include "library/sound/sound_mixer.h"
#include "library/sound/windows/sound_output.h"
#include "platform/include/win_kernel.h"

#include <mutex>
#include <new>

// Calls a kernel32 function through the loaded WinAPI table.
#define KERNEL32(name) WINAPI_FN(kernel32, name)

// The wanted mode, where 1 asks for exclusive. StartWasapiOutput copies it into the run and clears
// it after an exclusive failure, so the next try is shared.
int WasapiExclusiveMode = 0;
// While WasapiLatencySet is 1, a non-negative WasapiLatency becomes the period, raised to the
// device minimum. A positive WasapiExclusiveRate then picks the first exclusive rate.
int WasapiLatencySet = 0;
int WasapiLatency = 0;
int WasapiExclusiveRate = 0;
// Set by the notification object when the default render device changes. ProcessAudioDeviceChange
// takes it and resets it to 0.
std::atomic<int> DeviceChangedFlag{0};

namespace {

// The objects of one WASAPI run.
struct WASAPI_STATE {
  IMMDeviceEnumerator* enumerator;
  D_CMMNotificationClient* notification;
  IMMDevice* device;
  IAudioClient* client;
  IAudioClock* clock;  // guarded by clockLock: the sound thread reads it
  IAudioRenderClient* renderClient;
  IAudioFillInSource* fillIn;  // the device's own service, when it has one
  HANDLE event;
  HANDLE thread;
  // Non-zero while the play thread should loop. It is set before the thread starts and cleared by
  // StopWasapiOutput.
  std::atomic<int> run;
  int64_t defaultPeriod, minimumPeriod, period;  // 100-nanosecond units
  // The device buffer size in frames, read at step 17. The shared loop measures free space against
  // it.
  uint32_t bufferFrames;
  WAVEFORMATEX* mixFormat;  // from GetMixFormat, CoTaskMemFree'd
  int exclusive;            // mode of the run (the setting may change under it)
};
// The single run's objects. A null pointer means the object is not held, and ReleaseAll relies on
// that.
WASAPI_STATE Wasapi{};
LOCK_RECORD clockLock;
std::once_flag clockLockOnce;

// The clock lock is set up once, on first use by the start, the release or the clock read,
// whichever comes first.
void EnsureClockLock() {
  std::call_once(clockLockOnce, [] { SectionLockInitialize(&clockLock); });
}

template <class T>
void ReleaseObject(T*& object) {
  if (object) object->Release();
  object = nullptr;
}


// Logs the mixer's copy of the format, so it has to follow CopyOutputFormatToMixer to show the
// format actually in use.
void LogFormat() {
  const SOUND_MIX_OUTPUT_FORMAT& m = SoundMixOutputFormat;
  LogWriteFormatUTF16LE(u"チャンネル数  　   : %d ch", m.channels);
  LogWriteFormatUTF16LE(u"量子化ビット深度   : %d bit", m.bitsPerSample);
  LogWriteFormatUTF16LE(u"有効ビット深度　   : %d bit", m.validBitsPerSample);
  LogWriteFormatUTF16LE(u"サンプリングレート : %d Hz", static_cast<int>(m.samplesPerSec));
  LogWriteTextUTF16LE(m.floatFlag ? u"データ形式         : 浮動小数点型\n" : u"データ形式         : 整数型\n");
}

// The exclusive-mode format table: rates outer, sample formats inner, always stereo.
constexpr uint32_t kExclusiveRates[] = {44100, 48000, 88200, 96000, 176400, 192000};
struct EXCLUSIVE_SAMPLE_FORMAT {
  uint16_t containerBits, validBits;
  int isFloat;
};
constexpr EXCLUSIVE_SAMPLE_FORMAT kExclusiveSampleFormats[] = {
    {16, 16, 0}, {24, 24, 0}, {32, 24, 0}, {32, 32, 0}, {32, 32, 1}};
// 6 rates times 5 sample formats.
constexpr int kExclusiveFormatCount = 6 * 5;

WAVEFORMATEXTENSIBLE ExclusiveFormat(uint32_t rate, const EXCLUSIVE_SAMPLE_FORMAT& s) {
  WAVEFORMATEXTENSIBLE f{};
  f.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
  f.Format.nChannels = 2;
  f.Format.nSamplesPerSec = rate;
  f.Format.wBitsPerSample = s.containerBits;
  // The format is stereo, so a block holds two containers. 32-bit containers at 48000 Hz give 8
  // bytes a block and 384000 bytes a second.
  f.Format.nBlockAlign = static_cast<WORD>(s.containerBits * 2 / 8);
  f.Format.nAvgBytesPerSec = f.Format.nBlockAlign * rate;
  f.Format.cbSize = kWaveFormatExtensibleExtraBytes;
  f.wValidBitsPerSample = s.validBits;
  f.dwChannelMask = SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT;
  f.SubFormat = s.isFloat ? KSDATAFORMAT_SUBTYPE_IEEE_FLOAT : KSDATAFORMAT_SUBTYPE_PCM;
  return f;
}
WAVEFORMATEXTENSIBLE ExclusiveFormatAt(int index) {
  // The rate index is index / 5 and the sample-format index is index % 5. For example, index 7
  // gives 48000 Hz with 32-bit containers holding 24 valid bits, and index 0 is 44100 Hz 16-bit.
  return ExclusiveFormat(kExclusiveRates[index / 5], kExclusiveSampleFormats[index % 5]);
}

// Releases in the reverse of creation order and nulls each field. It can therefore follow any
// failed step, and a second call finds only nulls.
void ReleaseAll() {
  // First, so that the device no longer mixes on its own thread once the objects below go.
  if (Wasapi.fillIn) Wasapi.fillIn->SetFillInSource(nullptr);
  ReleaseObject(Wasapi.fillIn);
  ReleaseObject(Wasapi.renderClient);
  if (Wasapi.event) KERNEL32(CloseHandle)(Wasapi.event);
  Wasapi.event = nullptr;
  {
    EnsureClockLock();
    SectionLockEnter(&clockLock, __FILE__, __LINE__);
    // Done under the lock so that a concurrent GetOutputClockPosition never calls a released
    // clock.
    ReleaseObject(Wasapi.clock);
    SectionLockLeave(&clockLock);
  }
  ReleaseObject(Wasapi.client);
  ReleaseObject(Wasapi.device);
  if (Wasapi.enumerator) {
    // The callback is unregistered before the enumerator goes. The start's own reference to the
    // notification is dropped afterwards, which can delete it.
    if (Wasapi.notification) Wasapi.enumerator->UnregisterEndpointNotificationCallback(Wasapi.notification);
    ReleaseObject(Wasapi.enumerator);
  }
  ReleaseObject(Wasapi.notification);
  if (Wasapi.mixFormat) WINAPI_FN(ole32, CoTaskMemFree)(Wasapi.mixFormat);
  Wasapi.mixFormat = nullptr;
}

// The two failure ends of a start step.
int MarkUnusable(const char16_t* message) {
  // Sets WasapiUnusable so that WantWasapi returns 0 and the choice moves on to the next back end.
  // SelfMixingFlag is cleared along with it.
  ReleaseAll();
  LogIndentDecrease();
  if (message) LogWriteTextUTF16LE(message);
  WasapiUnusable = 1;
  SelfMixingFlag = 0;
  return -1;
}
// Leaves WasapiUnusable at 0 and clears the exclusive setting, so the next choice pass starts
// WASAPI again in shared mode.
int RetryShared(const char16_t* message, const char16_t* retryMessage) {
  ReleaseAll();
  LogIndentDecrease();
  if (message) LogWriteTextUTF16LE(message);
  LogWriteTextUTF16LE(retryMessage);
  WasapiExclusiveMode = 0;
  return -1;
}
constexpr const char16_t* kRetryMessage = u"排他モードでの初期化に失敗したので共有モードでの初期化を試行します\n";
int FailStep(const char16_t* message) {
  // A failure in an exclusive run falls back to shared mode; the same failure in a shared run ends
  // WASAPI.
  return Wasapi.exclusive ? RetryShared(message, kRetryMessage) : MarkUnusable(message);
}

HRESULT ActivateClient() {
  return Wasapi.device->Activate(IID_IAudioClient, CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&Wasapi.client));
}

HRESULT InitializeClient() {
  // Exclusive runs are event-driven, with a periodicity equal to the buffer duration. Shared runs
  // pass the period as the buffer duration with periodicity 0, and the play thread polls them.
  const AUDCLNT_SHAREMODE mode = Wasapi.exclusive ? AUDCLNT_SHAREMODE_EXCLUSIVE : AUDCLNT_SHAREMODE_SHARED;
  const DWORD flags = Wasapi.exclusive ? AUDCLNT_STREAMFLAGS_EVENTCALLBACK : 0;
  return Wasapi.client->Initialize(mode, flags, Wasapi.period, Wasapi.exclusive ? Wasapi.period : 0,
                                   &SoundOutputFormat.Format, nullptr);
}

// The device's own thread asks for the frames the play thread has not written in time (a loaded machine held
// it up): they are mixed at once, so the output goes on instead of falling silent.
void FillInFromMixer(BYTE* block, UINT frames) {
  const SOUND_MIX_OUTPUT_FORMAT& f = SoundMixOutputFormat;
  // The second pointer starts one sample after the first, and both step by a whole frame
  // (blockAlign bytes).
  MixSoundBuffers(block, block + f.bitsPerSample / 8u, f.blockAlign, frames);
}

DWORD WasapiPlayThreadProc(void*) {
  const SOUND_MIX_OUTPUT_FORMAT& f = SoundMixOutputFormat;
  const uint32_t sampleBytes = f.bitsPerSample / 8u;
  if (Wasapi.exclusive) {
    while (Wasapi.run.load()) {
      // The 2000 ms wait lets the loop see run cleared even if the device stops signalling; a
      // timeout just checks run again.
      if (KERNEL32(WaitForSingleObject)(Wasapi.event, 2000) != WAIT_OBJECT_0) continue;
      UINT frames = 0;
      // On each event the whole device buffer is mixed and handed over.
      Wasapi.client->GetBufferSize(&frames);
      BYTE* block = nullptr;
      if (SUCCEEDED(Wasapi.renderClient->GetBuffer(frames, &block))) {
        MixSoundBuffers(block, block + sampleBytes, f.blockAlign, frames);
        Wasapi.renderClient->ReleaseBuffer(frames, 0);
      }
    }
    return 0;
  }
  // Sleeps about half a period between polls.
  const int sleep = WasapiSharedSleepMilliseconds(Wasapi.period);
  while (Wasapi.run.load()) {
    SleepMilliSeconds(sleep);
    UINT queued = 0;
    if (FAILED(Wasapi.client->GetCurrentPadding(&queued))) continue;
    const UINT free = Wasapi.bufferFrames - queued;
    // A queued count above the buffer size would wrap the unsigned subtraction, so such a reading
    // is skipped, as is a full buffer. For example, 480 frames with 300 queued leaves 180 to mix.
    if (free == 0 || queued > Wasapi.bufferFrames) continue;
    BYTE* block = nullptr;
    if (SUCCEEDED(Wasapi.renderClient->GetBuffer(free, &block))) {
      MixSoundBuffers(block, block + sampleBytes, f.blockAlign, free);
      Wasapi.renderClient->ReleaseBuffer(free, 0);
    }
  }
  return 0;
}

}  // namespace

void CopyOutputFormatToMixer() {
  const WAVEFORMATEXTENSIBLE& f = SoundOutputFormat;
  SOUND_MIX_OUTPUT_FORMAT& m = SoundMixOutputFormat;
  m.formatTag = f.Format.wFormatTag;
  m.channels = f.Format.nChannels;
  m.samplesPerSec = f.Format.nSamplesPerSec;
  m.avgBytesPerSec = f.Format.nAvgBytesPerSec;
  m.blockAlign = f.Format.nBlockAlign;
  m.bitsPerSample = f.Format.wBitsPerSample;
  m.extraSize = f.Format.cbSize;
  // The valid-bit field is read only when cbSize covers the extensible part. A plain WAVEFORMATEX
  // uses its container bits instead.
  m.validBitsPerSample = f.Format.cbSize >= kWaveFormatExtensibleExtraBytes ? f.wValidBitsPerSample : f.Format.wBitsPerSample;
  // Float when the tag says IEEE float, or when an extensible format's sub-format does. For
  // example, a 32-bit extensible float mix format gives floatFlag 1.
  m.floatFlag = (f.Format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT ||
                 (f.Format.wFormatTag == WAVE_FORMAT_EXTENSIBLE && IsEqualGUID(f.SubFormat, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT)))
                    ? 1
                    : 0;
  m.bigEndianFlag = 0;
  OutputSampleRate = static_cast<int32_t>(f.Format.nSamplesPerSec);
}

HRESULT D_CMMNotificationClient::QueryInterface(const GUID& interfaceId, void** object) {
  // A success adds a reference for the caller; any other interface nulls the out pointer and
  // fails.
  if (!object) return E_POINTER;
  static constexpr GUID kUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0, 0, 0, 0, 0, 0x46}};
  if (IsEqualGUID(interfaceId, kUnknown) || IsEqualGUID(interfaceId, IID_IMMNotificationClient)) {
    AddRef();
    *object = static_cast<D_IMMNotificationClient*>(this);
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}
ULONG D_CMMNotificationClient::AddRef() { return ++references_; }
// The object deletes itself when the last reference goes; ReleaseAll drops the start's reference.
ULONG D_CMMNotificationClient::Release() {
  ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}
HRESULT D_CMMNotificationClient::OnDefaultDeviceChanged(EDataFlow flow, ERole role, const char16_t*) {
  // Only a change of the default render device for the console role sets the flag. The restart
  // itself runs later, in ProcessAudioDeviceChange.
  if (flow == eRender && role == eConsole) DeviceChangedFlag = 1;
  return S_OK;
}

int WasapiSharedSleepMilliseconds(int64_t period) {
  // The period is in 100 ns units, so dividing by 20000 gives half of it in milliseconds. For
  // example, 100000 (10 ms) gives 5 and 30000 gives 1, and anything under 20000 is raised to 1.
  const int64_t ms = period / 20000;
  return ms < 1 ? 1 : static_cast<int>(ms);
}

int64_t GetWasapiPeriod() { return Wasapi.period; }
uint32_t GetWasapiBufferFrames() { return Wasapi.bufferFrames; }

// Returns 0 with the play thread running. Otherwise it returns -1 after ReleaseAll, with either
// WasapiUnusable set (WASAPI ends) or WasapiExclusiveMode cleared (shared retry), which is what
// the choice loop expects.
int StartWasapiOutput() {
  WinAPI_EnsureLoaded();
  EnsureClockLock();
  SoundBufferLayerInitialize();
  // The mode is fixed for this run, because RetryShared changes the setting while the run still
  // reads Wasapi.exclusive.
  Wasapi.exclusive = WasapiExclusiveMode;
  // 1.
  SelfMixingFlag = 1;
  LogWriteTextUTF16LE(u"WASAPI の初期化を行います\n");
  LogIndentIncrease();
  // 2.
  if (FAILED(WinAPI_CoCreateInstanceOnMainThread(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                                                 reinterpret_cast<void**>(&Wasapi.enumerator), 0))) {
    // Nulled so that ReleaseAll does not release whatever a failed call left in the field.
    Wasapi.enumerator = nullptr;
    return MarkUnusable(u"IMMDeviceEnumerator の取得に失敗しました\n");
  }
  // 3. Without the object WASAPI runs without device-change notification.
  Wasapi.notification = new (std::nothrow) D_CMMNotificationClient();
  // Whether registration succeeded, ReleaseAll later unregisters and releases the object.
  if (Wasapi.notification) Wasapi.enumerator->RegisterEndpointNotificationCallback(Wasapi.notification);
  // 4.
  if (FAILED(Wasapi.enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &Wasapi.device))) {
    Wasapi.device = nullptr;
    return MarkUnusable(u"IMMDevice の取得に失敗しました\n");
  }
  // 5.
  IPropertyStore* store = nullptr;
  if (SUCCEEDED(Wasapi.device->OpenPropertyStore(STGM_READ, &store)) && store) {
    PROPVARIANT name{};
    if (SUCCEEDED(store->GetValue(PKEY_Device_FriendlyName, &name))) {
      if (name.vt == VT_LPWSTR && name.pwszVal) LogWriteFormatUTF16LE(u"デバイス名 : %s", name.pwszVal);
      WINAPI_FN(ole32Second, PropVariantClear)(&name);
    }
    store->Release();
  }
  // 6.
  if (FAILED(ActivateClient())) {
    Wasapi.client = nullptr;
    return MarkUnusable(u"オーディオクライアントの取得に失敗しました\n");
  }
  // 7.
  Wasapi.client->GetDevicePeriod(&Wasapi.defaultPeriod, &Wasapi.minimumPeriod);
  LogWriteFormatUTF16LE(u"デフォルト遅延時間 : %.3f ms", Wasapi.defaultPeriod / 10000.0);
  LogWriteFormatUTF16LE(u"最小遅延時間       : %.3f ms", Wasapi.minimumPeriod / 10000.0);
  // 8.
  if (WasapiLatencySet == 1 && WasapiLatency >= 0) {
    // The requested latency never goes below the device minimum. Without a valid request, the
    // default period is used.
    Wasapi.period = WasapiLatency > Wasapi.minimumPeriod ? WasapiLatency : Wasapi.minimumPeriod;
  } else {
    Wasapi.period = Wasapi.defaultPeriod;
  }
  LogWriteFormatUTF16LE(u"遅延時間           : %.3f ms", Wasapi.period / 10000.0);
  // 9. / 10.
  if (Wasapi.exclusive) {
    // For example, WasapiLatencySet 1 with WasapiExclusiveRate 96000 tries 96000 Hz 16-bit stereo
    // first; otherwise the first try is 44100 Hz.
    const uint32_t rate = WasapiLatencySet && WasapiExclusiveRate > 0 ? static_cast<uint32_t>(WasapiExclusiveRate) : 44100;
    SoundOutputFormat = ExclusiveFormat(rate, kExclusiveSampleFormats[0]);
    if (Wasapi.client->IsFormatSupported(AUDCLNT_SHAREMODE_EXCLUSIVE, &SoundOutputFormat.Format, nullptr) != S_OK) {
      LogWriteTextUTF16LE(u"デバイスが指定のフォーマットに非対応だったため他のフォーマットでの初期化を試みます\n");
      bool found = false;
      // Walks the whole table from index 0 and keeps the first format answered with S_OK; any
      // other answer counts as unsupported.
      for (int i = 0; i < kExclusiveFormatCount && !found; ++i) {
        SoundOutputFormat = ExclusiveFormatAt(i);
        found = Wasapi.client->IsFormatSupported(AUDCLNT_SHAREMODE_EXCLUSIVE, &SoundOutputFormat.Format, nullptr) == S_OK;
      }
      if (!found) {
        return RetryShared(u"WASAPI の排他モードがサポートするフォーマットが見つかりませんでした\n",
                           u"排他モードの初期化に失敗したので共有モードの初期化を試行します\n");
      }
    }
  } else {
    // The mix format is kept until step 20 or ReleaseAll frees it.
    if (FAILED(Wasapi.client->GetMixFormat(&Wasapi.mixFormat)) || !Wasapi.mixFormat) {
      Wasapi.mixFormat = nullptr;
      return MarkUnusable(u"WASAPI の共有モードのサウンドフォーマットの取得に失敗しました\n");
    }
    SoundOutputFormat = WAVEFORMATEXTENSIBLE{};
    // The base part is always copied. The whole extensible structure is copied only when the tag
    // and cbSize say it is there.
    SoundOutputFormat.Format = *Wasapi.mixFormat;
    if (Wasapi.mixFormat->wFormatTag == WAVE_FORMAT_EXTENSIBLE && Wasapi.mixFormat->cbSize >= kWaveFormatExtensibleExtraBytes) {
      SoundOutputFormat = *reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(Wasapi.mixFormat);
    }
  }
  // 11.
  CopyOutputFormatToMixer();
  LogFormat();
  // 12.
  bool formatChanged = false;
  int nextTableEntry = 0;
  HRESULT r = InitializeClient();
  bool realigned = false;
  while (FAILED(r)) {
    // The alignment error is handled once: the period is recomputed from the buffer size the
    // failed client reports, and a fresh client is initialized with it.
    if (r == AUDCLNT_E_BUFFER_SIZE_NOT_ALIGNED && !realigned) {
      realigned = true;
      LogWriteTextUTF16LE(u"オーディオクライアントの初期化が AUDCLNT_E_BUFFER_SIZE_NOT_ALIGNED エラーで失敗しました、遅延時間を調整します\n");
      UINT frames = 0;
      Wasapi.client->GetBufferSize(&frames);
      LogWriteFormatUTF16LE(u"オーディオクライアントのバッファサンプル数 : %d sample", static_cast<int>(frames));
      uint32_t product[4];
      MultiplyUnsigned64To128(10000000ull, frames, product);
      uint64_t period = 0;
      // period = 10^7 × frames ÷ rate, in 100 ns units, with the product formed in 128 bits. For
      // example, 448 frames at 44100 Hz give 101587, about 10.159 ms. A zero rate is divided as 1.
      DivideUnsigned128By64(product, SoundOutputFormat.Format.nSamplesPerSec ? SoundOutputFormat.Format.nSamplesPerSec : 1,
                            &period);
      Wasapi.period = static_cast<int64_t>(period);
      LogWriteFormatUTF16LE(u"調整後の遅延時間   : %.1f μs ( %.3f ms )", Wasapi.period / 10.0, Wasapi.period / 10000.0);
      // The failed client is replaced by a newly activated one before the next Initialize.
      ReleaseObject(Wasapi.client);
      if (FAILED(ActivateClient())) {
        Wasapi.client = nullptr;
        return FailStep(u"オーディオクライアントの再取得に失敗しました\n");
      }
      r = InitializeClient();
      if (FAILED(r)) break;  // a second failure is the general one
      continue;
    }
    // Other exclusive failures walk the format table from where the walk last stopped, updating
    // the mixer format for each entry. Once all 30 entries are used, the failure stands.
    if (Wasapi.exclusive && nextTableEntry < kExclusiveFormatCount) {
      SoundOutputFormat = ExclusiveFormatAt(nextTableEntry++);
      CopyOutputFormatToMixer();
      formatChanged = true;
      ReleaseObject(Wasapi.client);
      if (FAILED(ActivateClient())) {
        Wasapi.client = nullptr;
        return RetryShared(u"オーディオクライアントの再取得に失敗しました\n", kRetryMessage);
      }
      r = InitializeClient();
      continue;
    }
    break;
  }
  // A final failure in exclusive mode asks for the shared retry; in shared mode it ends WASAPI.
  if (FAILED(r)) {
    ReleaseAll();
    LogIndentDecrease();
    LogWriteFormatUTF16LE(u"オーディオクライアントの初期化に失敗しました　エラーコード：%08x", static_cast<unsigned>(r));
    if (Wasapi.exclusive) {
      LogWriteTextUTF16LE(kRetryMessage);
      WasapiExclusiveMode = 0;
    } else {
      WasapiUnusable = 1;
      SelfMixingFlag = 0;
    }
    return -1;
  }
  // 13.
  IAudioClock* clock = nullptr;
  // A missing clock ends WASAPI in either mode.
  if (FAILED(Wasapi.client->GetService(IID_IAudioClock, reinterpret_cast<void**>(&clock))) || !clock) {
    return MarkUnusable(u"オーディオクロックの取得に失敗しました\n");
  }
  // Published under the lock because GetOutputClockPosition reads it from other threads.
  SectionLockEnter(&clockLock, __FILE__, __LINE__);
  Wasapi.clock = clock;
  SectionLockLeave(&clockLock);
  // 14.
  if (formatChanged) {
    LogWriteTextUTF16LE(u"フォーマットに変更があったためフォーマット情報を再出力\n");
    LogFormat();
  }
  // 15.
  if (Wasapi.exclusive) {
    // Auto-reset and initially unsignalled, so each device signal wakes the play thread once.
    Wasapi.event = KERNEL32(CreateEventA)(nullptr, 0, 0, nullptr);
    if (!Wasapi.event) return RetryShared(u"イベントオブジェクトの作成に失敗しました\n", kRetryMessage);
    if (FAILED(Wasapi.client->SetEventHandle(Wasapi.event))) {
      return RetryShared(u"イベントオブジェクトの設定に失敗しました\n", kRetryMessage);
    }
  }
  // 16.
  if (FAILED(Wasapi.client->GetService(IID_IAudioRenderClient, reinterpret_cast<void**>(&Wasapi.renderClient))) ||
      !Wasapi.renderClient) {
    Wasapi.renderClient = nullptr;
    return FailStep(u"オーディオレンダラーの取得に失敗しました\n");
  }
  // Shared mode polls, and a poll that comes late would leave a gap: a device that can fill in from the mixer
  // is given it. (Exclusive mode is paced by the device's event and has no such gap.)
  if (!Wasapi.exclusive &&
      SUCCEEDED(Wasapi.client->GetService(IID_IAudioFillInSource, reinterpret_cast<void**>(&Wasapi.fillIn))) &&
      Wasapi.fillIn) {
    Wasapi.fillIn->SetFillInSource(&FillInFromMixer);
  } else {
    Wasapi.fillIn = nullptr;
  }
  // 17.
  UINT frames = 0;
  // The buffer size is kept for the shared loop, and the whole buffer is filled with silence
  // first. For example, 480 frames of 8-byte blocks is 3840 zero bytes.
  Wasapi.client->GetBufferSize(&frames);
  Wasapi.bufferFrames = frames;
  BYTE* block = nullptr;
  if (SUCCEEDED(Wasapi.renderClient->GetBuffer(frames, &block)) && block) {
    MemFillBytes(block, 0, static_cast<size_t>(SoundOutputFormat.Format.nBlockAlign) * frames);
    Wasapi.renderClient->ReleaseBuffer(frames, 0);
  }
  // 18.
  if (SetupMixWorkBuffer(SoundMixOutputFormat.floatFlag, frames) < 0) {
    return MarkUnusable(u"自前ミキシング作業用バッファの確保に失敗しました\n");
  }
  // 19.
  Wasapi.run = 1;
  DWORD threadId = 0;
  Wasapi.thread = KERNEL32(CreateThread)(nullptr, 0, WasapiPlayThreadProc, nullptr, 0, &threadId);
  if (!Wasapi.thread) {
    Wasapi.run = 0;
    return MarkUnusable(u"オーディオ再生用スレッドの作成に失敗しました\n");
  }
  KERNEL32(SetThreadPriority)(Wasapi.thread, THREAD_PRIORITY_TIME_CRITICAL);
  // 20.
  WINAPI_FN(ole32, CoTaskMemFree)(Wasapi.mixFormat);
  Wasapi.mixFormat = nullptr;
  Wasapi.client->Start();
  LogWriteTextUTF16LE(Wasapi.exclusive ? u"動作モード         : 排他モード\n" : u"動作モード         : 共有モード\n");
  LogIndentDecrease();
  LogWriteTextUTF16LE(u"WASAPI の初期化は正常に終了しました\n");
  return 0;
}

int StopWasapiOutput() {
  // run is cleared before the wait, and an exclusive thread may need up to its 2000 ms wait to
  // notice. The objects are released only after the thread has ended, so the thread never uses a
  // released client.
  if (Wasapi.thread) {
    Wasapi.run = 0;
    KERNEL32(WaitForSingleObject)(Wasapi.thread, INFINITE);
    KERNEL32(CloseHandle)(Wasapi.thread);
    Wasapi.thread = nullptr;
  }
  ReleaseAll();
  return 0;
}

int ProcessAudioDeviceChange() {
  // exchange takes the flag, so several notifications before one call cause only one restart.
  if (!DeviceChangedFlag.exchange(0)) return 0;
  // Only while the self-mixing output runs (a failed restart keeps its marker); never after the output ended.
  if (SoundOutputObject.load() != kSelfMixingOutputMarker) return 0;
  // The restart uses the current settings, so after an exclusive failure that cleared
  // WasapiExclusiveMode, later restarts run in shared mode.
  StopWasapiOutput();
  if (StartWasapiOutput() == 0) return 0;
  // The output stays the self-mixing one, silent, until a later change restarts it: buffer operations keep
  // using the mix list and never reach a platform object that does not exist.
  WasapiUnusable = 0;
  SelfMixingFlag = 1;
  return 0;
}

int GetOutputClockPosition(uint64_t* position, uint64_t* frequency) {
  EnsureClockLock();
  SectionLockEnter(&clockLock, __FILE__, __LINE__);
  int result = -1;
  // Returns -1 while no clock is held: before a start, after a stop, or between a restart's stop
  // and start. Either out pointer may be null.
  if (Wasapi.clock) {
    ULONGLONG f = 0, p = 0;
    Wasapi.clock->GetFrequency(&f);
    Wasapi.clock->GetPosition(&p, nullptr);
    if (frequency) *frequency = f;
    if (position) *position = p;
    result = 0;
  }
  SectionLockLeave(&clockLock);
  return result;
}
