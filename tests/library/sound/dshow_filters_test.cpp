// The library's DirectShow filters: the sample grabber's type check and delivery buffer, the memory reader's
// requests, media types and flush, the WAV writer's header and the memory stream's rate limit.
#include "library/core/clock.h"
#include "library/sound/windows/dshow_wav_dest.h"
#include "library/sound/windows/mem_reader.h"
#include "library/sound/windows/sample_grabber.h"
#include "tests/library/sound/dshow_fake_graph.h"
#include "tools/zarv-sound/sound_writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using dshow_test::FakeSource;
using dshow_test::FakeStreamSink;

// Sample times in these tests count this many units per byte. For example, a request for bytes 100
// to 300 sets a start of 1,000,000,000 and a stop of 3,000,000,000.
constexpr LONGLONG kUnitsPerByte = 10000000;

// The format block is set only when one is given, so a call without a block builds a type with no
// format attached, as the "pcm_without_format" case needs.
D_CMediaType MakeType(const GUID& major, const GUID& sub, const GUID& format = GUID{}, std::vector<uint8_t> block = {}) {
  D_CMediaType t;
  t.majortype = major;
  t.subtype = sub;
  t.formattype = format;
  if (!block.empty()) t.SetFormat(block.data(), static_cast<ULONG>(block.size()));
  return t;
}

// The first argument, tag 1, is the WAVE PCM tag. The WAV writer test writes this body under a fmt
// chunk size of 16.
std::vector<uint8_t> PcmFormat(uint16_t channels, uint32_t rate, uint16_t bits) {
  return sound_kit::FmtBodyFor(1, channels, rate, bits);
}

// Takes a reference for the test's lifetime and gives it back at the end.
template <typename T>
struct Held {
  // The AddRef here pairs with the Release in the destructor, so the object stays alive for every
  // use inside the scope that holds it.
  explicit Held(T* p) : object(p) { object->AddRef(); }
  ~Held() { object->Release(); }
  T* operator->() const { return object; }
  T* object;
};

struct GrabberTypeCase {
  const char* name;
  // When true, the grabber is given audio/PCM (with no format block) as its accepted type before
  // the offer is checked.
  bool acceptAudioPcm;  // else the empty accepted type
  D_CMediaType offered;
  HRESULT result;
};

// With audio/PCM accepted, only audio with the PCM subtype passes, whatever its format block; with
// no accepted type set, video and stream types pass too.
TEST(SampleGrabber, AcceptedTypeDecidesWhatTheInputTakes) {
  const GrabberTypeCase cases[] = {
      {"pcm_stereo_16", true, MakeType(MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx, PcmFormat(2, 44100, 16)), S_OK},
      {"pcm_mono_8", true, MakeType(MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx, PcmFormat(1, 8000, 8)), S_OK},
      {"pcm_without_format", true, MakeType(MEDIATYPE_Audio, MEDIASUBTYPE_PCM), S_OK},
      {"video", true, MakeType(MEDIATYPE_Video, MEDIASUBTYPE_PCM), kSampleGrabberTypeRefused},
      {"mpeg_audio", true, MakeType(MEDIATYPE_Audio, MEDIASUBTYPE_MPEG1Audio), kSampleGrabberTypeRefused},
      {"empty_takes_video", false, MakeType(MEDIATYPE_Video, MEDIASUBTYPE_PCM), S_OK},
      {"empty_takes_stream", false, MakeType(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG1Audio), S_OK},
  };
  for (const GrabberTypeCase& c : cases) {
    SCOPED_TRACE(c.name);
    HRESULT r = E_FAIL;
    // Each case gets a new grabber, so an accepted type set in one case cannot carry over into the
    // next.
    Held<D_CSampleGrabber> grabber(D_CSampleGrabber::CreateInstance(nullptr, &r));
    ASSERT_EQ(r, S_OK);
    if (c.acceptAudioPcm) {
      const D_CMediaType accepted = MakeType(MEDIATYPE_Audio, MEDIASUBTYPE_PCM);
      ASSERT_EQ(grabber->SetAcceptedMediaType(&accepted), S_OK);
    }
    EXPECT_EQ(grabber->CheckInputType(&c.offered), c.result);
    // The same answer through a connection from a source that offers only that type.
    Held<FakeSource> source(new FakeSource(c.offered));
    // Passing no type lets the pins negotiate. The source offers only c.offered, so the connection
    // succeeds exactly when CheckInputType answered S_OK.
    const HRESULT connected = source->Pin()->Connect(grabber->GetPin(0), nullptr);
    EXPECT_EQ(SUCCEEDED(connected), c.result == S_OK);
    AM_MEDIA_TYPE got{};
    // An unconnected grabber answers VFW_E_NOT_CONNECTED, not an empty type.
    EXPECT_EQ(grabber->GetConnectedMediaType(&got), c.result == S_OK ? S_OK : VFW_E_NOT_CONNECTED);
    if (c.result == S_OK) {
      EXPECT_TRUE(got == c.offered);
      // A connected grabber keeps its allocators: no delivery buffer now.
      BYTE buffer[64];
      EXPECT_EQ(grabber->SetDeliveryBuffer(ALLOCATOR_PROPERTIES{1, 64, 1, 0}, buffer), E_INVALIDARG);
    }
    D_FreeMediaType(got);
    // Both ends are disconnected before the Held objects release the source and the grabber at the
    // end of the iteration.
    source->Pin()->Disconnect();
    grabber->GetPin(0)->Disconnect();
  }
}

