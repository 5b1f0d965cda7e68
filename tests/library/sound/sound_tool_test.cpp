// zarv-sound decode: what it prints and the WAVE file it writes, run as a program in a folder of its own.
#include "tests/library/sound/sound_test_support.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;
using sound_kit::Bytes;

// The tool's path comes from the build directory macro, so the test runs the binary built
// alongside it.
const std::string kTool = ZARV_BINARY_DIR "/tools/zarv-sound/zarv-sound";

class SoundTool : public testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    // Two random_device values make a folder name of its own for each test.
    root_ = fs::temp_directory_path() / ("zarv_sound_tool_" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(root_);
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    fs::remove_all(root_, ec);
  }
  void Put(const std::string& name, const Bytes& b) {
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the tool runs.
    std::ofstream(root_ / name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  Bytes Get(const std::string& name) {
    std::ifstream in(root_ / name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Runs the tool in the test's folder; gives the exit status and everything it printed.
  std::pair<int, std::string> Run(const std::string& args) {
    std::string out;
    // The cd makes relative file names resolve in the test's folder, and 2>&1 puts error output
    // into the captured text.
    FILE* pipe = popen(("cd '" + root_.string() + "' && " + kTool + " " + args + " 2>&1").c_str(), "r");
    if (!pipe) return {-1, out};
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int status = pclose(pipe);
    // A tool that did not exit normally, for example one killed by a signal, counts as status -1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
  }
  fs::path root_;
};

TEST_F(SoundTool, DecodesAFloatWaveWithItsLoop) {
  // Format tag 3 is IEEE float in the WAVE format: two channels of 32-bit floats at 8000 Hz.
  Put("in.wav", sound_kit::WaveImage({{"fmt ", sound_kit::FmtBodyFor(3, 2, 8000, 32, 18)},
                                      {"data", sound_test::FloatBytes({0.5f, -1.0f, 1.0f, 0.0f})},
                                      {"smpl", sound_kit::SmplBody(0, 1)}}));
  const auto [status, output] = Run("decode in.wav out.wav");
  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(output.find("stage kind: 0 (WAVE)"), std::string::npos) << output;
  // The output is 16-bit PCM, so the block align is 2 channels × 2 bytes = 4, and 8000 × 4 = 32000
  // bytes per second.
  EXPECT_NE(output.find("format: tag 1, 2 channels, 8000 Hz, 16 bits, block align 4, 32000 bytes per second"),
            std::string::npos) << output;
  EXPECT_NE(output.find("loop: samples 0 to 1"), std::string::npos) << output;
  // The floats map to 16 bits as 0.5 → 16384, -1.0 → -32768, and 1.0 → 32767, which is held at the
  // top of the range.
  const Bytes pcm = sound_kit::Int16Bytes({16384, -32768, 32767, 0});
  EXPECT_EQ(Get("out.wav"), sound_kit::PcmWave(2, 8000, 16, pcm.data(), pcm.size()));
}

TEST_F(SoundTool, SkipFlagsAndUnreadableInputsFail) {
  Put("tone.ogg", sound_kit::EncodeOggVorbis(sound_kit::SineTone(1, 8000, 800), 1, 8000, {"LOOPLENGTH=80"}));
  auto [status, output] = Run("decode tone.ogg out.wav");
  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(output.find("stage kind: 1 (Ogg Vorbis)"), std::string::npos) << output;
  EXPECT_NE(output.find("loop: samples 0 to 80"), std::string::npos) << output;
  // 800 mono frames of 16 bits give 1600 data bytes after the 44-byte header.
  EXPECT_EQ(Get("out.wav").size(), 44u + 1600u);
  std::tie(status, output) = Run("decode tone.ogg out2.wav --skip 122");
  // With those skip flags the decode fails with status 1 and writes no output file.
  EXPECT_EQ(status, 1) << output;
  EXPECT_FALSE(fs::exists(root_ / "out2.wav"));
  std::tie(status, output) = Run("decode missing.wav out3.wav");
  EXPECT_EQ(status, 1) << output;
  // Without its file arguments the tool exits with 2, unlike the 1 of a failed decode.
  std::tie(status, output) = Run("decode");
  EXPECT_EQ(status, 2) << output;
}

}  // namespace
