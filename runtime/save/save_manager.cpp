/*
 * Writes and reads save files through the one shared GameSaveStream. A save measures its body in a
 * first pass, writes it in a second pass into a buffer sized from that, seals the envelope and
 * replaces the file through a temporary. ReadSaveFile checks the envelope, the body markers, the
 * header, the body's length and the checksum, then caches the state by path. It then either starts
 * a replay or keeps the whole stream as a checked load for ApplyCheckedLoad. loadedOk and
 * openFailed record, by path, reads that succeeded and files that could not be opened.
 */
#include "runtime/save/save_manager.h"

#include "runtime/catalogue/message_catalogue.h"
#include "runtime/data/basic_info.h"
#include "runtime/data/broken_file.h"
#include "runtime/data/data_stream.h"
#include "runtime/data/envelope.h"
#include "runtime/data/scramble.h"
#include "runtime/interpreter/event_location.h"
#include "runtime/interpreter/interpreter_frame.h"
#include "runtime/save/save_apply.h"
#include "runtime/services/error_output.h"
#include "runtime/services/path_helpers.h"
#include "runtime/services/runtime_globals.h"
#include "runtime/services/text_helpers.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

Game_SaveManager SaveManager;
SaveServiceHooks SaveServices;

namespace {

constexpr uint8_t kSaveBodyMarker = 0x19;
constexpr int32_t kSaveHeaderBytes = 20;
// The writing pass gets this much room beyond the measured size.
constexpr int32_t kWriteSlack = 100;

std::string CurrentGameTitle() {
  return GameBasicInfo.SettingText(BasicInfoTexts::GameTitle);
}

uint32_t ClockSeconds() {
  if (SaveServices.clockSeconds) return SaveServices.clockSeconds();
  return static_cast<uint32_t>(std::time(nullptr));
}

void ShowRefusedPathMessage() {
  if (!TestPlay) return;
  ShowErrorMessage(LocalizeText("[セーブ処理] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。"),
                   LocalizeText("ゲームフォルダ外部にはファイル出力できません。"), GetEventLocationText());
}

// The save file is written beside its final name and renamed over it only once every byte reached the disk.
bool WriteFileReplacing(const std::string& path, const uint8_t* bytes, size_t count) {
  const std::string temporary = path + ".writing";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (!file) return false;
  // Flush and close are checked as well, because a write error may only show there; on any failure
  // the temporary file is removed.
  bool ok = std::fwrite(bytes, 1, count, file) == count;
  ok = std::fflush(file) == 0 && ok;
  ok = std::fclose(file) == 0 && ok;
  if (ok) ok = std::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(temporary.c_str());
  return ok;
}

bool EnoughFreeSpace(const std::string& path, int32_t fileSize) {
  std::error_code error;
  const std::filesystem::space_info space =
      std::filesystem::space(std::filesystem::path(path).parent_path(), error);
  if (error) return true;  // unknown: the write itself will tell
  return static_cast<int64_t>(space.available) >= int64_t{fileSize} - kSaveTrailingBytesAllowed;
}

}  // namespace

bool SaveFilePath(int32_t slot, int32_t firstNumbered, const std::string& prefix, std::string& fullPath) {
  if (slot < 0) return false;
  // Every prefix, numbered or not, must name a place inside the game folder.
  if (prefix.find(':') != std::string::npos || prefix.find("..") != std::string::npos ||
      !IsPathInsideGameFolder(prefix)) {
    return false;
  }
  // Slots from firstNumbered up get the slot in two or more digits after the prefix (prefix "Slot"
  // with slot 3 gives "Slot03.sav", with slot 123 "Slot123.sav"); a lower slot uses the prefix
  // itself as the file name, so an empty prefix fails.
  const std::string name = slot >= firstNumbered ? FormatText("%s%.2i.sav", prefix.c_str(), slot) : prefix;
  if (name.empty()) return false;
  fullPath = ExeFolder + name;
  return true;
}

Game_SaveState& Game_SaveManager::Entry(const std::string& path) {
  return entries.try_emplace(path).first->second;
}

void Game_SaveManager::ClearCache() {
  entries.clear();
  loadedOk.clear();
  openFailed.clear();
}