TEST(SampleGrabber, DeliveryBufferNeedsOneBufferAndMemory) {
  HRESULT r = E_FAIL;
  Held<D_CSampleGrabber> grabber(D_CSampleGrabber::CreateInstance(nullptr, &r));
  std::vector<BYTE> buffer(3 * 4096);
  // ALLOCATOR_PROPERTIES holds count, size, alignment and prefix. Asking for 2 buffers is refused,
  // as is passing no memory (E_POINTER).
  EXPECT_EQ(grabber->SetDeliveryBuffer(ALLOCATOR_PROPERTIES{2, 4096, 16, 0}, buffer.data()), E_INVALIDARG);
  EXPECT_EQ(grabber->SetDeliveryBuffer(ALLOCATOR_PROPERTIES{1, 4096, 16, 0}, nullptr), E_POINTER);
  // The 3 * 4096-byte buffer has room for the 8-byte prefix plus 4000 bytes of data.
  ASSERT_EQ(grabber->SetDeliveryBuffer(ALLOCATOR_PROPERTIES{1, 4000, 16, 8}, buffer.data()), S_OK);

  // The private allocator gives samples inside that buffer and takes only properties that fit it.
  auto* pin = static_cast<D_CSampleGrabberInPin*>(grabber->GetPin(0));
  IMemAllocator* allocator = nullptr;
  ASSERT_EQ(pin->GetAllocator(&allocator), S_OK);
  ALLOCATOR_PROPERTIES actual{};
  ALLOCATOR_PROPERTIES badAlign{1, 4000, 4, 8};
  ALLOCATOR_PROPERTIES tooMany{2, 4000, 16, 8};
  ALLOCATOR_PROPERTIES fits{1, 1000, 16, 8};
  // Alignment 4 does not match the 16 given with the delivery buffer, and 2 buffers exceed the one
  // it holds. Both are refused, with different codes.
  EXPECT_EQ(allocator->SetProperties(&badAlign, &actual), VFW_E_BADALIGN);
  EXPECT_EQ(allocator->SetProperties(&tooMany, &actual), E_FAIL);
  ASSERT_EQ(allocator->SetProperties(&fits, &actual), S_OK);
  // The request asked for only 1000 bytes, but the allocator reports the delivery buffer's 4000.
  EXPECT_EQ(actual.cbBuffer, 4000);
  ASSERT_EQ(allocator->Commit(), S_OK);
  IMediaSample* sample = nullptr;
  ASSERT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  // The sample's data starts after the 8-byte prefix inside the caller's own buffer.
  EXPECT_EQ(data, buffer.data() + 8);
  EXPECT_EQ(sample->GetSize(), 4000);
  sample->Release();
  allocator->Decommit();
  allocator->Release();
}

