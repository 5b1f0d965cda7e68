#include "runtime/catalogue/message_catalogue.h"
#include "runtime/services/runtime_globals.h"
#include "runtime/game/shell_stand_in.h"
#include "runtime/game/startup_messages.h"

#include "platform/include/win_user.h"

void CreateDebugLogWindow() {}
void DestroyDebugLogWindow() {}

// This platform has no "GuruGuruSMF4.dll": the game runs without MIDI, as on a machine where it is missing.
void LoadMidiPlayer(int) {
  ShowStartupMessage("実行ファイルの場所に「 GuruGuruSMF4.dll 」が見つかりませんでした。\r\nMIDI再生なしで起動します。",
                     "初期化失敗", MB_OKCANCEL);
  MidiAvailable = 0;
}

void ClearMidiList() {}
std::string ReadClipboardText() { return std::string(); }
