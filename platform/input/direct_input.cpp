// The DirectInput 8 stand-in: the system keyboard and mouse, and every SDL joystick as a game controller.
// Devices keep DirectInput's rules where the library leans on them: a device must have a data format and be
// acquired before it can be read; a foreground cooperative level cannot be acquired while another window is in
// front; a joystick that is gone reports lost input; axis ranges and dead zones are properties of the device.
#include "platform/input/input_devices.h"
#include "platform/include/platform_modules.h"
#include "platform/include/win_user.h"

#include <atomic>
#include <cstring>

// Each format is checked only by its dwDataSize: SetDataFormat accepts any DIDATAFORMAT whose size
// matches the device's own, and GetDeviceState demands a buffer of exactly that size, which is 256
// bytes for the keyboard, DIMOUSESTATE2 for the mouse and DIJOYSTATE for joysticks.
const DIDATAFORMAT c_dfDIKeyboard{sizeof(DIDATAFORMAT), 256};
const DIDATAFORMAT c_dfDIMouse2{sizeof(DIDATAFORMAT), sizeof(DIMOUSESTATE2)};
const DIDATAFORMAT c_dfDIJoystick{sizeof(DIDATAFORMAT), sizeof(DIJOYSTATE)};

namespace {

// Reported as both the instance and the product name of a joystick that IsXInputDevice picks as an
// XInput pad, in place of the name SDL gives it.
constexpr char16_t kXInputPadName[] = u"Controller (XBOX 360 For Windows)";

// Reference counting shared by every object here.
template <class Interface>
class Counted : public Interface {
 public:
  // Answers only IUnknown and the interface the subclass names through OwnId; on success the
  // caller gets a new reference, and on failure the out pointer is cleared.
  HRESULT QueryInterface(const GUID& id, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualGUID(id, IID_IUnknown) || IsEqualGUID(id, OwnId())) {
      AddRef();
      *object = static_cast<Interface*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++references_; }
  // The object deletes itself when the last reference goes; the returned count comes from the
  // atomic decrement itself, so it is right even when another thread releases at the same time.
  ULONG Release() override {
    ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~Counted() = default;
  virtual const GUID& OwnId() const = 0;

 private:
  // Starts at 1, so the code that calls new holds the first reference; this is why CreateDevice,
  // CreateEffect and CreateDirectInput hand out new objects without AddRef.
  std::atomic<ULONG> references_{1};
};

// Packs the SDL instance id into Data1 and fills the rest with fixed values, so the id can be read
// back from Data1 (as CreateDevice does) and the fixed part marks the GUID as one made here.
GUID InstanceGuidOf(SDL_JoystickID instance) {
  return GUID{static_cast<uint32_t>(instance), 0x7A52, 0x4A4F, {'Z', 'A', 'R', 'V', 'J', 'O', 'Y', '0'}};
}

// Rebuilds the GUID from its own Data1 and compares every field, so only GUIDs made by
// InstanceGuidOf pass; GUID_SysKeyboard, GUID_SysMouse and other GUIDs differ in the fixed fields.
bool IsJoystickInstanceGuid(const GUID& g) {
  GUID probe = InstanceGuidOf(static_cast<SDL_JoystickID>(g.Data1));
  return IsEqualGUID(probe, g);
}

// The device index of a joystick instance, -1 when it is gone.
int DeviceIndexOf(SDL_JoystickID instance) {
  // SDL device indices shift when devices come and go, while an instance id stays with one device,
  // so the index is searched for on each call rather than kept.
  int n = input::DeviceCount();
  for (int i = 0; i < n; ++i) {
    if (SDL_JoystickGetDeviceInstanceID(i) == instance) return i;
  }
  return -1;
}

void FillJoystickInstance(int deviceIndex, DIDEVICEINSTANCEW* info) {
  // Zeroed first so that every field not set below reads as zero.
  std::memset(info, 0, sizeof(*info));
  info->dwSize = sizeof(*info);
  info->guidInstance = InstanceGuidOf(SDL_JoystickGetDeviceInstanceID(deviceIndex));
  uint32_t vendor = SDL_JoystickGetDeviceVendor(deviceIndex), product = SDL_JoystickGetDeviceProduct(deviceIndex);
  // The product id goes in the upper 16 bits of Data1 and the vendor id in the lower: vendor
  // 0x1234 with product 0x5678 gives 0x56781234.
  info->guidProduct = GUID{product << 16 | vendor, 0, 0, {0, 0, 'P', 'I', 'D', 'V', 'I', 'D'}};
  info->dwDevType = SDL_IsGameController(deviceIndex) ? DI8DEVTYPE_GAMEPAD : DI8DEVTYPE_JOYSTICK;
  if (input::IsXInputDevice(deviceIndex)) {
    // sizeof(kXInputPadName) counts the terminating zero, so the copied name ends properly.
    std::memcpy(info->tszInstanceName, kXInputPadName, sizeof(kXInputPadName));
    std::memcpy(info->tszProductName, kXInputPadName, sizeof(kXInputPadName));
  } else {
    // 260 is the length of each name field in WCHARs; CopyName cuts longer names and always
    // terminates them.
    input::CopyName(SDL_JoystickNameForIndex(deviceIndex), info->tszInstanceName, 260);
    input::CopyName(SDL_JoystickNameForIndex(deviceIndex), info->tszProductName, 260);
  }
  info->wUsagePage = 1;
  // HID usage page 1, with usage 5 for a game controller and 4 otherwise, following the same
  // choice that set dwDevType.
  info->wUsage = SDL_IsGameController(deviceIndex) ? 5 : 4;
}

// What keyboard, mouse and joystick devices share: format, cooperative level, acquisition, notification.
class Device : public Counted<IDirectInputDevice8W> {
 public:
  // Only the size is compared, so any format that describes a block of the same size passes; the
  // format cannot change while the device is acquired.
  HRESULT SetDataFormat(const DIDATAFORMAT* format) override {
    if (!format || format->dwDataSize != Format().dwDataSize) return DIERR_INVALIDPARAM;
    if (acquired_) return DIERR_ACQUIRED;
    formatSet_ = true;
    return DI_OK;
  }
  // Exactly one of exclusive and nonexclusive and exactly one of foreground and background must be
  // set, so DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE | DISCL_BACKGROUND fails, and so does a
  // foreground level with no window. The level is not checked against acquisition and takes effect
  // at the next Acquire.
  HRESULT SetCooperativeLevel(HWND window, DWORD flags) override {
    bool exclusive = (flags & DISCL_EXCLUSIVE) != 0, nonExclusive = (flags & DISCL_NONEXCLUSIVE) != 0;
    bool foreground = (flags & DISCL_FOREGROUND) != 0, background = (flags & DISCL_BACKGROUND) != 0;
    if (exclusive == nonExclusive || foreground == background) return DIERR_INVALIDPARAM;
    if (foreground && !window) return DIERR_INVALIDPARAM;
    window_ = window;
    flags_ = flags;
    return DI_OK;
  }
  // The handle is passed on to the shared input state at once through ApplyEvent, which is why it
  // cannot change while the device is acquired.
  HRESULT SetEventNotification(HANDLE event) override {
    if (acquired_) return DIERR_ACQUIRED;
    event_ = event;
    ApplyEvent(event);
    return DI_OK;
  }
  // The checks run in this order: without a format nothing else is tried, and a device that is
  // already acquired still reports DIERR_OTHERAPPHASPRIO when its foreground window has lost the
  // front, though it stays acquired.
  HRESULT Acquire() override {
    if (!formatSet_) return DIERR_INVALIDPARAM;
    if (!Present()) return DIERR_INPUTLOST;
    if ((flags_ & DISCL_FOREGROUND) && win::GetForegroundWindow() != window_) return DIERR_OTHERAPPHASPRIO;
    // S_FALSE tells the caller the device was already acquired; nothing changes.
    if (acquired_) return S_FALSE;
    acquired_ = true;
    return DI_OK;
  }
  HRESULT Unacquire() override {
    if (!acquired_) return DI_NOEFFECT;
    acquired_ = false;
    return DI_OK;
  }
  // Nothing needs polling, because GetDeviceState reads fresh state itself, so an acquired device
  // reports DI_NOEFFECT.
  HRESULT Poll() override { return acquired_ ? DI_NOEFFECT : DIERR_NOTACQUIRED; }
  HRESULT GetDeviceState(DWORD size, void* data) override {
    if (!data || size != Format().dwDataSize) return DIERR_INVALIDPARAM;
    if (!acquired_) return DIERR_NOTACQUIRED;
    // A device that has gone loses its acquisition here, so the caller must Acquire again, and
    // Acquire keeps failing with DIERR_INPUTLOST while Present is false.
    if (!Present()) {
      acquired_ = false;
      return DIERR_INPUTLOST;
    }
    ReadState(data);
    return DI_OK;
  }
  HRESULT SetProperty(uintptr_t property, const DIPROPHEADER* header) override {
    if (!header) return DIERR_INVALIDPARAM;
    if (property == DIPROP_BUFFERSIZE) return DI_OK;  // no buffered data is read here; the size is accepted
    return DIERR_UNSUPPORTED;
  }
  // Keyboard and mouse have no effects; JoystickDevice overrides this.
  HRESULT CreateEffect(const GUID&, const DIEFFECT*, IDirectInputEffect** out, IUnknown*) override {
    if (out) *out = nullptr;
    return DIERR_UNSUPPORTED;
  }

