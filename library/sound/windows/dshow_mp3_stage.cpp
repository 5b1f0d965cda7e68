// The DirectShow MP3 stage: the system's graph builder renders the file image, served from memory by the
// library's memory reader, through its splitter and decoder into the library's sample grabber; the grabber's
// callback collects the whole PCM while the graph runs without a clock. Decode steps and seeks then work on
// that buffer. Sizes are bytes; waits milliseconds.
#include "library/core/char_code.h"
#include "library/core/clock.h"
#include "library/core/log.h"
#include "library/core/tracked_memory.h"
#include "library/core/winapi_table.h"
#include "library/sound/sound_convert_stages.h"
#include "library/sound/windows/mem_reader.h"
#include "library/sound/windows/sample_grabber.h"
#include "library/sound/windows/sound_convert_windows.h"
#include "platform/include/win_user.h"

#include <algorithm>
#include <cstring>
#include <new>

std::atomic<int64_t> SoundConvertDSMP3PcmLimit{int64_t{1} << 31};

namespace {

constexpr int64_t kGrowthStep = 1048576;
constexpr long kWaitStep = 100;
constexpr int64_t kFirstCapacityFactor = 10;  // × the file size

template <typename T>
void ReleaseCom(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

// Everything the open makes, released together on every way out.
struct DSMP3_OPEN_STATE {
  uint8_t* fileImage = nullptr;
  D_CMemStream* memStream = nullptr;
  D_CMemReader* reader = nullptr;
  IBaseFilter* nullRenderer = nullptr;
  IGraphBuilder* graph = nullptr;
  D_CSampleGrabber* grabber = nullptr;
  IMediaFilter* mediaFilter = nullptr;
  IMediaControl* control = nullptr;
  IMediaEvent* event = nullptr;
  IPin* readerOutput = nullptr;
  AM_MEDIA_TYPE connected{};
  bool running = false;

  ~DSMP3_OPEN_STATE() {
    // A graph still running would go on calling back into the converter: it is stopped (its streaming
    // threads ended) before anything it writes to is freed.
    if (running && control) control->Stop();
    D_FreeMediaType(connected);
    ReleaseCom(readerOutput);
    ReleaseCom(event);
    ReleaseCom(control);
    ReleaseCom(mediaFilter);
    ReleaseCom(graph);
    ReleaseCom(nullRenderer);
    if (grabber) grabber->Release();
    if (reader) reader->Release();
    delete memStream;  // after the reader, whose engine reads it
    TrackedFree(fileImage);
  }
};

int Fail(SOUND_CONVERTER* c, const char16_t* message) {
  LogWriteTextShiftJISFromUTF16(message);
  SOUND_CONVERTER_DSMP3& d = c->stageData.dsmp3;
  TrackedFree(d.pcmBuffer);
  d = SOUND_CONVERTER_DSMP3{};
  return -1;
}

HRESULT CreateCom(const GUID& classId, DWORD context, const GUID& interfaceId, void** object) {
  auto create = WINAPI_FN(ole32, CoCreateInstance);
  return create ? create(classId, nullptr, context, interfaceId, object) : REGDB_E_CLASSNOTREG;
}

// The first filter with an input pin, no output pin and a connected input: the graph's renderer. Its feeding
// pin and its own input come back referenced.
bool FindRenderer(IGraphBuilder* graph, IPin** feeding, IPin** rendererInput) {
  IEnumFilters* filters = nullptr;
  if (FAILED(graph->EnumFilters(&filters)) || !filters) return false;
  bool found = false;
  IBaseFilter* filter = nullptr;
  ULONG fetched = 0;
  while (!found && filters->Next(1, &filter, &fetched) == S_OK && fetched == 1) {
    IPin* in = FindFilterPin(filter, 0);
    IPin* out = FindFilterPin(filter, 1);
    IPin* peer = nullptr;
    if (in && !out && in->ConnectedTo(&peer) == S_OK && peer) {
      *feeding = peer;
      *rendererInput = in;
      in = nullptr;
      found = true;
    }
    ReleaseCom(in);
    ReleaseCom(out);
    filter->Release();
  }
  filters->Release();
  return found;
}

}  // namespace

IPin* FindFilterPin(IBaseFilter* filter, int direction) {
  if (!filter) return nullptr;
  IEnumPins* pins = nullptr;
  if (FAILED(filter->EnumPins(&pins)) || !pins) return nullptr;
  IPin* result = nullptr;
  IPin* pin = nullptr;
  ULONG fetched = 0;
  while (!result && pins->Next(1, &pin, &fetched) == S_OK && fetched == 1) {
    PIN_DIRECTION d;
    if (SUCCEEDED(pin->QueryDirection(&d)) && static_cast<int>(d) == direction) {
      result = pin;
    } else {
      pin->Release();
    }
  }
  pins->Release();
  return result;
}

int32_t SoundConvert_DSMP3_SampleCallback(IMediaSample* sample, int64_t*, int64_t*, int32_t, void* user) {
  auto* c = static_cast<SOUND_CONVERTER*>(user);
  SOUND_CONVERTER_DSMP3& d = c->stageData.dsmp3;
  if (!d.pcmBuffer || !sample) return 0;
  BYTE* data = nullptr;
  if (FAILED(sample->GetPointer(&data)) || !data) return 0;
  const int64_t length = sample->GetActualDataLength();
  if (length <= 0) return 0;
  const int64_t needed = d.bytesHeld + length;
  if (needed > SoundConvertDSMP3PcmLimit.load()) {
    // Beyond what the stage may hold: the buffer goes, and the open reports the failed growth.
    TrackedFree(d.pcmBuffer);
    d.pcmBuffer = nullptr;
    return 0;
  }
  if (d.capacity < needed) {
    int64_t capacity = d.capacity;
    while (capacity < needed) capacity += kGrowthStep;
    auto* grown = static_cast<uint8_t*>(TrackedAlloc(static_cast<size_t>(capacity), __FILE__, __LINE__));
    if (grown) std::memcpy(grown, d.pcmBuffer, static_cast<size_t>(d.bytesHeld));
    TrackedFree(d.pcmBuffer);
    d.pcmBuffer = grown;
    if (!grown) return 0;
    d.capacity = capacity;
  }
  std::memcpy(d.pcmBuffer + d.bytesHeld, data, static_cast<size_t>(length));
  d.bytesHeld = needed;
  return 0;
}

int SoundConvert_DSMP3_Open(SOUND_CONVERTER* c) {
  WinAPI_EnsureLoaded();
  SOUND_CONVERTER_DSMP3& d = c->stageData.dsmp3;
  d = SOUND_CONVERTER_DSMP3{};
  DSMP3_OPEN_STATE s;

  // The whole file into memory.
  STREAM_DATA& stream = c->stream;
  stream.functions.Seek(stream.stream, 0, 2);
  const int64_t fileSize = stream.functions.Tell(stream.stream);
  stream.functions.Seek(stream.stream, 0, 0);
  if (fileSize <= 0) return -1;
  s.fileImage = static_cast<uint8_t*>(TrackedAlloc(static_cast<size_t>(fileSize), __FILE__, __LINE__));
  if (!s.fileImage) return -1;
  if (static_cast<int64_t>(stream.functions.Read(s.fileImage, 1, static_cast<size_t>(fileSize), stream.stream)) !=
      fileSize) {
    return -1;
  }

  s.memStream = new (std::nothrow) D_CMemStream(s.fileImage, fileSize, D_CMemStream::kNoRateLimit);
  if (!s.memStream) return Fail(c, u"MP3変換用 D_CMemStream の作成に失敗しました\n");

  D_CMediaType offered;
  offered.majortype = MEDIATYPE_Stream;
  offered.subtype = MEDIASUBTYPE_MPEG1Audio;
  HRESULT r = S_OK;
  s.reader = new (std::nothrow) D_CMemReader(s.memStream, &offered, &r);
  if (!s.reader || FAILED(r)) {
    delete s.reader;
    s.reader = nullptr;
    return Fail(c, u"MP3変換用 D_CMemReader の作成に失敗しました\n");
  }
  s.reader->AddRef();

  r = CreateCom(CLSID_NullRenderer, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&s.nullRenderer));
  if (FAILED(r)) {
    if (auto start = WINAPI_FN(ole32, CoInitializeEx)) start(nullptr, COINIT_APARTMENTTHREADED);
    r = CreateCom(CLSID_NullRenderer, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                  reinterpret_cast<void**>(&s.nullRenderer));
  }
  if (FAILED(r) || !s.nullRenderer) return Fail(c, u"MP3変換用 NullRender の作成に失敗しました\n");

