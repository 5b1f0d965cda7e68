/*
 * Restarts the running program: graphics, sounds and fonts are released and the library ended, the
 * settings file is written, private fonts are removed, and the executable is launched again with
 * the same command line before this process exits with 0. The launch goes through a replaceable
 * file-scope pointer that defaults to a shell launch.
 */
#include "runtime/game/program_restart.h"

#include "library/font/default_font.h"
#include "library/graphics/graph_handle.h"
#include "library/sound/sound_handle.h"
#include "library/system/library_init.h"
#include "platform/include/win_folder.h"
#include "platform/include/win_gdi.h"
#include "platform/include/win_kernel.h"
#include "platform/include/win_user.h"
#include "runtime/game/game_ini.h"
#include "runtime/game/map_and_interpreter_calls.h"
#include "runtime/picture/system_state.h"
#include "runtime/services/game_exit.h"
#include "runtime/services/runtime_globals.h"
#include "runtime/services/text_encoding.h"
#include "runtime/shell/debug_log_window.h"

#include <cstdint>

namespace {

bool StartWithPlatform(const std::string& programFile, const std::string& arguments) {
  const HINSTANCE started =
      win::ShellExecuteA(nullptr, "", programFile.c_str(), arguments.c_str(), "", SW_SHOWNORMAL);
  // ShellExecuteA returns a status typed as a handle: values above 32 mean success, and 32 or
  // below are error codes.
  return reinterpret_cast<intptr_t>(started) > 32;
}

ProgramStarter Starter = &StartWithPlatform;

}  // namespace

ProgramStarter SetProgramStarter(ProgramStarter starter) {
  const ProgramStarter previous = Starter;
  // Null falls back to the platform launch, so Starter is never null when RestartProgram calls it.
  Starter = starter != nullptr ? starter : &StartWithPlatform;
  return previous;
}

void RestartProgram() {
  if (DebugLogWindowOpen != 0) DestroyDebugLogWindow();
  DeleteAllGraphs();
  DeleteAllSoundHandles();
  ReinitializeFonts();
  LibraryEnd();
  WriteGameIni(0, SystemState.frameSkipLevel);
  win::SetCurrentDirectoryW(Utf8ToWide(ExeFolder.c_str()));
  for (const std::u16string& font : AddedFontFiles) win::RemoveFontResourceExW(font.c_str(), FR_PRIVATE, nullptr);
  char programFile[4096] = {};
  win::GetModuleFileNameA(nullptr, programFile, sizeof programFile);
  // Whether the new process started is not reported: this one ends either way, as the player asked.
  Starter(programFile, CommandLineText);
  GameExit(0);
}