 protected:
  ~Device() override = default;
  const GUID& OwnId() const override { return IID_IDirectInputDevice8W; }
  virtual const DIDATAFORMAT& Format() const = 0;
  // Keyboard and mouse are always present; JoystickDevice is the one override.
  virtual bool Present() const { return true; }
  virtual void ReadState(void* data) = 0;
  virtual void ApplyEvent(HANDLE event) = 0;
  HANDLE event_ = nullptr;

 private:
  bool formatSet_ = false;
  bool acquired_ = false;
  HWND window_ = nullptr;
  // With this default, a device whose level was never set is acquired without the foreground
  // check.
  DWORD flags_ = DISCL_NONEXCLUSIVE | DISCL_BACKGROUND;
};

// The capabilities of the system keyboard or mouse: attached, of type `devType`, with these axes and buttons.
HRESULT SystemDeviceCapabilities(DIDEVCAPS* caps, DWORD devType, DWORD axes, DWORD buttons) {
  if (!caps) return DIERR_INVALIDPARAM;
  // dwPOVs and every other field not set below stay zero.
  std::memset(caps, 0, sizeof(*caps));
  caps->dwSize = sizeof(*caps);
  caps->dwFlags = DIDC_ATTACHED;
  caps->dwDevType = devType;
  caps->dwAxes = axes;
  caps->dwButtons = buttons;
  return DI_OK;
}

// The description of the system keyboard or mouse: one GUID for instance and product, one name for both.
template <size_t N>
HRESULT SystemDeviceInfo(DIDEVICEINSTANCEW* info, const GUID& guid, DWORD devType, const char16_t (&name)[N]) {
  // Checked at compile time on the literal passed in, terminating zero included.
  static_assert(sizeof(name) <= sizeof(info->tszInstanceName), "the name must fit its field");
  if (!info) return DIERR_INVALIDPARAM;
  std::memset(info, 0, sizeof(*info));
  info->dwSize = sizeof(*info);
  info->guidInstance = info->guidProduct = guid;
  info->dwDevType = devType;
  std::memcpy(info->tszInstanceName, name, sizeof(name));
  std::memcpy(info->tszProductName, name, sizeof(name));
  return DI_OK;
}

class KeyboardDevice final : public Device {
 public:
  HRESULT GetCapabilities(DIDEVCAPS* caps) override {
    // The keyboard reports 128 buttons and no axes.
    return SystemDeviceCapabilities(caps, DI8DEVTYPE_KEYBOARD, 0, 128);
  }
  HRESULT GetDeviceInfo(DIDEVICEINSTANCEW* info) override {
    return SystemDeviceInfo(info, GUID_SysKeyboard, DI8DEVTYPE_KEYBOARD, u"Keyboard");
  }