  r = CreateCom(CLSID_FilterGraph, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, IID_IGraphBuilder,
                reinterpret_cast<void**>(&s.graph));
  if (FAILED(r) || !s.graph) return Fail(c, u"MP3変換用 IGraphBuilder の作成に失敗しました\n");

  s.grabber = D_CSampleGrabber::CreateInstance(nullptr, &r);
  if (!s.grabber) return Fail(c, u"MP3変換用 D_CSampleGrabber の作成に失敗しました\n");
  s.grabber->AddRef();
  D_CMediaType accepted;
  accepted.majortype = MEDIATYPE_Audio;
  accepted.subtype = MEDIASUBTYPE_PCM;
  if (FAILED(s.grabber->SetAcceptedMediaType(&accepted))) {
    return Fail(c, u"サンプルグラバフィルタのメディアタイプの設定に失敗しました\n");
  }

  if (FAILED(s.graph->AddFilter(s.grabber, u"SampleGrabber"))) {
    return Fail(c, u"サンプルグラバフィルタのグラフへの追加に失敗しました\n");
  }
  if (FAILED(s.graph->AddFilter(s.reader, u"MemFile"))) {
    return Fail(c, u"メモリファイルフィルタのグラフへの追加に失敗しました\n");
  }
  s.readerOutput = s.reader->GetPin(0);
  s.readerOutput->AddRef();
  if (FAILED(s.graph->Render(s.readerOutput))) return Fail(c, u"グラフの構築に失敗しました\n");

