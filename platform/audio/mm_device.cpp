// The MMDevice enumerator, the default render endpoint and its audio client on SDL2. SDL's default output device
// (SDL_AUDIODRIVER names the driver: a desktop's, or "dummy" and "disk" when headless) stands behind the one
// endpoint. SDL's buffer is one device period long, and so is the client's endpoint ring (the buffer duration
// asked for): GetBuffer/ReleaseBuffer fill it on the caller's thread and SDL's callback drains it. When the ring runs short
// (the play thread was held up on a loaded machine), the callback asks the fill-in source for the missing frames
// instead of playing silence; the play thread's block being written is finished first, so the frames stay in the
// order they were mixed. The clock counts the frames SDL took. Only shared mode exists: SDL's device is already
// the shared mixer, so exclusive mode is refused.
#include "platform/audio/audio_render_source.h"
#include "platform/include/platform_modules.h"
#include "platform/include/win_audio.h"
#include "platform/include/win_kernel.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {

AudioRenderFunction renderSource = nullptr;  // under AudioRenderLock()
std::atomic<uint64_t> framesFilledIn{0};
// The output's own clock against the wall's: the microseconds of sound the devices took from one callback to the
// next, and the microseconds that passed between those callbacks. A driver that writes in real time (SDL's disk
// driver sleeps a period per period) runs slower than the wall when the machine holds its thread up.
std::atomic<uint64_t> outputMicroseconds{0};
std::atomic<uint64_t> wallMicroseconds{0};

uint64_t NowMicroseconds() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

// The SDL devices open now, for PlatformEndAudioThreads. Made once and never freed: the exit's own hook reads it
// after the destructors of later objects have run.
struct OpenDevices {
  std::mutex lock;
  std::vector<SDL_AudioDeviceID> ids;
};
OpenDevices& Open() {
  static auto* devices = new OpenDevices;
  return *devices;
}

void RememberOpenDevice(SDL_AudioDeviceID id) {
  static std::once_flag endAtExit;
  // Registered after everything made before the first device: exit runs it before their destructors.
  std::call_once(endAtExit, [] { std::atexit(PlatformEndAudioThreads); });
  std::lock_guard<std::mutex> g(Open().lock);
  Open().ids.push_back(id);
}

// False when the device was already closed by PlatformEndAudioThreads.
bool ForgetOpenDevice(SDL_AudioDeviceID id) {
  std::lock_guard<std::mutex> g(Open().lock);
  auto& ids = Open().ids;
  const auto at = std::find(ids.begin(), ids.end(), id);
  if (at == ids.end()) return false;
  ids.erase(at);
  return true;
}

constexpr REFERENCE_TIME kDefaultPeriod = 100000;  // 10 ms
constexpr REFERENCE_TIME kMinimumPeriod = 30000;   // 3 ms
constexpr uint32_t kFewestDeviceFrames = 64;
constexpr uint32_t kMostDeviceFrames = 16384;
constexpr int kFallbackRate = 44100;
constexpr int kChannels = 2;