 protected:
  const DIDATAFORMAT& Format() const override { return c_dfDIKeyboard; }
  void ReadState(void* data) override { input::KeyCodeState(static_cast<BYTE*>(data)); }
  void ApplyEvent(HANDLE event) override { input::SetKeyboardEvent(event); }

 public:
  // There is one keyboard notification slot, so destroying any keyboard device clears the event,
  // whichever device set it.
  ~KeyboardDevice() override { input::SetKeyboardEvent(nullptr); }
};

class MouseDevice final : public Device {
 public:
  HRESULT GetCapabilities(DIDEVCAPS* caps) override { return SystemDeviceCapabilities(caps, DI8DEVTYPE_MOUSE, 3, 8); }
  HRESULT GetDeviceInfo(DIDEVICEINSTANCEW* info) override {
    return SystemDeviceInfo(info, GUID_SysMouse, DI8DEVTYPE_MOUSE, u"Mouse");
  }

 protected:
  const DIDATAFORMAT& Format() const override { return c_dfDIMouse2; }
  // Each read takes and clears the movement summed since the previous read, so two mouse devices
  // reading in turn split the movement between them; lZ is the wheel, in 120 units per notch.
  void ReadState(void* data) override {
    DIMOUSESTATE2 s{};
    input::TakeMouseMovement(&s.lX, &s.lY, &s.lZ);
    uint32_t buttons = input::HeldMouseButtons();
    // Bit i of the held buttons becomes button i, set to 0x80 when down: a held right button (bit
    // 1) sets rgbButtons[1].
    for (int i = 0; i < 8; ++i) s.rgbButtons[i] = (buttons & (1u << i)) ? 0x80 : 0;
    std::memcpy(data, &s, sizeof(s));
  }
  void ApplyEvent(HANDLE) override {}  // the library reads the mouse without notification
};

class Effect final : public Counted<IDirectInputEffect> {
 public:
  // The effect keeps only the instance id and looks the joystick up again on each Start and Stop,
  // so once the device is unplugged Start reports DIERR_INPUTLOST and Stop only clears playing_.
  explicit Effect(SDL_JoystickID instance) : instance_(instance) {}
  HRESULT SetParameters(const DIEFFECT* effect, DWORD flags) override {
    if (!effect) return DIERR_INVALIDPARAM;
    // Parameters other than the type-specific block are accepted and ignored.
    if ((flags & DIEP_TYPESPECIFICPARAMS) && effect->lpvTypeSpecificParams) {
      // Both parameter blocks begin with the magnitude, which is all the motors use.
      if (effect->cbTypeSpecificParams < sizeof(LONG)) return DIERR_INVALIDPARAM;
      LONG magnitude;
      std::memcpy(&magnitude, effect->lpvTypeSpecificParams, sizeof(magnitude));
      magnitude_ = magnitude;
      // A playing effect takes the new magnitude at once by starting again.
      if (playing_) Start(1, 0);
    }
    return DI_OK;
  }
  HRESULT Start(DWORD, DWORD) override {
    SDL_Joystick* j = input::JoystickOfInstance(instance_);
    if (!j) return DIERR_INPUTLOST;
    // Only the size of the magnitude matters, clamped to 10000: -3000 and 3000 rumble alike, and
    // 5000 gives 5000 * 65535 / 10000 = 32767. The product stays below 2^31 because m is at most
    // 10000.
    LONG m = magnitude_ < 0 ? -magnitude_ : magnitude_;
    if (m > 10000) m = 10000;
    Uint16 strength = static_cast<Uint16>(m * 65535 / 10000);
    // Both motors get the same strength; a nonzero strength runs for 0xFFFF milliseconds, and zero
    // stops the rumble.
    SDL_JoystickRumble(j, strength, strength, strength ? 0xFFFF : 0);
    playing_ = true;
    return DI_OK;
  }
  HRESULT Stop() override {
    if (SDL_Joystick* j = input::JoystickOfInstance(instance_)) SDL_JoystickRumble(j, 0, 0, 0);
    playing_ = false;
    return DI_OK;
  }
  // Unload only stops the rumble; the effect object stays usable.
  HRESULT Unload() override { return Stop(); }

