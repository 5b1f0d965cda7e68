// The zarv-archive program: pack a folder, list it and extract it again through the library's reader.
#include <gtest/gtest.h>

#include "tests/tools/shell_run.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;

// ZARV_BINARY_DIR is a compile definition giving the build folder where the tool was built.
const std::string kTool = ZARV_BINARY_DIR "/tools/zarv-archive/zarv-archive";

// Single quotes keep paths with spaces and Japanese names as one shell word.
std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

// Runs the tool in `folder`, so that nothing it might write lands in the test's own folder.
ShellRun Tool(const fs::path& folder, const std::string& args) {
  // Merging stderr into stdout lets tests search the captured output for the tool's error
  // messages, for example "code page".
  return RunShell("cd " + Quote(folder) + " && " + kTool + " " + args + " 2>&1");
}

class ArchiveTool : public testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    // Two draws from random_device make the folder name unique enough for test runs that overlap.
    root_ = fs::temp_directory_path() / ("zarv_tool_" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(root_ / "src");
    // A fixed seed gives the same contents on every run. The alphabet size sets how repetitive
    // each file is; the 3-letter Readme, for instance, is highly repetitive.
    std::mt19937 rng(4);
    auto put = [&](const std::string& path, size_t size, int alphabet) {
      std::string data(size, '\0');
      for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>('a' + rng() % static_cast<unsigned>(alphabet));
      fs::create_directories((root_ / "src" / fs::u8path(path)).parent_path());
      std::ofstream(root_ / "src" / fs::u8path(path), std::ios::binary) << data;
      files_[path] = data;
    };
    // The files include an empty one, a one-byte one, sizes on either side of 2048, a deep folder
    // path and non-ASCII names.
    put("Readme.TXT", 5000, 3);
    put("empty", 0, 1);
    put("Picture/Title.png", 2049, 20);
    put("Picture/ハーフ/two.bin", 2047, 26);
    put("データ/ソース.dat", 30000, 4);
    put("Sound/BGM/Deep/x.ogg", 1, 1);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // Every file below a folder with its contents, by its path from the folder in UTF-8.
  std::map<std::string, std::string> Read(const fs::path& folder) {
    std::map<std::string, std::string> out;
    // Only regular files are collected, so empty folders do not count. The keys use the same
    // relative UTF-8 form as files_, so the two maps can be compared directly.
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
      if (!e.is_regular_file()) continue;
      std::ifstream in(e.path(), std::ios::binary);
      // u8string yields char8_t, which is copied byte for byte into a std::string key.
      const std::u8string name = fs::relative(e.path(), folder).u8string();
      out[std::string(name.begin(), name.end())] =
          std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return out;
  }

  fs::path root_;
  std::map<std::string, std::string> files_;
};

TEST_F(ArchiveTool, PackListExtractRoundTrips) {
  struct Case {
    const char* what;
    const char* packOptions;
    const char* readOptions;
  };
  // The read options are given to both list and extract. Where a key was set while packing, the
  // same key has to be given again to read the archive.
  const Case cases[] = {
      {"default key, packed header", "", ""},
      {"own key, Huffman span 1", "--key 'my key' --span 1 --store huffman", "--key 'my key'"},
      {"no key, plain header, plain files", "--no-key --plain-header --store plain", "--memory"},
      {"UTF-8 names, LZ and Huffman", "--code-page 65001 --store lz-huffman --span 1", "--memory"},
      {"UTF-16 names, LZ", "--code-page 1200 --store lz --key k", "--key k"},
  };
  int i = 0;
  for (const Case& c : cases) {
    const fs::path archive = root_ / ("a" + std::to_string(i) + ".zarv");
    // The index is incremented only after the output folder is named, so archive aN and folder
    // outN belong to the same case.
    const fs::path out = root_ / ("out" + std::to_string(i++));
    ShellRun pack = Tool(root_, "pack " + Quote(root_ / "src") + " " + Quote(archive) + " " + c.packOptions);
    ASSERT_EQ(pack.status, 0) << c.what << pack.output;
    ShellRun list = Tool(root_, "list " + Quote(archive) + " " + c.readOptions);
    ASSERT_EQ(list.status, 0) << c.what << list.output;
    // The list shows files with an "F" and their size, and folders with a "D" and size 0; the
    // padding is part of the expected text.
    EXPECT_NE(list.output.find("F        30000"), std::string::npos) << list.output;
    EXPECT_NE(list.output.find("データ/ソース.dat"), std::string::npos) << list.output;
    EXPECT_NE(list.output.find("D            0"), std::string::npos) << list.output;
    ShellRun extract = Tool(root_, "extract " + Quote(archive) + " " + Quote(out) + " " + c.readOptions);
    ASSERT_EQ(extract.status, 0) << c.what << extract.output;
    // The whole tree is compared, so a missing empty file or a renamed Japanese path fails the
    // case.
    EXPECT_EQ(Read(out), files_) << c.what;
  }
}

// Each failing operation exits with status 1; only an unknown command exits with 2.
TEST_F(ArchiveTool, FailuresAreReported) {
  const fs::path archive = root_ / "k.zarv";
  ASSERT_EQ(Tool(root_, "pack " + Quote(root_ / "src") + " " + Quote(archive) + " --key right").status, 0);
  // A wrong key cannot open the archive.
  EXPECT_EQ(Tool(root_, "list " + Quote(archive) + " --key wrong").status, 1);
  // A name that code page 932 cannot hold is refused instead of being packed under another name.
  fs::create_directories(root_ / "odd");
  std::ofstream(root_ / "odd" / fs::u8path("\xF0\x9F\x98\x80.txt")) << "x";
  const ShellRun odd = Tool(root_, "pack " + Quote(root_ / "odd") + " " + Quote(root_ / "odd.zarv"));
  EXPECT_EQ(odd.status, 1);
  EXPECT_NE(odd.output.find("code page"), std::string::npos);
  // Names that differ only in letter case cannot both be found, so they are refused too.
  fs::create_directories(root_ / "case");
  std::ofstream(root_ / "case" / "A.txt") << "1";
  // The two names can exist side by side only on a case-sensitive file system, which is where this
  // refusal is exercised.
  std::ofstream(root_ / "case" / "a.TXT") << "2";
  EXPECT_EQ(Tool(root_, "pack " + Quote(root_ / "case") + " " + Quote(root_ / "case.zarv")).status, 1);
  EXPECT_EQ(Tool(root_, "list " + Quote(root_ / "missing.zarv")).status, 1);
  EXPECT_EQ(Tool(root_, "frobnicate x").status, 2);
}

}  // namespace