bool SaveGame(int32_t slot, bool copyRunningGame, const std::string& prefix) {
  // During replay playback nothing is written, and the save still counts as done.
  if (ReplayPlaying) return true;
  std::string fullPath;
  if (!SaveFilePath(slot, 1, prefix, fullPath)) {
    ShowRefusedPathMessage();
    return false;
  }
  Game_SaveState& entry = SaveManager.Entry(fullPath);
  if (copyRunningGame) entry.CopyRunningGame();

  Game_SaveStream& s = GameSaveStream;
  const std::string title = CurrentGameTitle();
  // The first pass only measures: the position it ends at gives the body size, and the second pass
  // writes into room of that size plus kWriteSlack, so 5000 measured bytes give 5100.
  s.BeginWrite(true);
  s.position = kSaveHeaderBytes;
  entry.WriteSaveBody(title);
  const int32_t measured = s.position;
  s.BeginWrite(false, measured + kWriteSlack);
  s.position = kSaveHeaderBytes;
  entry.WriteSaveBody(title);
  const int32_t fileSize = s.position;
  // A body that outgrew its room, or an envelope that cannot be sealed, fails the save without a
  // message.
  if (s.overflow || !SealSaveEnvelope(s, fileSize, ClockSeconds())) {
    s.Release();
    return false;
  }

  const std::string name = fullPath.substr(ExeFolder.size());
  MakePathDirectories(name, ExeFolder);
  if (!EnoughFreeSpace(fullPath, fileSize)) {
    s.Release();
    ShowErrorMessage(LocalizeText("セーブ処理エラー：ハードディスク容量が足りませんでした"),
                     LocalizeText("不要なデータを削除して、ファイル容量を増やしてください"), "");
    return false;
  }
  const bool written = WriteFileReplacing(fullPath, s.buffer.data(), static_cast<size_t>(fileSize));
  s.Release();
  if (!written) {
    ShowErrorMessage(LocalizeText("エラー：セーブデータが保存できませんでした、ファイルのアクセス権限を確認してください"),
                     fullPath, "");
    return false;
  }
  SystemState.lastSaveSlot = slot;
  // The file just written is known good: a later plain read of this path returns true from the
  // cache without opening the file.
  SaveManager.loadedOk[fullPath] = true;
  SaveManager.openFailed[fullPath] = false;
  return true;
}

bool Game_SaveManager::CheckSaveHeader() {
  Game_SaveStream& s = GameSaveStream;
  std::string title;
  // A negative stored length is damage, as a cut one is: the read sets the overflow flag.
  if (!s.ReadText(title, 2, true)) return false;
  int16_t version = 0;
  if (!s.ReadInt16(version)) return false;
  s.saveFormatVersion = version;
  const bool otherGame = title != CurrentGameTitle();
  // A save from another game, or from a version newer than kNewestSaveVersion, is renamed with
  // ".anotherGame" (except in inspect-only mode) and reported under that name; if no rename
  // happens, the path plus the suffix is shown.
  if (!otherGame && version <= kNewestSaveVersion) return true;
  std::string newName = currentPath + ".anotherGame";
  if (!GameDataInspectOnly()) {
    const std::string renamed = RenameWithSuffix(currentPath.c_str(), ".anotherGame");
    if (!renamed.empty()) newName = renamed;
  }
  const std::string second =
      otherGame ? FormatText(LocalizeText("異なるゲーム「%s」のセーブデータをロードしようとしました。セーブファイル名を変更します"),
                             title.c_str())
                : std::string(LocalizeText("新しい実行ファイルで生成されたセーブデータをロードしようとしました。\n読み込めないためセーブファイル名を変更します。"));
  ShowErrorMessage(LocalizeText("【セーブエラー】"), second,
                   FormatText(LocalizeText("ファイル 「%s」 を削除して下さい"), newName.c_str()));
  return false;
}

bool Game_SaveManager::LoadSaveFile(int32_t slot, bool apply, bool startReplay, const std::string& prefix) {
  // With apply, the load is checked and applied at once; without it, the file only fills the cache
  // or starts a replay.
  if (apply) return CheckLoad(slot, prefix) && ApplyCheckedLoad();
  return ReadSaveFile(slot, false, startReplay, prefix);
}

bool Game_SaveManager::CheckLoad(int32_t slot, const std::string& prefix) {
  // Any earlier checked load is dropped first, so a failed check leaves nothing for
  // ApplyCheckedLoad.
  checkedLoad = Game_CheckedLoad();
  return ReadSaveFile(slot, true, false, prefix);
}

bool Game_SaveManager::ApplyCheckedLoad() {
  if (!checkedLoad.present) return false;
  // The checked load is taken out and cleared before it is applied, so a second call returns
  // false; every cached slot state is dropped afterwards, so later reads go to the files again.
  Game_CheckedLoad load = std::move(checkedLoad);
  checkedLoad = Game_CheckedLoad();
  Game_SaveStream& s = GameSaveStream;
  s = std::move(load.stream);
  // The file is known good: the running game is rebuilt from the same bytes.
  s.overflow = false;
  ApplyLoadedState(load.starts);
  s.Release();
  SystemState.lastSaveSlot = load.slot;
  SystemState.saveDataPresent = 1;
  ClearCache();
  return true;
}