 protected:
  const GUID& OwnId() const override { return IID_IDirectInputEffect; }

 private:
  SDL_JoystickID instance_;
  LONG magnitude_ = 0;
  bool playing_ = false;
};

class JoystickDevice final : public Device {
 public:
  // Every axis starts with the range 0 to 65535 and no dead zone until SetProperty changes it.
  explicit JoystickDevice(SDL_JoystickID instance) : instance_(instance) {
    for (auto& r : ranges_) r = Range{0, 65535};
  }
  HRESULT GetCapabilities(DIDEVCAPS* caps) override {
    if (!caps) return DIERR_INVALIDPARAM;
    SDL_Joystick* j = input::JoystickOfInstance(instance_);
    if (!j) return DIERR_INPUTLOST;
    std::memset(caps, 0, sizeof(*caps));
    caps->dwSize = sizeof(*caps);
    // Force feedback is reported only when SDL says the joystick can rumble, the same test
    // CreateEffect makes.
    caps->dwFlags = DIDC_ATTACHED | (SDL_JoystickHasRumble(j) ? DIDC_FORCEFEEDBACK : 0);
    caps->dwDevType = DI8DEVTYPE_JOYSTICK;
    // The counts are cut to what DIJOYSTATE can carry: 8 axes, 32 buttons and 4 POVs.
    caps->dwAxes = static_cast<DWORD>(Clamp(SDL_JoystickNumAxes(j), 8));
    caps->dwButtons = static_cast<DWORD>(Clamp(SDL_JoystickNumButtons(j), 32));
    caps->dwPOVs = static_cast<DWORD>(Clamp(SDL_JoystickNumHats(j), 4));
    return DI_OK;
  }
  HRESULT GetDeviceInfo(DIDEVICEINSTANCEW* info) override {
    if (!info) return DIERR_INVALIDPARAM;
    int index = DeviceIndexOf(instance_);
    if (index < 0) return DIERR_INPUTLOST;
    FillJoystickInstance(index, info);
    return DI_OK;
  }
  // Buffer size is accepted as in Device; range and dead zone are kept per axis and used by
  // ReadState.
  HRESULT SetProperty(uintptr_t property, const DIPROPHEADER* header) override {
    if (!header) return DIERR_INVALIDPARAM;
    if (property == DIPROP_BUFFERSIZE) return DI_OK;
    if (property != DIPROP_RANGE && property != DIPROP_DEADZONE) return DIERR_UNSUPPORTED;
    int first = 0, last = kAxes - 1;
    // With DIPH_BYOFFSET, dwObj is an offset into DIJOYSTATE, whose eight LONG axes lie at 0, 4,
    // up to 28, so offset 8 selects axis 2 (lZ). Offsets that are not multiples of 4, or that lie
    // past the sliders, are refused. DIPH_DEVICE keeps all eight axes.
    if (header->dwHow == DIPH_BYOFFSET) {
      if (header->dwObj % 4 != 0 || header->dwObj / 4 >= static_cast<DWORD>(kAxes)) return DIERR_INVALIDPARAM;
      first = last = static_cast<int>(header->dwObj / 4);
    } else if (header->dwHow != DIPH_DEVICE) {
      return DIERR_INVALIDPARAM;
    }
    if (property == DIPROP_RANGE) {
      // dwSize guards the cast: the header must belong to a structure at least as large as the one
      // read through it.
      if (header->dwSize < sizeof(DIPROPRANGE)) return DIERR_INVALIDPARAM;
      const DIPROPRANGE* r = reinterpret_cast<const DIPROPRANGE*>(header);
      // An empty or reversed range is refused, so max - min in ScaleAxis is always positive.
      if (r->lMin >= r->lMax) return DIERR_INVALIDPARAM;
      for (int a = first; a <= last; ++a) ranges_[a] = Range{r->lMin, r->lMax};
    } else {
      if (header->dwSize < sizeof(DIPROPDWORD)) return DIERR_INVALIDPARAM;
      DWORD dz = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
      // The dead zone is in hundredths of a percent of the travel, 0 to 10000.
      if (dz > 10000) return DIERR_INVALIDPARAM;
      for (int a = first; a <= last; ++a) deadZones_[a] = dz;
    }
    return DI_OK;
  }
  // Only Sine and ConstantForce are made, both played as plain rumble; the new effect carries the
  // reference handed to the caller.
  HRESULT CreateEffect(const GUID& effectId, const DIEFFECT* effect, IDirectInputEffect** out, IUnknown* outer) override {
    if (!out) return DIERR_INVALIDPARAM;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    SDL_Joystick* j = input::JoystickOfInstance(instance_);
    if (!j) return DIERR_INPUTLOST;
    if (!SDL_JoystickHasRumble(j)) return DIERR_UNSUPPORTED;
    if (!IsEqualGUID(effectId, GUID_Sine) && !IsEqualGUID(effectId, GUID_ConstantForce)) return DIERR_UNSUPPORTED;
    Effect* e = new Effect(instance_);
    // The initial parameters are applied as type-specific ones, so the magnitude is set, but the
    // effect does not start until Start is called.
    if (effect) e->SetParameters(effect, DIEP_TYPESPECIFICPARAMS);
    *out = e;
    return DI_OK;
  }

