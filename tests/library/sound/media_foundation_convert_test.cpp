// The Media Foundation stage over FLAC and AAC-in-M4A files made by libavcodec: which stage takes them, totals,
// seeks; and the byte stream under it with its worker.
#include "library/core/tracked_memory.h"
#include "library/sound/windows/media_foundation_byte_stream.h"
#include "library/sound/windows/sound_convert_windows.h"
#include "tests/library/sound/platform_sound_support.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

using sound_kit::Bytes;
using sound_test::OpenedSound;

class MediaFoundationConvert : public ::testing::Test {
 protected:
  void SetUp() override { sound_test::StartSoundConvert(); }
};

struct ContainerCase {
  const char* encoder;
  Bytes (*encode)(const std::vector<int16_t>&, int, int);
  double maxRms;
};

const ContainerCase kContainers[] = {
    {"flac", &sound_kit::EncodeFlac, 1},
    {"aac", &sound_kit::EncodeM4aAac, 2500},
};

TEST_F(MediaFoundationConvert, FlacAndM4aAreKindFiveAlsoWithOnlyThatStage) {
  const std::vector<int16_t> tone = sound_kit::SineTone(2, 44100, 22050);
  for (const ContainerCase& k : kContainers) {
    SCOPED_TRACE(k.encoder);
    if (sound_kit::EncoderMissing(k.encoder)) {
      GTEST_SKIP() << "this FFmpeg build has no " << k.encoder << " encoder; its fixture cannot be made";
    }
    const Bytes file = k.encode(tone, 2, 44100);
    ASSERT_FALSE(file.empty());
    for (int skip : {0, -65}) {
      OpenedSound s(file);
      ASSERT_EQ(s.Open(skip), 0);
      EXPECT_EQ(s.converter.stageKind, kSoundStageMediaFoundation);
      EXPECT_EQ(s.converter.outputFormat.nChannels, 2);
      EXPECT_EQ(s.converter.outputFormat.nSamplesPerSec, 44100u);
      EXPECT_EQ(s.converter.outputFormat.nBlockAlign, 4);
      const Bytes pcm = s.RunAll();
      EXPECT_NEAR(static_cast<double>(pcm.size()), tone.size() * 2.0, 4096.0 * 4);
      if (std::string(k.encoder) == "flac") {
        EXPECT_LE(sound_test::RmsError(pcm, tone), k.maxRms);
      }
    }
  }
}

TEST_F(MediaFoundationConvert, TotalOfTenSecondsIsTenTimes44100TimesFour) {
  if (sound_kit::EncoderMissing("flac")) GTEST_SKIP() << "this FFmpeg build has no flac encoder";
  // Silence: ten seconds compress to a few kilobytes.
  const Bytes file = sound_kit::EncodeFlac(std::vector<int16_t>(441000 * 2, 0), 2, 44100);
  ASSERT_FALSE(file.empty());
  OpenedSound s(file);
  ASSERT_EQ(s.Open(), 0);
  EXPECT_EQ(GetSoundConverterOutputSize(&s.converter), 10 * 44100 * 4);
  EXPECT_EQ(s.converter.dataSize, 10 * 44100 * 4);
}

TEST_F(MediaFoundationConvert, FlacSeekThenDecodeEqualsTheSliceOfAWholeDecode) {
  if (sound_kit::EncoderMissing("flac")) GTEST_SKIP() << "this FFmpeg build has no flac encoder";
  const Bytes file = sound_kit::EncodeFlac(sound_kit::SineTone(2, 44100, 44100), 2, 44100);
  const Bytes whole = sound_test::DecodeAll(file);
  ASSERT_EQ(whole.size(), 44100u * 4);
  OpenedSound s(file);
  ASSERT_EQ(s.Open(), 0);
  for (int64_t sample : {30001, 1234, 20000, 0, 4609}) {
    ASSERT_EQ(SeekSoundConverter(&s.converter, sample), 0);
    const size_t from = static_cast<size_t>(sample) * 4;
    ASSERT_EQ(s.Run(8000), Bytes(whole.begin() + from, whole.begin() + from + 8000)) << "sample " << sample;
  }
  s.RunAll();
  ASSERT_EQ(IsSoundConverterAtEnd(&s.converter), 1);
  ASSERT_EQ(SeekSoundConverter(&s.converter, 10000), 0);
  EXPECT_EQ(s.Run(8000), Bytes(whole.begin() + 40000, whole.begin() + 48000));
}

