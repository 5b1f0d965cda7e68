// The ASIO back end: the driver walk, the start, the driver's callbacks and the end.
#include "library/sound/windows/asio_output.h"

#include "library/core/log.h"
#include "library/core/thread_lock.h"
#include "library/core/winapi_system.h"
#include "library/core/winapi_table.h"
#include "library/core/winapi_user.h"
#include "library/sound/sound_buffer.h"
#include "library/sound/sound_mixer.h"
#include "library/sound/sound_play.h"
#include "library/sound/windows/sound_output.h"
#include "platform/include/platform_modules.h"
#include "platform/include/win_audio.h"
#include "platform/include/win_file.h"
#include "platform/include/win_registry.h"

// Read by StartAsioOutput only when useFlag is set: a bufferSize that is not negative is clamped
// into the driver's range, and sampleRate replaces the 44100 Hz request.
ASIO_USER_SETTINGS AsioUserSettings{};
// StartAsioOutput clamps this into 0 to driverCount - 1, so with 3 drivers found an index of 5
// picks driver 2 and -1 picks driver 0.
int32_t AsioDriverIndex = 0;
// driverUsed is -1 whenever no driver object is held; UsedDriver, ReleaseDriver and the callbacks
// all go by it.
ASIO_STATE Asio{};

// Indexed directly by the driver's sample type value. The empty rows have no name, so SampleType
// rejects those values. Each row gives the name, container bits, valid bits, a float flag and a
// big-endian flag.
const ASIO_SAMPLE_TYPE ASIO_SAMPLE_TYPE_TABLE[kAsioSampleTypeCount] = {
    {u"ASIOSTInt16MSB", 16, 16, 0, 1},
    {u"ASIOSTInt24MSB", 24, 24, 0, 1},
    {u"ASIOSTInt32MSB", 32, 32, 0, 1},
    {u"ASIOSTFloat32MSB", 32, 32, 1, 1},
    {u"ASIOSTFloat64MSB", 64, 64, 1, 1},
    {}, {}, {},
    {u"ASIOSTInt32MSB16", 32, 16, 0, 1},
    {u"ASIOSTInt32MSB18", 32, 18, 0, 1},
    {u"ASIOSTInt32MSB20", 32, 20, 0, 1},
    {u"ASIOSTInt32MSB24", 32, 24, 0, 1},
    {}, {}, {}, {},
    {u"ASIOSTInt16LSB", 16, 16, 0, 0},
    {u"ASIOSTInt24LSB", 24, 24, 0, 0},
    {u"ASIOSTInt32LSB", 32, 32, 0, 0},
    {u"ASIOSTFloat32LSB", 32, 32, 1, 0},
    {u"ASIOSTFloat64LSB", 64, 64, 1, 0},
    {}, {}, {},
    {u"ASIOSTInt32LSB16", 32, 16, 0, 0},
    {u"ASIOSTInt32LSB18", 32, 18, 0, 0},
    {u"ASIOSTInt32LSB20", 32, 20, 0, 0},
    {u"ASIOSTInt32LSB24", 32, 24, 0, 0},
    {}, {}, {}, {},
    {u"ASIOSTDSDInt8LSB1", 8, 8, 0, 0},
    {u"ASIOSTDSDInt8MSB1", 8, 8, 0, 1},
};

namespace {

// Counted in characters. The two byte sizes below hold buffers of bytes / 2 + 1 characters.
constexpr DWORD kNameChars = 256;
constexpr DWORD kValueBytes = 256;
constexpr DWORD kPathBytes = 512;

// The registry calls through the function table's wrappers (wide, or narrow with converted texts); RegCloseKey
// is not in the table and is looked up beside it.
struct Registry {
  decltype(&WinAPI_RegOpenKeyW) open = &WinAPI_RegOpenKeyW;
  decltype(&WinAPI_RegEnumKeyW) enumerate = &WinAPI_RegEnumKeyW;
  decltype(&WinAPI_RegOpenKeyExW) openEx = &WinAPI_RegOpenKeyExW;
  decltype(&WinAPI_RegQueryValueExW) query = &WinAPI_RegQueryValueExW;
  decltype(&WinAPI_CharLowerBuffW) lower = &WinAPI_CharLowerBuffW;
  decltype(&win::CLSIDFromString) parseClassId = WINAPI_FN(ole32, CLSIDFromString);
  // Null when advapi32 is not loaded; Close then only clears the handle.
  decltype(&win::RegCloseKey) close = reinterpret_cast<decltype(&win::RegCloseKey)>(
      WinAPI.advapi32.module ? win::GetProcAddress(WinAPI.advapi32.module, "RegCloseKey") : nullptr);

