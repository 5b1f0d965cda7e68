// Archive file streams over archives made by the archive tool's writer: every file of the sample tree reads back
// byte for byte in small pieces and after seeks, from a streamed archive (waiting or asynchronous), an image
// loaded from a file and a caller's image kept scrambled; the pending states of asynchronous streams; the end,
// seeks past either end, empty files and damaged packed data.
#include "archive_test_support.h"
#include "library/file/archive_lookup.h"
#include "library/file/archive_reader.h"
#include "library/file/archive_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

using namespace archive_test;

// StreamedAsync opens the archive exactly as Streamed does and differs only in the asynchronous
// flag its streams get from Async(). FileToMemory loads the image with the asynchronous-load flag
// set. KeepScrambled opens over the caller's image_ with the keep-scrambled argument set.
enum class Form { Streamed, StreamedAsync, FileToMemory, KeepScrambled };

struct StreamCase {
  Form form;
  bool noKey;
};

// The names table is indexed by the enum's value, so its order must follow Form's; for example,
// {StreamedAsync, true} is named "StreamedAsync_NoKey".
std::string StreamCaseName(const testing::TestParamInfo<StreamCase>& info) {
  static const char* forms[] = {"Streamed", "StreamedAsync", "FileToMemory", "KeepScrambled"};
  return std::string(forms[static_cast<int>(info.param.form)]) + (info.param.noKey ? "_NoKey" : "_Keyed");
}

// Reads what is left through the stream in pieces of `piece` bytes, finishing asynchronous reads before the
// bytes are looked at.
Bytes ReadRest(VFA_STREAM* s, size_t piece) {
  Bytes out;
  std::vector<uint8_t> buffer(piece);
  while (true) {
    const size_t got = ArchiveStream_Read(s, buffer.data(), piece);
    // Waiting before `got` or the buffer is used matters: an asynchronous read can return its
    // count while its bytes are still scrambled, as the pending-state test shows. The loop ends on
    // the first read that returns 0.
    ArchiveStream_WaitIdle(s);
    if (got == 0) break;
    out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
  }
  return out;
}

class ArchiveStreamForms : public testing::TestWithParam<StreamCase> {
 protected:
  void SetUp() override {
    root_ = SampleTree(932, &files_);
    options_.noKey = GetParam().noKey;
    options_.codePage = 932;
    options_.huffmanSpanKiB = kSpan;
    image_ = WriteImage(root_, options_);
    path_ = Widen((temp_.path() / "data.zarv").string());
    WriteBytes(temp_.path() / "data.zarv", image_);
    Archive_Clear(&archive_);
    switch (GetParam().form) {
      case Form::Streamed:
      case Form::StreamedAsync: ASSERT_EQ(Archive_OpenFromFile(&archive_, path_.c_str(), nullptr), 0); break;
      case Form::FileToMemory: ASSERT_EQ(Archive_OpenFromFileToMemory(&archive_, path_.c_str(), nullptr, 1), 0); break;
      case Form::KeepScrambled:
        // The archive works over image_ itself here, so image_ must stay alive and unmoved until
        // TearDown closes archive_.
        ASSERT_EQ(Archive_OpenFromMemory(&archive_, image_.data(), image_.size(), 0, 1, nullptr, nullptr), 0);
        break;
    }
  }
  void TearDown() override { Archive_Close(&archive_); }
  // Only StreamedAsync opens its streams asynchronously; every other form passes 0.
  int Async() const { return GetParam().form == Form::StreamedAsync ? 1 : 0; }

  TempFolder temp_;
  std::vector<TreeFile> files_;
  ArchiveWriterEntry root_;
  ArchiveWriterOptions options_;
  Bytes image_;
  std::u16string path_;
  VFA_ARCHIVE archive_;
};

