// The BMP, PNG, JPEG and DDS savers: the files they write, read back through the loaders, and what they do when
// a file cannot be created or written whole.
#include "image_test_support.h"
#include "library/core/tracked_memory.h"
#include "library/image/base_image_pixel.h"
#include "library/image/dds_file.h"
#include "library/image/image_load.h"
#include "library/image/image_loaders.h"
#include "library/image/image_savers.h"
#include "library/image/image_writers.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>

namespace fs = std::filesystem;

namespace {

using image_test::ByteStream;
using image_test::OwnedImage;

// Each test gets its own folder under the system temp directory, named with a random number from
// std::random_device so that runs at the same time do not share files.
class ImageSaverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    folder_ = fs::temp_directory_path() / ("zarv_image_savers_" + std::to_string(rd()));
    fs::create_directories(folder_);
  }
  void TearDown() override {
    // AReadOnlyFolderFailsWithoutAFile takes write rights away from the folder, so the owner's
    // rights are added back first; otherwise remove_all could not delete what is inside it.
    fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(folder_);
  }
  // The savers take UTF-16 paths, so the full path is handed over as a u16string.
  std::u16string Path(const std::string& name) const { return (folder_ / name).u16string(); }
  // A file that does not exist gives an empty vector, because the failed stream yields an empty
  // iterator range.
  std::vector<uint8_t> Read(const std::string& name) const {
    std::ifstream in(folder_ / name, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  bool Exists(const std::string& name) const { return fs::exists(folder_ / name); }
  fs::path folder_;
};

// An image of the given format filled with a pattern through SetBaseImagePixel.
void Fill(BASEIMAGE* image, int width, int height, void (*setFormat)(PIXELFORMAT*)) {
  PIXELFORMAT f{};
  setFormat(&f);
  // AllocBaseImageByFormat must return 0; the pattern is then set pixel by pixel, so each format
  // stores it in its own layout.
  ASSERT_EQ(AllocBaseImageByFormat(width, height, &f, image), 0);
  for (int y = 0; y < height; ++y) {
    // For example, pixel (2, 1) is set to red 120, green 90, blue 60 and alpha 200; the red and
    // green values wrap at 256.
    for (int x = 0; x < width; ++x) SetBaseImagePixel(image, x, y, x * 60 % 256, y * 90 % 256, (x + y) * 20, 200);
  }
}

// These adapters let the case tables hold the format setters as plain function pointers.
void Argb8(PIXELFORMAT* f) { SetPixelFormatARGB8(f); }
void Xrgb8(PIXELFORMAT* f) { SetPixelFormatXRGB8(f); }
void Rgb8(PIXELFORMAT* f) { SetPixelFormatRGB8(f); }
void Abgr8(PIXELFORMAT* f) { SetPixelFormatABGR8(f); }
void R5g6b5(PIXELFORMAT* f) { SetPixelFormatR5G6B5(f); }

// Loads from the byte buffer in memory instead of from a file; the tests treat a return of 0 as
// success.
int LoadBytes(const std::vector<uint8_t>& bytes, BASEIMAGE* out) {
  return LoadBaseImageOrDIBDefault(nullptr, bytes.data(), int32_t(bytes.size()), 1, 0, 0, 0, out, nullptr, nullptr);
}

// Components start at 0, 0, 0, 255, and GetBaseImagePixel overwrites them with the image's values.
std::array<int, 4> PixelOf(BASEIMAGE* image, int x, int y) {
  std::array<int, 4> c{0, 0, 0, 255};
  GetBaseImagePixel(image, x, y, &c[0], &c[1], &c[2], &c[3]);
  return c;
}

// ---- BMP ----

TEST_F(ImageSaverTest, BmpOf24BitRowsBottomUpWithPadding) {
  OwnedImage im;
  Fill(im.get(), 3, 2, Rgb8);
  ASSERT_EQ(SaveBaseImageToBmp(Path("a.bmp").c_str(), im.get()), 0);
  const std::vector<uint8_t> b = Read("a.bmp");
  // A 3-pixel row of 24 bits is 9 bytes, padded to 12; two rows make 24 bytes, plus the 54-byte
  // header, which gives 78.
  ASSERT_EQ(b.size(), 78u);
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(ReadLe32(&b[2]), 78u);
  EXPECT_EQ(ReadLe32(&b[10]), 54u);
  EXPECT_EQ(ReadLe32(&b[14]), 40u);
  // A positive height of 2 marks a bottom-up bitmap, which is why the first stored row is y 1.
  EXPECT_EQ(int32_t(ReadLe32(&b[22])), 2);
  EXPECT_EQ(ReadLe16(&b[28]), 24);
  // The first stored row is the bottom row (y 1): pixel (1, 1) is red 60, green 90, blue 40.
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 57, b.begin() + 60), (std::vector<uint8_t>{40, 90, 60}));
  // Bytes 63 to 65 follow the third pixel of the first row (54 + 9) and are the zero padding that
  // rounds the row up to 12 bytes.
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 63, b.begin() + 66), (std::vector<uint8_t>{0, 0, 0}));
  OwnedImage back;
  // Reading the file back through the loaders must give every pixel of the source image.
  ASSERT_EQ(LoadBytes(b, back.get()), 0);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) EXPECT_EQ(PixelOf(back.get(), x, y), PixelOf(im.get(), x, y)) << x << "," << y;
  }
}