  // One axis value in the range, with the dead zone around the centre (64-bit: the products pass 2^31).
  static LONG ScaleAxis(Sint16 raw, LONG min, LONG max, DWORD deadZone) {
    // Doubling keeps the centre exact: raw -32768 gives -65535, 32767 gives 65535 and 0 gives 1,
    // so each half of the travel spans 65535 steps.
    int64_t d = 2 * (static_cast<int64_t>(raw) + 32768) - 65535;  // -65535 .. 65535
    int64_t half2 = static_cast<int64_t>(max) - min;               // twice the half range
    // The dead zone in the same doubled units: 1000 (10%) gives 6553, so magnitudes up to 6553
    // read as the centre.
    int64_t dz = static_cast<int64_t>(deadZone) * 65535 / 10000;
    int64_t magnitude = d < 0 ? -d : d;
    int64_t offset2 = 0;  // twice the offset from the centre
    // The travel beyond the dead zone is stretched over the whole half range. At 10000, dz is
    // 65535, no magnitude exceeds it, the division is never reached, and the axis always reads the
    // centre.
    if (magnitude > dz) offset2 = (magnitude - dz) * half2 / (65535 - dz);
    if (d < 0) offset2 = -offset2;
    // With the default range 0..65535 and no dead zone, raw 32767 gives (0 + 65535 + 65535) / 2 =
    // 65535, raw -32768 gives 0 and raw 0 gives 32768; with the range -1000..1000, raw 32767 gives
    // 1000.
    return static_cast<LONG>((2 * static_cast<int64_t>(min) + half2 + offset2) / 2);
  }