TEST_P(ArchiveStreamForms, EveryFileReadsBackInPiecesAndAfterSeeks) {
  const Bytes original = image_;
  for (const TreeFile& f : files_) {
    const std::string inner = ArchivePath(f.path, 932);
    VFA_STREAM s;
    ASSERT_EQ(ArchiveStream_Open(&s, &archive_, inner.data(), Async()), 0) << f.path;
    EXPECT_EQ(ArchiveStream_Tell(&s), 0);
    // A piece of 997 bytes is not a power of two, so piece ends fall at shifting offsets within
    // the file.
    EXPECT_EQ(ReadRest(&s, 997), f.contents) << f.path;
    // eof turns 1 only after a read that returns 0, and ReadRest always ends with one.
    EXPECT_EQ(s.eof, 1);
    EXPECT_EQ(ArchiveStream_Tell(&s), static_cast<int64_t>(f.contents.size()));

    // From the middle, and the tail from the end.
    const int64_t size = static_cast<int64_t>(f.contents.size());
    // Origin 0 counts from the start, 1 from the current position and 2 from the end, as the edge
    // table shows. For a 3000-byte file this lands at 1000, and the seek clears eof.
    ASSERT_EQ(ArchiveStream_Seek(&s, size / 3, 0), 0);
    EXPECT_EQ(s.eof, 0);
    EXPECT_EQ(ReadRest(&s, 4096), Bytes(f.contents.begin() + size / 3, f.contents.end())) << f.path;
    // min(size, 5) keeps the backward seek inside short files; an empty file seeks 0 from the end
    // and expects nothing back.
    ArchiveStream_Seek(&s, -std::min<int64_t>(size, 5), 2);
    ArchiveStream_Seek(&s, 0, 1);
    EXPECT_EQ(ReadRest(&s, 2), Bytes(f.contents.end() - std::min<int64_t>(size, 5), f.contents.end())) << f.path;
    // Close clears the stream's archive and decode buffer pointers, so the record holds no pointer
    // into the archive afterwards.
    EXPECT_EQ(ArchiveStream_Close(&s), 0);
    EXPECT_EQ(s.archive, nullptr);
    EXPECT_EQ(s.decodeBuffer, nullptr);
  }
  // Under KeepScrambled every de-keying happens outside image_; the other forms read the file or
  // their own loaded image, so image_ is untouched there as well.
  EXPECT_EQ(image_, original);  // a caller's image kept scrambled is never changed
  EXPECT_EQ(archive_.currentDirectory, 0u);
}

TEST_P(ArchiveStreamForms, TwoStreamsOfOneArchiveReadIndependently) {
  const TreeFile& a = files_[2];  // Plain.dat: read on demand
  const TreeFile& b = files_[3];  // lz.bin: decoded at open
  VFA_STREAM sa, sb, sc;
  ASSERT_EQ(ArchiveStream_Open(&sa, &archive_, ArchivePath(a.path, 932).data(), Async()), 0);
  ASSERT_EQ(ArchiveStream_Open(&sb, &archive_, ArchivePath(b.path, 932).data(), Async()), 0);
  ASSERT_EQ(ArchiveStream_Open(&sc, &archive_, ArchivePath(a.path, 932).data(), Async()), 0);
  Bytes outA, outB, outC;
  uint8_t buffer[100];
  for (int i = 0; i < 200; ++i) {
    // Each round asks each stream for 10 to 16 bytes in turn, and 200 rounds ask for at most 2594
    // bytes per stream (28 cycles of 91 plus 46). So Plain.dat's 3000 bytes are never reached, and
    // each result is a prefix.
    for (auto [s, out] : {std::pair{&sa, &outA}, std::pair{&sb, &outB}, std::pair{&sc, &outC}}) {
      const size_t got = ArchiveStream_Read(s, buffer, 10 + i % 7);
      ArchiveStream_WaitIdle(s);
      out->insert(out->end(), buffer, buffer + got);
    }
  }
  EXPECT_EQ(outA, Bytes(a.contents.begin(), a.contents.begin() + static_cast<std::ptrdiff_t>(outA.size())));
  EXPECT_EQ(outB, Bytes(b.contents.begin(), b.contents.begin() + static_cast<std::ptrdiff_t>(outB.size())));
  // sc opens the same file as sa, and it must not share sa's position, so both get the same
  // prefix.
  EXPECT_EQ(outC, outA);
  for (VFA_STREAM* s : {&sa, &sb, &sc}) ArchiveStream_Close(s);
}

