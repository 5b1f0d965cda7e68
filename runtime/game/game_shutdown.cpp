#include "library/file/archive_cache.h"
#include "library/font/default_font.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/mask.h"
#include "library/graphics/soft_image.h"
#include "library/sound/sound_handle.h"
#include "library/system/library_init.h"
#include "platform/include/win_gdi.h"
#include "platform/include/win_kernel.h"
#include "runtime/game/game_ini.h"
#include "runtime/game/game_main.h"
#include "runtime/game/interpreter_host.h"
#include "runtime/services/runtime_globals.h"
#include "runtime/game/map_and_interpreter_calls.h"
#include "runtime/shell/debug_log_window.h"
#include "runtime/sound/midi_binding.h"
#include "runtime/picture/system_state.h"
#include "runtime/services/game_exit.h"
#include "runtime/services/text_encoding.h"
#include "runtime/shell/net_download.h"

namespace {

// The pause before the library ends, so that the settings file is on disk first (ms).
constexpr int kSettleBeforeEnd = 100;

}  // namespace

void EndThreadsBeforeExit() {
  AbortNetDownload();
  LibraryEnd();
}

void ExitGame(int exitCode) {
  WriteVariableDump();
  DestroyDebugLogWindow();
  AbortNetDownload();
  for (const std::string& path : PreloadedArchives) ReleasePreloadedArchive(path.c_str());
  ReleaseMaskScreen();
  DeleteAllGraphs();
  DeleteAllSoftImages();
  ReinitializeFonts();
  DeleteAllSoundHandles();
  if (MidiAvailable == 1) ClearMidiList();
  // A start that failed before "Game.ini" was read must not replace the player's file with the start values.
  if (GameIniWasRead) WriteGameIni(0, SystemState.frameSkipLevel);
  win::Sleep(kSettleBeforeEnd);
  win::SetCurrentDirectoryW(Utf8ToWide(ExeFolder.c_str()));
  for (const std::u16string& font : AddedFontFiles) win::RemoveFontResourceExW(font.c_str(), FR_PRIVATE, nullptr);
  LibraryEnd();
  GameExit(exitCode);
}
