// Every Windows-shaped call that takes a wide path takes it whole, whatever its letters: UTF-16 in, UTF-8 to the
// file system. Each call is made in a folder named in Japanese (the usual name of these games' folders), on a
// file or folder whose own name is Japanese too, and must find or make what the name says.
#include "platform/include/platform_modules.h"
#include "platform/include/win_file.h"
#include "platform/include/win_folder.h"
#include "platform/include/win_kernel.h"
#include "platform/include/win_midi_player.h"
#include "platform/include/win_user.h"
#include "smf_test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace fs = std::filesystem;

namespace {

// Each test gets a fresh temporary parent holding a Japanese-named folder with a 3-byte text file
// and a MIDI file; wideRoot_ is that folder in UTF-16, so W() makes a full wide path by appending
// a bare name.
class UnicodePaths : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so after the call the pattern string holds the new
    // folder's unique name.
    std::string pattern = (fs::temp_directory_path() / "zarv_paths_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    parent_ = pattern;
    // The folder name's full-width space must survive the UTF-16 to UTF-8 conversion along with
    // its letters.
    root_ = parent_ / fs::u8path("ゲーム　フォルダ");
    fs::create_directories(root_);
    // Writing "abc" makes the file exactly 3 bytes, the size the CopyFileW case expects of its
    // copy.
    std::ofstream(root_ / fs::u8path("設定.txt"), std::ios::binary) << "abc";
    const std::vector<uint8_t> midi = smf_test::HeldA4();
    std::ofstream(root_ / fs::u8path("笛.mid"), std::ios::binary)
        .write(reinterpret_cast<const char*>(midi.data()), static_cast<std::streamsize>(midi.size()));
    // The trailing separator lets W() join names without adding one itself.
    wideRoot_ = fs::path(root_).u16string() + u"/";
  }
  // Removing the parent also clears whatever the cases made or left, such as the GetTempFileNameW
  // file.
  void TearDown() override { fs::remove_all(parent_); }
  std::u16string W(const char16_t* name) const { return wideRoot_ + name; }

  fs::path parent_, root_;
  std::u16string wideRoot_;
};

TEST_F(UnicodePaths, EveryCallThatTakesAPathFindsOrMakesWhatItNames) {
  struct Case {
    const char* call;
    std::function<bool()> works;
  };
  // Cases run in array order and rely on it: CopyFileW makes the file DeleteFileW removes, and
  // CreateDirectoryW makes the folder RemoveDirectoryW removes. FindFirstFileW runs while 設定.txt
  // is the only text file.
  const Case cases[] = {
      {"CreateFileW", [&] {
         HANDLE f = win::CreateFileW(W(u"設定.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
         return f != INVALID_HANDLE_VALUE && win::CloseHandle(f);
       }},
      {"FindFirstFileW", [&] {
         WIN32_FIND_DATAW data{};
         HANDLE find = win::FindFirstFileW(W(u"*.txt").c_str(), &data);
         const bool found = find != INVALID_HANDLE_VALUE && std::u16string(data.cFileName) == u"設定.txt";
         if (find != INVALID_HANDLE_VALUE) win::FindClose(find);
         return found;
       }},
      {"PathFileExistsW", [&] { return win::PathFileExistsW(W(u"設定.txt").c_str()) != 0; }},
      {"PathIsDirectoryW", [&] { return win::PathIsDirectoryW(wideRoot_.c_str()) != 0; }},
      {"CreateDirectoryW", [&] { return win::CreateDirectoryW(W(u"保存").c_str(), nullptr) && fs::is_directory(root_ / fs::u8path("保存")); }},
      {"CopyFileW", [&] {
         // The last argument 1 refuses to overwrite, so the copy has to be made fresh.
         return win::CopyFileW(W(u"設定.txt").c_str(), W(u"写し.txt").c_str(), 1) &&
                fs::file_size(root_ / fs::u8path("写し.txt")) == 3;
       }},
      {"DeleteFileW", [&] { return win::DeleteFileW(W(u"写し.txt").c_str()) && !fs::exists(root_ / fs::u8path("写し.txt")); }},
      {"RemoveDirectoryW", [&] { return win::RemoveDirectoryW(W(u"保存").c_str()) && !fs::exists(root_ / fs::u8path("保存")); }},
      {"GetTempFileNameW", [&] {
         char16_t name[1024] = {};
         // With 0 as the number, the case requires the generated name to exist on disk afterwards.
         return win::GetTempFileNameW(wideRoot_.c_str(), u"一時", 0, name) != 0 && fs::exists(fs::path(std::u16string(name)));
       }},
      {"SetCurrentDirectoryW", [&] {
         const fs::path before = fs::current_path();
         const bool entered = win::SetCurrentDirectoryW(wideRoot_.c_str()) && fs::equivalent(fs::current_path(), root_);
         char16_t here[1024] = {};
         const bool read = win::GetCurrentDirectoryW(1024, here) > 0 && fs::equivalent(fs::path(std::u16string(here)), root_);
         // The old working directory comes back whether or not the checks passed, so later cases
         // and tests start where they expect.
         fs::current_path(before);
         return entered && read;
       }},
      {"LoadLibraryW", [&] {
         HMODULE module = win::LoadLibraryW(W(u"kernel32.dll").c_str());
         return module != nullptr && win::FreeLibrary(module);
       }},
      {"GetModuleHandleW", [&] { return win::GetModuleHandleW(W(u"user32.dll").c_str()) != nullptr; }},
      {"GGS4AddListFromFileW", [&] {
         // Item 77 is deleted straight after the check so nothing stays in the list; a return of 0
         // counts as success.
         const bool added = win::GGS4AddListFromFileW(W(u"笛.mid").c_str(), 0, 77) == 0;
         win::GGS4DeleteListItem(77);
         return added;
       }},
  };
  // Every case runs even after a failure, and the call's name labels whichever one fails.
  for (const Case& c : cases) {
    EXPECT_TRUE(c.works()) << c.call;
  }
}

}  // namespace