// Reference counting shared by the objects below.
template <class Interface>
class ComObject : public Interface {
 public:
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~ComObject() = default;
  HRESULT Answer(const GUID& wanted, const GUID& own, void** object) {
    if (!object) return E_POINTER;
    if (IsEqualGUID(wanted, own) || IsEqualGUID(wanted, IID_IUnknown_Audio())) {
      AddRef();
      *object = static_cast<Interface*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  static const GUID& IID_IUnknown_Audio() {
    static constexpr GUID id{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0, 0, 0, 0, 0, 0x46}};
    return id;
  }

 private:
  std::atomic<ULONG> references_{1};
};

// Clients registered for endpoint notifications; told when our device is lost.
std::mutex notificationLock;
std::vector<D_IMMNotificationClient*> notificationClients;

void NotifyDefaultDeviceChanged() {
  std::vector<D_IMMNotificationClient*> clients;
  {
    std::lock_guard<std::mutex> guard(notificationLock);
    clients = notificationClients;
    for (D_IMMNotificationClient* c : clients) c->AddRef();
  }
  for (D_IMMNotificationClient* c : clients) {
    c->OnDefaultDeviceChanged(eRender, eConsole, u"");
    c->Release();
  }
}

int DefaultRate() {
  SDL_AudioSpec spec{};
  char* name = nullptr;
  if (SDL_GetDefaultAudioInfo(&name, &spec, 0) == 0 && spec.freq > 0) {
    SDL_free(name);
    return spec.freq;
  }
  return kFallbackRate;
}

WAVEFORMATEXTENSIBLE MixFormat(int rate) {
  WAVEFORMATEXTENSIBLE f{};
  f.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
  f.Format.nChannels = kChannels;
  f.Format.nSamplesPerSec = static_cast<DWORD>(rate);
  f.Format.wBitsPerSample = 32;
  f.Format.nBlockAlign = kChannels * 4;
  f.Format.nAvgBytesPerSec = f.Format.nBlockAlign * static_cast<DWORD>(rate);
  f.Format.cbSize = kWaveFormatExtensibleExtraBytes;
  f.wValidBitsPerSample = 32;
  f.dwChannelMask = SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT;
  f.SubFormat = KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
  return f;
}

bool IsOurMixFormat(const WAVEFORMATEX* format, int rate) {
  if (!format || format->nChannels != kChannels || format->nSamplesPerSec != static_cast<DWORD>(rate) ||
      format->wBitsPerSample != 32) {
    return false;
  }
  if (format->wFormatTag == WAVE_FORMAT_IEEE_FLOAT) return true;
  if (format->wFormatTag != WAVE_FORMAT_EXTENSIBLE) return false;
  return IsEqualGUID(reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(format)->SubFormat, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT);
}

// A player without a sound device (no card, no sound server, a container) hears nothing, and the library's log
// that says why is written only in test play: the first failure to open SDL's output says so on standard error,
// once per run. Headless runs that name the dummy or disk driver always open.
void SayPlayingWithoutSound(const char* why) {
  static std::once_flag said;
  std::call_once(said, [why] {
    const char* driver = SDL_GetCurrentAudioDriver();
    std::fprintf(stderr,
                 "sound: no sound output could be opened (SDL audio driver \"%s\": %s); the game plays without "
                 "sound\n",
                 driver ? driver : "none", why && *why ? why : "no reason given");
  });
}

// Keeps SDL's audio subsystem up while an object needs it.
struct AudioSubsystem {
  bool up = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  ~AudioSubsystem() {
    if (up) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
};

class AudioClient;

class RenderClient final : public ComObject<IAudioRenderClient> {
 public:
  explicit RenderClient(AudioClient* owner);
  HRESULT QueryInterface(const GUID& id, void** object) override { return Answer(id, IID_IAudioRenderClient, object); }
  HRESULT GetBuffer(UINT frames, BYTE** data) override;
  HRESULT ReleaseBuffer(UINT frames, DWORD flags) override;

 private:
  ~RenderClient() override;
  AudioClient* owner_;
};

class AudioClock final : public ComObject<IAudioClock> {
 public:
  explicit AudioClock(AudioClient* owner);
  HRESULT QueryInterface(const GUID& id, void** object) override { return Answer(id, IID_IAudioClock, object); }
  HRESULT GetFrequency(ULONGLONG* frequency) override;
  HRESULT GetPosition(ULONGLONG* position, ULONGLONG* counterPosition) override;

 private:
  ~AudioClock() override;
  AudioClient* owner_;
};

class FillInService final : public ComObject<IAudioFillInSource> {
 public:
  explicit FillInService(AudioClient* owner);
  HRESULT QueryInterface(const GUID& id, void** object) override { return Answer(id, IID_IAudioFillInSource, object); }
  HRESULT SetFillInSource(AudioFillInFunction fill) override;

 private:
  ~FillInService() override;
  AudioClient* owner_;
};

class AudioClient final : public ComObject<IAudioClient> {
 public:
  AudioClient() : rate_(audio_.up ? DefaultRate() : kFallbackRate) {}
  HRESULT QueryInterface(const GUID& id, void** object) override { return Answer(id, IID_IAudioClient, object); }