// A reader over 1000 bytes where byte i holds (i * 7) truncated to 8 bits, so a copy taken from
// the wrong offset fails the memcmp. The stream has no rate limit.
class MemReaderTest : public ::testing::Test {
 protected:
  // bytes_ must stay declared before stream_. Members are initialised in declaration order, so the
  // vector exists by the time its data() is handed to the stream.
  MemReaderTest() : stream_(bytes_.data(), static_cast<LONGLONG>(bytes_.size()), D_CMemStream::kNoRateLimit) {
    for (size_t i = 0; i < bytes_.size(); ++i) bytes_[i] = static_cast<uint8_t>(i * 7);
    const D_CMediaType offered = MakeType(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG1Audio);
    HRESULT r = E_FAIL;
    reader_ = new D_CMemReader(&stream_, &offered, &r);
    reader_->AddRef();
    // QueryInterface adds a reference to async_, which the destructor gives back.
    reader_->GetPin(0)->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&async_));
  }
  ~MemReaderTest() override {
    // The pin's interface is released before the reader that owns the pin.
    async_->Release();
    reader_->Release();
  }

  std::vector<uint8_t> bytes_ = std::vector<uint8_t>(1000);
  D_CMemStream stream_;
  D_CMemReader* reader_ = nullptr;
  D_IAsyncReader* async_ = nullptr;
};

struct RequestCase {
  const char* name;
  LONGLONG position;
  LONGLONG length;
  HRESULT result;
  // The byte count the completed sample reports through GetActualDataLength.
  long delivered;
};

// Stops past the 1000-byte end are cut to it: "tail" asks for 500 to 1500 and gets 500 bytes. A
// start past the end fails with E_FAIL, but its sample still comes back.
TEST_F(MemReaderTest, RequestsPastTheEndAreCutToIt) {
  const RequestCase cases[] = {
      {"whole_buffer_at_0", 0, 4096, S_OK, 1000},
      {"inside", 100, 200, S_OK, 200},
      {"tail", 500, 1000, S_OK, 500},
      {"beyond_the_end", 1500, 100, E_FAIL, 0},
  };
  ALLOCATOR_PROPERTIES wanted{1, 4096, 0, 0};
  IMemAllocator* allocator = nullptr;
  ASSERT_EQ(async_->RequestAllocator(nullptr, &wanted, &allocator), S_OK);
  // The reader rewrites the caller's properties, raising the requested alignment of 0 to 1.
  EXPECT_EQ(wanted.cbAlign, 1);
  ASSERT_EQ(allocator->Commit(), S_OK);
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(c.name);
    IMediaSample* sample = nullptr;
    ASSERT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
    REFERENCE_TIME start = c.position * kUnitsPerByte;
    REFERENCE_TIME stop = (c.position + c.length) * kUnitsPerByte;
    sample->SetTime(&start, &stop);
    // The user value 42 travels with the request and comes back from WaitForNext.
    ASSERT_EQ(async_->Request(sample, 42), S_OK);
    IMediaSample* done = nullptr;
    DWORD_PTR user = 0;
    EXPECT_EQ(async_->WaitForNext(INFINITE, &done, &user), c.result);
    // Even a failed request hands its sample back, so the test can release it.
    ASSERT_EQ(done, sample);
    EXPECT_EQ(user, 42u);
    EXPECT_EQ(done->GetActualDataLength(), c.delivered);
    BYTE* data = nullptr;
    done->GetPointer(&data);
    if (c.delivered > 0) {
      EXPECT_EQ(std::memcmp(data, bytes_.data() + c.position, c.delivered), 0);
    }
    done->GetTime(&start, &stop);
    // After completion, the stop time is at most max(1000, position). For "tail", the asked 1500
    // comes back as 1000.
    EXPECT_LE(stop / kUnitsPerByte, 1000 > c.position ? 1000 : c.position);
    done->Release();
  }
  allocator->Decommit();
  allocator->Release();
}

