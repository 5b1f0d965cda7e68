/*
 * Connects the database code to the rest of the runtime: localized message texts, the error
 * output, message boxes, the forced exit, data and CSV file access, and the data envelope on the
 * game's data stream. Tests can install observers that see each error report and message box
 * before it goes to the real output. The location text has a replaceable source, and a fixed
 * opening is used until one is installed.
 */
#include "runtime/data/database_reports.h"

#include <cstdarg>

#include "platform/include/win_file.h"
#include "platform/include/win_kernel.h"
#include "platform/include/win_message_box.h"

#include "runtime/catalogue/message_catalogue.h"
#include "runtime/data/data_stream.h"
#include "runtime/data/envelope.h"
#include "runtime/data/game_folders.h"
#include "runtime/services/error_output.h"
#include "runtime/services/game_exit.h"
#include "runtime/services/path_helpers.h"
#include "runtime/services/text_encoding.h"
#include "runtime/services/text_helpers.h"

namespace {
// Null means nothing is watched; both observers stay global until they are replaced.
DatabaseReportObserver reportObserver = nullptr;
DatabaseMessageBoxObserver messageBoxObserver = nullptr;
}  // namespace

void SetDatabaseReportObserver(DatabaseReportObserver observer) { reportObserver = observer; }
void SetDatabaseMessageBoxObserver(DatabaseMessageBoxObserver observer) { messageBoxObserver = observer; }

std::string DatabaseText(const char* japanese) { return LocalizeText(japanese); }

// The format is localized before the arguments are applied, so each translated format must keep
// the same conversions in the same order as the Japanese one.
std::string FormatDatabaseText(const char* japaneseFormat, ...) {
  const std::string format = DatabaseText(japaneseFormat);
  va_list args;
  va_start(args, japaneseFormat);
  std::string out = FormatTextV(format.c_str(), args);
  va_end(args);
  return out;
}

// The observer gets the lines before they are moved into the error output, so it sees the full
// texts.
void ReportDatabaseError(std::string line1, std::string line2, std::string line3) {
  if (reportObserver != nullptr) reportObserver(line1, line2, line3);
  ShowErrorMessage(std::move(line1), std::move(line2), std::move(line3));
}

namespace {
std::string (*locationTextSource)() = nullptr;
}  // namespace

std::string DatabaseLocationText() {
  // Until a source is installed, only the fixed opening of the location text is returned.
  return locationTextSource != nullptr ? locationTextSource() : DatabaseText("処理地点:【");
}

void SetDatabaseLocationTextSource(std::string (*source)()) { locationTextSource = source; }

// The observer is called first; the box is then shown anyway, with both texts turned from UTF-8
// into UTF-16 for the wide call.
void ShowDatabaseMessageBox(const std::string& caption, const std::string& text) {
  if (messageBoxObserver != nullptr) messageBoxObserver(caption, text);
  const std::u16string wideText = Utf8ToWide(text.c_str());
  const std::u16string wideCaption = Utf8ToWide(caption.c_str());
  win::MessageBoxW(nullptr, wideText.c_str(), wideCaption.c_str(), MB_OK);
}

void EndForMissingDatabaseFile(const std::string& path) {
  ShowDatabaseMessageBox(
      DatabaseText("読み込みエラー"),
      FormatDatabaseText("データベースファイル読み込みに失敗、強制終了します。\n\r\n\r%s\r\nのファイルがあるか確認してください",
                         path.c_str()));
  // GameExit may return under a test hook, and in that case this function returns too.
  GameExit(1);
}

// Clearing this switch sends the table readers and writers back away from the save stream.
void ClearDatabaseSaveStreamSwitch() { GameSaveStream.databaseToSaveStream = false; }

std::string DatabaseDataFolder() { return DataFolderPath; }

bool ReadDatabaseDataFile(const std::string& path, std::vector<uint8_t>& bytes) {
  return ReadWholeGameFile(path.c_str(), bytes);
}

bool OpenDatabaseEnvelope() { return OpenDataEnvelope(GameDataStream, DatabaseEnvelope); }

bool VerifyDatabaseEnvelopeChecksum(const std::string& path) {
  return VerifyDataEnvelope(GameDataStream, DatabaseEnvelope, path.c_str());
}

bool IsDatabaseCsvPathAllowed(const std::string& path) { return IsPathInsideGameFolder(path); }

// The bytes are copied into the string as they are, with no change of text encoding.
bool ReadDatabaseCsvFile(const std::string& path, std::string& text) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeGameFile(path.c_str(), bytes)) return false;
  text.assign(bytes.begin(), bytes.end());
  return true;
}

// CREATE_ALWAYS replaces any file already there, and share mode 0 keeps others from opening the
// file while it is written. The write only succeeds when every byte was written.
bool WriteDatabaseCsvFile(const std::string& path, const std::string& text) {
  const std::u16string widePath = Utf8ToWide(path.c_str());
  HANDLE file = win::CreateFileW(widePath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                 nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = win::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  win::CloseHandle(file);
  return ok && written == text.size();
}
