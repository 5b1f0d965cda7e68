// Damaged archives: truncated files and images, tables that point outside the header block, broken trees,
// sizes the stored bytes cannot hold and packed data that breaks its own bounds are refused cleanly. The saved
// fuzzer inputs are replayed here too.
#include "archive_test_support.h"
#include "fuzz/archive_fuzz_body.h"
#include "library/core/tracked_memory.h"
#include "library/file/archive_file_data.h"
#include "library/file/archive_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

using namespace archive_test;

// Builds a root holding Dir and c.dat: a.txt is 20 'x' stored as LZ, b.bin is 600 sampled bytes
// stored as LZ then Huffman, and c.dat is 300 plain bytes, so all three storage kinds get damaged
// and read.
ArchiveWriterEntry SmallTree() {
  ArchiveWriterEntry root;
  root.directory = true;
  ArchiveWriterEntry dir;
  dir.directory = true;
  dir.name = "Dir";
  ArchiveWriterEntry a;
  a.name = "a.txt";
  a.contents = Bytes(20, 'x');
  a.storage = ArchiveStorage::Lz;
  ArchiveWriterEntry b;
  b.name = "b.bin";
  b.contents = Sample(600, 3, 16);
  b.storage = ArchiveStorage::LzHuffman;
  dir.children.push_back(a);
  dir.children.push_back(b);
  ArchiveWriterEntry c;
  c.name = "c.dat";
  c.contents = Sample(300, 4);
  c.storage = ArchiveStorage::Plain;
  root.children.push_back(dir);
  root.children.push_back(c);
  return root;
}

