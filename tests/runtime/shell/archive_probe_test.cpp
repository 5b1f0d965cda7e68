// The game-side archive probe over hand-made headers: each variant, other versions, files that are not
// archives (text, empty, too short to hold the flags), folders, and missing files.
#include "runtime/shell/archive_probe.h"

#include "library/file/archive_format.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class TempFolder {
 public:
  TempFolder() {
    std::string templ = (fs::temp_directory_path() / "zarv_probe_XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = templ;
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string Path(const std::string& relative) const { return (path_ / relative).string(); }
  void Write(const std::string& relative, const std::vector<uint8_t>& bytes) const {
    fs::create_directories((path_ / relative).parent_path());
    std::ofstream out(path_ / relative, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  void Folder(const std::string& relative) const { fs::create_directories(path_ / relative); }

 private:
  fs::path path_;
};

// A 64-byte header as an archive writer puts it down, cut to `length` bytes.
std::vector<uint8_t> Header(uint16_t version, uint32_t flags, size_t length = VFA_HEADER_SIZE) {
  VFA_HEADER h{};
  h.signature = VFA_SIGNATURE;
  h.version = version;
  h.dataOffset = VFA_HEADER_SIZE;
  h.codePage = 932;
  h.flags = flags;
  h.huffmanSpanKiB = 255;
  std::vector<uint8_t> bytes(VFA_HEADER_SIZE);
  Archive_WriteHeader(h, bytes.data());
  bytes.resize(length);
  return bytes;
}

std::vector<uint8_t> Text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

struct ProbeCase {
  const char* name;
  std::vector<uint8_t> bytes;
  int expected;
};

TEST(ArchiveProbe, ClassifiesTheFileItReads) {
  std::vector<uint8_t> withData = Header(8, 0);
  withData.resize(5000, 0xAB);  // a real archive goes on past its header
  const std::vector<ProbeCase> cases = {
      {"version 8", Header(8, 0), 10},
      {"version 8 with data after the header", withData, 10},
      {"variant 300, lower flags 3", Header(8, (300u << 16) | 3), 11},
      {"variant 300 alone", Header(8, 300u << 16), 11},
      {"lower flags do not matter", Header(8, 3), 10},
      {"unknown variant", Header(8, 7u << 16), -3},
      {"unknown variant 301", Header(8, 301u << 16), -3},
      {"version 6", Header(6, 0), 9},
      {"version 9 with a variant", Header(9, 300u << 16), 9},
      {"text file", Text("This is a plain text file, not an archive at all. It is long enough to hold a header."), -2},
      {"wrong signature", [] { auto b = Header(8, 0); b[0] = 'D'; b[1] = 'Y'; return b; }(), -2},
      {"empty file", {}, -2},
      {"two bytes of signature", Header(8, 0, 2), -2},
      {"header cut before the flags end", Header(8, 0, 47), -2},
      {"variant header cut before the flags end", Header(8, 300u << 16, 47), -2},
      {"other version cut short", Header(6, 0, 20), -2},
      {"header that ends with the flags", Header(8, 300u << 16, 48), 11},
  };
  TempFolder folder;
  int n = 0;
  for (const ProbeCase& c : cases) {
    const std::string name = "case" + std::to_string(n++) + ".zarv";
    folder.Write(name, c.bytes);
    EXPECT_EQ(ProbeArchiveHeader(folder.Path(name).c_str()), c.expected) << c.name;
  }
}

TEST(ArchiveProbe, WithoutTheFileLooksForTheFolder) {
  TempFolder folder;
  folder.Folder("Game/Data");
  folder.Folder("Game/Packed.zarv");  // a folder that bears an archive's name is not an archive
  folder.Folder("my.game/Data");
  folder.Write("Game/Notes.zarv.txt", Text("notes"));
  folder.Write("Game/Mixed.zarv", Header(8, 0));
  struct Case {
    std::string path;
    int expected;
  };
  const std::vector<Case> cases = {
      {folder.Path("Game/Data.zarv"), 0},          // the folder alone
      {folder.Path("Game/Other.zarv"), -1},        // neither
      {folder.Path("Game/Packed.zarv"), -1},       // a folder named like an archive, and no "Packed"
      {folder.Path("Game/Data"), 0},               // no extension: the path itself is the folder
      {folder.Path("Game/Notes.zarv"), -1},        // only the name without its last extension counts
      {folder.Path("Missing/Data.zarv"), -1},
      {folder.Path("my.game/Data"), 0},            // a '.' in a folder name is no extension
      {folder.Path("my.game/Data.zarv"), 0},
      {folder.Path("GAME\\mixed.ZARV"), 10},       // any letter case, '\\' between parts
      {folder.Path("game\\data.zarv"), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ProbeArchiveHeader(c.path.c_str()), c.expected) << c.path;
  folder.Folder("Game/Packed");
  EXPECT_EQ(ProbeArchiveHeader(folder.Path("Game/Packed.zarv").c_str()), 0);
  EXPECT_EQ(ProbeArchiveHeader(""), -1);
  EXPECT_EQ(ProbeArchiveHeader(nullptr), -1);
}

}  // namespace
