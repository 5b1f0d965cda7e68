// The mixer's exact blocks: source widths and channel counts, resampling, loop and end, gains, the limiter, and
// every output layout.
#include "sound_mix_test_support.h"

#include <cmath>

namespace {

using sound_test::MixWorld;
using sound_test::OutputSetup;

// With no buffers the 0xAA fill is overwritten with zeros and the counter still advances by 64.
// With self-mixing off the call returns -1 and writes nothing.
TEST_F(MixWorld, EmptyListGivesSilenceAndCountsTheFrames) {
  std::vector<uint8_t> out = Mix(64);
  for (uint8_t byte : out) ASSERT_EQ(byte, 0);
  EXPECT_EQ(OutputFramesMixed.load(), 64u);
  SelfMixingFlag = 0;
  std::vector<uint8_t> untouched(8, 0xAA);
  EXPECT_EQ(MixSoundBuffers(untouched.data(), untouched.data() + 2, 4, 2), -1);
  EXPECT_EQ(untouched, std::vector<uint8_t>(8, 0xAA));
}

// Each source width and channel count reads as 16-bit values; a mono frame feeds both sides.
TEST_F(MixWorld, SourceWidthsAndChannelsReadAs16BitValues) {
  // 24-bit sources drop their low byte: 99 34 12 reads as 0x1234 and 77 00 80 as 0x8000, which is
  // -32768.
  struct Case {
    const char* name;
    uint16_t bits, channels;
    std::vector<uint8_t> bytes;
    std::vector<int16_t> expected;  // interleaved output
  } cases[] = {
      {"8-bit mono", 8, 1, {0x80, 0x00, 0xFF}, {128, 128, -32768, -32768, 32767, 32767}},
      {"8-bit stereo", 8, 2, {0x80, 0xFF}, {128, 32767}},
      {"16-bit mono", 16, 1, {0x34, 0x12, 0xFE, 0xFF}, {0x1234, 0x1234, -2, -2}},
      {"16-bit stereo", 16, 2, {0x34, 0x12, 0xFE, 0xFF}, {0x1234, -2}},
      {"24-bit stereo", 24, 2, {0x99, 0x34, 0x12, 0x00, 0xFE, 0xFF}, {0x1234, -2}},
      {"24-bit mono", 24, 1, {0x77, 0x00, 0x80}, {-32768, -32768}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SOUNDBUFFER* b = MakeBuffer(c.bits, c.channels, 44100, c.bytes);
    ASSERT_EQ(SndBuf_Play(b, 0), 0);
    // Mixing one frame more than the source holds lets the buffer reach its end within the call,
    // so it stops. Only the expected frames are compared.
    const uint32_t frames = static_cast<uint32_t>(c.expected.size() / 2);
    std::vector<int16_t> out = As16(Mix(frames + 1));
    out.resize(c.expected.size());
    EXPECT_EQ(out, c.expected);
    EXPECT_EQ(SndBuf_IsPlaying(b), 0) << "played to its end";
  }
}

// A 22050 Hz source on 44100 Hz output advances half a source frame per output frame. Each odd
// frame is the mean of its neighbours, e.g. (0 + 1000) / 2 = 500, and after 6 frames the position
// is exactly 3.0.
TEST_F(MixWorld, HalfRateSourceIsReadWithStepOneHalf) {
  SOUNDBUFFER* b = Make16(2, 22050, {0, 0, 1000, -1000, 2000, -2000, 3000, -3000});
  SndBuf_Play(b, 1);
  std::vector<int16_t> out = As16(Mix(6));
  EXPECT_EQ(out, (std::vector<int16_t>{0, 0, 500, -500, 1000, -1000, 1500, -1500, 2000, -2000, 2500, -2500}));
  EXPECT_EQ(b->mixPosition.load(), 3);
  EXPECT_DOUBLE_EQ(b->exactPosition.load(), 3.0);
}

TEST_F(MixWorld, FrequencyHalfTheOwnRatePlaysAnOctaveLower) {
  SOUNDBUFFER* b = Make16(1, 44100, {0, 1000, 2000, 3000});
  // Halving the buffer's own frequency gives the same half step as a 22050 Hz source. The mono
  // frames feed both sides.
  SndBuf_SetFrequency(b, 22050);
  SndBuf_Play(b, 1);
  std::vector<int16_t> out = As16(Mix(4));
  EXPECT_EQ(out, (std::vector<int16_t>{0, 0, 500, 500, 1000, 1000, 1500, 1500}));
}

// 100 frames, position 90, a block of 256: without loop 10 frames and the end; with loop all 256 and position 46.
TEST_F(MixWorld, EndAndLoopInsideOneBlock) {
  std::vector<int16_t> samples(200);
  // Frame i holds i + 1 on both sides, so each output value names its source frame: 91 comes from
  // frame 90.
  for (int i = 0; i < 100; ++i) samples[2 * i] = samples[2 * i + 1] = static_cast<int16_t>(i + 1);
  for (int loop = 0; loop < 2; ++loop) {
    SCOPED_TRACE(loop ? "loop" : "no loop");
    SOUNDBUFFER* b = Make16(2, 44100, samples);
    ASSERT_EQ(SndBuf_SetPosition(b, 90 * 4), 0);
    SndBuf_Play(b, loop);
    std::vector<int16_t> out = As16(Mix(256));
    EXPECT_EQ(out[0], 91);
    EXPECT_EQ(out[2 * 9], 100);
    if (loop) {
      EXPECT_EQ(out[2 * 10], 1);
      // Looping, the block holds 10 + 100 + 100 + 46 = 256 frames: it ends at frame 45 (value 46)
      // with the position at 46.
      EXPECT_EQ(out[2 * 255], 46);
      EXPECT_EQ(b->mixPosition.load(), 46);
      EXPECT_EQ(b->reportedPosition.load(), 46);
      EXPECT_EQ(b->inMixList, 1);
    } else {
      for (int i = 10; i < 256; ++i) ASSERT_EQ(out[2 * i], 0) << i;
      // Without a loop the position stops at the length, 100, and the buffer leaves the mix list.
      EXPECT_EQ(b->mixPosition.load(), 100);
      EXPECT_EQ(b->reportedPosition.load(), 100);
      EXPECT_EQ(b->playing.load(), 0);
      EXPECT_EQ(b->inMixList, 0);
    }
    // The looping buffer would otherwise stay in the mix list and add to the next case's block.
    SndBuf_Stop(b, 0);
  }
}

TEST_F(MixWorld, ResampledEndStopsAtTheLength) {
  SOUNDBUFFER* b = Make16(1, 22050, {100, 200, 300});
  SndBuf_Play(b, 0);
  std::vector<int16_t> out = As16(Mix(10));
  // 100, 150, 200, 250, 300, then toward (0, 0): 150, then the end.
  EXPECT_EQ(out, (std::vector<int16_t>{100, 100, 150, 150, 200, 200, 250, 250, 300, 300, 150, 150, 0, 0, 0, 0, 0, 0, 0, 0}));
  // Frames are read at 0, 0.5, … 2.5. The next step reaches 3.0, the length, and ends the buffer
  // there instead of passing it.
  EXPECT_EQ(b->mixPosition.load(), 3);
  EXPECT_DOUBLE_EQ(b->exactPosition.load(), 3.0);
  EXPECT_EQ(b->playing.load(), 0);
}

TEST_F(MixWorld, PanGainOneSilencesTheLeftAndMinusOneTheRight) {
  SOUNDBUFFER* b = Make16(2, 44100, {1000, 1000});
  // Full right pan gives the left side a gain of zero, and full left pan does the same to the
  // right.
  SndBuf_SetPan(b, 10000);
  SndBuf_Play(b, 1);
  EXPECT_EQ(As16(Mix(1)), (std::vector<int16_t>{0, 1000}));
  SndBuf_SetPan(b, -10000);
  EXPECT_EQ(As16(Mix(1)), (std::vector<int16_t>{1000, 0}));
}

// One-channel output takes (L + R) >> 1: arithmetic, so negative sums round down.
TEST_F(MixWorld, MonoOutputShiftsTheSumArithmetically) {
  UseOutput({1, 44100, 16, 16, 0, 0});
  SOUNDBUFFER* b = Make16(2, 44100, {3, 4, -3, -4});
  SndBuf_Play(b, 0);
  // The sums 3 + 4 = 7 and -3 - 4 = -7, shifted right by one, give 3 and -4, not -3.
  EXPECT_EQ(As16(Mix(2)), (std::vector<int16_t>{3, -4}));
}

// Every output layout, with a negative sample: 24-in-32 is MSB-aligned and keeps the sign.
TEST_F(MixWorld, OutputLayouts) {
  // -2 is FF FE in 16 bits. The wider layouts put zero bytes below it, so its value sits in the
  // top bits, and the big-endian forms reverse the byte order.
  struct Case {
    const char* name;
    OutputSetup output;
    std::vector<uint8_t> expectedFirstSample;  // the left sample of the frame holding -2
  } cases[] = {
      {"16", {2, 44100, 16, 16, 0, 0}, {0xFE, 0xFF}},
      {"24 packed", {2, 44100, 24, 24, 0, 0}, {0x00, 0xFE, 0xFF}},
      {"24 in 32", {2, 44100, 32, 24, 0, 0}, {0x00, 0x00, 0xFE, 0xFF}},
      {"24 in 32 big-endian", {2, 44100, 32, 24, 0, 1}, {0xFF, 0xFE, 0x00, 0x00}},
      {"16 big-endian", {2, 44100, 16, 16, 0, 1}, {0xFF, 0xFE}},
      {"32", {2, 44100, 32, 32, 0, 0}, {0x00, 0x00, 0xFE, 0xFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseOutput(c.output);
    SOUNDBUFFER* b = Make16(2, 44100, {-2, 0x1234});
    SndBuf_Play(b, 0);
    std::vector<uint8_t> out = Mix(1);
    const size_t n = c.expectedFirstSample.size();
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + n), c.expectedFirstSample);
  }
  UseOutput({2, 44100, 32, 32, 1, 0});
  SOUNDBUFFER* b = Make16(2, 44100, {-16384, 8192});
  SndBuf_Play(b, 0);
  // Float output divides by 32768: -16384 gives -0.5 and 8192 gives 0.25.
  EXPECT_EQ(AsFloat(Mix(1)), (std::vector<float>{-0.5f, 0.25f}));
}

// Two buffers summing to 1.5 on float output: the floor 1/1.5 at that frame, released linearly to 1 over half
// the output rate in frames.
TEST_F(MixWorld, LimiterFloorAndRelease) {
  UseOutput({2, 44100, 32, 32, 1, 0});
  const uint32_t release = 44100 / 2;
  const uint32_t frames = release + 10;
  std::vector<int16_t> samples(2 * frames, 8192);  // 0.25 each, 0.5 together
  samples[0] = samples[1] = 24576;                  // 0.75 each, 1.5 together
  SndBuf_Play(Make16(2, 44100, samples), 0);
  SndBuf_Play(Make16(2, 44100, samples), 0);
  std::vector<float> out = AsFloat(Mix(frames));
  const float floor = 1.0f / 1.5f;
  // The first frame sums to 1.5, and the floor gain 1 / 1.5 brings it to exactly 1.0.
  EXPECT_FLOAT_EQ(out[0], 1.0f);
  EXPECT_FLOAT_EQ(out[1], 1.0f);
  // Each later frame of 0.5 is scaled by a gain that rises linearly from the floor; after release
  // frames the gain is 1 and the limiter is off.
  for (uint32_t k : {1u, release / 2, release - 1}) {
    const float g = floor + (1.0f - floor) * static_cast<float>(k) / static_cast<float>(release);
    EXPECT_NEAR(out[2 * k], 0.5f * g, 1e-6f) << k;
  }
  EXPECT_FLOAT_EQ(out[2 * release], 0.5f) << "released";
  EXPECT_EQ(SoundMixLimiter.active, 0);
}

TEST_F(MixWorld, IntegerLimiterKeepsTheSumInRange) {
  SOUNDBUFFER* a = Make16(2, 44100, {30000, -30000, 100, 100});
  SOUNDBUFFER* b = Make16(2, 44100, {30000, -30000, 100, 100});
  SndBuf_Play(a, 0);
  SndBuf_Play(b, 0);
  // The first frame sums to 60000, so the gain is 32767 / 60000, about 0.546. The second frame's
  // 200 is still scaled by a slightly higher gain, giving 109, and the limiter stays active.
  std::vector<int16_t> out = As16(Mix(2));
  // Both sides at the left's floor 32767 / 60000 (single precision, truncated).
  EXPECT_GE(out[0], 32766);
  EXPECT_LE(out[1], -32766);
  EXPECT_EQ(out[2], 109) << "the release goes on: 200 x (0.546 + a little)";
  EXPECT_EQ(SoundMixLimiter.active, 1);
}

}  // namespace