  HRESULT Initialize(AUDCLNT_SHAREMODE shareMode, DWORD, REFERENCE_TIME bufferDuration, REFERENCE_TIME,
                     const WAVEFORMATEX* format, const GUID*) override {
    if (shareMode == AUDCLNT_SHAREMODE_EXCLUSIVE) return AUDCLNT_E_EXCLUSIVE_MODE_NOT_ALLOWED;
    if (device_ != 0) return AUDCLNT_E_ALREADY_INITIALIZED;
    if (!audio_.up) {
      SayPlayingWithoutSound(SDL_GetError());
      return AUDCLNT_E_DEVICE_INVALIDATED;
    }
    if (!IsOurMixFormat(format, rate_)) return AUDCLNT_E_UNSUPPORTED_FORMAT;
    if (bufferDuration <= 0) bufferDuration = kDefaultPeriod;
    // SDL's buffer is one period (SDL regroups its driver's blocks into buffers of exactly this size), so that
    // the period the caller logs is the device's; the ring holds one, and the latency is the two together.
    const uint32_t periodFrames = std::clamp<uint32_t>(
        static_cast<uint32_t>((bufferDuration * rate_ + 5000000) / 10000000), kFewestDeviceFrames, kMostDeviceFrames);
    SDL_AudioSpec want{};
    want.freq = rate_;
    want.format = AUDIO_F32SYS;
    want.channels = kChannels;
    want.samples = static_cast<Uint16>(periodFrames);
    want.callback = &AudioClient::Callback;
    want.userdata = this;
    SDL_AudioSpec got{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);
    if (device_ == 0) {
      SayPlayingWithoutSound(SDL_GetError());
      return AUDCLNT_E_DEVICE_INVALIDATED;
    }
    RememberOpenDevice(device_);
    capacity_ = std::max<uint32_t>(periodFrames, got.samples);
    ring_.assign(static_cast<size_t>(capacity_) * kChannels, 0.0f);
    staging_.assign(static_cast<size_t>(capacity_) * kChannels, 0.0f);
    return S_OK;
  }
  HRESULT GetBufferSize(UINT* frames) override {
    if (!frames) return E_POINTER;
    if (device_ == 0) return AUDCLNT_E_NOT_INITIALIZED;
    *frames = capacity_;
    return S_OK;
  }
  HRESULT GetCurrentPadding(UINT* frames) override {
    if (!frames) return E_POINTER;
    if (device_ == 0) return AUDCLNT_E_NOT_INITIALIZED;
    CheckDeviceLost();
    *frames = static_cast<UINT>(written_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire));
    return S_OK;
  }
  HRESULT IsFormatSupported(AUDCLNT_SHAREMODE shareMode, const WAVEFORMATEX* format, WAVEFORMATEX** closest) override {
    if (closest) *closest = nullptr;
    if (shareMode == AUDCLNT_SHAREMODE_EXCLUSIVE) return AUDCLNT_E_EXCLUSIVE_MODE_NOT_ALLOWED;
    return IsOurMixFormat(format, rate_) ? S_OK : AUDCLNT_E_UNSUPPORTED_FORMAT;
  }
  HRESULT GetMixFormat(WAVEFORMATEX** format) override {
    if (!format) return E_POINTER;
    auto* block = static_cast<WAVEFORMATEXTENSIBLE*>(win::CoTaskMemAlloc(sizeof(WAVEFORMATEXTENSIBLE)));
    if (!block) return E_OUTOFMEMORY;
    *block = MixFormat(rate_);
    *format = &block->Format;
    return S_OK;
  }
  HRESULT GetDevicePeriod(REFERENCE_TIME* defaultPeriod, REFERENCE_TIME* minimumPeriod) override {
    if (defaultPeriod) *defaultPeriod = kDefaultPeriod;
    if (minimumPeriod) *minimumPeriod = kMinimumPeriod;
    return S_OK;
  }
  HRESULT Start() override {
    if (device_ == 0) return AUDCLNT_E_NOT_INITIALIZED;
    SDL_PauseAudioDevice(device_, 0);
    started_ = true;
    return S_OK;
  }
  HRESULT Stop() override {
    if (device_ == 0) return AUDCLNT_E_NOT_INITIALIZED;
    SDL_PauseAudioDevice(device_, 1);
    return S_OK;
  }
  HRESULT SetEventHandle(HANDLE event) override {
    event_.store(event);
    return S_OK;
  }
  HRESULT GetService(const GUID& id, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (device_ == 0) return AUDCLNT_E_NOT_INITIALIZED;
    if (IsEqualGUID(id, IID_IAudioRenderClient)) {
      *object = static_cast<IAudioRenderClient*>(new (std::nothrow) RenderClient(this));
    } else if (IsEqualGUID(id, IID_IAudioClock)) {
      *object = static_cast<IAudioClock*>(new (std::nothrow) AudioClock(this));
    } else if (IsEqualGUID(id, IID_IAudioFillInSource)) {
      *object = static_cast<IAudioFillInSource*>(new (std::nothrow) FillInService(this));
    } else {
      return E_NOINTERFACE;
    }
    return *object ? S_OK : E_OUTOFMEMORY;
  }