TEST_F(ImageSaverTest, BmpOfEachLayout) {
  struct Case {
    const char* name;
    void (*setFormat)(PIXELFORMAT*);
  };
  const Case cases[] = {{"ARGB8", Argb8}, {"XRGB8", Xrgb8}, {"ABGR8", Abgr8}, {"RGB8", Rgb8}};
  for (const Case& c : cases) {
    OwnedImage im;
    Fill(im.get(), 5, 3, c.setFormat);
    ASSERT_EQ(SaveBaseImageToBmp(Path("l.bmp").c_str(), im.get()), 0) << c.name;
    OwnedImage back;
    ASSERT_EQ(LoadBytes(Read("l.bmp"), back.get()), 0) << c.name;
    EXPECT_EQ(back->format.colorBits, 24) << c.name;  // alpha is dropped
    for (int x = 0; x < 5; ++x) {
      std::array<int, 4> want = PixelOf(im.get(), x, 2);
      // The saved file is 24-bit, so the image read back is opaque even though the source alpha
      // was 200.
      want[3] = 255;
      EXPECT_EQ(PixelOf(back.get(), x, 2), want) << c.name << " " << x;
    }
  }
  // A 2-byte layout puts each field at the top of its byte.
  OwnedImage white;
  PIXELFORMAT f{};
  SetPixelFormatR5G6B5(&f);
  ASSERT_EQ(AllocBaseImageByFormat(1, 1, &f, white.get()), 0);
  std::memset(white->pixels, 0xff, 2);
  ASSERT_EQ(SaveBaseImageToBmp(Path("w.bmp").c_str(), white.get()), 0);
  const std::vector<uint8_t> b = Read("w.bmp");
  // One 2-byte pixel is written as 3 bytes, padded to 4, so the file is 54 + 4 = 58 bytes.
  ASSERT_EQ(b.size(), 58u);
  // Each all-ones field is shifted to the top of its byte: 31 << 3 = 248 for red and blue, and 63
  // << 2 = 252 for green.
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 54, b.begin() + 57), (std::vector<uint8_t>{248, 252, 248}));
}

TEST_F(ImageSaverTest, BmpOf8BitsKeepsThePalette) {
  OwnedImage im;
  ASSERT_EQ(AllocPAL8BaseImage(1, 1, im.get(), 0), 0);
  static_cast<uint8_t*>(im->pixels)[0] = 7;
  ASSERT_EQ(SaveBaseImageToBmp(Path("p.bmp").c_str(), im.get()), 0);
  const std::vector<uint8_t> b = Read("p.bmp");
  // The 256 palette entries take 4 bytes each (1024), so pixels start at 54 + 1024 = 1078; the
  // 1-byte row is padded to 4, which gives 1082.
  ASSERT_EQ(b.size(), 1082u);
  EXPECT_EQ(ReadLe32(&b[10]), 1078u);
  EXPECT_EQ(ReadLe16(&b[28]), 8);
  EXPECT_EQ(b[1078], 7);
  // Palette entries are stored blue, green, red, then a zero byte, so entry 7's red is at offset
  // +2 and its fourth byte is 0.
  EXPECT_EQ(b[54 + 7 * 4 + 2], im->format.palette[7].red);
  EXPECT_EQ(b[54 + 7 * 4 + 3], 0);
}