 protected:
  // The joystick notification slot is kept per instance, so destroying any device of that instance
  // clears it.
  ~JoystickDevice() override { input::SetJoystickEvent(instance_, nullptr); }
  const DIDATAFORMAT& Format() const override { return c_dfDIJoystick; }
  // JoystickOfInstance finds only joysticks that JoystickAt opened, which CreateDevice does before
  // making the device, and it stops finding them once SDL reports them detached.
  bool Present() const override { return input::JoystickOfInstance(instance_) != nullptr; }
  void ApplyEvent(HANDLE event) override { input::SetJoystickEvent(instance_, event); }
  void ReadState(void* data) override {
    // SDL's joystick state is refreshed first so the axis, hat and button reads below are current.
    // This can also close a joystick that has just gone, and j may then be null, which yields a
    // centred state with no buttons.
    input::UpdateDevices();
    DIJOYSTATE s{};
    SDL_Joystick* j = input::JoystickOfInstance(instance_);
    // Listed in DIJOYSTATE order, so index a is the axis that SetProperty selects with offset 4 *
    // a.
    LONG* axes[kAxes] = {&s.lX, &s.lY, &s.lZ, &s.lRx, &s.lRy, &s.lRz, &s.rglSlider[0], &s.rglSlider[1]};
    int axisCount = j ? SDL_JoystickNumAxes(j) : 0;
    for (int a = 0; a < kAxes; ++a) {
      // An axis the joystick lacks reads raw 0, which ScaleAxis maps to about the centre (32768 in
      // the default range).
      Sint16 raw = a < axisCount ? SDL_JoystickGetAxis(j, a) : 0;
      *axes[a] = ScaleAxis(raw, ranges_[a].min, ranges_[a].max, deadZones_[a]);
    }
    int hats = j ? SDL_JoystickNumHats(j) : 0;
    // Hats the joystick lacks, and any past the fourth, read 0xFFFFFFFF, the centred POV.
    for (int h = 0; h < 4; ++h) s.rgdwPOV[h] = h < hats ? input::HatToPov(SDL_JoystickGetHat(j, h)) : 0xFFFFFFFFu;
    int buttons = j ? SDL_JoystickNumButtons(j) : 0;
    // Buttons past the joystick's count stay 0 from the zeroed state.
    for (int b = 0; b < 32 && b < buttons; ++b) s.rgbButtons[b] = SDL_JoystickGetButton(j, b) ? 0x80 : 0;
    std::memcpy(data, &s, sizeof(s));
  }

