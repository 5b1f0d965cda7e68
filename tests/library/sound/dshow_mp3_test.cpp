// The DirectShow MP3 stage: its whole open over a fake graph builder and null renderer in the COM class list
// (the fake decoder turns a WAVE image into PCM), its failures and their log lines, decode and seek on the PCM
// buffer, and, without the fakes, the fall-through to Media Foundation.
#include "library/core/clock.h"
#include "library/core/log.h"
#include "library/sound/windows/sound_convert_windows.h"
#include "tests/library/sound/dshow_fake_graph.h"
#include "tests/library/sound/platform_sound_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <stdlib.h>

namespace {

using dshow_test::GraphOptions;
using dshow_test::GraphReport;
using sound_kit::Bytes;
using sound_test::OpenedSound;

// Open flags that make the converter try the DirectShow MP3 stage, as the stageKind checks
// confirm.
int DirectShowOnly() { return sound_test::OnlyStages(kSoundSkipDirectShowMp3); }

class DirectShowMp3 : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the Xs in place; the log file Log.txt lands in that folder.
    char pattern[] = "/tmp/zarv-dshow-XXXXXX";
    folder_ = mkdtemp(pattern);
    LogResetForTest();
    LogSetStderrEcho(0);
    const std::u16string folder16(folder_.begin(), folder_.end());
    LogSetFolder(folder16.c_str());
    LogFileSetup();
    sound_test::StartSoundConvert();
    dshow_test::InstallFakeGraph();
    // 8000 stereo 16-bit frames give 32000 PCM bytes, with a block align of 4.
    pcm_ = sound_kit::Int16Bytes(sound_kit::SineTone(2, 22050, 8000));
    wave_ = sound_kit::PcmWave(2, 22050, 16, pcm_.data(), pcm_.size());
  }
  void TearDown() override {
    // Undoes everything a failure case may have changed: the hidden graph class, the 2^31 PCM
    // limit and the wait hooks.
    dshow_test::RemoveFakeGraph();
    PlatformHideComClass(CLSID_FilterGraph, false);
    SoundConvertDSMP3PcmLimit = int64_t{1} << 31;
    ClockSetWaitHooks(nullptr);
    LogResetForTest();
    std::filesystem::remove_all(folder_);
  }
  std::string LogText() const {
    std::ifstream in(folder_ + "/Log.txt", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool LogHas(const std::string& text) const { return LogText().find(text) != std::string::npos; }

  std::string folder_;
  Bytes pcm_;
  Bytes wave_;
};

TEST_F(DirectShowMp3, GraphDecodesIntoTheGrabberWithTheNullRendererSwappedIn) {
  OpenedSound s(wave_);
  ASSERT_EQ(s.Open(DirectShowOnly()), 0);
  EXPECT_EQ(s.converter.stageKind, kSoundStageDirectShowMp3);
  const WAVEFORMATEX& f = s.converter.outputFormat;
  EXPECT_EQ(f.wFormatTag, 1);
  EXPECT_EQ(f.nChannels, 2);
  EXPECT_EQ(f.nSamplesPerSec, 22050u);
  EXPECT_EQ(f.nBlockAlign, 4);
  EXPECT_EQ(f.nAvgBytesPerSec, 88200u);
  EXPECT_EQ(f.wBitsPerSample, 16);
  // 88200 bytes is one second: 22050 frames times 4 bytes.
  EXPECT_EQ(s.converter.outputBufferSize, 88200);
  // The PCM buffer first gets room for ten times the file's size.
  EXPECT_EQ(s.converter.stageData.dsmp3.capacity, 10 * static_cast<int64_t>(wave_.size()));
  EXPECT_EQ(GetSoundConverterOutputSize(&s.converter), static_cast<int64_t>(pcm_.size()));
  EXPECT_EQ(s.RunAll(3000), pcm_);

  EXPECT_TRUE(GraphReport.clockCleared);
  EXPECT_TRUE(GraphReport.nullRendererConnected);
  EXPECT_GT(GraphReport.nullRendererSamples, 0);
  EXPECT_EQ(GraphReport.audioRendererSamples, 0);
  EXPECT_GT(GraphReport.asyncReads, 0);
  ASSERT_FALSE(GraphReport.waitTimeouts.empty());
  // Every WaitForCompletion used a 100 ms timeout.
  for (long t : GraphReport.waitTimeouts) EXPECT_EQ(t, 100);
}

TEST_F(DirectShowMp3, PcmBeyondTenTimesTheFileGrowsInMegabyteSteps) {
  GraphOptions.repeat = 12;
  OpenedSound s(wave_);
  ASSERT_EQ(s.Open(DirectShowOnly()), 0);
  const int64_t first = 10 * static_cast<int64_t>(wave_.size());
  const int64_t held = 12 * static_cast<int64_t>(pcm_.size());
  ASSERT_GT(held, first);
  EXPECT_EQ(s.converter.stageData.dsmp3.bytesHeld, held);
  // The excess over the first capacity is rounded up to whole 1,048,576-byte steps. An excess of 1
  // byte and one of 1,048,576 bytes both add one step.
  EXPECT_EQ(s.converter.stageData.dsmp3.capacity, first + (held - first + 1048575) / 1048576 * 1048576);
  const Bytes all = s.RunAll(65536);
  ASSERT_EQ(all.size(), static_cast<size_t>(held));
  // The 12 deliveries sit back to back, so the last pcm_.size() bytes are one whole copy.
  EXPECT_TRUE(std::equal(pcm_.begin(), pcm_.end(), all.end() - static_cast<ptrdiff_t>(pcm_.size())));
}

struct SeekCase {
  const char* name;
  int64_t sample;
  size_t bytes;  // expected from the run of 4000 bytes
};

// The read position is the sample times 4. For example, 7500 gives byte 30000, leaving 2000 of the
// 32000 bytes; 9000 leaves none, and -5 starts at 0.
TEST_F(DirectShowMp3, SeekDeliversFromSampleTimesBlockAlign) {
  const SeekCase cases[] = {
      {"middle", 1000, 4000},
      {"start", 0, 4000},
      {"near_the_end", 7500, 2000},
      {"beyond_the_end", 9000, 0},
      {"negative_counts_as_0", -5, 4000},
  };
  OpenedSound s(wave_);
  ASSERT_EQ(s.Open(DirectShowOnly()), 0);
  // Part of the PCM is read first, so each seek happens in the middle of a run.
  s.Run(6000);
  for (const SeekCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(SeekSoundConverter(&s.converter, c.sample), 0);
    const Bytes got = s.Run(4000);
    ASSERT_EQ(got.size(), c.bytes);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), pcm_.begin() + std::max<int64_t>(c.sample, 0) * 4));
    // The converter is at its end only when a run came back short of 4000 bytes.
    EXPECT_EQ(IsSoundConverterAtEnd(&s.converter), c.bytes < 4000 ? 1 : 0);
  }
}