// A request the sample cannot hold would write past its buffer: it is refused.
TEST(MemReader, RequestLongerThanTheSampleIsRefused) {
  // The stream holds 10000 bytes, so the 8000 bytes asked for below are not cut by the stream's
  // end. Only the 4096-byte sample limits them.
  std::vector<uint8_t> bytes(10000, 1);
  D_CMemStream stream(bytes.data(), static_cast<LONGLONG>(bytes.size()), D_CMemStream::kNoRateLimit);
  const D_CMediaType offered = MakeType(MEDIATYPE_Stream, GUID{});
  HRESULT r = E_FAIL;
  Held<D_CMemReader> reader(new D_CMemReader(&stream, &offered, &r));
  auto* pin = static_cast<D_CAsyncOutputPin*>(reader->GetPin(0));
  ALLOCATOR_PROPERTIES wanted{1, 4096, 1, 0};
  IMemAllocator* allocator = nullptr;
  ASSERT_EQ(pin->RequestAllocator(nullptr, &wanted, &allocator), S_OK);
  ASSERT_EQ(allocator->Commit(), S_OK);
  IMediaSample* sample = nullptr;
  ASSERT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
  REFERENCE_TIME start = 0;
  REFERENCE_TIME stop = 8000 * kUnitsPerByte;
  sample->SetTime(&start, &stop);
  // Both the queued path and the synchronous aligned path refuse the 8000-byte request.
  EXPECT_EQ(pin->Request(sample, 0), E_INVALIDARG);
  EXPECT_EQ(pin->SyncReadAligned(sample), E_INVALIDARG);
  sample->Release();
  allocator->Decommit();
  allocator->Release();
}

TEST_F(MemReaderTest, OutputPinOffersOneType) {
  D_CAsyncOutputPin* pin = static_cast<D_CAsyncOutputPin*>(reader_->GetPin(0));
  D_CMediaType type;
  EXPECT_EQ(pin->GetMediaType(0, &type), S_OK);
  EXPECT_TRUE(IsEqualGUID(type.subtype, MEDIASUBTYPE_MPEG1Audio));
  // Index 1 is past the single type, and a negative index is an argument error.
  EXPECT_EQ(pin->GetMediaType(1, &type), VFW_S_NO_MORE_ITEMS);
  EXPECT_EQ(pin->GetMediaType(-1, &type), E_INVALIDARG);
  EXPECT_EQ(reader_->GetPin(1), nullptr);
  const D_CMediaType otherSub = MakeType(MEDIATYPE_Stream, MEDIASUBTYPE_PCM);
  const D_CMediaType otherMajor = MakeType(MEDIATYPE_Audio, MEDIASUBTYPE_MPEG1Audio);
  // The check compares both the major type and the subtype. A mismatch in either gives S_FALSE,
  // not an error code.
  EXPECT_EQ(pin->CheckMediaType(&type), S_OK);
  EXPECT_EQ(pin->CheckMediaType(&otherSub), S_FALSE);
  EXPECT_EQ(pin->CheckMediaType(&otherMajor), S_FALSE);
  LONGLONG total = 0;
  LONGLONG available = 0;
  EXPECT_EQ(async_->Length(&total, &available), S_OK);
  EXPECT_EQ(total, 1000);
  // With no rate limit, the whole stream counts as available.
  EXPECT_EQ(available, 1000);
}

