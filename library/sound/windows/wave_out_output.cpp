// The waveOut back end's start, callback and end.
#include "library/sound/windows/wave_out_output.h"

#include "library/core/log.h"
#include "library/core/tracked_memory.h"
#include "library/core/winapi_table.h"
#include "library/sound/sound_buffer.h"
#include "library/sound/sound_mixer.h"
#include "library/sound/windows/sound_output.h"

// Read only by StartWaveOutOutput. A rate or block length takes effect only when useFlag is set
// and the value is positive; otherwise the start uses its defaults.
WAVE_OUT_USER_SETTINGS WaveOutUserSettings{};
WAVE_OUT_STATE WaveOut{};

namespace {

// The size passed with every header to the prepare, unprepare and write calls.
constexpr UINT kHeaderBytes = sizeof(WAVEHDR);

// Closes the log indent opened by StartWaveOutOutput and clears both output flags. Each caller
// releases the device and blocks before calling it.
int Fail(const char16_t* message) {
  LogIndentDecrease();
  LogWriteTextUTF16LE(message);
  UseWaveOutOutput = 0;
  SelfMixingFlag = 0;
  return -1;
}

// The reset comes first so the system hands back every queued block before any header is
// unprepared. preparedHeaders counts how many headers were prepared: if preparing header 1 fails,
// CloseDevice(1) unprepares only header 0. Any call whose function is not loaded is skipped.
void CloseDevice(int preparedHeaders) {
  WinAPI_EnsureLoaded();
  if (auto reset = WINAPI_FN(winmm, waveOutReset)) reset(WaveOut.device);
  if (auto unprepare = WINAPI_FN(winmm, waveOutUnprepareHeader)) {
    for (int i = 0; i < preparedHeaders; ++i) unprepare(WaveOut.device, &WaveOut.headers[i], kHeaderBytes);
  }
  if (auto close = WINAPI_FN(winmm, waveOutClose)) close(WaveOut.device);
  WaveOut.device = nullptr;
}

// The headers are zeroed as well, so neither keeps an lpData pointing into the freed allocation.
void FreeBlocks() {
  if (WaveOut.blocks) TrackedFree(WaveOut.blocks);
  WaveOut.blocks = nullptr;
  WaveOut.headers[0] = WaveOut.headers[1] = WAVEHDR{};
}

// Gives the mixer the left sample, the right sample one sample width later, and the frame stride.
// With 16-bit stereo these are offsets 0 and 2 with a stride of 4, filling framesPerBlock frames.
void MixBlock(WAVEHDR* header) {
  const WAVEFORMATEX& f = SoundOutputFormat.Format;
  auto* block = reinterpret_cast<uint8_t*>(header->lpData);
  MixSoundBuffers(block, block + f.wBitsPerSample / 8, f.nBlockAlign, WaveOut.framesPerBlock);
}

}  // namespace