// Layouts a bitmap cannot hold were reported as written (0) with no file; they are refused.
TEST_F(ImageSaverTest, BmpRefusesLayoutsItCannotWrite) {
  OwnedImage floats;
  ASSERT_EQ(AllocARGBF32BaseImage(2, 2, floats.get()), 0);
  EXPECT_EQ(SaveBaseImageToBmp(Path("f.bmp").c_str(), floats.get()), -1);
  OwnedImage empty;
  // A zero-initialised BASEIMAGE, which has no pixels, is refused in the same way as a float
  // image.
  EXPECT_EQ(SaveBaseImageToBmp(Path("e.bmp").c_str(), empty.get()), -1);
  EXPECT_FALSE(Exists("f.bmp"));
  EXPECT_FALSE(Exists("e.bmp"));
}

// ---- PNG ----

TEST_F(ImageSaverTest, PngKeepsAlphaOnlyWhenTheFormatHasIt) {
  struct Case {
    const char* name;
    void (*setFormat)(PIXELFORMAT*);
    uint8_t colourType;
  };
  const Case cases[] = {{"ARGB8", Argb8, 6}, {"XRGB8", Xrgb8, 2}, {"R5G6B5", R5g6b5, 2}};
  for (const Case& c : cases) {
    OwnedImage im;
    Fill(im.get(), 7, 4, c.setFormat);
    ASSERT_EQ(SaveBaseImageToPng(Path("a.png").c_str(), im.get(), 6), 0) << c.name;
    const std::vector<uint8_t> b = Read("a.png");
    ASSERT_GT(b.size(), 26u);
    // Offsets 24 and 25 are the bit depth and colour type of the IHDR chunk (8 signature bytes, 8
    // chunk-head bytes, 4 width bytes, 4 height bytes); type 6 is RGBA and type 2 is RGB.
    EXPECT_EQ(b[24], 8) << c.name;
    EXPECT_EQ(b[25], c.colourType) << c.name;
    OwnedImage back;
    ASSERT_EQ(LoadBytes(b, back.get()), 0) << c.name;
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 7; ++x) {
        std::array<int, 4> want = PixelOf(im.get(), x, y);
        // With colour type 2 no alpha is stored, so the loader reports 255 instead of the source's
        // 200.
        if (c.colourType == 2) want[3] = 255;
        EXPECT_EQ(PixelOf(back.get(), x, y), want) << c.name;
      }
    }
  }
}

TEST_F(ImageSaverTest, PngOfABlockCompressedImageIsDecodedFirst) {
  BASEIMAGE dxt{};
  SetPixelFormatARGB8(&dxt.format);
  dxt.format.kind = PIXEL_KIND_DXT1;
  // A DXT1 block packs 16 pixels into 8 bytes, which is 4 bits per pixel.
  dxt.format.colorBits = 4;
  dxt.width = 4;
  dxt.height = 4;
  // Zeroed memory leaves colour 1 and all 32 index bits at 0, so every pixel takes colour 0.
  auto* block = static_cast<uint8_t*>(TrackedAllocZero(8, "test", __LINE__));
  block[0] = 0x00;
  // 0xF800 in 5-6-5 layout is red 31, green 0, blue 0, which decodes to 255, 0, 0.
  block[1] = 0xF8;  // colour 0: pure red; every index 0
  dxt.pixels = block;
  ASSERT_EQ(SaveBaseImageToPng(Path("d.png").c_str(), &dxt, 9), 0);
  ReleaseBaseImage(&dxt);
  OwnedImage back;
  ASSERT_EQ(LoadBytes(Read("d.png"), back.get()), 0);
  EXPECT_EQ(PixelOf(back.get(), 3, 3), (std::array<int, 4>{255, 0, 0, 255}));
}

TEST_F(ImageSaverTest, PngCompressionLevelsOutsideZlibsRangeFail) {
  OwnedImage im;
  Fill(im.get(), 4, 4, Argb8);
  // zlib accepts levels 0 to 9, so both ends of that range must save.
  for (int level : {0, 9}) EXPECT_EQ(SaveBaseImageToPng(Path("ok.png").c_str(), im.get(), level), 0) << level;
  EXPECT_EQ(SaveBaseImageToPng(Path("bad.png").c_str(), im.get(), 10), -1);
  // The refused level leaves no file behind.
  EXPECT_FALSE(Exists("bad.png"));
}

// ---- JPEG ----