  HRESULT GetRingBuffer(UINT frames, BYTE** data) {
    if (!data) return E_POINTER;
    *data = nullptr;
    if (device_ == 0) return AUDCLNT_E_NOT_INITIALIZED;
    // Held until ReleaseBuffer: the callback waits for the block being written rather than filling in before it.
    fill_.lock();
    uint64_t queued = written_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire);
    if (frames > capacity_ - queued) {
      fill_.unlock();
      return AUDCLNT_E_BUFFER_TOO_LARGE;
    }
    writing_ = true;
    *data = reinterpret_cast<BYTE*>(staging_.data());
    return S_OK;
  }
  // Copies the staged frames into the ring behind what is queued. Only one thread writes.
  HRESULT ReleaseRingBuffer(UINT frames, DWORD flags) {
    if (device_ == 0) return AUDCLNT_E_NOT_INITIALIZED;
    if (!writing_) return AUDCLNT_E_OUT_OF_ORDER;
    uint64_t w = written_.load(std::memory_order_relaxed);
    frames = std::min<UINT>(frames, capacity_);
    for (UINT i = 0; i < frames; ++i) {
      size_t at = static_cast<size_t>((w + i) % capacity_) * kChannels;
      for (int c = 0; c < kChannels; ++c) {
        ring_[at + c] = (flags & AUDCLNT_BUFFERFLAGS_SILENT) ? 0.0f : staging_[static_cast<size_t>(i) * kChannels + c];
      }
    }
    written_.store(w + frames, std::memory_order_release);
    writing_ = false;
    fill_.unlock();
    return S_OK;
  }
  void SetFillIn(AudioFillInFunction fill) {
    std::lock_guard<std::mutex> guard(fill_);
    fillIn_ = fill;
  }
  uint64_t FramesTaken() const { return taken_.load(std::memory_order_acquire); }
  int Rate() const { return rate_; }

 private:
  ~AudioClient() override {
    if (device_ != 0 && ForgetOpenDevice(device_)) SDL_CloseAudioDevice(device_);
  }

  // SDL stops calling back once the device is gone; the next padding query tells the listeners once.
  void CheckDeviceLost() {
    if (!started_ || lostReported_) return;
    if (SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED) {
      lostReported_ = true;
      NotifyDefaultDeviceChanged();
    }
  }

  static void SDLCALL Callback(void* self, Uint8* stream, int bytes) {
    auto* client = static_cast<AudioClient*>(self);
    auto* out = reinterpret_cast<float*>(stream);
    const uint64_t want = static_cast<uint64_t>(bytes) / (sizeof(float) * kChannels);
    {
      std::lock_guard<std::mutex> fillGuard(client->fill_);
      const uint64_t r = client->read_.load(std::memory_order_relaxed);
      const uint64_t have = client->written_.load(std::memory_order_acquire) - r;
      const uint64_t n = std::min(want, have);
      for (uint64_t i = 0; i < n; ++i) {
        size_t at = static_cast<size_t>((r + i) % client->capacity_) * kChannels;
        for (int c = 0; c < kChannels; ++c) out[i * kChannels + c] = client->ring_[at + c];
      }
      std::memset(out + n * kChannels, 0, static_cast<size_t>(want - n) * kChannels * sizeof(float));
      client->read_.store(r + n, std::memory_order_release);
      if (n < want && client->fillIn_) {
        client->fillIn_(reinterpret_cast<BYTE*>(out + n * kChannels), static_cast<UINT>(want - n));
        // The ring is filled as the play thread would have left it, so that what starts playing now is still
        // heard a ring later, as when the play thread keeps up, rather than at once: sounds keep their spacing.
        const uint64_t w = client->written_.load(std::memory_order_relaxed);
        const uint64_t at = w % client->capacity_;
        const uint64_t first = client->capacity_ - at;
        client->fillIn_(reinterpret_cast<BYTE*>(client->ring_.data() + at * kChannels), static_cast<UINT>(first));
        if (at != 0) client->fillIn_(reinterpret_cast<BYTE*>(client->ring_.data()), static_cast<UINT>(at));
        client->written_.store(w + client->capacity_, std::memory_order_release);
        framesFilledIn.fetch_add(want - n + client->capacity_, std::memory_order_relaxed);
      }
    }
    {
      std::lock_guard<std::mutex> guard(AudioRenderLock());
      if (renderSource) renderSource(out, static_cast<int>(want), client->rate_);
    }
    client->taken_.fetch_add(want, std::memory_order_acq_rel);
    // Only the callback thread touches lastCallback_; the first callback has no interval before it.
    const uint64_t now = NowMicroseconds();
    if (client->lastCallback_ != 0 && now > client->lastCallback_) {
      wallMicroseconds.fetch_add(now - client->lastCallback_, std::memory_order_relaxed);
      outputMicroseconds.fetch_add(want * 1000000 / static_cast<uint64_t>(client->rate_), std::memory_order_relaxed);
    }
    client->lastCallback_ = now;
    if (HANDLE e = client->event_.load()) win::SetEvent(e);
  }

