/*
 * A fake DirectShow graph for tests: InstallFakeGraph puts in-process factories in place of the
 * filter graph and null renderer classes, and RemoveFakeGraph takes them out and resets
 * GraphOptions. FakeGraph::Render puts a FakeDecoder after the given source pin. The decoder reads
 * the WAVE image through the peer's IAsyncReader, and on Run a thread pulls the data chunk in
 * 4096-byte requests and delivers it as PCM samples to a FakeRenderer, or through a filter already
 * in the graph. End of stream reaches the renderer, which posts EC_COMPLETE to the newest graph's
 * event queue, where WaitForCompletion collects it. GraphOptions steers the fakes, GraphReport
 * records what happened, and FakeSource and FakeStreamSink let tests feed samples into a graph and
 * capture what it writes.
 */
#include "tests/library/sound/dshow_fake_graph.h"

#include "platform/include/win_com.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace dshow_test {

// Read by the decoder's thread and by its header and buffer steps, so tests set it before the
// graph is built; RemoveFakeGraph resets it to defaults.
FakeGraphOptions GraphOptions;
// Reset only by InstallFakeGraph, so a test can still read the counts after RemoveFakeGraph.
FakeGraphReport GraphReport;

namespace {

// Asynchronous reader requests carry their byte range as sample times scaled by this factor: bytes
// 44 to 4140 go out as 440000000 to 41400000000.
constexpr LONGLONG kUnitsPerByte = 10000000;

class FakeGraph;
// Set by each graph's constructor and cleared only by that graph's destructor, so with two graphs
// alive PostEvent reaches the newer one.
FakeGraph* CurrentGraph = nullptr;

void PostEvent(long code);

// Little-endian read; the top byte is widened to unsigned first, so a byte of 0x80 or more does
// not shift into the sign of an int.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// A decoder of WAVE images: pulls the file through the reader's asynchronous interface and delivers its PCM.
class FakeDecoder : public D_CBaseFilter {
 public:
  // Takes only stream-type connections and keeps the upstream IAsyncReader in decoder_->reader for
  // as long as the connection lasts.
  class InPin : public D_CBasePin {
   public:
    explicit InPin(FakeDecoder* f) : D_CBasePin(f, &f->filterLock_, u"In", PINDIR_INPUT), decoder_(f) {}
    // Breaking the connection here releases the reader reference even when the graph never
    // disconnected the pin.
    ~InPin() override { BreakConnect(); }
    HRESULT CheckMediaType(const D_CMediaType* type) override {
      return IsEqualGUID(type->majortype, MEDIATYPE_Stream) ? S_OK : S_FALSE;
    }
    // The reader interface taken here holds a reference that BreakConnect gives back; a peer
    // without it fails the connection.
    HRESULT CheckConnect(IPin* pin) override {
      const HRESULT r = D_CBasePin::CheckConnect(pin);
      if (FAILED(r)) return r;
      return pin->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&decoder_->reader));
    }
    // A header the decoder cannot accept fails the connection itself, and Render turns that into
    // its error code.
    HRESULT CompleteConnect(IPin*) override { return decoder_->ReadHeader(); }
    HRESULT BreakConnect() override {
      if (decoder_->reader) decoder_->reader->Release();
      decoder_->reader = nullptr;
      return S_OK;
    }
    HRESULT BeginFlush() override { return S_OK; }
    HRESULT EndFlush() override { return S_OK; }