// Mean absolute difference of the colour channels over the image.
double MeanError(BASEIMAGE* a, BASEIMAGE* b) {
  double sum = 0;
  for (int y = 0; y < a->height; ++y) {
    for (int x = 0; x < a->width; ++x) {
      const auto p = PixelOf(a, x, y), q = PixelOf(b, x, y);
      // Only red, green and blue count; alpha is skipped because the JPEG saver drops it. b must
      // be at least as large as a.
      for (int i = 0; i < 3; ++i) sum += std::abs(p[size_t(i)] - q[size_t(i)]);
    }
  }
  // The sum is divided by 3 * width * height, so the result is the mean per channel in 0 to 255.
  return sum / (3.0 * a->width * a->height);
}

TEST_F(ImageSaverTest, JpegQualityIsClampedToLibjpegsRange) {
  OwnedImage im;
  PIXELFORMAT f{};
  SetPixelFormatARGB8(&f);
  ASSERT_EQ(AllocBaseImageByFormat(32, 32, &f, im.get()), 0);
  for (int y = 0; y < 32; ++y) {
    // The pattern is a smooth gradient of 0 to 248 in steps of 8 in red and green, so the error
    // tracks quality and not noise.
    for (int x = 0; x < 32; ++x) SetBaseImagePixel(im.get(), x, y, x * 8, y * 8, 128, 128);
  }
  struct Case {
    int quality;
    double maxError;
  };
  // 0 and below count as 1 and above 100 as 100.
  const Case cases[] = {{-5, 60}, {0, 60}, {1, 60}, {50, 8}, {100, 3}, {150, 3}};
  double worst = 0, best = 1e9;
  for (const Case& c : cases) {
    ASSERT_EQ(SaveBaseImageToJpeg(Path("q.jpg").c_str(), im.get(), c.quality, 0), 0) << c.quality;
    OwnedImage back;
    ASSERT_EQ(LoadBytes(Read("q.jpg"), back.get()), 0) << c.quality;
    EXPECT_EQ(back->format.colorBits, 24);  // alpha is lost
    const double error = MeanError(im.get(), back.get());
    EXPECT_LE(error, c.maxError) << c.quality;
    // The loosest bound alone would pass for any quality. Comparing the worst error of qualities 1
    // and below with the best of 100 and above shows that the clamped ends really give different
    // output.
    if (c.quality <= 1) worst = std::max(worst, error);
    if (c.quality >= 100) best = std::min(best, error);
  }
  EXPECT_GT(worst, best);
}

TEST_F(ImageSaverTest, JpegOfAnEmptyImageFailsAndLeavesNoFile) {
  // The width is 4, but the height is 0 and there are no pixels.
  BASEIMAGE empty{};
  SetPixelFormatRGB8(&empty.format);
  empty.width = 4;
  EXPECT_EQ(SaveBaseImageToJpeg(Path("e.jpg").c_str(), &empty, 90, 0), -1);
  EXPECT_FALSE(Exists("e.jpg"));
}

TEST_F(ImageSaverTest, WritersTakeANarrowPathWhenNoWideOneIsGiven) {
  OwnedImage im;
  Fill(im.get(), 2, 2, Rgb8);
  const std::string narrow = (folder_ / "n.png").string();
  // With a null wide path the narrow one is used; with both paths null the writer returns -1.
  ASSERT_EQ(WritePngFile(nullptr, narrow.c_str(), im.get(), 6), 0);
  EXPECT_TRUE(Exists("n.png"));
  EXPECT_EQ(WriteJpegFile(nullptr, nullptr, im.get(), 90), -1);
}

// ---- Files that cannot be created or written ----

using Saver = std::function<int(const char16_t* path, BASEIMAGE* image)>;
struct SaverCase {
  const char* name;
  Saver save;
};
// Each saver runs with fixed settings: PNG at level 0 and JPEG at quality 100. A saver's index in
// this table is its bit in SaveIntoReadOnlyFolder's result.
const SaverCase kSavers[] = {
    {"bmp", [](const char16_t* p, BASEIMAGE* im) { return SaveBaseImageToBmp(p, im); }},
    {"png", [](const char16_t* p, BASEIMAGE* im) { return SaveBaseImageToPng(p, im, 0); }},
    {"jpg", [](const char16_t* p, BASEIMAGE* im) { return SaveBaseImageToJpeg(p, im, 100, 0); }},
    {"dds", [](const char16_t* p, BASEIMAGE* im) { return SaveBaseImageToDds(p, im, 0, 1); }},
};