// There are seven cases; KeepScrambled runs only with a key.
INSTANTIATE_TEST_SUITE_P(Forms, ArchiveStreamForms,
                         testing::Values(StreamCase{Form::Streamed, false}, StreamCase{Form::Streamed, true},
                                         StreamCase{Form::StreamedAsync, false}, StreamCase{Form::StreamedAsync, true},
                                         StreamCase{Form::FileToMemory, false}, StreamCase{Form::FileToMemory, true},
                                         StreamCase{Form::KeepScrambled, false}),
                         StreamCaseName);

// A small archive of its own for the edge cases.
class ArchiveStreamEdges : public testing::Test {
 protected:
  // This builds a flat root with one entry per spec item, each with its own storage, then writes
  // the image to edges.zarv. Each test opens either that file or image_.
  void Write(const std::vector<std::pair<std::string, std::pair<Bytes, ArchiveStorage>>>& spec,
             const ArchiveWriterOptions& options) {
    ArchiveWriterEntry root;
    root.directory = true;
    for (const auto& [name, file] : spec) {
      ArchiveWriterEntry e;
      e.name = name;
      e.contents = file.first;
      e.storage = file.second;
      root.children.push_back(e);
    }
    image_ = WriteImage(root, options);
    path_ = Widen((temp_.path() / "edges.zarv").string());
    WriteBytes(temp_.path() / "edges.zarv", image_);
  }
  void TearDown() override { Archive_Close(&archive_); }

  TempFolder temp_;
  Bytes image_;
  std::u16string path_;
  // The record is value-initialized instead of cleared by Archive_Clear, so TearDown can close it
  // even when a test opened nothing.
  VFA_ARCHIVE archive_{};
};

