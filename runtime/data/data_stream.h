// The two reading and writing states of the game's files: Game_DataStream, through which every data-file loader
// parses its file in turn, and Game_SaveStream, through which saves and save-slot state are written and read.
// Stored forms are little-endian with no padding: byte, int16, int32, and texts made of a length that counts a
// terminating 0 byte followed by the bytes. Every read is checked against the bytes really present, so that a
// short or damaged file is noticed by its loader instead of reading outside the buffer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One data file, read whole. A loader fills `buffer`, sets `position`, parses, and frees the buffer at the end.
struct Game_DataStream {
  std::vector<uint8_t> buffer;  // the whole file
  int32_t position = 0;         // byte offset of the next read
  bool isUtf8 = false;          // the file's texts are UTF-8 (else the game's character set)
  // Set by a read that would pass the end of `buffer` (or by a negative length): the read stored nothing and left
  // `position` where it was. Loaders test it where they test their format bytes and fail the load the same way.
  bool overrun = false;

  int32_t Size() const { return static_cast<int32_t>(buffer.size()); }
  // Bytes left after `position` (0 when `position` lies outside the buffer).
  int32_t Remaining() const;
  // True when `count` items of at least `minBytesEach` bytes can still follow; loaders test stored counts with it
  // before sizing anything by them. Sets `overrun` when they cannot.
  bool CountFits(int32_t count, int32_t minBytesEach);

  // Each read takes its bytes at `position` and advances past them; past the end it gives 0 (or an empty text)
  // and sets `overrun`.
  uint8_t ReadByte();
  int8_t ReadSignedByte() { return static_cast<int8_t>(ReadByte()); }
  int16_t ReadInt16();
  int32_t ReadInt32();
  // A text: int32 length n (counting the terminating 0), then n bytes. The result is the bytes up to the first 0
  // (at most n), converted from the game's character set to UTF-8 unless the file is UTF-8. Advances by 4 + n.
  std::string ReadText();
  // A short text: one length byte, then that many bytes; taken as stored (move-command texts).
  std::string ReadShortText();
  // Copies n raw bytes; false (and `overrun`) when fewer are left.
  bool ReadBytes(void* out, int32_t n);
  void Skip(int32_t n);

  // Takes the whole file as the new buffer and starts at 0 with the flags cleared.
  void Fill(std::vector<uint8_t> bytes);
  // Frees the buffer (the end of a load).
  void Release();
};

// The newest save format: what the game writes and the newest it reads.
inline constexpr int16_t kNewestSaveFormatVersion = 139;

// Saves and save-slot state. Writing runs twice: a measuring pass (`measureOnly`) that only advances `position`,
// then the pass that stores into a buffer of the measured size.
struct Game_SaveStream {
  std::vector<uint8_t> buffer;
  int32_t position = 0;
  int32_t size = 0;              // valid bytes when reading
  bool measureOnly = false;      // writes only advance `position`
  bool overflow = false;         // a read would have passed `size` (or a write the buffer): damaged or short
  bool isUtf8 = true;            // the texts of the save being read or written are UTF-8
  int32_t lastItemWidth = 0;     // bytes of the last item read or written (1, 2, 4, or a text's stored length)
  bool databaseToSaveStream = false;  // database tables are written to and read from this stream
  // Format version of the save being read or written: the readers and writers of the sections store the items
  // that this version carries, in its shapes.
  int16_t saveFormatVersion = kNewestSaveFormatVersion;

  // Writes store at `position` unless `measureOnly` is set; either way `position` advances by the form's size.
  // A write that would pass the end of `buffer` stores nothing and sets `overflow`.
  void WriteByte(uint8_t value);
  void WriteInt16(int16_t value);
  void WriteInt32(int32_t value);
  void WriteBytes(const void* bytes, int32_t count);
  // Stores a text as its length (byte length + 1) in `lengthWidth` bytes (4, 2 or 1), then the bytes and a
  // terminating 0: UTF-8, or in the game's character set when `isUtf8` is cleared.
  void WriteText(std::string_view text, int lengthWidth = 4);

  // Each read of n bytes first tests position + n > size: then it sets `overflow`, stores nothing, leaves
  // `position` unchanged and gives false; else it copies, advances and gives true.
  bool ReadByte(uint8_t& out);
  // A byte read as a flag: any value but 0 is true.
  bool ReadBool(bool& out);
  bool ReadInt16(int16_t& out);
  bool ReadInt32(int32_t& out);
  // True when `count` items of at least `minBytesEach` bytes can still follow; readers test stored counts with it
  // before sizing anything by them. Sets `overflow` when they cannot.
  bool CountFits(int32_t count, int32_t minBytesEach);
  bool ReadBytes(void* out, int32_t count);
  // A text whose length has `lengthWidth` bytes (4, 2 or 1): the bytes up to the first 0; converted from the game's
  // character set (marker sequences kept) when the save is not UTF-8 and `convert` is set. A negative length is
  // damage (`overflow`).
  bool ReadText(std::string& out, int lengthWidth = 4, bool convert = true);

  // Starts a read of `bytes`: size = their count, position 0, `overflow` cleared.
  void Fill(std::vector<uint8_t> bytes);
  // Starts a writing pass: with `measure` nothing is stored; otherwise a zero-filled buffer of `capacity` bytes.
  // The pass writes the newest format in UTF-8, as the game always does; the writer kit lowers
  // `saveFormatVersion` or clears `isUtf8` after this call to make older saves for tests.
  void BeginWrite(bool measure, int32_t capacity = 0);
  void Release();

 private:
  bool Take(int32_t count);  // the common bounds test of every read
  uint8_t* Place(int32_t count);  // where a write of `count` bytes goes, or null
};

// The process-wide instances; loaders and writers use them one at a time on the main thread.
extern Game_DataStream GameDataStream;
extern Game_SaveStream GameSaveStream;