TEST_F(ImageSaverTest, APathThatCannotBeCreatedFails) {
  OwnedImage im;
  Fill(im.get(), 8, 8, Argb8);
  // A regular file named "file" sits where a directory would have to be, so no saver can create a
  // path below it.
  std::ofstream(folder_ / "file").put('x');
  for (const SaverCase& c : kSavers) {
    const std::u16string path = (folder_ / "file" / (std::string("x.") + c.name)).u16string();
    EXPECT_EQ(c.save(path.c_str(), im.get()), -1) << c.name;
  }
  // The file keeps its single byte, which shows that no saver opened it and truncated it.
  EXPECT_EQ(fs::file_size(folder_ / "file"), 1u);
}

// Runs the savers into a read-only folder and gives a bit per saver that returned -1 and left no file. As root
// the rights are not checked, so the savers then run in a child process that has given root up.
int SaveIntoReadOnlyFolder(const fs::path& folder, BASEIMAGE* image) {
  auto run = [&]() {
    int good = 0;
    for (size_t i = 0; i < std::size(kSavers); ++i) {
      const fs::path path = folder / (std::string("r.") + kSavers[i].name);
      // A bit is set only when the saver both returned -1 and left no file.
      if (kSavers[i].save(path.u16string().c_str(), image) == -1 && !fs::exists(path)) good |= 1 << i;
    }
    return good;
  };
  if (geteuid() != 0) return run();
  const pid_t child = fork();
  if (child == 0) {
    // The group is dropped before the user, because a process that is no longer root cannot change
    // its group.
    constexpr uid_t kNobody = 65534;
    // The bit mask fits in the 8-bit exit status; 0xff means the rights could not be dropped.
    // _exit skips the parent's atexit handlers and buffered output in the child.
    _exit(setgid(kNobody) == 0 && setuid(kNobody) == 0 ? run() : 0xff);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A child that did not exit normally, for example one that crashed, gives -1, which matches no
  // mask.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(ImageSaverTest, AReadOnlyFolderFailsWithoutAFile) {
  OwnedImage im;
  Fill(im.get(), 8, 8, Argb8);
  // The rights are replaced with read and execute for everyone, so no one may create files in the
  // folder.
  fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                               fs::perms::others_exec | fs::perms::group_read | fs::perms::group_exec,
                  fs::perm_options::replace);
  // Four savers give an expected mask of (1 << 4) - 1 = 15.
  EXPECT_EQ(SaveIntoReadOnlyFolder(folder_, im.get()), (1 << std::size(kSavers)) - 1);
  EXPECT_TRUE(fs::is_empty(folder_));
}

// A disk that fills up mid-file: the process's file size limit stops every write past 300 bytes. Each saver
// once reported such a truncated file as written; now it fails and removes it.
TEST_F(ImageSaverTest, AFullDiskFailsAndRemovesThePartialFile) {
  OwnedImage im;
  PIXELFORMAT f{};
  SetPixelFormatARGB8(&f);
  ASSERT_EQ(AllocBaseImageByFormat(64, 64, &f, im.get()), 0);
  std::mt19937 random(7);
  // Random bytes compress poorly, so every format's output runs past the 300-byte limit.
  for (int i = 0; i < 64 * 64 * 4; ++i) static_cast<uint8_t*>(im->pixels)[i] = uint8_t(random());
  // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
  // process.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit limited = old;
  // Only the soft limit is lowered, so the old limits can be set again.
  limited.rlim_cur = 300;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  int results[std::size(kSavers)];
  bool left[std::size(kSavers)];
  for (size_t i = 0; i < std::size(kSavers); ++i) {
    const std::string name = std::string("full.") + kSavers[i].name;
    results[i] = kSavers[i].save(Path(name).c_str(), im.get());
    left[i] = Exists(name);
  }
  // Results are only recorded while the limit is in force and are checked after it is lifted, so
  // no assertion can return while the limit still applies.
  setrlimit(RLIMIT_FSIZE, &old);
  for (size_t i = 0; i < std::size(kSavers); ++i) {
    EXPECT_EQ(results[i], -1) << kSavers[i].name;
    EXPECT_FALSE(left[i]) << kSavers[i].name;
  }
  // With room again the same saves go through.
  for (const SaverCase& c : kSavers) {
    // Saving the same data again under new names shows that the earlier failures came from the
    // limit alone.
    EXPECT_EQ(c.save(Path(std::string("room.") + c.name).c_str(), im.get()), 0) << c.name;
  }
}

}  // namespace