  AudioSubsystem audio_;
  int rate_;
  SDL_AudioDeviceID device_ = 0;
  uint32_t capacity_ = 0;     // frames in the ring
  std::vector<float> ring_;   // capacity_ frames, interleaved
  std::vector<float> staging_;
  std::atomic<uint64_t> written_{0};  // frames ever queued
  std::atomic<uint64_t> read_{0};     // frames ever taken from the ring
  std::atomic<uint64_t> taken_{0};    // frames SDL took, silence included
  uint64_t lastCallback_ = 0;         // callback thread only: when it last ran, in microseconds
  std::atomic<HANDLE> event_{nullptr};
  // Held by the writer from GetBuffer to ReleaseBuffer and by the callback while it drains or fills in.
  std::mutex fill_;
  bool writing_ = false;                  // under fill_, between GetBuffer and ReleaseBuffer
  AudioFillInFunction fillIn_ = nullptr;  // under fill_
  std::atomic<bool> started_{false};  // set on the main thread, read by the polling thread
  bool lostReported_ = false;         // polling thread only
};

RenderClient::RenderClient(AudioClient* owner) : owner_(owner) { owner_->AddRef(); }
RenderClient::~RenderClient() { owner_->Release(); }
HRESULT RenderClient::GetBuffer(UINT frames, BYTE** data) { return owner_->GetRingBuffer(frames, data); }
HRESULT RenderClient::ReleaseBuffer(UINT frames, DWORD flags) { return owner_->ReleaseRingBuffer(frames, flags); }

FillInService::FillInService(AudioClient* owner) : owner_(owner) { owner_->AddRef(); }
FillInService::~FillInService() { owner_->Release(); }
HRESULT FillInService::SetFillInSource(AudioFillInFunction fill) {
  owner_->SetFillIn(fill);
  return S_OK;
}

AudioClock::AudioClock(AudioClient* owner) : owner_(owner) { owner_->AddRef(); }
AudioClock::~AudioClock() { owner_->Release(); }
HRESULT AudioClock::GetFrequency(ULONGLONG* frequency) {
  if (!frequency) return E_POINTER;
  *frequency = static_cast<ULONGLONG>(owner_->Rate());
  return S_OK;
}
HRESULT AudioClock::GetPosition(ULONGLONG* position, ULONGLONG* counterPosition) {
  if (!position) return E_POINTER;
  *position = owner_->FramesTaken();
  if (counterPosition) *counterPosition = 0;
  return S_OK;
}

class PropertyStore final : public ComObject<IPropertyStore> {
 public:
  explicit PropertyStore(std::u16string name) : name_(std::move(name)) {}
  HRESULT QueryInterface(const GUID& id, void** object) override {
    static constexpr GUID kOwn{0x5A0DA021, 0x7A52, 0x4E10, {0x9A, 0x21, 'Z', 'A', 'R', 'V', 'A', 'U'}};
    return Answer(id, kOwn, object);
  }
  HRESULT GetValue(const PROPERTYKEY& key, PROPVARIANT* value) override {
    if (!value) return E_POINTER;
    value->vt = VT_EMPTY;
    value->pwszVal = nullptr;
    if (!IsEqualGUID(key.fmtid, PKEY_Device_FriendlyName.fmtid) || key.pid != PKEY_Device_FriendlyName.pid) return S_OK;
    auto* text = static_cast<char16_t*>(win::CoTaskMemAlloc((name_.size() + 1) * sizeof(char16_t)));
    if (!text) return E_OUTOFMEMORY;
    std::copy(name_.begin(), name_.end(), text);
    text[name_.size()] = 0;
    value->vt = VT_LPWSTR;
    value->pwszVal = text;
    return S_OK;
  }

 private:
  std::u16string name_;
};

std::u16string Widen(const std::string& s) {
  std::u16string out;
  for (unsigned char c : s) out.push_back(c < 0x80 ? c : u'?');
  return out;
}