int PumpEndsOnThirdPass() {
  static int passes = 0;
  // The counter persists across calls, so every third call returns 1.
  return ++passes % 3 == 0 ? 1 : 0;
}

struct FailureCase {
  const char* name;
  void (*prepare)(Bytes& file);
  const char* message;
};

TEST_F(DirectShowMp3, EachFailureLogsItsStepAndFailsTheStage) {
  const FailureCase cases[] = {
      {"error_event", [](Bytes&) { GraphOptions.errorAbort = true; }, "MP3変換の途中でエラーが発生しました"},
      {"pump_reports_the_end",
       [](Bytes&) {
         GraphOptions.neverComplete = true;
         // The hooks are static so the pointer stays valid after the lambda returns.
         static const CLOCK_WAIT_HOOKS hooks{PumpEndsOnThirdPass, nullptr, nullptr};
         ClockSetWaitHooks(&hooks);
       },
       "MP3変換の途中でソフトが終了しました"},
      {"not_decodable", [](Bytes& file) { file.assign(4000, 0x55); }, "グラフの構築に失敗しました"},
      {"no_audio_stream", [](Bytes&) { GraphOptions.videoOutput = true; },
       "音声が含まれていないか、オーディオフォーマットの取得に失敗しました。"},
      {"zero_channels", [](Bytes&) { GraphOptions.zeroChannels = true; }, "サポート外のオーディオフォーマットです。"},
      {"pcm_beyond_the_limit", [](Bytes&) { SoundConvertDSMP3PcmLimit = 10000; },
       "PCMデータを格納するメモリ領域の再確保に失敗しました"},
      {"no_graph_builder", [](Bytes&) { PlatformHideComClass(CLSID_FilterGraph, true); },
       "MP3変換用 IGraphBuilder の作成に失敗しました"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = wave_;
    c.prepare(file);
    // The search starts past the log size measured here, so a message left by an earlier case
    // cannot match.
    const size_t before = LogText().size();
    OpenedSound s(file);
    EXPECT_EQ(s.Open(DirectShowOnly()), -1);
    EXPECT_NE(LogText().find(c.message, before), std::string::npos);
    // A failed open leaves no PCM buffer behind.
    EXPECT_EQ(s.converter.stageData.dsmp3.pcmBuffer, nullptr);
    // The options, limit, hooks and class hiding are global, so each case resets them before the
    // next.
    GraphOptions = dshow_test::FakeGraphOptions{};
    SoundConvertDSMP3PcmLimit = int64_t{1} << 31;
    ClockSetWaitHooks(nullptr);
    PlatformHideComClass(CLSID_FilterGraph, false);
  }
}

// Without the fakes there is no filter graph on this platform: the stage fails at the null renderer and the
// converter goes on to Media Foundation.
TEST_F(DirectShowMp3, WithoutTheSystemGraphAnMp3FallsThroughToMediaFoundation) {
  dshow_test::RemoveFakeGraph();
  const std::vector<int16_t> tone = sound_kit::SineTone(2, 44100, 22050);
  Bytes file = sound_kit::EncodeMp3(tone, 2, 44100, 128);
  ASSERT_FALSE(file.empty());
  // Trailing bytes after the MP3 frames.
  const Bytes junk = {'j', 'u', 'n', 'k', 0xFF, 0xFF, 0xFF, 0xFF, 'e', 'n', 'd', '.'};
  file.insert(file.end(), junk.begin(), junk.end());
  OpenedSound s(file);
  ASSERT_EQ(s.Open(0), 0);
  EXPECT_EQ(s.converter.stageKind, kSoundStageMediaFoundation);
  EXPECT_TRUE(LogHas("MP3変換用 NullRender の作成に失敗しました"));
  // tone.size() counts 16-bit values, so the full output is tone.size() * 2 bytes. The check
  // allows up to 2000 frames of 4 bytes less.
  EXPECT_GE(s.RunAll(4096).size(), tone.size() * 2 - 4 * 2000);
}

}  // namespace