// MPEG-1 layer I frames at 32 kHz and 32 kbit/s (48 bytes each, 384 samples), no CRC. Only subband 0 carries
// sound: a square wave of full-scale codes at a modest scale factor, on the first channel when stereo.
Bytes LayerOneFrame(bool stereo) {
  Bytes frame(48, 0);
  size_t bit = 0;
  auto put = [&](unsigned value, int bits) {
    for (int i = bits - 1; i >= 0; --i, ++bit) {
      if ((value >> i) & 1) frame[bit / 8] |= static_cast<uint8_t>(0x80 >> (bit % 8));
    }
  };
  put(0xFFF, 12);             // sync
  put(1, 1);                  // MPEG-1
  put(3, 2);                  // layer I
  put(1, 1);                  // no CRC
  put(1, 4);                  // 32 kbit/s
  put(2, 2);                  // 32 kHz
  put(0, 2);                  // no padding, private bit
  put(stereo ? 0 : 3, 2);     // stereo or single channel
  put(0, 6);                  // mode extension, copyright, original, emphasis
  const int channels = stereo ? 2 : 1;
  for (int sb = 0; sb < 32; ++sb) {
    for (int ch = 0; ch < channels; ++ch) put(sb == 0 && ch == 0 ? 3 : 0, 4);  // 4-bit samples
  }
  put(12, 6);  // scale factor of subband 0, first channel
  for (int s = 0; s < 12; ++s) put(s % 2 ? 0xE : 0x1, 4);
  return frame;
}

// The crash seen in the field: a stream that turns from stereo to mono after a few frames. The frames after the
// change decode with the output format of the open (two channels), each channel carrying the single one.
TEST_F(MediaFoundationConvert, StreamThatTurnsFromStereoToMonoDecodesBothParts) {
  Bytes file;
  for (int i = 0; i < 6; ++i) {
    const Bytes f = LayerOneFrame(i < 3);
    file.insert(file.end(), f.begin(), f.end());
  }
  for (int skip : {0, -65}) {
    SCOPED_TRACE(skip);
    OpenedSound s(file);
    ASSERT_EQ(s.Open(skip), 0);
    EXPECT_EQ(s.converter.stageKind, kSoundStageMediaFoundation);
    ASSERT_EQ(s.converter.outputFormat.nChannels, 2);
    EXPECT_EQ(s.converter.outputFormat.nSamplesPerSec, 32000u);
    const Bytes pcm = s.RunAll(4096);
    // The demuxer may keep back a frame at either end; the mono frames decode nonetheless.
    ASSERT_GE(pcm.size(), 4u * 384 * 4);
    const size_t frames = pcm.size() / 4;
    auto sample = [&](size_t frame, int ch) {
      return static_cast<int16_t>(pcm[frame * 4 + ch * 2] | (pcm[frame * 4 + ch * 2 + 1] << 8));
    };
    int leftOnly = 0, both = 0;
    for (size_t i = 0; i < frames; ++i) {
      const int l = sample(i, 0), r = sample(i, 1);
      if (l != 0 && r == 0) ++leftOnly;
      if (l != 0 && r != 0 && std::abs(l - r) <= 1) ++both;
    }
    // The stereo part sounds on the left only; the mono part on both sides alike.
    EXPECT_GE(leftOnly, 384);
    EXPECT_GE(both, 384);
  }
}

// A sample whose length is not a whole number of blocks gives its whole blocks only; the next sample is read
// from the reader, and a reader that fails is rebuilt once (here over bytes no reader takes, which ends the data).
TEST_F(MediaFoundationConvert, PartialBlockOfASampleIsNotCopiedAndAFailedRebuildEnds) {
  Bytes junk(64, 0x5A);
  MEMORY_STREAM* ms = CreateMemStream(junk.data(), junk.size());
  SOUND_CONVERTER c{};
  c.stream = STREAM_DATA{*GetMemStreamFunctions(), ms};
  c.stageKind = kSoundStageMediaFoundation;
  c.outputFormat = WAVEFORMATEX{WAVE_FORMAT_PCM, 2, 8000, 32000, 4, 16, 0};
  Bytes out(4096);
  c.outputBuffer = out.data();
  c.outputBufferSize = static_cast<int64_t>(out.size());
  uint8_t held[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  c.stageData.mf.readBuffer = static_cast<uint8_t*>(TrackedAlloc(sizeof held, __FILE__, __LINE__));
  std::memcpy(c.stageData.mf.readBuffer, held, sizeof held);
  c.stageData.mf.readBufferCapacity = sizeof held;
  c.stageData.mf.readBytes = sizeof held;
  ASSERT_EQ(SoundConvert_MF_Decode(&c), 0);
  EXPECT_EQ(c.validBytes, 8);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 8), Bytes(held, held + 8));
  c.validBytes = 0;
  EXPECT_EQ(SoundConvert_MF_Decode(&c), -1);
  EXPECT_EQ(c.stageData.mf.reader, nullptr);
  SoundConvert_MF_Close(&c);
  MemStream_Close(ms);
}