  if (FAILED(s.graph->AddFilter(s.nullRenderer, u"File Renderer"))) {
    return Fail(c, u"ヌルレンダラーフィルタのグラフへの追加に失敗しました\n");
  }

  {
    IPin* feeding = nullptr;
    IPin* rendererInput = nullptr;
    IPin* nullInput = nullptr;
    bool swapped = false;
    if (FindRenderer(s.graph, &feeding, &rendererInput)) {
      s.graph->Disconnect(feeding);
      s.graph->Disconnect(rendererInput);
      nullInput = FindFilterPin(s.nullRenderer, 0);
      swapped = nullInput && SUCCEEDED(s.graph->Connect(feeding, nullInput));
    }
    ReleaseCom(feeding);
    ReleaseCom(rendererInput);
    ReleaseCom(nullInput);
    if (!swapped) return Fail(c, u"既存レンダラーをNullレンダラーと交換する処理が失敗しました\n");
  }

  if (FAILED(s.grabber->GetConnectedMediaType(&s.connected))) {
    return Fail(c, u"音声が含まれていないか、オーディオフォーマットの取得に失敗しました。\n");
  }
  // A format block shorter than the 16 bytes of a PCM format cannot be read.
  if (!IsEqualGUID(s.connected.formattype, FORMAT_WaveFormatEx) || !s.connected.pbFormat ||
      s.connected.cbFormat < 16) {
    return Fail(c, u"サポート外のストリームフォーマットです。\n");
  }
  WAVEFORMATEX source{};
  std::memcpy(&source, s.connected.pbFormat, std::min<size_t>(s.connected.cbFormat, sizeof source));
  // No channels or no block size would divide by zero below: such a format is refused as unsupported.
  if (source.wFormatTag != 1 || source.nChannels == 0 || source.nBlockAlign == 0) {
    return Fail(c, u"サポート外のオーディオフォーマットです。\n");
  }

  WAVEFORMATEX& out = c->outputFormat;
  out = WAVEFORMATEX{};
  out.wFormatTag = 1;
  out.nChannels = source.nChannels;
  out.nSamplesPerSec = source.nSamplesPerSec;
  out.nBlockAlign = source.nBlockAlign;
  out.nAvgBytesPerSec = static_cast<DWORD>(source.nBlockAlign) * source.nSamplesPerSec;
  out.wBitsPerSample = static_cast<WORD>(source.nBlockAlign * 8 / source.nChannels);
  out.cbSize = 0;

