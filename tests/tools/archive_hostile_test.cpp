// zarv-archive on archives crafted to escape or break it: names that read as paths, folders that cannot be
// listed, sizes that claim far more than the stored bytes hold, and targets the file system refuses. Each is
// refused with a message and a non-zero status, and nothing lands outside the target.
#include <gtest/gtest.h>

#include "tests/tools/shell_run.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "library/file/archive_format.h"
#include "tools/zarv-archive/archive_writer.h"

namespace {

namespace fs = std::filesystem;

const std::string kTool = ZARV_BINARY_DIR "/tools/zarv-archive/zarv-archive";
// The reader's own line for a damaged archive, and its reason for a name that reads as a path.
const std::string kDamaged = "VFA アーカイブが壊れているため開けません : entry name";

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

// Runs the tool in `folder`; `limitKiB` caps its address space (the shell's ulimit -v) when not 0.
ShellRun Tool(const fs::path& folder, const std::string& args, long limitKiB = 0) {
  const std::string limit = limitKiB != 0 ? "ulimit -v " + std::to_string(limitKiB) + " && " : "";
  return RunShell("cd " + Quote(folder) + " && " + limit + kTool + " " + args + " 2>&1");
}

ArchiveWriterEntry File(const std::string& name, const std::string& contents) {
  ArchiveWriterEntry e;
  e.name = name;
  e.contents.assign(contents.begin(), contents.end());
  return e;
}

ArchiveWriterEntry Folder(const std::string& name, std::vector<ArchiveWriterEntry> children) {
  ArchiveWriterEntry e;
  e.name = name;
  e.directory = true;
  e.children = std::move(children);
  return e;
}

ArchiveWriterEntry Root(std::vector<ArchiveWriterEntry> children) { return Folder("", std::move(children)); }

// Every path below a folder, to show that a run created nothing where it should not.
std::set<std::string> Tree(const fs::path& folder) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(folder)) out.insert(fs::relative(e.path(), folder).string());
  return out;
}

std::vector<uint8_t> Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Store(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

size_t Find(const std::vector<uint8_t>& bytes, const std::string& what) {
  const auto at = std::search(bytes.begin(), bytes.end(), what.begin(), what.end());
  return at == bytes.end() ? std::string::npos : static_cast<size_t>(at - bytes.begin());
}

class ArchiveHostile : public testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    sandbox_ = fs::temp_directory_path() / ("zarv_hostile_" + std::to_string(rd()) + std::to_string(rd()));
    work_ = sandbox_ / "work";
    fs::create_directories(work_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(sandbox_ / "locked", fs::perms::owner_all, ec);
    fs::remove_all(sandbox_, ec);
  }

  // Writes the tree as work/a.zarv (no key and a plain header, so that tests can change its bytes in place).
  fs::path Write(const ArchiveWriterEntry& root, ArchiveStorage storage = ArchiveStorage::Plain) {
    ArchiveWriterOptions options;
    options.noKey = true;
    options.plainHeader = true;
    options.storage = storage;
    std::string error;
    const fs::path path = work_ / "a.zarv";
    EXPECT_TRUE(ArchiveWriteFile(root, options, path.string(), &error)) << error;
    return path;
  }

  fs::path sandbox_;
  fs::path work_;
};

TEST_F(ArchiveHostile, NamesThatReadAsPathsAreRefusedAtOpen) {
  const std::string absolute = (sandbox_ / "escaped").string();
  struct Case {
    const char* what;
    ArchiveWriterEntry root;
  };
  const Case cases[] = {
      {"file ../x", Root({File("../x", "out")})},
      {"folder ..", Root({Folder("..", {File("x", "out")})})},
      {"folder .", Root({Folder(".", {File("x", "in")})})},
      {"folder / at the root", Root({Folder("/", {File("x", "out")})})},
      {"folder \\", Root({Folder("\\", {File("x", "out")})})},
      {"file by an absolute path", Root({File(absolute, "out")})},
      {"name with a drive", Root({File("C:x", "out")})},
      {"separator inside a deeper name", Root({Folder("d", {File("e/../../../x", "out")})})},
  };
  for (const Case& c : cases) {
    const fs::path archive = Write(c.root);
    const std::set<std::string> before = Tree(sandbox_);
    for (const char* read : {"", " --memory"}) {
      const ShellRun list = Tool(work_, "list " + Quote(archive) + read);
      EXPECT_EQ(list.status, 1) << c.what << list.output;
      EXPECT_NE(list.output.find(kDamaged), std::string::npos) << c.what << list.output;
      const ShellRun extract = Tool(work_, "extract " + Quote(archive) + " out" + read);
      EXPECT_EQ(extract.status, 1) << c.what << extract.output;
      EXPECT_NE(extract.output.find(kDamaged), std::string::npos) << c.what << extract.output;
    }
    EXPECT_EQ(Tree(sandbox_), before) << c.what;
    EXPECT_FALSE(fs::exists(absolute)) << c.what;
  }
}