// A stream whose first read waits until the test opens the gate, so that later requests stay queued.
class GatedStream : public D_CAsyncStream {
 public:
  HRESULT SetPointer(LONGLONG position) override {
    position_ = position;
    return S_OK;
  }
  // Each read is counted and wakes WaitForFirstRead, then blocks until Open. The buffer is filled
  // with the low byte of the last SetPointer position; for example, position 64 fills it with 64s.
  HRESULT Read(BYTE* buffer, DWORD length, BOOL, DWORD* read) override {
    std::unique_lock<std::mutex> hold(mutex_);
    ++reads;
    entered_.notify_all();
    opened_.wait(hold, [&] { return open_; });
    std::memset(buffer, static_cast<int>(position_), length);
    *read = length;
    return S_OK;
  }
  // The stream reports 1 << 20 (1,048,576) bytes, both total and available, far beyond the 80
  // bytes the flush test addresses.
  LONGLONG Size(LONGLONG* available) override {
    if (available) *available = 1 << 20;
    return 1 << 20;
  }
  DWORD Alignment() override { return 1; }
  // The engine's lock is a recursive mutex separate from mutex_. A thread holding it can lock it
  // again, and it never contends with the gate.
  void Lock() override { lock_.lock(); }
  void Unlock() override { lock_.unlock(); }

  // Returns once some read has entered Read and is held at the gate.
  void WaitForFirstRead() {
    std::unique_lock<std::mutex> hold(mutex_);
    entered_.wait(hold, [&] { return reads > 0; });
  }
  void Open() {
    std::lock_guard<std::mutex> hold(mutex_);
    open_ = true;
    opened_.notify_all();
  }
  int Reads() {
    std::lock_guard<std::mutex> hold(mutex_);
    return reads;
  }

 private:
  std::recursive_mutex lock_;
  std::mutex mutex_;
  std::condition_variable entered_;
  std::condition_variable opened_;
  bool open_ = false;
  int reads = 0;
  LONGLONG position_ = 0;
};

// The arguments are the position, the length, 1, the buffer, no sample and the user value. User 1
// starts reading and blocks at the gate; 2 and 3 queue behind it.
TEST(AsyncReadEngine, FlushHandsQueuedRequestsBackUnread) {
  GatedStream stream;
  std::vector<BYTE> buffers(64 * 16);
  {
    AsyncReadEngine engine(&stream);
    ASSERT_EQ(engine.Request(0, 16, 1, buffers.data(), nullptr, 1), S_OK);
    stream.WaitForFirstRead();
    ASSERT_EQ(engine.Request(16, 16, 1, buffers.data() + 16, nullptr, 2), S_OK);
    ASSERT_EQ(engine.Request(32, 16, 1, buffers.data() + 32, nullptr, 3), S_OK);

    // The flush waits for the read in progress; requests are refused as soon as it has begun.
    std::thread flusher([&] { engine.BeginFlush(); });
    int queuedLate = 0;
    // Requests keep going in until the flush has started and answers VFW_E_WRONG_STATE. Those
    // accepted before then are counted and must also come back unread.
    for (DWORD_PTR user = 100;; ++user) {
      const HRESULT r = engine.Request(48, 16, 1, buffers.data() + 48, nullptr, user);
      if (r == VFW_E_WRONG_STATE) break;
      ASSERT_EQ(r, S_OK);
      ++queuedLate;
      std::this_thread::yield();
    }
    // Opening the gate lets read 1 finish, which lets BeginFlush return.
    stream.Open();
    flusher.join();

    int handedBack = 0;
    bool firstDone = false;
    // Exactly one completion, user 1, carries 16 bytes. Every other request comes back as
    // VFW_E_TIMEOUT, and the read count of 1 shows none of them reached the stream.
    for (int i = 0; i < 3 + queuedLate; ++i) {
      IMediaSample* sample = nullptr;
      DWORD_PTR user = 0;
      LONG delivered = -1;
      const HRESULT r = engine.WaitForNext(INFINITE, &sample, &user, &delivered);
      if (user == 1) {
        EXPECT_EQ(r, S_OK);
        EXPECT_EQ(delivered, 16);
        firstDone = true;
      } else {
        EXPECT_EQ(r, VFW_E_TIMEOUT) << user;
        ++handedBack;
      }
    }
    EXPECT_TRUE(firstDone);
    EXPECT_EQ(handedBack, 2 + queuedLate);
    EXPECT_EQ(stream.Reads(), 1);
    IMediaSample* sample = nullptr;
    DWORD_PTR user = 0;
    LONG delivered = 0;
    // With everything handed back during the flush, an INFINITE wait returns VFW_E_WRONG_STATE
    // instead of blocking.
    EXPECT_EQ(engine.WaitForNext(INFINITE, &sample, &user, &delivered), VFW_E_WRONG_STATE);

    // After the flush the engine reads again.
    engine.EndFlush();
    // After EndFlush the queue is empty, so a zero timeout returns VFW_E_TIMEOUT.
    EXPECT_EQ(engine.WaitForNext(0, &sample, &user, &delivered), VFW_E_TIMEOUT);
    ASSERT_EQ(engine.Request(64, 16, 1, buffers.data() + 64, nullptr, 7), S_OK);
    EXPECT_EQ(engine.WaitForNext(INFINITE, &sample, &user, &delivered), S_OK);
    EXPECT_EQ(user, 7u);
    // Position 64 filled the buffer with its low byte, 64.
    EXPECT_EQ(buffers[64], 64);
  }
}