// Waits for the worker's callback.
class Waiter final : public IMFAsyncCallback {
 public:
  HRESULT QueryInterface(const GUID&, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetParameters(DWORD*, DWORD*) override { return E_NOTIMPL; }
  HRESULT Invoke(IMFAsyncResult* result) override {
    std::lock_guard<std::mutex> g(lock_);
    result_ = result;
    wake_.notify_all();
    return S_OK;
  }
  IMFAsyncResult* Wait() {
    std::unique_lock<std::mutex> g(lock_);
    wake_.wait(g, [this] { return result_ != nullptr; });
    IMFAsyncResult* r = result_;
    result_ = nullptr;
    return r;
  }

 private:
  std::mutex lock_;
  std::condition_variable wake_;
  IMFAsyncResult* result_ = nullptr;
};

TEST(MediaFoundationByteStream, AnswersItsFixedValuesAndReadsThroughTheWorker) {
  Bytes bytes(1000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
  MEMORY_STREAM* ms = CreateMemStream(bytes.data(), bytes.size());
  STREAM_DATA stream{*GetMemStreamFunctions(), ms};
  D_SoundConvertMFByteStream* b = CreateSoundConvertMFByteStream(&stream, 1000);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->Initialize(), S_OK);

  DWORD capabilities = 0;
  EXPECT_EQ(b->GetCapabilities(&capabilities), S_OK);
  EXPECT_EQ(capabilities, 5u);
  EXPECT_EQ(b->SetLength(10), E_NOTIMPL);
  EXPECT_EQ(b->Write(bytes.data(), 1, nullptr), E_NOTIMPL);
  EXPECT_EQ(b->BeginWrite(bytes.data(), 1, nullptr, nullptr), E_NOTIMPL);
  EXPECT_EQ(b->EndWrite(nullptr, nullptr), E_NOTIMPL);
  EXPECT_EQ(b->Flush(), E_NOTIMPL);
  void* object = nullptr;
  EXPECT_EQ(b->QueryInterface(IID_IMFAsyncCallback, &object), E_NOINTERFACE);
  EXPECT_EQ(b->QueryInterface(IID_IMFByteStream, nullptr), E_INVALIDARG);
  ASSERT_EQ(b->QueryInterface(IID_IMFAttributes, &object), S_OK);
  static_cast<IMFAttributes*>(object)->Release();
  EXPECT_EQ(b->Seek(static_cast<MFBYTESTREAM_SEEK_ORIGIN>(2), 0, 0, nullptr), E_INVALIDARG);

  QWORD position = 0;
  ASSERT_EQ(b->Seek(msoBegin, 100, 0, &position), S_OK);
  EXPECT_EQ(position, 100u);
  Waiter waiter;
  uint8_t buffer[300] = {};
  ASSERT_EQ(b->BeginRead(buffer, 300, &waiter, nullptr), S_OK);
  // While the read is pending: a second one and a synchronous read are refused, a seek does not move.
  EXPECT_EQ(b->BeginRead(buffer, 10, &waiter, nullptr), E_FAIL);
  ULONG read = 0;
  EXPECT_EQ(b->Read(buffer, 10, &read), E_FAIL);
  EXPECT_EQ(b->Seek(msoBegin, 0, 0, nullptr), S_OK);
  IMFAsyncResult* result = waiter.Wait();
  EXPECT_EQ(b->EndRead(nullptr, &read), E_FAIL);
  ASSERT_EQ(b->EndRead(result, &read), S_OK);
  EXPECT_EQ(read, 300u);
  EXPECT_EQ(buffer[0], 100);
  EXPECT_EQ(buffer[299], static_cast<uint8_t>(399));
  EXPECT_EQ(b->GetCurrentPosition(&position), S_OK);
  EXPECT_EQ(position, 400u);

  EXPECT_EQ(b->WorkerEnded(), 0);
  EXPECT_EQ(b->Close(), S_OK);
  EXPECT_EQ(b->WorkerEnded(), 1);
  EXPECT_EQ(b->BeginRead(buffer, 10, &waiter, nullptr), E_FAIL);
  EXPECT_EQ(b->Release(), 0u);
  MemStream_Close(ms);
}

}  // namespace
