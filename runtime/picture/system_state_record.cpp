// The system state's record in the save body. One walk over the items in their stored order serves the writer and
// the reader, so the two cannot drift apart; both skip the groups that the stream's format version does not carry
// yet, and when reading those fields keep their values.
#include "runtime/catalogue/message_catalogue.h"
#include "runtime/data/data_stream.h"
#include "runtime/data/database_model.h"
#include "runtime/picture/system_state.h"
#include "runtime/text/marker_conversions.h"

#include "library/window/window.h"

#include <algorithm>
#include <array>
#include <bit>
#include <string>
#include <vector>

namespace {

// The s16 texts hold at most 32,766 bytes and a zero. A longer text is cut at the last whole UTF-8 character
// that fits, so the stored length never wraps and the text stays valid UTF-8.
std::string_view FitShortText(std::string_view text) {
  constexpr size_t kMaxBytes = 0x7FFF - 1;
  if (text.size() <= kMaxBytes) return text;
  size_t cut = kMaxBytes;
  while (cut > 0 && (static_cast<uint8_t>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

// A music or background-sound number as stored: -3 from the first of the ten rows that the database load adds
// beyond the file's own (those rows are the sound manager's scratch rows and mean nothing in another session).
int32_t StoredSoundNumber(int32_t number, int32_t systemType) {
  const int32_t rows = SystemDatabase.GetRowCount(systemType);
  return number >= rows - 10 ? -3 : number;
}

class RecordWriter {
 public:
  explicit RecordWriter(Game_SaveStream& stream) : s_(stream), version_(stream.saveFormatVersion) {}
  bool Since(int version) const { return version_ >= version; }
  bool Until(int version) const { return version_ <= version; }
  void Byte(uint8_t v) { s_.WriteByte(v); }
  void Int16(int16_t v) { s_.WriteInt16(v); }
  void Int32(int32_t v) { s_.WriteInt32(v); }
  void Float(float v) { s_.WriteInt32(std::bit_cast<int32_t>(v)); }
  void SoundNumber(int32_t v, int32_t systemType) { s_.WriteInt32(StoredSoundNumber(v, systemType)); }
  void Skip4() { s_.WriteInt32(0); }
  void Text16(const std::string& v) { s_.WriteText(FitShortText(v), 2); }
  void Text32(const std::string& v) { s_.WriteText(v, 4); }
  void IntList(const std::vector<int32_t>& v) {
    s_.WriteInt32(static_cast<int32_t>(v.size()));
    for (int32_t x : v) s_.WriteInt32(x);
  }
  void TextList(const std::vector<std::string>& v) {
    s_.WriteInt32(static_cast<int32_t>(v.size()));
    for (const std::string& x : v) s_.WriteText(x, 4);
  }
  void SystemText16(const std::string& v) { Text16(v); }
  static constexpr bool kReading = false;

 private:
  Game_SaveStream& s_;
  int version_;
};

class RecordReader {
 public:
  explicit RecordReader(Game_SaveStream& stream) : s_(stream), version_(stream.saveFormatVersion) {}
  bool Since(int version) const { return ok_ && version_ >= version; }
  bool Until(int version) const { return ok_ && version_ <= version; }
  void Byte(uint8_t& v) {
    if (ok_) ok_ = s_.ReadByte(v);
  }
  void Int16(int16_t& v) {
    if (ok_) ok_ = s_.ReadInt16(v);
  }
  void Int32(int32_t& v) {
    if (ok_) ok_ = s_.ReadInt32(v);
  }
  void Float(float& v) {
    int32_t bits = 0;
    Int32(bits);
    if (ok_) v = std::bit_cast<float>(bits);
  }
  void SoundNumber(int32_t& v, int32_t) { Int32(v); }
  void Skip4() {
    int32_t ignored = 0;
    Int32(ignored);
  }
  void Text16(std::string& v) {
    if (ok_) ok_ = s_.ReadText(v, 2);
  }
  void Text32(std::string& v) {
    if (ok_) ok_ = s_.ReadText(v, 4);
  }
  // A list grows to its stored count and keeps its entries beyond it. The count is refused (overflow, position
  // back at the count) unless the bytes left can hold that many entries of at least 4 bytes each, so that a
  // damaged count never sizes anything.
  void IntList(std::vector<int32_t>& v) {
    int32_t count = 0;
    if (!Count(count)) return;
    if (v.size() < static_cast<size_t>(count)) v.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count && ok_; ++i) Int32(v[static_cast<size_t>(i)]);
  }
  void TextList(std::vector<std::string>& v) {
    int32_t count = 0;
    if (!Count(count)) return;
    if (v.size() < static_cast<size_t>(count)) v.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count && ok_; ++i) Text32(v[static_cast<size_t>(i)]);
  }
  // Older saves wrote the display markers of these texts in their two-byte form.
  void SystemText16(std::string& v) {
    Text16(v);
    if (ok_ && version_ < kSaveVersionLongMarkers) v = ConvertShortMarkers(v);
  }
  bool Ok() const { return ok_; }
  static constexpr bool kReading = true;

 private:
  bool Count(int32_t& count) {
    const int32_t start = s_.position;
    Int32(count);
    if (!ok_) return false;
    const int64_t left = static_cast<int64_t>(s_.size) - s_.position;
    if (count < 0 || static_cast<int64_t>(count) * 4 > left) {
      s_.position = start;
      s_.overflow = true;
      ok_ = false;
    }
    return ok_;
  }

  Game_SaveStream& s_;
  int version_;
  bool ok_ = true;
};

template <class IO, class State>
void VisitRecord(IO& io, State& f) {
  io.Byte(f.reservedByte0);
  io.Byte(f.reservedByte1);
  io.Int32(f.playTimeSeconds);
  io.Int32(f.reservedInt0);
  io.SoundNumber(f.currentMusicNumber, 1);
  io.SoundNumber(f.currentBackgroundSoundNumber, 2);
  io.Float(f.drawStep);
  io.Int32(f.frameSkipLevel);
  io.Int32(f.reservedInt1);
  for (auto& v : f.messageSettings) io.Int32(v);
  for (auto& v : f.choiceSettings) io.Int32(v);
  io.Int32(f.choiceLimit);
  for (auto& v : f.toneCurrent) io.Int16(v);
  for (auto& v : f.toneTarget) io.Int16(v);
  for (auto& v : f.tonePrevious) io.Int16(v);
  io.Int16(f.toneFramesLeft);
  io.Int16(f.toneDuration);
  for (auto& v : f.flashColor) io.Int16(v);
  io.Int16(f.flashFramesLeft);
  io.Int16(f.flashDuration);
  io.Int32(f.messageFontSize);
  for (auto& v : f.panoramaSettings) io.Int32(v);
  for (auto& v : f.fogSettings) io.Int32(v);
  io.Int32(f.fogDrawValue);
  io.Int32(f.fogOpacity);
  io.Byte(f.eventControlFlag);
  io.Int16(f.partyValue);
  io.Int32(f.keyRepeatDelay);
  io.Int32(f.keyRepeatInterval);
  io.Int16(f.messageLayoutA);
  io.Int16(f.messageLayoutB);
  io.Int16(f.stringInputLayoutA);
  io.Int16(f.stringInputLayoutB);
  io.Int32(f.messageSpeed);
  io.Int32(f.pictureTextSpeed);
  io.Int32(f.messageValueC);
  io.Byte(f.choiceFlag);
  if (io.Until(96)) io.Skip4();  // a value the format no longer has
  io.Int32(f.moveValue);
  if (io.Since(98)) {
    io.Int32(f.systemValue21);
    io.Int32(f.messageValueD);
  }
  if (io.Since(100)) {
    io.Int32(f.dispatchValueA);
    io.Int32(f.dispatchValueB);
    io.Byte(f.dispatchValueC);
    io.TextList(f.partyNames);
    io.IntList(f.partySlots);
    io.Int32(f.systemValue22);
    io.Int32(f.panoramaValue);
    io.Int32(f.fogValue);
    io.Int32(f.inputWaitA);
    io.Int32(f.inputWaitB);
  }
  if (io.Since(101)) {
    for (int i : {0, 3, 1, 4, 2, 5}) io.Int32(f.padButtons[static_cast<size_t>(i)]);
  }
  if (io.Since(102)) io.Int16(f.partyDisplayValue);
  if (io.Since(103)) {
    io.Text16(f.systemString0);
    io.Text16(f.systemString1);
  }
  if (io.Since(104)) io.Int32(f.frameValue);
  if (io.Since(106)) {
    io.Int32(f.musicVolume);
    io.Int32(f.backgroundSoundVolume);
    io.Int32(f.soundEffectVolume);
  }
  if (io.Since(108)) {
    io.Text16(f.musicFile);
    for (auto& v : f.musicParams) io.Int32(v);
    io.Text16(f.backgroundSoundFile);
    for (auto& v : f.backgroundSoundParams) io.Int32(v);
  }
  if (io.Since(109)) {
    io.SystemText16(f.systemTexts[0]);
    io.SystemText16(f.systemTexts[1]);
    io.Byte(f.mouseCursorShown);
    if constexpr (IO::kReading) {
      if (io.Ok()) SetMouseCursorShow(f.mouseCursorShown);
    }
  }
  if (io.Since(110)) io.Byte(f.partyFlag);
  if (io.Since(119)) {
    io.SystemText16(f.systemTexts[2]);
    io.SystemText16(f.systemTexts[4]);
    io.SystemText16(f.systemTexts[3]);
  }
  if (io.Since(121)) io.Int32(f.characterDrawValue);
  if (io.Since(122)) io.Int32(f.stringInputValue);
  if (io.Since(124)) io.Int32(f.moveCommandValue);
  if (io.Since(126)) io.Int32(f.systemValue23);
  if (io.Since(128)) io.Int32(f.tileValue);
  if (io.Since(129)) {
    io.Int32(f.nextPictureNearestNeighbour);
    io.Int32(f.textValue);
  }
  if (io.Since(130)) io.Int32(f.mapDrawValue);
  if (io.Since(131)) io.Int32(f.saveWithoutTileLayers);
  if (io.Since(132)) {
    for (auto& v : f.characterValues) io.Int32(v);
    for (auto& v : f.scrollValues) io.Int32(v);
  }
  if (io.Since(134)) io.Byte(f.inputFlags[0]);
  if (io.Since(136)) io.Byte(f.inputFlags[1]);
  if (io.Since(137)) {
    io.Int32(f.screenYValue);
    io.Int32(f.filterActive);
    io.Int32(f.filterHueTypeA);
    io.Int32(f.filterHueTypeB);
    for (auto* v : {&f.filterAHueTarget, &f.filterASaturationTarget, &f.filterABrightnessTarget,
                    &f.filterABlurTarget, &f.filterAFramesLeft, &f.filterABlurFramesLeft, &f.filterBHueTarget,
                    &f.filterBSaturationTarget, &f.filterBBrightnessTarget, &f.filterBBlurTarget,
                    &f.filterBFramesLeft, &f.filterBBlurFramesLeft, &f.filterAHuePrevious,
                    &f.filterASaturationPrevious, &f.filterABrightnessPrevious, &f.filterABlurPrevious,
                    &f.filterADuration, &f.filterABlurDuration, &f.filterBHuePrevious,
                    &f.filterBSaturationPrevious, &f.filterBBrightnessPrevious, &f.filterBBlurPrevious,
                    &f.filterBDuration, &f.filterBBlurDuration}) {
      io.Int32(*v);
    }
    if constexpr (IO::kReading) {
      if (io.Ok() && f.filterActive != 0 && f.filterScreen == -1) f.MakeFilterScreen();
    }
  }
  if (io.Since(138)) {
    io.Int32(f.effectValue);
    io.Int32(f.choiceLayoutA);
    io.Int32(f.choiceLayoutB);
    io.Int32(f.messageLanguage);
    if constexpr (IO::kReading) {
      if (io.Ok() && f.messageLanguage != -1) MessageLanguage = std::clamp(f.messageLanguage, 0, 1);
    }
    io.Text32(f.reservedString);
    io.TextList(f.fontNames);
  }
}

}  // namespace

bool Game_SystemState::WriteState(Game_SaveStream& stream) const {
  RecordWriter writer(stream);
  VisitRecord(writer, *this);
  return true;
}

bool Game_SystemState::ReadState(Game_SaveStream& stream) {
  RecordReader reader(stream);
  VisitRecord(reader, *this);
  return reader.Ok();
}