  if (FAILED(s.grabber->SetCallback(SoundConvert_DSMP3_SampleCallback, c))) {
    return Fail(c, u"コールバック関数を設定できません\n");
  }

  // Ten times the file as a first guess, in 64 bits and never beyond what the stage may hold.
  d.capacity = std::min<int64_t>(fileSize > INT64_MAX / kFirstCapacityFactor ? INT64_MAX : fileSize * kFirstCapacityFactor,
                                 SoundConvertDSMP3PcmLimit.load());
  d.capacity = std::max<int64_t>(d.capacity, 1);
  d.pcmBuffer = static_cast<uint8_t*>(TrackedAlloc(static_cast<size_t>(d.capacity), __FILE__, __LINE__));
  if (!d.pcmBuffer) return Fail(c, u"PCMデータを格納するメモリ領域の確保に失敗しました\n");
  d.bytesHeld = 0;

  if (FAILED(s.graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&s.mediaFilter))) || !s.mediaFilter) {
    return Fail(c, u"IMediaFilter の取得に失敗しました\n");
  }
  s.mediaFilter->SetSyncSource(nullptr);
  if (FAILED(s.graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&s.control))) || !s.control) {
    return Fail(c, u"IMediaControl の取得に失敗しました\n");
  }
  if (FAILED(s.graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&s.event))) || !s.event) {
    return Fail(c, u"IMediaEvent の取得に失敗しました\n");
  }

  s.running = true;
  s.control->Run();
  long code = 0;
  bool pumping = true;
  while ((pumping = ClockRunMessagePumpBody() == 0)) {
    const HRESULT w = s.event->WaitForCompletion(kWaitStep, &code);
    if (w == S_OK && (code == EC_COMPLETE || code == EC_ERRORABORT)) break;
    code = 0;
  }
  // The streaming threads end before the buffer is looked at or freed.
  s.control->Stop();
  s.running = false;
  if (!pumping) return Fail(c, u"MP3変換の途中でソフトが終了しました\n");
  if (code == EC_ERRORABORT) return Fail(c, u"MP3変換の途中でエラーが発生しました\n");
  if (!d.pcmBuffer) return Fail(c, u"PCMデータを格納するメモリ領域の再確保に失敗しました\n");

  c->stageKind = kSoundStageDirectShowMp3;
  c->outputBufferSize = out.nAvgBytesPerSec;
  c->dataSize = d.bytesHeld;
  d.readPosition = 0;
  return 0;
}

int SoundConvert_DSMP3_Decode(SOUND_CONVERTER* c) {
  SOUND_CONVERTER_DSMP3& d = c->stageData.dsmp3;
  // A read position at or beyond the bytes held (a seek past the end) is the end of the data.
  if (d.readPosition >= d.bytesHeld) return -1;
  const int64_t amount = std::min<int64_t>(d.bytesHeld - d.readPosition, c->outputBufferSize);
  std::memcpy(c->outputBuffer, d.pcmBuffer + d.readPosition, static_cast<size_t>(amount));
  d.readPosition += amount;
  c->validBytes = amount;
  return 0;
}

int SoundConvert_DSMP3_Seek(SOUND_CONVERTER* c, int64_t sample) {
  SOUND_CONVERTER_DSMP3& d = c->stageData.dsmp3;
  const int64_t target = SoundConvertScale(std::max<int64_t>(sample, 0), c->outputFormat.nBlockAlign);
  d.readPosition = target;
  c->outputPosition = target;
  c->validBytes = 0;
  c->takenBytes = 0;
  return 0;
}

int64_t SoundConvert_DSMP3_OutputSize(SOUND_CONVERTER* c) { return c->stageData.dsmp3.bytesHeld; }

int SoundConvert_DSMP3_Close(SOUND_CONVERTER* c) {
  SOUND_CONVERTER_DSMP3& d = c->stageData.dsmp3;
  TrackedFree(d.pcmBuffer);
  d = SOUND_CONVERTER_DSMP3{};
  return 0;
}