TEST_F(ArchiveStreamEdges, EndSeeksAndEmptyFiles) {
  const Bytes ten = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  Write({{"TEN.BIN", {ten, ArchiveStorage::Plain}},
         {"EMPTY.BIN", {{}, ArchiveStorage::Plain}},
         {"EMPTYLZ.BIN", {{}, ArchiveStorage::LzHuffman}},
         {"PACKED.BIN", {Sample(5000, 3, 4), ArchiveStorage::LzHuffman}}},
        ArchiveWriterOptions{});
  ASSERT_EQ(Archive_OpenFromFile(&archive_, path_.c_str(), nullptr), 0);

  VFA_STREAM s;
  // The lower-case name finds TEN.BIN because lookups ignore ASCII letter case.
  ASSERT_EQ(ArchiveStream_Open(&s, &archive_, "ten.bin", 0), 0);
  uint8_t buffer[16] = {};
  EXPECT_EQ(ArchiveStream_Read(&s, buffer, 16), 10u);
  EXPECT_EQ(Bytes(buffer, buffer + 10), ten);
  // A short read of 10 out of 16 does not set eof; only the following zero-byte read does.
  EXPECT_EQ(s.eof, 0);
  EXPECT_EQ(ArchiveStream_Read(&s, buffer, 16), 0u);
  EXPECT_EQ(s.eof, 1);
  EXPECT_EQ(ArchiveStream_Read(&s, buffer, 16), 0u);

  struct SeekCase {
    int64_t offset;
    int origin;
    int64_t landsAt;
  };
  // Each case starts where the previous one landed, and results are clamped to 0..10. Working from
  // the position 10 after the reads: -1 from start gives 0, 11 gives 10, 4 gives 4, +3 gives 7,
  // -100 gives 0, -2 from end gives 8, +5 from end gives 10. Unknown origin 9 acts as from-start
  // and gives 6. INT64_MAX from 6 gives 10 without wrapping, and INT64_MIN from the end gives 0.
  const SeekCase seeks[] = {{-1, 0, 0},  {11, 0, 10}, {4, 0, 4},    {3, 1, 7},      {-100, 1, 0},
                            {-2, 2, 8},  {5, 2, 10},  {6, 9, 6},    {INT64_MAX, 1, 10}, {INT64_MIN, 2, 0}};
  for (const SeekCase& c : seeks) {
    // Setting eof beforehand shows that every seek, clamped or not, clears it.
    s.eof = 1;
    EXPECT_EQ(ArchiveStream_Seek(&s, c.offset, c.origin), 0);
    EXPECT_EQ(ArchiveStream_Tell(&s), c.landsAt) << c.offset << " from " << c.origin;
    EXPECT_EQ(s.eof, 0);
  }
  ArchiveStream_Seek(&s, 7, 0);
  EXPECT_EQ(ArchiveStream_Read(&s, buffer, 16), 3u);
  EXPECT_EQ(buffer[0], 8);
  ArchiveStream_Close(&s);

  // Empty files, plain or LZ-Huffman, have nothing pending, so the idle check reports 1 at once
  // even when the stream is asynchronous.
  for (const char* empty : {"EMPTY.BIN", "emptylz.bin"}) {
    ASSERT_EQ(ArchiveStream_Open(&s, &archive_, empty, 1), 0) << empty;
    EXPECT_EQ(ArchiveStream_IdleCheck(&s), 1);
    EXPECT_EQ(ArchiveStream_Read(&s, buffer, 16), 0u);
    EXPECT_EQ(s.eof, 1);
    EXPECT_EQ(ArchiveStream_Tell(&s), 0);
    ArchiveStream_Close(&s);
  }

  // Not found: -1 and nothing held.
  EXPECT_EQ(ArchiveStream_Open(&s, &archive_, "none.bin", 0), -1);
  EXPECT_EQ(s.fileStream, nullptr);
  // The backslash separates parts, and nothing may follow a file's name, so this fails like a
  // missing file.
  EXPECT_EQ(ArchiveStream_Open(&s, &archive_, "ten.bin\\x", 0), -1);
}

TEST_F(ArchiveStreamEdges, AsynchronousStreamsPassThroughTheirPendingStates) {
  const Bytes plain = Sample(3000, 7);
  const Bytes packed = Sample(9000, 8, 8);
  Write({{"PLAIN.BIN", {plain, ArchiveStorage::Plain}}, {"PACKED.BIN", {packed, ArchiveStorage::LzHuffman}}},
        ArchiveWriterOptions{});
  ASSERT_EQ(Archive_OpenFromFile(&archive_, path_.c_str(), nullptr), 0);

  VFA_STREAM s;
  ASSERT_EQ(ArchiveStream_Open(&s, &archive_, "PACKED.BIN", 1), 0);
  // An asynchronous open of a packed file starts the back end's read into workBuffer, and decoding
  // waits for an idle check or the next read.
  EXPECT_EQ(s.pendingState, ARCHIVE_STREAM_PENDING_PACKED);
  EXPECT_NE(s.workBuffer, nullptr);
  EXPECT_EQ(ArchiveStream_IdleCheck(&s), 1);  // the back end's read has completed: decode now
  EXPECT_EQ(s.pendingState, ARCHIVE_STREAM_IDLE);
  // Decoding frees the work buffer.
  EXPECT_EQ(s.workBuffer, nullptr);
  Bytes out(packed.size());
  EXPECT_EQ(ArchiveStream_Read(&s, out.data(), out.size()), packed.size());
  EXPECT_EQ(out, packed);
  ArchiveStream_Close(&s);

  // A read of a packed file still pending finishes the decoding first.
  ASSERT_EQ(ArchiveStream_Open(&s, &archive_, "PACKED.BIN", 1), 0);
  ASSERT_EQ(s.pendingState, ARCHIVE_STREAM_PENDING_PACKED);
  std::fill(out.begin(), out.end(), 0);
  EXPECT_EQ(ArchiveStream_Read(&s, out.data(), 100), 100u);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 100), Bytes(packed.begin(), packed.begin() + 100));
  ArchiveStream_Close(&s);

  // Plain data: the read is issued and de-keyed by the idle check.
  ASSERT_EQ(ArchiveStream_Open(&s, &archive_, "PLAIN.BIN", 1), 0);
  // Plain data is not read at open; only a read issues it.
  EXPECT_EQ(s.pendingState, ARCHIVE_STREAM_IDLE);
  ASSERT_EQ(ArchiveStream_Seek(&s, 1000, 0), 0);
  Bytes part(500);
  EXPECT_EQ(ArchiveStream_Read(&s, part.data(), part.size()), 500u);
  EXPECT_EQ(s.pendingState, ARCHIVE_STREAM_PENDING_PLAIN);
  // The read reports its full 500 bytes at once while the de-keying is still owed to those 500
  // bytes.
  EXPECT_EQ(s.pendingLength, 500);
  EXPECT_NE(part, Bytes(plain.begin() + 1000, plain.begin() + 1500));  // still scrambled
  EXPECT_EQ(ArchiveStream_IdleCheck(&s), 1);
  EXPECT_EQ(part, Bytes(plain.begin() + 1000, plain.begin() + 1500));
  // Tell, Seek and the next read each finish a pending read first.
  EXPECT_EQ(ArchiveStream_Read(&s, part.data(), part.size()), 500u);
  // The position is the seek to 1000 plus two reads of 500.
  EXPECT_EQ(ArchiveStream_Tell(&s), 2000);
  EXPECT_EQ(s.pendingState, ARCHIVE_STREAM_IDLE);
  EXPECT_EQ(part, Bytes(plain.begin() + 1500, plain.begin() + 2000));
  ArchiveStream_Close(&s);
}