   private:
    FakeDecoder* decoder_;
  };

  // Offers exactly one type, the one ReadHeader built from the file's "fmt " chunk.
  class OutPin : public D_CBaseOutputPin {
   public:
    explicit OutPin(FakeDecoder* f) : D_CBaseOutputPin(f, &f->filterLock_, u"Out"), decoder_(f) {}
    HRESULT CheckMediaType(const D_CMediaType* type) override {
      return *type == decoder_->offered ? S_OK : S_FALSE;
    }
    // Before ReadHeader has made the type valid there is nothing to offer, so every position
    // reports no more items.
    HRESULT GetMediaType(int position, D_CMediaType* type) override {
      if (position < 0) return E_INVALIDARG;
      if (position > 0 || !decoder_->offered.IsValid()) return VFW_S_NO_MORE_ITEMS;
      *type = decoder_->offered;
      return S_OK;
    }
    // Four buffers of GraphOptions.chunkBytes each; that size caps every sample that Stream
    // delivers, and so sets how the PCM is split.
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES*) override {
      ALLOCATOR_PROPERTIES wanted{4, GraphOptions.chunkBytes, 1, 0};
      ALLOCATOR_PROPERTIES actual{};
      return allocator->SetProperties(&wanted, &actual);
    }

   private:
    FakeDecoder* decoder_;
  };

  FakeDecoder() : D_CBaseFilter(u"Fake Decoder", nullptr, &filterLock_, GUID{}), in_(this), out_(this) {}
  ~FakeDecoder() override { Join(); }
  int GetPinCount() override { return 2; }
  D_CBasePin* GetPin(int index) override {
    if (index == 0) return &in_;
    if (index == 1) return &out_;
    return nullptr;
  }
  // A thread is started only when none is joinable, so a Run while one is alive keeps the first;
  // stop_ is cleared before the new one starts.
  HRESULT Run(REFERENCE_TIME start) override {
    const HRESULT r = D_CBaseFilter::Run(start);
    if (SUCCEEDED(r) && !thread_.joinable()) {
      stop_ = false;
      thread_ = std::thread([this] { Stream(); });
    }
    return r;
  }
  // Joining first makes the thread finish its current sample and exit before the base filter
  // stops.
  HRESULT Stop() override {
    Join();
    return D_CBaseFilter::Stop();
  }

  // Reads the whole file with SyncRead and walks the chunks from offset 12, padding odd sizes to
  // even; a later "fmt " or "data" chunk replaces an earlier one. dataBytes is clamped to the
  // file: a data chunk at 36 claiming 0xFFFFFFFF bytes in a 1000-byte file gives dataStart 44 and
  // dataBytes 956. dataStart 0 can mean only "no data chunk", since a chunk body starts at offset
  // 20 or later.
  HRESULT ReadHeader() {
    LONGLONG total = 0;
    LONGLONG available = 0;
    reader->Length(&total, &available);
    std::vector<uint8_t> file(static_cast<size_t>(total));
    if (total < 12 || reader->SyncRead(0, static_cast<LONG>(total), file.data()) != S_OK) return E_FAIL;
    if (std::memcmp(file.data(), "RIFF", 4) != 0 || std::memcmp(file.data() + 8, "WAVE", 4) != 0) {
      return VFW_E_TYPE_NOT_ACCEPTED;
    }
    const uint8_t* fmt = nullptr;
    uint32_t fmtSize = 0;
    for (size_t at = 12; at + 8 <= file.size();) {
      const uint32_t size = Le32(file.data() + at + 4);
      if (std::memcmp(file.data() + at, "fmt ", 4) == 0) {
        fmt = file.data() + at + 8;
        fmtSize = size;
      } else if (std::memcmp(file.data() + at, "data", 4) == 0) {
        dataStart = static_cast<LONGLONG>(at + 8);
        dataBytes = std::min<LONGLONG>(size, total - dataStart);
      }
      at += 8 + size + (size & 1);
    }
    if (!fmt || dataStart == 0) return VFW_E_TYPE_NOT_ACCEPTED;
    offered.InitMediaType();
    // With videoOutput set the same PCM is labelled as video, giving a graph whose decoder yields
    // no audio type.
    offered.majortype = GraphOptions.videoOutput ? MEDIATYPE_Video : MEDIATYPE_Audio;
    offered.subtype = MEDIASUBTYPE_PCM;
    offered.formattype = FORMAT_WaveFormatEx;
    offered.SetFormat(fmt, fmtSize);
    // Bytes 2 and 3 of a WAVEFORMATEX hold nChannels, so this offers a format claiming zero
    // channels.
    if (GraphOptions.zeroChannels && fmtSize >= 4) offered.pbFormat[2] = offered.pbFormat[3] = 0;
    return S_OK;
  }

  D_IAsyncReader* reader = nullptr;
  D_CMediaType offered;
  LONGLONG dataStart = 0;
  LONGLONG dataBytes = 0;

 private:
  void Join() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

  // The data chunk through Request and WaitForNext, 4096 bytes at a time.
  std::vector<uint8_t> Pull() {
    std::vector<uint8_t> pcm;
    ALLOCATOR_PROPERTIES wanted{4, 4096, 1, 0};
    IMemAllocator* allocator = nullptr;
    // The reader hands out the allocator; it is committed for the pull and decommitted and
    // released afterward, including on early exits.
    if (FAILED(reader->RequestAllocator(nullptr, &wanted, &allocator))) return pcm;
    allocator->Commit();
    // stop_ is checked before each request, so Stop waits for at most one outstanding read.
    for (LONGLONG at = dataStart; at < dataStart + dataBytes && !stop_;) {
      IMediaSample* sample = nullptr;
      if (FAILED(allocator->GetBuffer(&sample, nullptr, nullptr, 0))) break;
      const LONGLONG bytes = std::min<LONGLONG>(4096, dataStart + dataBytes - at);
      REFERENCE_TIME start = at * kUnitsPerByte;
      REFERENCE_TIME stop = (at + bytes) * kUnitsPerByte;
      sample->SetTime(&start, &stop);
      // The byte offset rides along as the user value; each request is awaited before the next one
      // goes out.
      if (FAILED(reader->Request(sample, static_cast<DWORD_PTR>(at)))) {
        sample->Release();
        break;
      }
      IMediaSample* done = nullptr;
      DWORD_PTR user = 0;
      // Bytes that came back are kept even when the wait failed; the failure then ends the pull.
      const HRESULT r = reader->WaitForNext(INFINITE, &done, &user);
      if (done) {
        BYTE* data = nullptr;
        done->GetPointer(&data);
        pcm.insert(pcm.end(), data, data + done->GetActualDataLength());
        done->Release();
      }
      if (FAILED(r)) break;
      // Counts only completed requests; a 10000-byte data chunk takes three, of 4096, 4096 and
      // 1808 bytes.
      ++GraphReport.asyncReads;
      at += bytes;
    }
    allocator->Decommit();
    allocator->Release();
    return pcm;
  }

  // neverComplete returns before any data or end of stream, so WaitForCompletion can only time
  // out. Otherwise the PCM goes out GraphOptions.repeat times, and sample times count bytes across
  // every round: with 4096-byte buffers the second round's first sample starts at the PCM's
  // length.
  void Stream() {
    if (GraphOptions.neverComplete) return;
    const std::vector<uint8_t> pcm = Pull();
    LONGLONG time = 0;
    for (int round = 0; round < GraphOptions.repeat; ++round) {
      for (size_t at = 0; at < pcm.size() && !stop_;) {
        IMediaSample* sample = nullptr;
        // A refused buffer ends the thread without end of stream, so no EC_COMPLETE is posted.
        if (FAILED(out_.GetDeliveryBuffer(&sample, nullptr, nullptr, 0))) return;
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        const long bytes = static_cast<long>(std::min<size_t>(pcm.size() - at, static_cast<size_t>(sample->GetSize())));
        std::memcpy(data, pcm.data() + at, static_cast<size_t>(bytes));
        sample->SetActualDataLength(bytes);
        REFERENCE_TIME start = time;
        REFERENCE_TIME stop = time + bytes;
        sample->SetTime(&start, &stop);
        out_.Deliver(sample);
        sample->Release();
        at += static_cast<size_t>(bytes);
        time += bytes;
        // The error comes while data still flows: the stage must stop the graph before it frees its buffer.
        if (GraphOptions.errorAbort && round == 0 && at == static_cast<size_t>(bytes)) PostEvent(EC_ERRORABORT);
      }
    }
    out_.DeliverEndOfStream();
  }

  D_CCritSec filterLock_;
  InPin in_;
  OutPin out_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
};