TEST(AsyncReadEngine, AlignedRequestsMustBeAligned) {
  struct FourByteStream : GatedStream {
    DWORD Alignment() override { return 4; }
  } stream;
  // The 16-byte alignment means only the deliberate +1 offset below misaligns the buffer.
  alignas(16) BYTE buffer[64];
  AsyncReadEngine engine(&stream);
  // With a stream alignment of 4, an odd position (2), length (6) or buffer address each gives
  // VFW_E_BADALIGN.
  EXPECT_EQ(engine.Request(2, 16, 1, buffer, nullptr, 0), VFW_E_BADALIGN);
  EXPECT_EQ(engine.Request(0, 6, 1, buffer, nullptr, 0), VFW_E_BADALIGN);
  EXPECT_EQ(engine.Request(0, 16, 1, buffer + 1, nullptr, 0), VFW_E_BADALIGN);
}

TEST(WavDestFilter, StopWritesTheRiffHeaderBeforeTheData) {
  const std::vector<uint8_t> fmt = PcmFormat(2, 22050, 16);
  const D_CMediaType pcm = MakeType(MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx, fmt);
  HRESULT r = E_FAIL;
  Held<FakeSource> source(new FakeSource(pcm, 256));
  Held<D_CWavDestFilter> writer(new D_CWavDestFilter(nullptr, &r));
  Held<FakeStreamSink> file(new FakeStreamSink());
  IPin* in = nullptr;
  IPin* out = nullptr;
  ASSERT_EQ(writer->FindPin(u"In", &in), S_OK);
  ASSERT_EQ(writer->FindPin(u"Out", &out), S_OK);
  ASSERT_EQ(source->Pin()->Connect(in, nullptr), S_OK);
  ASSERT_EQ(out->Connect(file->GetPin(0), nullptr), S_OK);
  // The writer refuses input without a wave format.
  const D_CMediaType bare = MakeType(MEDIATYPE_Audio, MEDIASUBTYPE_PCM);
  // Audio/PCM without a wave format block is refused with S_FALSE.
  EXPECT_EQ(writer->CheckInputType(&bare), S_FALSE);

  // Each filter is paused before the one upstream of it, so it is running before anything is
  // delivered to it; stopping goes in the reverse order.
  file->Pause();
  writer->Pause();
  source->Pause();
  std::vector<uint8_t> data(150);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i + 1);
  // The two samples cover bytes 0 to 100 and 100 to 150. The writer shifts each sample's start
  // past the 44-byte header, so the sink records 44 and 144.
  ASSERT_EQ(source->Deliver(data.data(), 100, 0, 100), S_OK);
  ASSERT_EQ(source->Deliver(data.data() + 100, 50, 100, 150), S_OK);
  source->Stop();
  writer->Stop();
  file->Stop();

  std::vector<uint8_t> expected;
  expected.insert(expected.end(), {'R', 'I', 'F', 'F'});
  // RIFF size is the file size minus 8: 150 + 44 - 8 = 186.
  sound_kit::PutLe32(expected, 150 + 44 - 8);
  expected.insert(expected.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  sound_kit::PutLe32(expected, 16);
  expected.insert(expected.end(), fmt.begin(), fmt.end());
  expected.insert(expected.end(), {'d', 'a', 't', 'a'});
  sound_kit::PutLe32(expected, 150);
  expected.insert(expected.end(), data.begin(), data.end());
  // The header at offset 0 appears only because Stop writes it after the data has gone to offset
  // 44 onward.
  EXPECT_EQ(file->file, expected);
  EXPECT_EQ(file->sampleStarts, (std::vector<REFERENCE_TIME>{44, 144}));

  in->Disconnect();
  out->Disconnect();
  source->Pin()->Disconnect();
  file->GetPin(0)->Disconnect();
  // FindPin handed back references, given back here after both connections are undone.
  in->Release();
  out->Release();
}