bool Game_SaveManager::ReadSaveFile(int32_t slot, bool apply, bool startReplay, const std::string& prefix) {
  std::string fullPath;
  if (!SaveFilePath(slot, 1, prefix, fullPath)) return false;
  // A plain read is answered from the cache: a path read whole before gives true, and one that
  // could not be opened gives false, without reopening either. Apply and replay always read the
  // file.
  if (!apply && !startReplay) {
    if (loadedOk[fullPath]) return true;
    if (openFailed[fullPath]) return false;
  }
  currentPath = fullPath;
  Game_SaveStream& s = GameSaveStream;
  s.overflow = false;
  std::vector<uint8_t> bytes;
  if (!ReadWholeGameFile(fullPath.c_str(), bytes)) {
    openFailed[fullPath] = true;
    return false;
  }
  openFailed[fullPath] = false;
  // Until the whole file has been read and checked, the entry is not trusted.
  loadedOk[fullPath] = false;
  Entry(fullPath) = Game_SaveState();

  DataEnvelopeHeader header{};
  const bool headerComplete = ReadEnvelopeHeader(SaveFileEnvelope, bytes.data(), bytes.size(), header);
  s.Fill(std::move(bytes));
  if (!headerComplete || !OpenSaveEnvelope(s)) {
    s.overflow = true;
    s.Release();
    return false;
  }

  // Clears the cached state, renames the file to its broken name (except in inspect-only mode) and
  // reports the damage; wholeBody decides whether the message names the file.
  auto damaged = [&](bool wholeBody) {
    Entry(fullPath) = Game_SaveState();
    if (!GameDataInspectOnly()) RenameToBrokenName(fullPath.c_str());
    s.Release();
    ShowErrorMessage(LocalizeText("セーブデータが破損しています、.brokenファイルに置き換えました"),
                     wholeBody ? fullPath : std::string(), "");
    return false;
  };

  uint8_t marker = 0;
  // A missing first byte fails without a rename; a wrong one counts as damage.
  if (!s.ReadByte(marker)) {
    s.Release();
    return false;
  }
  if (marker != kSaveBodyMarker) return damaged(false);
  if (!CheckSaveHeader()) {
    s.Release();
    return false;
  }
  InterpreterFrame.currentInterpreter = nullptr;
  Game_SaveState loaded;
  Game_SaveState::SectionStarts starts{};
  loaded.ReadSaveBody(&starts);
  // The body must end within kSaveTrailingBytesAllowed bytes of the stream's end; stopping
  // earlier, or reading past the end, counts as damage.
  if (s.overflow || s.position < s.size - kSaveTrailingBytesAllowed) return damaged(true);
  if (!s.ReadByte(marker)) {
    s.Release();
    return false;
  }
  if (marker != kSaveBodyMarker) return damaged(false);
  // A checksum that does not hold: the file is renamed and the player told that it was altered or damaged, but
  // the game goes on (ending it would lose the progress not yet saved).
  if (header.AnySeed() && ByteSumChecksum(s.buffer.data(), kSaveHeaderBytes, s.position) != header.checksum) {
    Entry(fullPath) = Game_SaveState();
    s.Release();
    // Named from the game folder, which is the current folder: the error output would cut the message's text
    // before a full path down to what follows the folder.
    const bool inFolder = fullPath.starts_with(ExeFolder);
    RenameBrokenFileAndReport((inFolder ? fullPath.substr(ExeFolder.size()) : fullPath).c_str());
    return false;
  }

  loaded.system.saveDataPresent = 1;
  Game_SaveState& entry = Entry(fullPath);
  entry = std::move(loaded);
  loadedOk[fullPath] = true;

  if (startReplay) {
    // A replay applies no state here: the returnToTitle hook runs, and the save's replay record
    // becomes the one that is played.
    s.Release();
    if (SaveServices.returnToTitle) SaveServices.returnToTitle();
    ReplayPlaying = 1;
    ReplayFinished = 0;
    GameReplay.CopyAssign(entry.replay);
    return true;
  }
  if (apply) {
    // A save without variable database tables is refused before anything is kept and, unlike a
    // damaged file, is not renamed.
    if (entry.variableDatabase.tables.empty()) {
      s.Release();
      ShowErrorMessage(LocalizeText("可変DB情報が保存されていないセーブデータを読み込みました、ロード処理中断"),
                       GetEventLocationText(), "");
      return false;
    }
    // Kept whole until ApplyCheckedLoad: nothing of the running game changes before then.
    checkedLoad.present = true;
    checkedLoad.slot = slot;
    checkedLoad.starts = starts;
    checkedLoad.stream = std::move(s);
    s.Release();
    return true;
  }
  s.Release();
  return true;
}