TEST_F(ArchiveHostile, EmptyNameIsRefusedAtOpen) {
  // The writer refuses an empty name, so the name as written is emptied in the stored bytes.
  const fs::path archive = Write(Root({Folder("EMPTYNAME", {File("x", "1")})}));
  std::vector<uint8_t> bytes = Bytes(archive);
  const size_t at = Find(bytes, std::string("EMPTYNAME\0\0\0EMPTYNAME", 21));
  ASSERT_NE(at, std::string::npos);
  bytes[at + 12] = 0;
  Store(archive, bytes);
  const ShellRun list = Tool(work_, "list " + Quote(archive));
  EXPECT_EQ(list.status, 1) << list.output;
  EXPECT_NE(list.output.find(kDamaged), std::string::npos) << list.output;
}

TEST_F(ArchiveHostile, DoubleByteNamesWithASeparatorByteStayReadable) {
  // In code page 932 the trail byte of 表 is 0x5C, the byte of '\\': it is part of a character, not a separator.
  std::string name;
  ASSERT_TRUE(ArchiveNameFromUtf8("表", 932, &name));
  ASSERT_EQ(name, "\x95\x5C");
  const fs::path archive = Write(Root({Folder(name, {File(name + ".txt", "kept")})}));
  const ShellRun extract = Tool(work_, "extract " + Quote(archive) + " out");
  ASSERT_EQ(extract.status, 0) << extract.output;
  std::ifstream in(work_ / "out" / fs::u8path("表") / fs::u8path("表.txt"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "kept");
}

TEST_F(ArchiveHostile, DeepTreesEndInAReportNotAStackOverflow) {
  ArchiveWriterEntry deepest = File("x", "1");
  for (int i = 0; i < 3000; ++i) deepest = Folder("d", {deepest});
  const fs::path archive = Write(Root({deepest}));
  const ShellRun list = Tool(work_, "list " + Quote(archive));
  EXPECT_EQ(list.status, 1) << list.output.substr(0, 2000);
  EXPECT_NE(list.output.find("cannot list"), std::string::npos);
}

TEST_F(ArchiveHostile, FolderThatCannotBeListedIsAnError) {
  // Another code page in the header: the names no longer read back as they were written.
  const fs::path archive = Write(Root({Folder("Sub", {File("a.txt", "1")}), File("b.txt", "2")}));
  std::vector<uint8_t> bytes = Bytes(archive);
  bytes[40] = 1200 & 0xFF;
  bytes[41] = 1200 >> 8;
  Store(archive, bytes);
  const ShellRun extract = Tool(work_, "extract " + Quote(archive) + " out");
  EXPECT_NE(extract.status, 0) << extract.output;
  EXPECT_NE(extract.output.find("zarv-archive: "), std::string::npos) << extract.output;
}

TEST_F(ArchiveHostile, FileSystemRefusalsAreReportedWithTheEntry) {
  const fs::path archive = Write(Root({Folder(std::string(300, 'n'), {File("x", "1")}), File("ok.txt", "fine")}));
  // A folder name longer than the file system allows: that entry fails, the others are still extracted.
  const ShellRun tooLong = Tool(work_, "extract " + Quote(archive) + " out");
  EXPECT_EQ(tooLong.status, 1) << tooLong.output;
  EXPECT_NE(tooLong.output.find("nnnnn"), std::string::npos) << tooLong.output;
  EXPECT_TRUE(fs::exists(work_ / "out" / "ok.txt"));

  const fs::path small = Write(Root({File("ok.txt", "fine")}));
  std::ofstream(work_ / "plain-file") << "x";
  struct Case {
    const char* what;
    std::string target;
  };
  const Case cases[] = {{"target is a file", "plain-file"}, {"target below a file", "plain-file/below"}};
  for (const Case& c : cases) {
    const ShellRun run = Tool(work_, "extract " + Quote(small) + " " + c.target);
    EXPECT_EQ(run.status, 1) << c.what << run.output;
    EXPECT_NE(run.output.find("cannot use"), std::string::npos) << c.what << run.output;
  }
  if (geteuid() != 0) {
    fs::create_directories(sandbox_ / "locked");
    fs::permissions(sandbox_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    const ShellRun locked = Tool(work_, "extract " + Quote(small) + " " + Quote(sandbox_ / "locked"));
    EXPECT_EQ(locked.status, 1) << locked.output;
    EXPECT_NE(locked.output.find("ok.txt"), std::string::npos) << locked.output;
  }
}

TEST_F(ArchiveHostile, SizeClaimsFailWithinASmallMemoryLimit) {
  // A file of 1.2 MB of LZ literals whose record and LZ header then claim 3 GB: within what the open accepts
  // for that stream length, but nothing like what its codes decode to.
  std::mt19937 rng(7);
  std::string contents(1200000, '\0');
  for (char& c : contents) c = static_cast<char>(rng());
  const fs::path archive = Write(Root({File("big.bin", contents)}), ArchiveStorage::Lz);
  std::vector<uint8_t> bytes = Bytes(archive);
  VFA_HEADER header;
  Archive_ReadHeader(bytes.data(), &header);
  constexpr uint64_t kClaim = 3000000000;
  bool patched = false;
  for (size_t at = header.headerBlockOffset + header.fileTableOffset; at + VFA_FILE_ENTRY_SIZE <= bytes.size();
       at += VFA_FILE_ENTRY_SIZE) {
    VFA_FILE_ENTRY e;
    Archive_ReadFileEntry(bytes.data() + at, &e);
    if (e.dataSize != contents.size() || e.lzSize == VFA_NONE) continue;
    e.dataSize = kClaim;
    Archive_WriteFileEntry(e, bytes.data() + at);
    uint8_t* lz = bytes.data() + header.dataOffset + e.dataOffset;
    for (int i = 0; i < 4; ++i) lz[i] = static_cast<uint8_t>(kClaim >> (8 * i));
    patched = true;
    break;
  }
  ASSERT_TRUE(patched);
  Store(archive, bytes);
  constexpr long kLimitKiB = 512 * 1024;
  for (const char* read : {"", " --memory"}) {
    const ShellRun extract = Tool(work_, "extract " + Quote(archive) + " out" + read, kLimitKiB);
    EXPECT_EQ(extract.status, 1) << read << extract.output;
    EXPECT_NE(extract.output.find("big.bin: cannot read"), std::string::npos) << read << extract.output;
  }

  // A valid header followed by 1 GB of anything (a sparse file): only the length its Huffman header states is
  // read as the header block.
  uint8_t head[VFA_HEADER_SIZE] = {};
  VFA_HEADER big{};
  big.signature = VFA_SIGNATURE;
  big.version = VFA_VERSION;
  big.headerBlockSize = 4096;
  big.headerBlockOffset = VFA_HEADER_SIZE;
  big.codePage = 932;
  big.flags = 1;
  big.huffmanSpanKiB = 255;
  Archive_WriteHeader(big, head);
  const fs::path huge = work_ / "huge.zarv";
  Store(huge, std::vector<uint8_t>(head, head + VFA_HEADER_SIZE));
  fs::resize_file(huge, uint64_t{1} << 30);
  const ShellRun list = Tool(work_, "list " + Quote(huge), kLimitKiB);
  EXPECT_EQ(list.status, 1) << list.output;
  EXPECT_NE(list.output.find("VFA アーカイブが壊れているため開けません : header block"), std::string::npos)
      << list.output;
}

}  // namespace