int StartWaveOutOutput() {
  // This is set before anything can fail, and Fail clears it again.
  SelfMixingFlag = 1;
  LogWriteTextUTF16LE(u"MME waveOut の初期化を行います\n");
  LogIndentIncrease();
  // This is cleared before any block is queued; otherwise the callback would drop every returned
  // block.
  WaveOut.stopFlag = 0;
  WinAPI_EnsureLoaded();

  const uint32_t rate = WaveOutUserSettings.useFlag && WaveOutUserSettings.sampleRate > 0
                            ? static_cast<uint32_t>(WaveOutUserSettings.sampleRate)
                            : 44100;
  // With no user settings at 44100 Hz this gives 1470 frames per block. That is 5880 bytes per
  // block, logged as 33.333 ms of latency.
  WaveOut.framesPerBlock = WaveOutUserSettings.useFlag && WaveOutUserSettings.framesPerBlock > 0
                               ? static_cast<uint32_t>(WaveOutUserSettings.framesPerBlock)
                               : rate / 30;
  WAVEFORMATEXTENSIBLE& out = SoundOutputFormat;
  out = WAVEFORMATEXTENSIBLE{};
  out.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
  out.Format.nChannels = 2;
  out.Format.nSamplesPerSec = rate;
  out.Format.wBitsPerSample = 16;
  out.Format.nBlockAlign = 4;
  out.Format.nAvgBytesPerSec = rate * 4;
  out.Format.cbSize = kWaveFormatExtensibleExtraBytes;
  out.wValidBitsPerSample = 16;
  out.dwChannelMask = SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT;
  out.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
  // The mixer receives the format before its work buffer is sized below.
  CopyOutputFormatToMixer();
  LogWriteFormatUTF16LE(u"チャンネル数  　   : %d ch", 2);
  LogWriteFormatUTF16LE(u"量子化ビット深度   : %d bit", 16);
  LogWriteFormatUTF16LE(u"有効ビット深度　   : %d bit", 16);
  LogWriteFormatUTF16LE(u"サンプリングレート : %d Hz", static_cast<int>(rate));
  LogWriteTextUTF16LE(u"データ形式         : 整数型");
  LogWriteFormatUTF16LE(u"遅延時間           : %.3f ms",
                        static_cast<double>(WaveOut.framesPerBlock) / static_cast<double>(rate) * 1000.0);

  if (SetupMixWorkBuffer(0, WaveOut.framesPerBlock) < 0) {
    return Fail(u"自前ミキシング作業用バッファの確保に失敗しました\n");
  }
  // The device takes the plain PCM head of the format.
  WAVEFORMATEX pcm = out.Format;
  // Plain PCM carries no extra format bytes.
  pcm.wFormatTag = WAVE_FORMAT_PCM;
  pcm.cbSize = 0;
  auto open = WINAPI_FN(winmm, waveOutOpen);
  // With CALLBACK_FUNCTION, the system calls WaveOutDoneCallback as each queued block finishes.
  if (!open || open(&WaveOut.device, WAVE_MAPPER, &pcm, reinterpret_cast<DWORD_PTR>(&WaveOutDoneCallback), 0,
                    CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
    WaveOut.device = nullptr;
    return Fail(u"waveOutOpen が失敗しました\n");
  }
  const uint64_t blockBytes = static_cast<uint64_t>(pcm.nBlockAlign) * WaveOut.framesPerBlock;
  // A block must fit in 0x7FFFFFFF bytes. A single zeroed allocation holds both blocks back to
  // back.
  WaveOut.blocks = blockBytes <= 0x7FFFFFFF
                       ? static_cast<uint8_t*>(TrackedAllocZero(static_cast<size_t>(blockBytes) * 2, __FILE__, __LINE__))
                       : nullptr;
  if (!WaveOut.blocks) {
    CloseDevice(0);
    return Fail(u"waveOutWrite 用のバッファの確保に失敗しました\n");
  }
  for (int i = 0; i < 2; ++i) {
    WaveOut.headers[i] = WAVEHDR{};
    WaveOut.headers[i].lpData = reinterpret_cast<char*>(WaveOut.blocks + blockBytes * i);
    WaveOut.headers[i].dwBufferLength = static_cast<DWORD>(blockBytes);
    WaveOut.headers[i].dwLoops = 1;
  }
  auto prepare = WINAPI_FN(winmm, waveOutPrepareHeader);
  for (int i = 0; i < 2; ++i) {
    if (!prepare || prepare(WaveOut.device, &WaveOut.headers[i], kHeaderBytes) != MMSYSERR_NOERROR) {
      CloseDevice(i);
      FreeBlocks();
      return Fail(u"waveOutPrepareHeader が失敗しました\n");
    }
  }
  auto write = WINAPI_FN(winmm, waveOutWrite);
  // Each block is mixed before it is queued, so playback starts with real data. On a write failure
  // stopFlag is set first, so a block already handed back is not queued again, and both headers
  // are unprepared.
  for (int i = 0; i < 2; ++i) {
    MixBlock(&WaveOut.headers[i]);
    if (!write || write(WaveOut.device, &WaveOut.headers[i], kHeaderBytes) != MMSYSERR_NOERROR) {
      WaveOut.stopFlag = 1;
      CloseDevice(2);
      FreeBlocks();
      return Fail(u"waveOutWrite が失敗しました\n");
    }
  }
  LogIndentDecrease();
  LogWriteTextUTF16LE(u"MME waveOut の初期化は正常に終了しました\n");
  // Marks the output as self-mixing rather than an object pointer.
  SoundOutputObject = kSelfMixingOutputMarker;
  return 0;
}

void WaveOutDoneCallback(HWAVEOUT device, UINT message, DWORD_PTR, DWORD_PTR parameter1, DWORD_PTR) {
  // While stopping, the blocks returned by the reset in CloseDevice are not mixed or requeued.
  // Messages other than WOM_DONE, such as open and close, are ignored.
  if (WaveOut.stopFlag.load() != 0 || message != WOM_DONE) return;
  auto* header = reinterpret_cast<WAVEHDR*>(parameter1);
  if (!header) return;
  MixBlock(header);
  if (auto write = WINAPI_FN(winmm, waveOutWrite)) write(device, header, kHeaderBytes);
}

int EndWaveOutOutput() {
  WaveOut.stopFlag = 1;
  // stopFlag is raised first so the callback stops requeueing before the reset.
  if (WaveOut.device) CloseDevice(2);
  FreeBlocks();
  WaveOut.framesPerBlock = 0;
  SelfMixingFlag = 0;
  SoundOutputObject = 0;
  return 0;
}