// A snapshot of the graph's filters that holds a reference to each until the enumerator dies; it
// is created holding one reference, which belongs to the caller.
class FakeEnumFilters : public IEnumFilters {
 public:
  explicit FakeEnumFilters(std::vector<IBaseFilter*> filters) : filters_(std::move(filters)) {
    for (IBaseFilter* f : filters_) f->AddRef();
  }
  virtual ~FakeEnumFilters() {
    for (IBaseFilter* f : filters_) f->Release();
  }
  // Every interface is refused, IUnknown included; callers use the returned pointer directly.
  HRESULT QueryInterface(const GUID&, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  // Each filter handed out gets a reference the caller must release; S_FALSE means fewer than
  // count were left.
  HRESULT Next(ULONG count, IBaseFilter** filters, ULONG* fetched) override {
    ULONG n = 0;
    while (n < count && at_ < filters_.size()) {
      filters[n] = filters_[at_++];
      filters[n++]->AddRef();
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  // The position may pass the end, and Next then returns nothing.
  HRESULT Skip(ULONG count) override {
    at_ += count;
    return at_ <= filters_.size() ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    at_ = 0;
    return S_OK;
  }
  HRESULT Clone(IEnumFilters**) override { return E_NOTIMPL; }

 private:
  std::vector<IBaseFilter*> filters_;
  size_t at_ = 0;
  std::atomic<ULONG> references_{1};
};

class FakeGraph : public IGraphBuilder, public IMediaFilter, public IMediaControl, public IMediaEvent {
 public:
  // The count starts at 0; CreateGraph's QueryInterface raises it to the caller's single
  // reference.
  FakeGraph() { CurrentGraph = this; }
  // Stops, breaks every pin connection, takes each filter out of the graph and drops the reference
  // AddFilter took.
  virtual ~FakeGraph() {
    Stop();
    // Connections hold their peers: the graph breaks them all before letting its filters go.
    for (IBaseFilter* f : filters_) {
      IEnumPins* pins = nullptr;
      f->EnumPins(&pins);
      IPin* pin = nullptr;
      ULONG fetched = 0;
      while (pins->Next(1, &pin, &fetched) == S_OK) {
        pin->Disconnect();
        pin->Release();
      }
      pins->Release();
    }
    for (IBaseFilter* f : filters_) {
      f->JoinFilterGraph(nullptr, nullptr);
      f->Release();
    }
    if (CurrentGraph == this) CurrentGraph = nullptr;
  }

  // IFilterGraph gets the IGraphBuilder pointer, which derives from it; each successful query adds
  // a reference.
  HRESULT QueryInterface(const GUID& id, void** object) override {
    if (IsEqualGUID(id, IID_IGraphBuilder) || IsEqualGUID(id, IID_IFilterGraph)) {
      *object = static_cast<IGraphBuilder*>(this);
    } else if (IsEqualGUID(id, IID_IMediaFilter)) {
      *object = static_cast<IMediaFilter*>(this);
    } else if (IsEqualGUID(id, IID_IMediaControl)) {
      *object = static_cast<IMediaControl*>(this);
    } else if (IsEqualGUID(id, IID_IMediaEvent)) {
      *object = static_cast<IMediaEvent*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  // The graph keeps its reference until it is destroyed, since RemoveFilter is not implemented.
  HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) override {
    filter->AddRef();
    filters_.push_back(filter);
    return filter->JoinFilterGraph(this, name);
  }
  HRESULT RemoveFilter(IBaseFilter*) override { return E_NOTIMPL; }
  HRESULT EnumFilters(IEnumFilters** filters) override {
    *filters = new FakeEnumFilters(filters_);
    return S_OK;
  }
  HRESULT ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* type) override { return out->Connect(in, type); }
  HRESULT Disconnect(IPin* pin) override { return pin->Disconnect(); }
  HRESULT Connect(IPin* out, IPin* in) override { return out->Connect(in, nullptr); }

  // Each call adds a new decoder and renderer, which stay in the graph even when the call fails.
  // For each other filter it takes the first input and first output pin and tries decoder to that
  // filter to renderer; only when none succeeds is the decoder wired straight to the renderer.
  HRESULT Render(IPin* out) override {
    auto* decoder = new FakeDecoder();
    AddFilter(decoder, u"Fake Decoder");
    if (FAILED(out->Connect(decoder->GetPin(0), nullptr))) return static_cast<HRESULT>(0x80040218u);
    auto* renderer = new FakeRenderer(u"Audio Renderer", false);
    AddFilter(renderer, u"Audio Renderer");
    IPin* decoded = decoder->GetPin(1);
    // Through a filter already in the graph that takes the decoded data, as the system's builder does.
    for (IBaseFilter* f : std::vector<IBaseFilter*>(filters_)) {
      if (f == decoder || f == renderer) continue;
      IEnumPins* pins = nullptr;
      f->EnumPins(&pins);
      IPin* in = nullptr;
      IPin* next = nullptr;
      IPin* pin = nullptr;
      ULONG fetched = 0;
      while (pins->Next(1, &pin, &fetched) == S_OK) {
        PIN_DIRECTION d;
        pin->QueryDirection(&d);
        IPin*& slot = d == PINDIR_INPUT ? in : next;
        if (!slot) slot = pin;
        else pin->Release();
      }
      pins->Release();
      bool through = in && next && SUCCEEDED(decoded->Connect(in, nullptr));
      if (through) through = SUCCEEDED(next->Connect(renderer->GetPin(0), nullptr));
      if (in) in->Release();
      if (next) next->Release();
      if (through) return S_OK;
    }
    return decoded->Connect(renderer->GetPin(0), nullptr);
  }

  HRESULT GetClassID(GUID* id) override {
    *id = CLSID_FilterGraph;
    return S_OK;
  }
  HRESULT Stop() override {
    // Sources first, so that nothing is delivered into a stopped filter.
    for (auto it = filters_.rbegin(); it != filters_.rend(); ++it) (*it)->Stop();
    return S_OK;
  }
  HRESULT Pause() override {
    for (IBaseFilter* f : filters_) f->Pause();
    return S_OK;
  }
  // Pauses everything, then runs filters in the order they were added. It records when a null
  // renderer is connected at run time, which shows the stage routed data into a discarding
  // renderer.
  HRESULT Run(REFERENCE_TIME start) override {
    Pause();
    for (IBaseFilter* f : filters_) {
      FakeRenderer* r = dynamic_cast<FakeRenderer*>(f);
      if (r && r->isNull && r->GetPin(0)->IsConnected()) GraphReport.nullRendererConnected = true;
      f->Run(start);
    }
    return S_OK;
  }
  // Reports stopped in every state, so callers cannot wait on a state change here.
  HRESULT GetState(DWORD, FILTER_STATE* state) override {
    *state = State_Stopped;
    return S_OK;
  }
  // A null clock is recorded, letting tests check that the stage asked for free-running playback.
  HRESULT SetSyncSource(IReferenceClock* clock) override {
    if (!clock) GraphReport.clockCleared = true;
    for (IBaseFilter* f : filters_) f->SetSyncSource(clock);
    return S_OK;
  }
  HRESULT GetSyncSource(IReferenceClock** clock) override {
    *clock = nullptr;
    return S_OK;
  }
  HRESULT Run() override { return Run(0); }
  HRESULT GetState(long, OAFilterState* state) override {
    if (!state) return E_POINTER;
    *state = State_Stopped;
    return S_OK;
  }
  HRESULT RenderFile(LPCWSTR, LPCWSTR) override { return E_NOTIMPL; }

  // Records each timeout asked for, then waits up to that many milliseconds; E_ABORT means nothing
  // was posted in time. Codes come back once each, in posting order, so an EC_ERRORABORT posted
  // mid-stream precedes the EC_COMPLETE.
  HRESULT WaitForCompletion(long timeout, long* code) override {
    GraphReport.waitTimeouts.push_back(timeout);
    std::unique_lock<std::mutex> hold(eventLock_);
    if (!eventPosted_.wait_for(hold, std::chrono::milliseconds(timeout), [&] { return !events_.empty(); })) {
      return E_ABORT;
    }
    *code = events_.front();
    events_.pop_front();
    return S_OK;
  }

  // The push and notify happen under the lock that WaitForCompletion's predicate reads.
  void Post(long code) {
    std::lock_guard<std::mutex> hold(eventLock_);
    events_.push_back(code);
    eventPosted_.notify_all();
  }

 private:
  std::vector<IBaseFilter*> filters_;
  std::atomic<ULONG> references_{0};
  std::mutex eventLock_;
  std::condition_variable eventPosted_;
  std::deque<long> events_;
};

// Events posted while no graph exists are dropped.
void PostEvent(long code) {
  if (CurrentGraph) CurrentGraph->Post(code);
}

HRESULT CreateGraph(const GUID& id, void** object) { return (new FakeGraph())->QueryInterface(id, object); }

// The new renderer is deleted if the interface is refused.
HRESULT CreateNullRenderer(const GUID& id, void** object) {
  auto* r = new FakeRenderer(u"Null Renderer", true);
  const HRESULT result = r->NonDelegatingQueryInterface(id, object);
  if (FAILED(result)) delete r;
  return result;
}

}  // namespace

// Must run before the code under test creates a graph; the report is reset here so each test
// starts with zero counts.
void InstallFakeGraph() {
  GraphReport = FakeGraphReport{};
  PlatformReplaceComClass(CLSID_FilterGraph, CreateGraph);
  PlatformReplaceComClass(CLSID_NullRenderer, CreateNullRenderer);
}

void RemoveFakeGraph() {
  PlatformReplaceComClass(CLSID_FilterGraph, nullptr);
  PlatformReplaceComClass(CLSID_NullRenderer, nullptr);
  GraphOptions = FakeGraphOptions{};
}

// Accepts any type; a sample counts only after the base pin accepted it, separately for null and
// audio renderers.
class FakeRenderer::InPin : public D_CBaseInputPin {
 public:
  InPin(FakeRenderer* f, D_CCritSec* lock) : D_CBaseInputPin(f, lock, u"In"), renderer_(f) {}
  HRESULT CheckMediaType(const D_CMediaType*) override { return S_OK; }
  HRESULT Receive(IMediaSample* sample) override {
    const HRESULT r = D_CBaseInputPin::Receive(sample);
    if (r != S_OK) return r;
    ++renderer_->samples;
    if (renderer_->isNull) ++GraphReport.nullRendererSamples;
    else ++GraphReport.audioRendererSamples;
    return S_OK;
  }
  // EC_COMPLETE is posted as soon as end of stream arrives, with no wait for rendering.
  HRESULT EndOfStream() override {
    PostEvent(EC_COMPLETE);
    return S_OK;
  }

 private:
  FakeRenderer* renderer_;
};

FakeRenderer::FakeRenderer(const char16_t* name, bool null)
    : D_CBaseFilter(name, nullptr, &filterLock_, GUID{}), isNull(null), pin_(new InPin(this, &filterLock_)) {}

FakeRenderer::~FakeRenderer() { delete pin_; }

D_CBasePin* FakeRenderer::GetPin(int index) { return index == 0 ? pin_ : nullptr; }

// Offers exactly the type given at construction, in two buffers of the given size.
class FakeSource::OutPin : public D_CBaseOutputPin {
 public:
  OutPin(FakeSource* f, D_CCritSec* lock, const AM_MEDIA_TYPE& type, long bytes)
      : D_CBaseOutputPin(f, lock, u"Out"), type_(type), bytes_(bytes) {}
  HRESULT CheckMediaType(const D_CMediaType* type) override { return *type == type_ ? S_OK : S_FALSE; }
  HRESULT GetMediaType(int position, D_CMediaType* type) override {
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    *type = type_;
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES*) override {
    ALLOCATOR_PROPERTIES wanted{2, bytes_, 1, 0};
    ALLOCATOR_PROPERTIES actual{};
    return allocator->SetProperties(&wanted, &actual);
  }

 private:
  D_CMediaType type_;
  long bytes_;
};

FakeSource::FakeSource(const AM_MEDIA_TYPE& type, long bufferBytes)
    : D_CBaseFilter(u"Fake Source", nullptr, &filterLock_, GUID{}), pin_(new OutPin(this, &filterLock_, type, bufferBytes)) {}

FakeSource::~FakeSource() { delete pin_; }

D_CBasePin* FakeSource::GetPin(int index) { return index == 0 ? pin_ : nullptr; }

IPin* FakeSource::Pin() { return pin_; }

// Copies bytes into one delivery buffer without checking its size, so callers keep bytes within
// the bufferBytes given at construction.
HRESULT FakeSource::Deliver(const uint8_t* data, long bytes, REFERENCE_TIME start, REFERENCE_TIME stop) {
  IMediaSample* sample = nullptr;
  HRESULT r = pin_->GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
  if (FAILED(r)) return r;
  BYTE* to = nullptr;
  sample->GetPointer(&to);
  std::memcpy(to, data, static_cast<size_t>(bytes));
  sample->SetActualDataLength(bytes);
  sample->SetTime(&start, &stop);
  r = pin_->Deliver(sample);
  sample->Release();
  return r;
}

HRESULT FakeSource::EndOfStream() { return pin_->DeliverEndOfStream(); }

// The sink's input pin is also an IStream. Each received sample is written at the byte offset
// given by its start time, so a writer that later returns to offset 0, by sample or Seek,
// overwrites its header in the sink's file.
class FakeStreamSink::InPin : public D_CBaseInputPin, public IStream {
 public:
  InPin(FakeStreamSink* f, D_CCritSec* lock) : D_CBaseInputPin(f, lock, u"In"), sink_(f) {}
  D_DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(const GUID& id, void** object) override {
    if (IsEqualGUID(id, IID_IStream)) return D_GetInterface(static_cast<IStream*>(this), object);
    return D_CBaseInputPin::NonDelegatingQueryInterface(id, object);
  }
  HRESULT CheckMediaType(const D_CMediaType*) override { return S_OK; }
  HRESULT Receive(IMediaSample* sample) override {
    const HRESULT r = D_CBaseInputPin::Receive(sample);
    if (r != S_OK) return r;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    sample->GetTime(&start, &stop);
    sink_->sampleStarts.push_back(start);
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    ULONG written = 0;
    position_ = static_cast<size_t>(start);
    return Write(data, static_cast<ULONG>(sample->GetActualDataLength()), &written);
  }
  HRESULT Read(void*, ULONG, ULONG*) override { return E_NOTIMPL; }
  // Writing past the end grows the file, zero-filling any gap before the position.
  HRESULT Write(const void* buffer, ULONG bytes, ULONG* written) override {
    std::vector<uint8_t>& file = sink_->file;
    if (file.size() < position_ + bytes) file.resize(position_ + bytes);
    std::memcpy(file.data() + position_, buffer, bytes);
    position_ += bytes;
    if (written) *written = bytes;
    return S_OK;
  }
  // Only absolute seeks are supported; the next Write lands at the new position.
  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULONGLONG* position) override {
    if (origin != STREAM_SEEK_SET) return E_NOTIMPL;
    position_ = static_cast<size_t>(move.QuadPart);
    if (position) *position = position_;
    return S_OK;
  }

 private:
  FakeStreamSink* sink_;
  size_t position_ = 0;
};

FakeStreamSink::FakeStreamSink()
    : D_CBaseFilter(u"Fake File", nullptr, &filterLock_, GUID{}), pin_(new InPin(this, &filterLock_)) {}

FakeStreamSink::~FakeStreamSink() { delete pin_; }

D_CBasePin* FakeStreamSink::GetPin(int index) { return index == 0 ? pin_ : nullptr; }

}  // namespace dshow_test