 private:
  static constexpr int kAxes = 8;  // X, Y, Z, Rx, Ry, Rz and the two sliders
  struct Range {
    LONG min, max;
  };
  static int Clamp(int v, int max) { return v < 0 ? 0 : (v > max ? max : v); }
  SDL_JoystickID instance_;
  Range ranges_[kAxes];
  DWORD deadZones_[kAxes] = {};
};

class DirectInput final : public Counted<IDirectInput8W> {
 public:
  // Only the version this code was built for is accepted; until Initialize succeeds, CreateDevice
  // and EnumDevices return DIERR_NOTINITIALIZED.
  HRESULT Initialize(HINSTANCE, DWORD version) override {
    if (version != DIRECTINPUT_VERSION) return DIERR_INVALIDPARAM;
    if (!input::Start()) return DIERR_NOTINITIALIZED;
    initialised_ = true;
    return DI_OK;
  }
  HRESULT CreateDevice(const GUID& id, IDirectInputDevice8W** device, IUnknown* outer) override {
    if (!device) return DIERR_INVALIDPARAM;
    *device = nullptr;
    if (!initialised_) return DIERR_NOTINITIALIZED;
    if (outer) return CLASS_E_NOAGGREGATION;
    if (IsEqualGUID(id, GUID_SysKeyboard)) {
      *device = new KeyboardDevice();
      return DI_OK;
    }
    if (IsEqualGUID(id, GUID_SysMouse)) {
      *device = new MouseDevice();
      return DI_OK;
    }
    // Devices are updated first so that a joystick that has gone is dropped. JoystickAt then opens
    // and keeps the joystick, which later lets Present and JoystickOfInstance find it. An unknown
    // or departed instance gives DIERR_DEVICENOTREG.
    if (IsJoystickInstanceGuid(id)) {
      input::UpdateDevices();
      SDL_JoystickID instance = static_cast<SDL_JoystickID>(id.Data1);
      int index = DeviceIndexOf(instance);
      if (index < 0 || !input::JoystickAt(index)) return DIERR_DEVICENOTREG;
      *device = new JoystickDevice(instance);
      return DI_OK;
    }
    return DIERR_DEVICENOTREG;
  }
  HRESULT EnumDevices(DWORD deviceClass, LPDIENUMDEVICESCALLBACKW callback, void* data, DWORD) override {
    if (!callback) return DIERR_INVALIDPARAM;
    if (!initialised_) return DIERR_NOTINITIALIZED;
    // Only game controllers are listed: any other class ends at once with DI_OK and no callback.
    if (deviceClass != DI8DEVCLASS_GAMECTRL) return DI_OK;  // keyboards and mice are not enumerated here
    input::UpdateDevices();
    int n = input::DeviceCount();
    for (int i = 0; i < n; ++i) {
      // FillJoystickInstance zeroes and fills the whole structure, so it needs no initialiser.
      DIDEVICEINSTANCEW info;
      FillJoystickInstance(i, &info);
      if (callback(&info, data) == DIENUM_STOP) break;
      n = input::DeviceCount();  // the callback may pump events that remove devices
    }
    return DI_OK;
  }

 protected:
  const GUID& OwnId() const override { return IID_IDirectInput8W; }

 private:
  bool initialised_ = false;
};

// The new object carries the single reference the caller receives and is not yet initialised, so
// Initialize must come before CreateDevice or EnumDevices.
HRESULT CreateDirectInput(const GUID& interfaceId, void** object) {
  if (!IsEqualGUID(interfaceId, IID_IDirectInput8W) && !IsEqualGUID(interfaceId, IID_IUnknown)) return E_NOINTERFACE;
  *object = static_cast<IDirectInput8W*>(new DirectInput());
  return S_OK;
}

}  // namespace

// Lets other code scale an SDL axis value the way joystick devices do, with the same range and
// dead zone rules.
LONG PlatformScaleJoystickAxis(int raw, LONG min, LONG max, DWORD deadZone) {
  return JoystickDevice::ScaleAxis(static_cast<Sint16>(raw), min, max, deadZone);
}

// Pairs CLSID_DirectInput8 with CreateDirectInput in the DirectInputClasses table.
PLATFORM_DEFINE_COM_CLASSES(DirectInputClasses, PLATFORM_COM_CLASS{&CLSID_DirectInput8, CreateDirectInput});
