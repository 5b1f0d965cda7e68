// Loop side files: the name beside the sound, the four encodings, LOOPEND and LOOPLENGTH and every way a file
// gives no loop; a loop area, an embedded loop or more than 180 seconds make the load stream.
#include "sound_system_test_support.h"


namespace {

using sound_test::Bytes;
using sound_test::SoundSystemWorld;

// bytes is the destination size in bytes, so MakeLoopFilePath may write bytes/2 units. The four
// spare units and every unit it leaves alone keep their '#'.
std::u16string LoopPath(const char16_t* path, size_t bytes = 512) {
  std::vector<char16_t> out(bytes / 2 + 4, u'#');
  MakeLoopFilePath(path, out.data(), bytes);
  return std::u16string(out.data());
}

// Only the last dot ends the stem, so "x.tar.gz" keeps ".tar". With no dot at all, the suffix is
// simply appended.
TEST(LoopFilePath, ReplacesEverythingFromTheLastDot) {
  struct Case {
    const char16_t* path;
    const char16_t* loopPath;
  } cases[] = {
      {u"bgm/Town.ogg", u"bgm/Town_loop.txt"},
      {u"a.b/c", u"a_loop.txt"},  // a dot in a folder name counts
      {u"noext", u"noext_loop.txt"},
      {u"x.tar.gz", u"x.tar_loop.txt"},
      {u"音楽/曲.wav", u"音楽/曲_loop.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(LoopPath(c.path), c.loopPath);
  // Never beyond the destination: 8 bytes hold three units and the terminator.
  std::vector<char16_t> small(8, u'#');
  MakeLoopFilePath(u"abcdef.wav", small.data(), 8);
  EXPECT_EQ(std::u16string(small.data()), u"abc");
  // Unit 4 is the first one past the 8 bytes; it still holds '#', so nothing was written beyond
  // the limit.
  EXPECT_EQ(small[4], u'#');
}

// Builds a UTF-16 file image: the byte-order mark FE FF (big-endian) or FF FE (little-endian),
// then each unit as its high and low byte in that order.
Bytes Utf16(const std::u16string& text, bool bigEndian) {
  Bytes out = bigEndian ? Bytes{0xFE, 0xFF} : Bytes{0xFF, 0xFE};
  for (char16_t c : text) {
    const uint8_t lo = static_cast<uint8_t>(c), hi = static_cast<uint8_t>(c >> 8);
    out.push_back(bigEndian ? hi : lo);
    out.push_back(bigEndian ? lo : hi);
  }
  return out;
}
// Copies the characters byte for byte, so the non-ASCII content comes from the escapes in the
// literal.
Bytes Plain(const std::string& text) { return Bytes(text.begin(), text.end()); }

using LoopFile = SoundSystemWorld;

// LOOPEND is an absolute end, while LOOPLENGTH is added to the start: 10 + 5 = 15 and 44100 +
// 88200 = 132300. An end at or before the start, a missing number or key, or an L ahead of
// LOOPSTART (the comment case) makes the read fail.
TEST_F(LoopFile, ReadsFourEncodingsAndBothEndForms) {
  Bytes shiftJis = Plain("\x83\x8b\x81\x5b\x83\x76 LOOPSTART=44100\r\nLOOPLENGTH=88200\r\n");  // "ループ" first
  Bytes utf8 = Plain("\xEF\xBB\xBFLOOPSTART = 100\nLOOPEND = 2000\n");
  struct Case {
    const char* name;
    Bytes bytes;
    int result;
    int64_t start, end;
  } cases[] = {
      {"utf16le", Utf16(u"LOOPSTART=44100\r\nLOOPEND=88200", false), 0, 44100, 88200},
      {"utf16be", Utf16(u"LOOPSTART=10\r\nLOOPLENGTH=5", true), 0, 10, 15},
      {"utf8", utf8, 0, 100, 2000},
      {"cp932", shiftJis, 0, 44100, 132300},
      {"length", Plain("LOOPSTART=100 LOOPLENGTH=50"), 0, 100, 150},
      {"end before start", Plain("LOOPSTART=100 LOOPEND=50"), -1, 0, 0},
      {"start equals end", Plain("LOOPSTART=100 LOOPEND=100"), -1, 0, 0},
      {"comment with L first", Plain("; Loop points\nLOOPSTART=1\nLOOPEND=9"), -1, 0, 0},
      {"start number ends the file", Plain("LOOPSTART=100"), -1, 0, 0},
      {"no end key", Plain("LOOPSTART=100 LENGTH=5"), -1, 0, 0},
      {"two bytes", Plain("L="), -1, 0, 0},
      {"no digits", Plain("LOOPSTART=x LOOPEND=9"), -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("loop.txt", c.bytes);
    // -7 is a value no successful case yields, so a failing case can show that start was never
    // written.
    int64_t start = -7, end = -7;
    EXPECT_EQ(ReadLoopFile(u"loop.txt", &start, &end), c.result);
    if (c.result == 0) {
      EXPECT_EQ(start, c.start);
      EXPECT_EQ(end, c.end);
    } else {
      EXPECT_EQ(start, -7) << "nothing stored";
    }
  }
  int64_t start = 0, end = 0;
  // A file that does not exist fails like a malformed one.
  EXPECT_EQ(ReadLoopFile(u"missing_loop.txt", &start, &end), -1);
}

// The sound is named in upper case and its side file in lower case, yet the side file is found.
// The loop turns the load into a stream whose first entry takes LOOPSTART as loopBackSample and
// LOOPEND as loopTriggerSample. dataKind 2 follows the .OGG name, although the bytes are WAV.
TEST_F(LoopFile, ASideFileFoundWithoutRegardToCaseMakesTheLoadStream) {
  WriteFile("BGM.OGG", Wave16(2, 44100, 100));
  WriteFile("bgm_loop.txt", Plain("LOOPSTART=10\nLOOPEND=90\n"));
  SOUND_LOAD_PARAM param;
  InitSoundLoadParam(&param);
  const int stream = LoadSoundFileWithParam(&param, u"BGM.OGG", 1, -1, 0, 0);
  ASSERT_GE(stream, 0);
  SOUND_HANDLE_DATA* r = Record(stream);
  EXPECT_EQ(r->kind, 1);
  EXPECT_EQ(r->entries[0].dataKind, 2);
  EXPECT_EQ(r->entries[0].loopBackSample, 10);
  EXPECT_EQ(r->entries[0].loopTriggerSample, 90);
  EXPECT_EQ(r->entries[0].loopCount, -1);

  // Ignoring loops, the same file loads whole.
  param.ignoreLoop = 1;
  // With ignoreLoop on the param the side file is not applied, so the 100-frame file loads whole
  // (kind 0).
  const int handle = LoadSoundFileWithParam(&param, u"BGM.OGG", 1, -1, 0, 0);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(Record(handle)->kind, 0);
}

// At 8000 bytes a second, 180 s is 1,440,000 bytes and loads whole. 181 s streams, and the stream
// still reports all 181 × 8000 = 1,448,000 frames.
TEST_F(LoopFile, AnEmbeddedLoopOrMoreThan180SecondsStreams) {
  // 8-bit mono at 8000 Hz: 8000 bytes a second.
  auto eightBit = [](uint32_t seconds) {
    std::vector<uint8_t> pcm(seconds * 8000, 0x80);
    return sound_kit::PcmWave(1, 8000, 8, pcm.data(), pcm.size());
  };
  const Bytes exactly180 = eightBit(180), over180 = eightBit(181);
  const int whole = Load(exactly180, 1);
  ASSERT_GE(whole, 0);
  EXPECT_EQ(Record(whole)->kind, 0);
  const int streamed = Load(over180, 1);
  ASSERT_GE(streamed, 0);
  EXPECT_EQ(Record(streamed)->kind, 1);
  EXPECT_EQ(Record(streamed)->entries[0].dataKind, 2);
  EXPECT_EQ(GetSoundHandleTotalSamples(streamed, 0), 181 * 8000);

  std::vector<uint8_t> pcm(4000, 0x80);
  // A WAV with a smpl chunk (4000 one-byte frames at 1000 Hz, only 4 s) and an Ogg Vorbis whose
  // tags give a start of 100 and a length of 1900 must both yield the loop 100 to 100 + 1900 =
  // 2000.
  const Bytes looped = sound_kit::WaveImage({{"fmt ", sound_kit::FmtBodyFor(1, 1, 1000, 8)},
                                             {"data", Bytes(pcm.begin(), pcm.end())},
                                             {"smpl", sound_kit::SmplBody(100, 2000)}});
  const Bytes tagged = sound_kit::EncodeOggVorbis(sound_kit::SineTone(1, 8000, 4000), 1, 8000,
                                                  {"LOOPSTART=100", "LOOPLENGTH=1900"});
  for (const Bytes* image : {&looped, &tagged}) {
    // Memory loads read ignoreLoop from SoundCreateSettings, so it is set before each load instead
    // of through a param.
    SoundCreateSettings.ignoreLoop = 0;
    const int short_stream = Load(*image, 1);
    ASSERT_GE(short_stream, 0);
    SOUND_HANDLE_DATA* r = Record(short_stream);
    EXPECT_EQ(r->kind, 1) << "a loop streams even when short";
    EXPECT_EQ(r->entries[0].loopBackSample, 100);
    EXPECT_EQ(r->entries[0].loopTriggerSample, 2000);
    SoundCreateSettings.ignoreLoop = 1;
    const int ignoring = Load(*image, 1);
    ASSERT_GE(ignoring, 0);
    EXPECT_EQ(Record(ignoring)->kind, 0);
  }
}

// LoadStreamSoundFileW gives dataKind 3 only to names ending in ".wav" in any letter case. "av",
// which has no dot, and the Ogg file get 2.
TEST_F(LoopFile, StreamFileLoadsChooseTheirKindByTheNameEnding) {
  const Bytes wave = Wave16(2, 44100, 100);
  WriteFile("a.WAV", wave);
  WriteFile("x.Wav", wave);
  WriteFile("av", wave);
  WriteFile("b.ogg", sound_kit::EncodeOggVorbis(sound_kit::SineTone(2, 44100, 1000), 2, 44100, {}));
  struct Case {
    const char16_t* name;
    int kind;
  } cases[] = {{u"a.WAV", 3}, {u"b.ogg", 2}, {u"av", 2}, {u"x.Wav", 3}};
  for (const Case& c : cases) {
    const int handle = LoadStreamSoundFileW(c.name);
    ASSERT_GE(handle, 0);
    SOUND_HANDLE_DATA* r = Record(handle);
    EXPECT_EQ(r->kind, 1);
    EXPECT_EQ(r->entries[0].dataKind, c.kind);
    // Read straight from the file: a 13-s ring (3328/256 s of 176400 bytes, whole blocks); else 1 s.
    EXPECT_EQ(r->fileStreaming, c.kind == 3 ? 1 : 0);
    // A non-WAV stream gets a 1-second ring of 176400 bytes, which is one second of 44100 Hz
    // 16-bit stereo.
    EXPECT_EQ(r->ringBytes, c.kind == 3 ? 2293200u : 176400u);
  }
  EXPECT_EQ(SoundCreateSettings.dataKind, 0) << "the setting is put back";
}

}  // namespace