class AudioDevice final : public ComObject<IMMDevice> {
 public:
  HRESULT QueryInterface(const GUID& id, void** object) override {
    static constexpr GUID kOwn{0x5A0DA022, 0x7A52, 0x4E10, {0x9A, 0x22, 'Z', 'A', 'R', 'V', 'A', 'U'}};
    return Answer(id, kOwn, object);
  }
  HRESULT Activate(const GUID& id, DWORD, void*, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!IsEqualGUID(id, IID_IAudioClient)) return E_NOINTERFACE;
    auto* client = new (std::nothrow) AudioClient();
    if (!client) return E_OUTOFMEMORY;
    *object = static_cast<IAudioClient*>(client);
    return S_OK;
  }
  HRESULT OpenPropertyStore(DWORD, IPropertyStore** store) override {
    if (!store) return E_POINTER;
    const char* driver = SDL_GetCurrentAudioDriver();
    std::string name = std::string("SDL ") + (driver ? driver : "?");
    *store = new (std::nothrow) PropertyStore(Widen(name));
    return *store ? S_OK : E_OUTOFMEMORY;
  }
  bool Usable() const { return audio_.up; }

 private:
  AudioSubsystem audio_;
};

class DeviceEnumerator final : public ComObject<IMMDeviceEnumerator> {
 public:
  HRESULT QueryInterface(const GUID& id, void** object) override { return Answer(id, IID_IMMDeviceEnumerator, object); }
  HRESULT GetDefaultAudioEndpoint(EDataFlow flow, ERole, IMMDevice** device) override {
    if (!device) return E_POINTER;
    *device = nullptr;
    if (flow != eRender) return E_NOTFOUND;
    auto* d = new (std::nothrow) AudioDevice();
    if (!d) return E_OUTOFMEMORY;
    if (!d->Usable()) {
      d->Release();
      SayPlayingWithoutSound(SDL_GetError());
      return E_NOTFOUND;
    }
    *device = d;
    return S_OK;
  }
  HRESULT RegisterEndpointNotificationCallback(D_IMMNotificationClient* client) override {
    if (!client) return E_POINTER;
    std::lock_guard<std::mutex> guard(notificationLock);
    client->AddRef();
    notificationClients.push_back(client);
    return S_OK;
  }
  HRESULT UnregisterEndpointNotificationCallback(D_IMMNotificationClient* client) override {
    std::lock_guard<std::mutex> guard(notificationLock);
    auto it = std::find(notificationClients.begin(), notificationClients.end(), client);
    if (it == notificationClients.end()) return E_NOTFOUND;
    notificationClients.erase(it);
    client->Release();
    return S_OK;
  }
};

HRESULT CreateDeviceEnumerator(const GUID& interfaceId, void** object) {
  auto* e = new (std::nothrow) DeviceEnumerator();
  if (!e) return E_OUTOFMEMORY;
  HRESULT r = e->QueryInterface(interfaceId, object);
  e->Release();
  return r;
}

}  // namespace

PLATFORM_DEFINE_COM_CLASSES(AudioDeviceClasses, PLATFORM_COM_CLASS{&CLSID_MMDeviceEnumerator, CreateDeviceEnumerator});

std::mutex& AudioRenderLock() {
  static std::mutex lock;
  return lock;
}

void SetAudioRenderSource(AudioRenderFunction render) {
  std::lock_guard<std::mutex> guard(AudioRenderLock());
  renderSource = render;
}

// Test hook: tell the registered clients that the default render device changed, as a device removal does.
void PlatformAudioSignalDeviceChange() { NotifyDefaultDeviceChanged(); }
uint64_t PlatformAudioFramesFilledIn() { return framesFilledIn.load(std::memory_order_relaxed); }

void PlatformAudioOutputClock(uint64_t* output, uint64_t* wall) {
  if (output) *output = outputMicroseconds.load(std::memory_order_relaxed);
  if (wall) *wall = wallMicroseconds.load(std::memory_order_relaxed);
}

void PlatformEndAudioThreads() {
  std::vector<SDL_AudioDeviceID> ids;
  {
    std::lock_guard<std::mutex> g(Open().lock);
    ids.swap(Open().ids);
  }
  // Closing waits for the device's thread; a callback under way finishes first.
  for (SDL_AudioDeviceID id : ids) SDL_CloseAudioDevice(id);
}

void PlatformAudioRenderSourceInto(float* out, int frames, int rate) {
  std::lock_guard<std::mutex> guard(AudioRenderLock());
  if (renderSource) renderSource(out, frames, rate);
}