// A clock driven by the test: sleeping advances it.
std::atomic<uint32_t> FakeMilliseconds{0};
std::atomic<int> FakeSleeps{0};

int ReadFakeTimer(uint32_t* ms) {
  *ms = FakeMilliseconds.load();
  return 1;
}
int NoCounter(uint64_t*) { return 0; }
// Each sleep advances the fake clock by its length, so the elapsed time measured equals the time
// slept.
void FakeSleep(int ms) {
  ++FakeSleeps;
  FakeMilliseconds += static_cast<uint32_t>(ms);
}

struct RateCase {
  const char* name;
  uint32_t rateLimit;
  DWORD readBytes;
  // How far the fake clock must have moved during the read.
  uint32_t elapsed;  // milliseconds the read takes
  int sleeps;
};

// At 1 byte/ms, 100 bytes take 100 ms; at 10 bytes/ms, 1000 bytes also take 100 ms. Each is one
// sleep. Both no limit and 0 read without sleeping.
TEST(MemStream, RateLimitHoldsReadsBackToItsPace) {
  const RateCase cases[] = {
      {"one_byte_per_ms", 1, 100, 100, 1},
      {"ten_bytes_per_ms", 10, 1000, 100, 1},
      {"largest_never_sleeps", D_CMemStream::kNoRateLimit, 1000, 0, 0},
      {"zero_counts_as_none", 0, 1000, 0, 0},
  };
  const CLOCK_SOURCE fake{ReadFakeTimer, NoCounter, NoCounter, FakeSleep, nullptr, nullptr, false};
  ClockSetSource(&fake);
  std::vector<BYTE> data(1000, 5);
  for (const RateCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The clock starts at 1000 each case, so the elapsed time is the reading minus 1000.
    FakeMilliseconds = 1000;
    FakeSleeps = 0;
    D_CMemStream stream(data.data(), 1000, c.rateLimit);
    std::vector<BYTE> out(1000);
    DWORD read = 0;
    ASSERT_EQ(stream.Read(out.data(), c.readBytes, 0, &read), S_OK);
    EXPECT_EQ(read, c.readBytes);
    EXPECT_EQ(FakeMilliseconds.load() - 1000, c.elapsed);
    EXPECT_EQ(FakeSleeps.load(), c.sleeps);
    LONGLONG available = 0;
    EXPECT_EQ(stream.Size(&available), 1000);
    // At 1 byte/ms, 100 ms in, only 100 bytes are available. The other cases report the whole
    // 1000.
    EXPECT_EQ(available, c.rateLimit == 1 ? 100 : 1000);
    // Positions outside the stream leave the pointer.
    EXPECT_EQ(stream.SetPointer(1001), S_FALSE);
    EXPECT_EQ(stream.SetPointer(-1), S_FALSE);
  }
  ClockSetSource(nullptr);
}

}  // namespace
