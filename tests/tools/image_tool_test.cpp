// The zarv-image program: the transparent colour and the alpha image beside a file, as a graph gets them, and the
// platform loader reached through the tool.
#include <gtest/gtest.h>

#include "tests/tools/shell_run.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kTool = ZARV_BINARY_DIR "/tools/zarv-image/zarv-image";

class ImageTool : public testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    root_ = fs::temp_directory_path() / ("zarv_image_tool_" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  ShellRun Tool(const std::string& args) {
    return RunShell("cd '" + root_.string() + "' && " + kTool + " " + args + " 2>&1");
  }
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(root_ / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  std::vector<uint8_t> Read(const std::string& name) {
    std::ifstream in(root_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path root_;
};

void Put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(uint8_t(v >> (8 * i)));
}

// A one-row 24-bit BMP of these colours (0xRRGGBB).
std::vector<uint8_t> RowBmp(const std::vector<uint32_t>& colours) {
  const uint32_t row = (uint32_t(colours.size()) * 3 + 3) / 4 * 4;
  std::vector<uint8_t> b = {'B', 'M'};
  Put32(&b, 54 + row);
  Put32(&b, 0);
  Put32(&b, 54);
  Put32(&b, 40);
  Put32(&b, uint32_t(colours.size()));
  Put32(&b, 1);
  b.insert(b.end(), {1, 0, 24, 0});
  for (int i = 0; i < 6; ++i) Put32(&b, 0);
  for (uint32_t c : colours) b.insert(b.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)});
  b.resize(54 + row, 0);
  return b;
}

// The pixels of a raw "BGRA" file: blue, green, red, alpha per pixel after the 16-byte header.
std::vector<uint8_t> BgraPixels(const std::vector<uint8_t>& file) {
  return file.size() > 16 ? std::vector<uint8_t>(file.begin() + 16, file.end()) : std::vector<uint8_t>{};
}

TEST_F(ImageTool, KeyColourBecomesTransparent) {
  Write("pic.bmp", RowBmp({0xFF00FF, 0x102030, 0xFF00FF}));
  ShellRun info = Tool("info --key ff00FF pic.bmp");
  ASSERT_EQ(info.status, 0) << info.output;
  EXPECT_NE(info.output.find("loader: BMP\n"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("key colour: ff00ff\n"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("transparent pixels: 2\n"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("alpha ff000000"), std::string::npos) << info.output;

  ShellRun convert = Tool("convert --key FF00FF pic.bmp out.bgra");
  ASSERT_EQ(convert.status, 0) << convert.output;
  const std::vector<uint8_t> pixels = BgraPixels(Read("out.bgra"));
  ASSERT_EQ(pixels.size(), 12u);
  EXPECT_EQ(pixels[3], 0);
  EXPECT_EQ(std::vector<uint8_t>(pixels.begin() + 4, pixels.begin() + 8), (std::vector<uint8_t>{0x30, 0x20, 0x10, 255}));
  EXPECT_EQ(pixels[11], 0);

  // Without the option nothing is transparent and info says nothing of keys.
  ShellRun plain = Tool("info pic.bmp");
  ASSERT_EQ(plain.status, 0) << plain.output;
  EXPECT_EQ(plain.output.find("transparent pixels"), std::string::npos) << plain.output;
  EXPECT_NE(Tool("info --key FF00F pic.bmp").status, 0);
  EXPECT_NE(Tool("info --key").status, 0);
}

TEST_F(ImageTool, AlphaImageBesideTheFileGivesTheAlpha) {
  Write("pic.bmp", RowBmp({0x112233, 0x445566}));
  Write("pic_a.bmp", RowBmp({0x000000, 0x808080}));
  ShellRun info = Tool("info --alpha pic.bmp");
  ASSERT_EQ(info.status, 0) << info.output;
  EXPECT_NE(info.output.find("alpha image: 2 x 1\n"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("transparent pixels: 1\n"), std::string::npos) << info.output;
  ShellRun convert = Tool("convert --alpha pic.bmp out.bgra");
  ASSERT_EQ(convert.status, 0) << convert.output;
  EXPECT_EQ(BgraPixels(Read("out.bgra")), (std::vector<uint8_t>{0x33, 0x22, 0x11, 0, 0x66, 0x55, 0x44, 0x80}));

  // No alpha image: the image as it is.
  Write("other.bmp", RowBmp({0x112233}));
  ShellRun none = Tool("info --alpha other.bmp");
  ASSERT_EQ(none.status, 0) << none.output;
  EXPECT_NE(none.output.find("alpha image: none\n"), std::string::npos) << none.output;
  // An alpha image of another size is refused.
  Write("wide_a.bmp", RowBmp({0, 0, 0}));
  Write("wide.bmp", RowBmp({0x112233, 0x445566}));
  EXPECT_NE(Tool("info --alpha wide.bmp").status, 0);
}

// A GIF is taken by the platform loader, which the tool's start of the image module puts after the built-in ones.
TEST_F(ImageTool, GifLoadsThroughThePlatformLoader) {
  Write("dot.gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0, 0, 0, 0, 0, ',', 0, 0, 0, 0, 1, 0,
                    1, 0, 0, 2, 2, 0x44, 0x01, 0, ';'});
  ShellRun info = Tool("info dot.gif");
  ASSERT_EQ(info.status, 0) << info.output;
  EXPECT_NE(info.output.find("loader: platform imaging component\n"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("size: 1 x 1"), std::string::npos) << info.output;
  ShellRun convert = Tool("convert dot.gif dot.bgra");
  ASSERT_EQ(convert.status, 0) << convert.output;
  EXPECT_EQ(BgraPixels(Read("dot.bgra")), (std::vector<uint8_t>{0, 0, 0xFF, 0xFF}));
}

}  // namespace