// Reads n bytes at offset at as a little-endian number; the caller keeps at + n within the image.
uint64_t Get(const Bytes& b, size_t at, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) v |= uint64_t{b[at + i]} << (8 * i);
  return v;
}
// Writes the low n bytes of v little-endian at offset at, the inverse of Get.
void Set(Bytes& b, size_t at, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Opens an image as a copy; -1 or 0. A successful open also reads every file, which must stay in bounds.
int OpenAndRead(const Bytes& image) {
  // Each call works on its own copy, so one case cannot alter the image the next case uses.
  Bytes copy = image;
  VFA_ARCHIVE a;
  // Close runs on both outcomes, so the archive starts cleared to give Close a known state even
  // after a refused open.
  Archive_Clear(&a);
  const int r = Archive_OpenFromMemory(&a, copy.data(), copy.size(), 1, 0, nullptr, nullptr);
  if (r == 0) archive_fuzz::ReadEverything(&a);
  Archive_Close(&a);
  return r;
}

TEST(ArchiveDamage, EveryTruncationIsRefused) {
  TempFolder temp;
  // Both header forms: packed and keyed, and plain with no key.
  for (bool plainHeader : {false, true}) {
    ArchiveWriterOptions options;
    options.plainHeader = plainHeader;
    options.noKey = plainHeader;
    const Bytes image = WriteImage(SmallTree(), options);
    ASSERT_EQ(OpenAndRead(image), 0);
    // Every prefix from 0 bytes up to one byte short of the whole image must be refused.
    for (size_t length = 0; length < image.size(); ++length) {
      const Bytes cut(image.begin(), image.begin() + static_cast<ptrdiff_t>(length));
      EXPECT_EQ(OpenAndRead(cut), -1) << "length " << length << (plainHeader ? " plain" : " packed");
    }
    // The same through the file forms, at a few lengths.
    for (size_t length : {size_t{0}, size_t{10}, size_t{64}, image.size() / 2, image.size() - 1}) {
      // The file forms are tried at 0, 10, 64, half and one-short lengths rather than at every
      // length.
      WriteBytes(temp.path() / "cut.zarv", Bytes(image.begin(), image.begin() + static_cast<ptrdiff_t>(length)));
      const std::u16string path = Widen((temp.path() / "cut.zarv").string());
      VFA_ARCHIVE a;
      Archive_Clear(&a);
      EXPECT_EQ(Archive_OpenFromFile(&a, path.c_str(), nullptr), -1) << length;
      EXPECT_EQ(Archive_OpenFromFileToMemory(&a, path.c_str(), nullptr, 0), -1) << length;
      // A refused open leaves no header block attached to the archive.
      EXPECT_EQ(a.headerBlock, nullptr);
    }
  }
  VFA_ARCHIVE a;
  Archive_Clear(&a);
  // A path with no file behind it is refused the same way.
  EXPECT_EQ(Archive_OpenFromFile(&a, Widen((temp.path() / "missing.zarv").string()).c_str(), nullptr), -1);
}

// The tables of an unscrambled archive with a plain header block, for editing records in place.
struct Tables {
  Bytes image;
  size_t block;      // header block offset in the image
  size_t fileTable;  // absolute offsets
  size_t dirTable;
  size_t FileRecord(int i) const { return fileTable + static_cast<size_t>(i) * VFA_FILE_ENTRY_SIZE; }
  size_t DirRecord(int i) const { return dirTable + static_cast<size_t>(i) * VFA_DIRECTORY_ENTRY_SIZE; }
};

Tables PlainTables() {
  ArchiveWriterOptions options;
  options.noKey = true;
  options.plainHeader = true;
  Tables t;
  t.image = WriteImage(SmallTree(), options);
  // The header holds the header block's offset at byte 16; the file and directory table offsets at
  // 24 and 32 are relative to that block and are made absolute here.
  t.block = static_cast<size_t>(Get(t.image, 16, 8));
  t.fileTable = t.block + static_cast<size_t>(Get(t.image, 24, 8));
  t.dirTable = t.block + static_cast<size_t>(Get(t.image, 32, 8));
  return t;
}

TEST(ArchiveDamage, BrokenTablesAreRefusedWithALogLine) {
  // Records in the writer's order: file records 0 "Dir", 1 "c.dat" (root), 2 "a.txt", 3 "b.bin" (Dir);
  // directory records 0 root, 1 Dir.
  struct Case {
    const char* what;
    std::function<void(Tables&)> damage;
  };
  // Each lambda rewrites one field of a fresh plain image. Going by the cases, a file record holds
  // its name record offset at +0, its data offset (or, for a directory, its directory record) at
  // +40, size at +48, LZ stream length at +56 and Huffman size at +64; a directory record holds
  // its own record at +0, parent link at +8, entry count at +16 and entry list at +24.
  const Case cases[] = {
      {"file table beyond the block", [](Tables& t) { Set(t.image, 24, 1u << 20, 8); }},
      {"directory table beyond the block", [](Tables& t) { Set(t.image, 32, ~uint64_t{0}, 8); }},
      {"data beyond the archive", [](Tables& t) { Set(t.image, t.FileRecord(1) + 40, 1u << 30, 8); }},
      {"data offset wrapping around", [](Tables& t) { Set(t.image, t.FileRecord(1) + 40, ~uint64_t{0} - 10, 8); }},
      {"data area beyond the archive", [](Tables& t) { Set(t.image, 8, ~uint64_t{0} - 64, 8); }},
      {"size larger than its LZ stream can give", [](Tables& t) { Set(t.image, t.FileRecord(2) + 48, 1u << 30, 8); }},
      {"LZ stream shorter than its header", [](Tables& t) { Set(t.image, t.FileRecord(2) + 56, 5, 8); }},
      {"Huffman size too small for its data", [](Tables& t) { Set(t.image, t.FileRecord(3) + 64, 1, 8); }},
      {"entry count beyond the table", [](Tables& t) { Set(t.image, t.DirRecord(0) + 16, 1000000, 8); }},
      {"entry count wrapping around", [](Tables& t) { Set(t.image, t.DirRecord(0) + 16, ~uint64_t{0} / 8, 8); }},
      {"entry list beyond the table", [](Tables& t) { Set(t.image, t.DirRecord(1) + 24, 1u << 20, 8); }},
      {"name record beyond the block", [](Tables& t) { Set(t.image, t.FileRecord(1), 1u << 20, 8); }},
      {"name record longer than the block", [](Tables& t) { Set(t.image, t.block + 0, 0xFFFF, 2); }},
      {"subdirectory that is the root", [](Tables& t) { Set(t.image, t.FileRecord(0) + 40, 0, 8); }},
      {"subdirectory record beyond the table", [](Tables& t) { Set(t.image, t.FileRecord(0) + 40, 4096, 8); }},
      {"parent link that does not lead back", [](Tables& t) { Set(t.image, t.DirRecord(1) + 8, 32, 8); }},
      {"directory's own record beyond the table", [](Tables& t) { Set(t.image, t.DirRecord(1), 1u << 20, 8); }},
      {"header block size beyond the archive", [](Tables& t) { Set(t.image, 4, 0xFFFFFFF0u, 4); }},
      {"header block before the header's end", [](Tables& t) { Set(t.image, 16, 8, 8); }},
  };
  {
    // The undamaged image must open, read through and log nothing mentioning VFA, so a VFA line in
    // a damaged case comes from the damage.
    Tables t = PlainTables();
    TempFolder temp;
    ASSERT_EQ(OpenAndRead(t.image), 0);
    EXPECT_EQ(temp.Log().find("VFA"), std::string::npos);
  }
  for (const Case& c : cases) {
    // A fresh folder per case, so the log searched holds only this case's lines.
    TempFolder temp;
    Tables t = PlainTables();
    c.damage(t);
    EXPECT_EQ(OpenAndRead(t.image), -1) << c.what;
    EXPECT_NE(temp.Log().find("VFA"), std::string::npos) << c.what;
  }
}

TEST(ArchiveDamage, PackedDataBreakingItsBoundsReadsAsFailure) {
  TempFolder temp;
  Tables t = PlainTables();
  // Byte 8 of the header holds the data area's offset.
  const size_t dataArea = static_cast<size_t>(Get(t.image, 8, 8));
  // a.txt: twenty 'x' as an LZ stream of L bytes; rewrite it as a literal and a match reaching six bytes back.
  const size_t at = dataArea + static_cast<size_t>(Get(t.image, t.FileRecord(2) + 40, 8));
  // l is a.txt's stored stream length; 13 bytes are needed for the 9-byte header, one literal, the
  // escape, a code byte and a one-byte distance field.
  const uint64_t l = Get(t.image, t.FileRecord(2) + 56, 8);
  ASSERT_GE(l, 13u);
  // Bytes past the 13 rewritten ones stay 'x' literals; the header keeps size 20 and a stream
  // length of l, so nothing the tables check changes.
  Bytes stream(static_cast<size_t>(l), 'x');
  Set(stream, 0, 20, 4);
  Set(stream, 4, l, 4);
  stream[8] = 0xFF;
  stream[9] = 'x';
  stream[10] = 0xFF;
  stream[11] = static_cast<uint8_t>((static_cast<int>(l) - 13) << 3);  // a match filling up to 20
  stream[12] = 5;                                                       // distance 6 after one byte
  std::copy(stream.begin(), stream.end(), t.image.begin() + static_cast<ptrdiff_t>(at));

  VFA_ARCHIVE a;
  Archive_Clear(&a);
  // The open still succeeds, because only packed bytes changed; the failure has to come out of
  // decoding.
  ASSERT_EQ(Archive_OpenFromMemory(&a, t.image.data(), t.image.size(), 1, 0, nullptr, nullptr), 0);
  Bytes out(20);
  // After the one literal the output holds a single byte, so distance 6 reaches before the start
  // and the read is refused.
  EXPECT_EQ(Archive_ReadWholeFile(&a, "dir/a.txt", out.data(), out.size()), -1);
  // A destination below the file's size is refused before anything is decoded.
  EXPECT_EQ(Archive_ReadWholeFile(&a, "dir/b.bin", out.data(), out.size()), -1);
  Bytes plain(300);
  // The plain file still reads all 300 bytes, so a bad file does not spoil the others.
  EXPECT_EQ(Archive_ReadWholeFile(&a, "c.dat", plain.data(), plain.size()), 300);
  Archive_Close(&a);
}

TEST(ArchiveDamage, FlippedBytesNeverReadOutside) {
  TempFolder temp;
  // Logging is off while thousands of damaged opens are refused, and turned back on at the end.
  SetLogOutputEnabled(0);
  // The tracked block count before the loop is the baseline every refused archive must return to.
  const int blocksBefore = GetTrackedAllocCount();
  for (bool keyed : {true, false}) {
    ArchiveWriterOptions options;
    options.noKey = !keyed;
    options.plainHeader = !keyed;
    const Bytes image = WriteImage(SmallTree(), options);
    for (size_t i = 0; i < image.size(); ++i) {
      // Keyed images get whole bytes inverted, plain ones only their top bit flipped, at every
      // offset.
      for (uint8_t flip : {uint8_t(keyed ? 0xFF : 0x80)}) {
        Bytes damaged = image;
        damaged[i] ^= flip;
        // RunOne must return true for every damaged copy.
        EXPECT_TRUE(archive_fuzz::RunOne(damaged.data(), damaged.size())) << i;
      }
    }
  }
  // Refused and closed archives leave no block of tracked memory behind.
  EXPECT_EQ(GetTrackedAllocCount(), blocksBefore);
  SetLogOutputEnabled(1);
}

TEST(ArchiveFuzzCorpus, SavedInputsReplay) {
  TempFolder temp;
  SetLogOutputEnabled(0);
  const std::filesystem::path corpus = std::filesystem::path(ZARV_FIXTURES_DIR) / "archive_corpus";
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(archive_fuzz::RunOne(data.data(), data.size())) << entry.path();
    ++count;
  }
  SetLogOutputEnabled(1);
  // At least four saved inputs must have run, so an emptied corpus folder fails the test.
  EXPECT_GE(count, 4);
}

}  // namespace