TEST_F(ArchiveStreamEdges, DamagedPackedDataFailsTheOpenOrReadsAsEmpty) {
  ArchiveWriterOptions options;
  options.noKey = true;
  options.plainHeader = true;
  const Bytes packed = Sample(6000, 9, 4);
  Write({{"LZ.BIN", {packed, ArchiveStorage::Lz}}}, options);
  // The LZ stream's own header names the decoded size; a wrong one cannot decode to the record's size.
  ASSERT_EQ(Archive_OpenFromMemory(&archive_, image_.data(), image_.size(), 1, 0, nullptr, nullptr), 0);
  uint32_t position = 0, size = 0;
  ASSERT_EQ(Archive_GetFileInfo(&archive_, 932, "LZ.BIN", &position, &size), 0);
  Archive_Close(&archive_);
  // With no key and a plain header the copied image matches image_, so GetFileInfo's position
  // indexes LZ.BIN's first stored byte in image_ too. Flipping one bit there damages the stream as
  // written to the file.
  image_[position] ^= 0x40;
  WriteBytes(temp_.path() / "edges.zarv", image_);

  ASSERT_EQ(Archive_OpenFromFile(&archive_, path_.c_str(), nullptr), 0);
  VFA_STREAM s;
  // The waiting open decodes at once, fails, and releases both the decode buffer and the file
  // stream.
  EXPECT_EQ(ArchiveStream_Open(&s, &archive_, "LZ.BIN", 0), -1);
  EXPECT_EQ(s.decodeBuffer, nullptr);
  EXPECT_EQ(s.fileStream, nullptr);
  // Asynchronous: the open has succeeded before the data is seen; the stream then reads as empty.
  ASSERT_EQ(ArchiveStream_Open(&s, &archive_, "LZ.BIN", 1), 0);
  uint8_t buffer[64];
  EXPECT_EQ(ArchiveStream_Read(&s, buffer, sizeof(buffer)), 0u);
  EXPECT_EQ(s.eof, 1);
  // Both eof and damaged are set, and Close still returns 0.
  EXPECT_EQ(s.damaged, 1);
  EXPECT_EQ(ArchiveStream_Close(&s), 0);
}

}  // namespace