  // The system must offer the wide functions the walk needs, whichever form the wrappers then call.
  bool Complete() const {
    // close is not checked here: without it keys are left open rather than failing the walk.
    return WINAPI_FN(user32, CharLowerBuffW) && WINAPI_FN(advapi32, RegOpenKeyW) &&
           WINAPI_FN(advapi32, RegEnumKeyW) && WINAPI_FN(advapi32, RegOpenKeyExW) &&
           WINAPI_FN(advapi32, RegQueryValueExW) && WINAPI_FN(kernel32, FindFirstFileW) &&
           WINAPI_FN(kernel32, FindClose) && parseClassId;
  }
  // Clearing the key lets closeAll pass keys that were never opened.
  void Close(HKEY& key) const {
    if (key && close) close(key);
    key = nullptr;
  }
  // A string value of at most `bytes` bytes, terminated; false when the call fails.
  bool String(HKEY key, const char16_t* name, char16_t* text, DWORD bytes) const {
    DWORD type = 0;
    // One character is held back so the terminator written below always fits, even when the stored
    // value has none. A 256-byte buffer takes at most 254 bytes, or 127 characters.
    DWORD size = bytes - sizeof(char16_t);
    if (query(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS) return false;
    // size is what the call returned. A value of 10 characters stored with its zero gives 22, so a
    // zero goes at index 11; an odd byte count rounds down.
    text[size / sizeof(char16_t)] = 0;
    return true;
  }
  void Lower(char16_t* text) const {
    // Counts up to the terminator and lowers in place. The driver's clsid and each class name are
    // lowered this way so that SameText, which compares exactly, can match them.
    DWORD n = 0;
    while (text[n]) ++n;
    lower(text, n);
  }
};

bool SameText(const char16_t* a, const char16_t* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

// Copies at most capacity - 1 characters and always terminates. A longer description is cut, not
// rejected.
void CopyText(char16_t* destination, const char16_t* source, size_t capacity) {
  size_t i = 0;
  for (; source[i] && i + 1 < capacity; ++i) destination[i] = source[i];
  destination[i] = 0;
}

bool FileExists(const char16_t* path) {
  WIN32_FIND_DATAW data{};
  HANDLE find = WinAPI_FindFirstFileW(path, &data);
  if (find == INVALID_HANDLE_VALUE || !find) return false;
  WINAPI_FN(kernel32, FindClose)(find);
  // A directory at the path does not count as the driver file.
  return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Walks one driver's subkey; false when a registry call fails, which ends the walk.
bool AddDriver(const Registry& reg, HKEY asioKey, int index) {
  char16_t keyName[kNameChars + 1] = {};
  if (reg.enumerate(asioKey, static_cast<DWORD>(index), keyName, kNameChars) != ERROR_SUCCESS) return false;
  LogWriteFormatUTF16LE(u"ASIOドライバNo.%d のドライバキー名は %s です", index, keyName);
  HKEY driverKey = nullptr, clsidRoot = nullptr, classKey = nullptr, pathKey = nullptr;
  // Keys are closed in the reverse order of opening; keys not yet opened are null and skipped.
  auto closeAll = [&] {
    reg.Close(pathKey);
    reg.Close(classKey);
    reg.Close(clsidRoot);
    reg.Close(driverKey);
  };
  // The comma returns false after closing whatever is open.
  if (reg.openEx(asioKey, keyName, 0, KEY_READ, &driverKey) != ERROR_SUCCESS) return closeAll(), false;
  LogWriteFormatUTF16LE(u"ASIOドライバNo.%d のドライバキー階層の取得に成功しました", index);
  char16_t clsidText[kValueBytes / 2 + 1] = {};
  if (!reg.String(driverKey, u"clsid", clsidText, kValueBytes)) return closeAll(), false;
  reg.Lower(clsidText);
  LogWriteFormatUTF16LE(u"ASIOドライバNo.%d のCLSIDは %s です", index, clsidText);
  if (reg.open(HKEY_CLASSES_ROOT, u"clsid", &clsidRoot) != ERROR_SUCCESS) return closeAll(), false;
  char16_t className[kNameChars + 1] = {};
  // Scans every subkey of HKEY_CLASSES_ROOT\clsid in order until one equals the lowered clsid
  // text. Running off the end makes enumerate fail.
  for (DWORD j = 0;; ++j) {
    if (reg.enumerate(clsidRoot, j, className, kNameChars) != ERROR_SUCCESS) return closeAll(), false;
    // Makes sure the name is terminated before Lower and SameText walk it.
    className[kNameChars] = 0;
    reg.Lower(className);
    if (SameText(className, clsidText)) break;
  }
  LogWriteFormatUTF16LE(u"ASIOドライバNo.%d のCLSIDの情報を発見しました", index);
  if (reg.openEx(clsidRoot, className, 0, KEY_READ, &classKey) != ERROR_SUCCESS) return closeAll(), false;
  LogWriteFormatUTF16LE(u"ASIOドライバNo.%d のCLSIDの情報階層の取得に成功しました", index);
  if (reg.openEx(classKey, u"InprocServer32", 0, KEY_READ, &pathKey) != ERROR_SUCCESS) return closeAll(), false;
  LogWriteFormatUTF16LE(u"ASIOドライバNo.%d のドライバのパスキーの取得に成功しました", index);
  char16_t path[kPathBytes / 2 + 1] = {};
  // A null value name reads the key's default value, which holds the server path.
  if (!reg.String(pathKey, nullptr, path, kPathBytes)) return closeAll(), false;
  LogWriteFormatUTF16LE(u"ASIOドライバNo.%d のドライバのパスは %s です", index, path);
  // Only drivers whose file exists are listed, so list positions can differ from registry indices.
  if (FileExists(path)) {
    LogWriteFormatUTF16LE(u"ASIOドライバNo.%d のドライバDllの存在が確認できました", index);
    // EnumerateDrivers stops before driverCount reaches kAsioMaxDrivers, so this slot is in range.
    ASIO_DRIVER_ENTRY& entry = Asio.drivers[Asio.driverCount];
    entry = ASIO_DRIVER_ENTRY{};
    reg.parseClassId(clsidText, &entry.classId);
    char16_t description[kValueBytes / 2 + 1] = {};
    // Without a description value, the registry key name becomes the listed name.
    CopyText(entry.name, reg.String(driverKey, u"description", description, kValueBytes) ? description : keyName,
             sizeof(entry.name) / sizeof(entry.name[0]));
    ++Asio.driverCount;
    LogWriteFormatUTF16LE(u"ASIOドライバNo.%d のドライバをリストに追加しました", index);
  } else {
    LogWriteFormatUTF16LE(u"ASIOドライバNo.%d のドライバDllの存在が確認できませんでした", index);
  }
  closeAll();
  return true;
}

// The list is rebuilt from empty. Without the asio key it stays empty, and StartAsioOutput then
// fails.
void EnumerateDrivers(const Registry& reg) {
  Asio.driverCount = 0;
  LogWriteTextUTF16LE(u"ASIOドライバの列挙を開始します");
  HKEY asioKey = nullptr;
  if (reg.open(HKEY_LOCAL_MACHINE, u"software\\asio", &asioKey) == ERROR_SUCCESS) {
    for (int index = 0; Asio.driverCount < kAsioMaxDrivers; ++index) {
      if (index == 0) LogWriteTextUTF16LE(u"ASIOドライバのレジストリ階層を取得しました");
      if (!AddDriver(reg, asioKey, index)) break;
    }
    reg.Close(asioKey);
  }
  LogWriteTextUTF16LE(u"ASIOドライバの列挙が完了しました");
}

IASIO* UsedDriver() { return Asio.driverUsed >= 0 ? Asio.drivers[Asio.driverUsed].driver : nullptr; }

// Gives back the COM reference taken at load and marks no driver as used.
void ReleaseDriver() {
  if (IASIO* driver = UsedDriver()) {
    driver->Release();
    Asio.drivers[Asio.driverUsed].driver = nullptr;
  }
  Asio.driverUsed = -1;
}

// Undoes the indent opened by StartAsioOutput and turns ASIO output and self mixing off, so every
// failure leaves the same state. It always returns -1.
int Fail(const char16_t* message) {
  ReleaseDriver();
  LogIndentDecrease();
  LogWriteTextUTF16LE(message);
  UseAsioOutput = 0;
  SelfMixingFlag = 0;
  return -1;
}

// Every driver message is answered with 0.
long AsioMessage(long, long, void*, double*) { return 0; }

const ASIO_SAMPLE_TYPE* SampleType(ASIOSampleType type) {
  if (type < 0 || type >= kAsioSampleTypeCount || !ASIO_SAMPLE_TYPE_TABLE[type].name) return nullptr;
  return &ASIO_SAMPLE_TYPE_TABLE[type];
}

}  // namespace

// Each step is logged, and any failure goes through Fail. The driver is loaded, initialised and
// asked for its sizes, channel type and rate. These set the output format, then the buffers and
// mix work buffer are made and playback starts.
int StartAsioOutput() {
  SelfMixingFlag = 1;
  Asio.driverUsed = -1;
  LogWriteTextUTF16LE(u"ASIO の初期化を行います\n");
  WinAPI_EnsureLoaded();
  const Registry reg;
  if (!reg.Complete()) {
    LogIndentIncrease();  // so that the failure's undo leaves the indent as it was
    return Fail(u"ASIO の使用に必要な API が使用できませんでした\n");
  }
  LogIndentIncrease();
  EnumerateDrivers(reg);
  if (Asio.driverCount == 0) return Fail(u"ASIOドライバがみつかりませんでした\n");

  int used = AsioDriverIndex;
  if (used < 0) used = 0;
  if (used > Asio.driverCount - 1) used = Asio.driverCount - 1;
  LogWriteTextUTF16LE(u"ASIOドライバをロードします");
  void* object = nullptr;
  const GUID& classId = Asio.drivers[used].classId;
  // The class id is passed both as the class and as the interface asked for.
  if (FAILED(WinAPI_CoCreateInstanceOnMainThread(classId, nullptr, CLSCTX_INPROC_SERVER, classId, &object, 0)) ||
      !object) {
    return Fail(u"ASIOドライバのロードに失敗しました\n");
  }
  Asio.drivers[used].driver = static_cast<IASIO*>(object);
  Asio.driverUsed = used;
  IASIO* driver = UsedDriver();
  LogWriteTextUTF16LE(u"ASIOドライバをロードに成功しました");

  LogWriteTextUTF16LE(u"ASIOを初期化します");
  HWND__* window = SoundWindowCalls.MainWindowHandle ? SoundWindowCalls.MainWindowHandle() : nullptr;
  if (driver->init(window) != ASIOTrue) return Fail(u"ASIOの初期化に失敗しました\n");
  LogWriteTextUTF16LE(u"ASIOを初期化に成功しました");

  LogWriteTextUTF16LE(u"ASIOのバッファサイズを取得します");
  if (driver->getBufferSize(&Asio.minSize, &Asio.maxSize, &Asio.preferredSize, &Asio.granularity) != ASE_OK) {
    return Fail(u"ASIOの作成可能なバッファサイズの取得に失敗しました\n");
  }
  Asio.bufferSize = Asio.preferredSize;
  // The user size is clamped but not rounded to the granularity. For example, 64 with a minimum of
  // 128 gives 128.
  if (AsioUserSettings.useFlag && AsioUserSettings.bufferSize >= 0) {
    long size = AsioUserSettings.bufferSize;
    if (size < Asio.minSize) size = Asio.minSize;
    if (size > Asio.maxSize) size = Asio.maxSize;
    Asio.bufferSize = size;
  }
  LogWriteTextUTF16LE(u"ASIOのバッファサイズの取得に成功しました");
  LogWriteFormatUTF16LE(u"\t最小バッファサイズ   : %d", static_cast<int>(Asio.minSize));
  LogWriteFormatUTF16LE(u"\t最大バッファサイズ   : %d", static_cast<int>(Asio.maxSize));
  LogWriteFormatUTF16LE(u"\t優先バッファサイズ   : %d", static_cast<int>(Asio.preferredSize));
  LogWriteFormatUTF16LE(u"\tバッファサイズの粒度 : %d", static_cast<int>(Asio.granularity));
  LogWriteFormatUTF16LE(u"\t使用するバッファサイズ : %d", static_cast<int>(Asio.bufferSize));

  // Two output channels, 0 and 1. createBuffers fills in their two halves each.
  for (int i = 0; i < 2; ++i) Asio.buffers[i] = ASIOBufferInfo{ASIOFalse, i, {nullptr, nullptr}};
  LogWriteTextUTF16LE(u"ASIOのチャンネル情報を取得します");
  ASIOChannelInfo channel{};
  channel.channel = 0;
  channel.isInput = ASIOFalse;
  const ASIO_SAMPLE_TYPE* type = nullptr;
  // Only channel 0 is asked for its type, and that type sets the format for both channels.
  if (driver->getChannelInfo(&channel) != ASE_OK || !(type = SampleType(channel.type))) {
    return Fail(u"ASIOのチャンネル情報の取得に失敗しました\n");
  }
  LogWriteTextUTF16LE(u"ASIOのチャンネル情報の取得に成功しました");
  LogWriteFormatUTF16LE(u"\tフォーマットタイプ : %s", type->name);

  const ASIOSampleRate wanted = AsioUserSettings.useFlag ? static_cast<double>(AsioUserSettings.sampleRate) : 44100.0;
  LogWriteFormatUTF16LE(u"ASIOのサンプルレートを %dHz に設定します", static_cast<int>(wanted));
  // A driver that keeps its own rate is used at that rate.
  LogWriteTextUTF16LE(driver->setSampleRate(wanted) != ASE_OK ? u"ASIOのサンプルレートの設定に失敗しました"
                                                               : u"ASIOのサンプルレートの設定に成功しました");
  LogWriteTextUTF16LE(u"ASIOのサンプルレートを取得します");
  ASIOSampleRate rate = 0.0;
  // The range check keeps the cast to DWORD below in range, and a NaN rate fails it too.
  if (driver->getSampleRate(&rate) != ASE_OK || !(rate >= 1.0 && rate < 4294967296.0)) {
    return Fail(u"ASIOのサンプルレートの取得に失敗しました\n");
  }
  LogWriteTextUTF16LE(u"ASIOのサンプルレートの取得に成功しました");
  LogWriteFormatUTF16LE(u"\tサンプルレート : %.3f", rate);

  WAVEFORMATEXTENSIBLE& out = SoundOutputFormat;
  out = WAVEFORMATEXTENSIBLE{};
  out.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
  out.Format.nChannels = 2;
  out.Format.nSamplesPerSec = static_cast<DWORD>(rate);
  out.Format.wBitsPerSample = static_cast<WORD>(type->bits);
  // One sample per channel in a frame. Int24LSB gives 24 bits, a block of 6 bytes and, at 48000
  // Hz, 288000 bytes a second.
  out.Format.nBlockAlign = static_cast<WORD>(type->bits * 2 / 8);
  out.Format.nAvgBytesPerSec = out.Format.nBlockAlign * out.Format.nSamplesPerSec;
  out.Format.cbSize = kWaveFormatExtensibleExtraBytes;
  out.wValidBitsPerSample = static_cast<WORD>(type->validBits);
  out.dwChannelMask = SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT;
  out.SubFormat = type->floatFlag ? KSDATAFORMAT_SUBTYPE_IEEE_FLOAT : KSDATAFORMAT_SUBTYPE_PCM;
  // The float and big-endian flags are written after the copy. AsioSampleRateDidChange saves and
  // restores them around the same copy.
  CopyOutputFormatToMixer();
  SoundMixOutputFormat.floatFlag = type->floatFlag;
  SoundMixOutputFormat.bigEndianFlag = type->bigEndianFlag;
  // AsioBufferSwitch passes this to the mixer as the size of one sample in each channel buffer.
  Asio.bytesPerSample = type->bits / 8;

  LogWriteTextUTF16LE(u"ASIOのバッファを作成します");
  Asio.callbacks = ASIOCallbacks{AsioBufferSwitch, AsioSampleRateDidChange, AsioMessage, nullptr};
  if (driver->createBuffers(Asio.buffers, 2, Asio.bufferSize, &Asio.callbacks) != ASE_OK) {
    return Fail(u"ASIOのバッファー作成に失敗しました\n");
  }
  LogWriteTextUTF16LE(u"ASIOのバッファの作成に成功しました");
  // Sized in frames of the chosen buffer size. On failure the driver's buffers are disposed before
  // Fail releases the driver.
  if (SetupMixWorkBuffer(type->floatFlag, static_cast<uint32_t>(Asio.bufferSize)) < 0) {
    driver->disposeBuffers();
    return Fail(u"自前ミキシング作業用バッファの確保に失敗しました\n");
  }
  // Set before start and cleared again if start fails.
  SoundOutputObject = kSelfMixingOutputMarker;
  LogWriteTextUTF16LE(u"ASIOのサウンドの再生を開始します");
  if (driver->start() != ASE_OK) {
    SoundOutputObject = 0;
    driver->disposeBuffers();
    return Fail(u"ASIOのサウンドの再生の開始に失敗しました\n");
  }
  LogIndentDecrease();
  LogWriteTextUTF16LE(u"ASIO の初期化に成功しました\n");
  return 0;
}

void AsioBufferSwitch(long halfBufferIndex, ASIOBool) {
  // The driver alternates between the two halves; the low bit selects which half of each channel
  // is filled now.
  const long half = halfBufferIndex & 1;
  // Each channel has a buffer of its own: one sample per frame.
  MixSoundBuffers(static_cast<uint8_t*>(Asio.buffers[0].buffers[half]),
                  static_cast<uint8_t*>(Asio.buffers[1].buffers[half]), static_cast<uint32_t>(Asio.bytesPerSample),
                  static_cast<uint32_t>(Asio.bufferSize));
  // Tells the driver the half is filled.
  if (IASIO* driver = UsedDriver()) driver->outputReady();
}

void AsioSampleRateDidChange(ASIOSampleRate rate) {
  // Rates outside what a DWORD can hold, or NaN, leave the format unchanged.
  if (!(rate >= 1.0 && rate < 4294967296.0)) return;
  // The mixer reads the format under the mix lock on this same kind of thread.
  SectionLockEnter(&SoundMixLock, __FILE__, __LINE__);
  SoundOutputFormat.Format.nSamplesPerSec = static_cast<DWORD>(rate);
  // The byte rate is derived again from the unchanged block size.
  SoundOutputFormat.Format.nAvgBytesPerSec = SoundOutputFormat.Format.nBlockAlign * SoundOutputFormat.Format.nSamplesPerSec;
  const int32_t floatFlag = SoundMixOutputFormat.floatFlag;
  const int32_t bigEndianFlag = SoundMixOutputFormat.bigEndianFlag;
  CopyOutputFormatToMixer();
  SoundMixOutputFormat.floatFlag = floatFlag;
  SoundMixOutputFormat.bigEndianFlag = bigEndianFlag;
  SectionLockLeave(&SoundMixLock);
}

// Stops the driver and disposes its buffers before releasing it. With no driver held it only
// clears the flags and the output marker.
int EndAsioOutput() {
  if (IASIO* driver = UsedDriver()) {
    driver->stop();
    driver->disposeBuffers();
  }
  ReleaseDriver();
  SelfMixingFlag = 0;
  SoundOutputObject = 0;
  return 0;
}
