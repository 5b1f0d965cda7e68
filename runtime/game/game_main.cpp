/*
 * Runs the program's start-up. It reads the command line, finds and checks the game data, and
 * reads the basic-info file to choose the screen size and library options. It then reads Game.ini
 * and starts the library, adds fonts, preloads archives, installs the runtime's hooks, loads the
 * databases and hands over to the scene loop. Game.ini's Start key marks a start in progress: 1 is
 * written before the library starts and 0 once start-up is past it. A run that finds 1 takes the
 * software-drawing path.
 */
#include "runtime/game/game_main.h"
#include "runtime/game/map_hooks.h"
#include "runtime/game/save_hooks.h"
#include "runtime/save/save_commands.h"
#include "runtime/game/picture_hooks.h"

#include "library/core/char_code.h"
#include "library/core/clock.h"
#include "library/core/log.h"
#include "library/file/archive_cache.h"
#include "library/file/file_handle.h"
#include "library/file/file_system.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_load.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/graphics_restore.h"
#include "library/graphics/screen_settings.h"
#include "library/input/input_state.h"
#include "library/sound/sound_settings.h"
#include "library/system/library_init.h"
#include "library/window/message_pump.h"
#include "library/window/window.h"
#include "library/window/window_style.h"
#include "platform/include/win_file.h"
#include "platform/include/win_folder.h"
#include "platform/include/win_gdi.h"
#include "platform/include/win_kernel.h"
#include "platform/include/win_user.h"
#include "runtime/catalogue/message_catalogue.h"
#include "runtime/data/archive_key_file.h"
#include "runtime/data/basic_info.h"
#include "runtime/data/database_files.h"
#include "runtime/data/database_name_maps.h"
#include "runtime/data/game_folders.h"
#include "runtime/game/command_line.h"
#include "runtime/game/error_output_hooks.h"
#include "runtime/game/game_ini.h"
#include "runtime/game/interpreter_host.h"
#include "runtime/game/key_input_commands.h"
#include "runtime/game/screen_commands.h"
#include "runtime/sound/sound_command.h"
#include "runtime/game/map_scene.h"
#include "runtime/game/net_download_hooks.h"
#include "runtime/picture/system_state.h"
#include "runtime/services/runtime_globals.h"
#include "runtime/game/screen_size.h"
#include "runtime/game/map_and_interpreter_calls.h"
#include "runtime/message/text_host.h"
#include "runtime/message/window_requests.h"
#include "runtime/game/shell_hooks.h"
#include "runtime/game/software_drawing.h"
#include "runtime/shell/debug_log_window.h"
#include "runtime/shell/function_keys.h"
#include "runtime/game/game_sound.h"
#include "runtime/game/startup_messages.h"
#include "runtime/services/error_output.h"
#include "runtime/services/file_helpers.h"
#include "runtime/services/game_exit.h"
#include "runtime/services/path_helpers.h"
#include "runtime/services/text_encoding.h"
#include "runtime/services/text_helpers.h"
#include "runtime/shell/archive_probe.h"
#include "runtime/shell/net_download.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>

int HeadlessFrameLimit = 0;
// A negative value lets GameClockSeconds follow the system clock; 0 or more fixes it.
int64_t HeadlessClockSeconds = -1;
HeadlessFrameHooks HeadlessHooks;

// For example, with HeadlessClockSeconds set to 1000, every call returns 1000 whatever the real
// time.
int64_t GameClockSeconds() {
  return HeadlessClockSeconds < 0 ? static_cast<int64_t>(std::time(nullptr)) : HeadlessClockSeconds;
}

namespace {

// Archives of this size or more are never held in memory (128 MiB); the budget is at most 3,000 MiB.
constexpr int64_t kPreloadSizeLimit = 134217728;
constexpr uint64_t kPreloadBudgetLimit = 3145728000ull;
// Games of this data version and older were mixed for the library's old volume curve.
constexpr int kOldVolumeCurveVersion = 210;

// The first message language follows the user's: Japanese on a Japanese system, English everywhere else.
bool UserLanguageIsJapanese() {
  char name[64] = {};
  // A failed lookup returns 0 and counts as not Japanese, so the messages fall back to English.
  return win::GetLocaleInfoA(LOCALE_SYSTEM_DEFAULT, LOCALE_SENGLANGUAGE, name, sizeof(name)) > 0 &&
         std::strcmp(name, "Japanese") == 0;
}

void SetWorkingFolder(const std::string& folder) { win::SetCurrentDirectoryW(Utf8ToWide(folder.c_str())); }

// Calls `visit` with each file matching the pattern in the working folder, in the order the folder lists them;
// `visit` returns false to stop.
void ForEachFile(const char16_t* pattern, const std::function<bool(const std::string& name)>& visit) {
  WIN32_FIND_DATAW data{};
  HANDLE find = win::FindFirstFileW(pattern, &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    // A `continue` in a do-while still evaluates the loop condition, so a directory is skipped and
    // the next file is still fetched.
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    if (!visit(WideToUtf8(data.cFileName))) break;
  } while (win::FindNextFileW(find, &data));
  win::FindClose(find);
}

// Bits per pixel of the desktop (planes x bits per plane).
int DesktopColorDepth() {
  HDC dc = win::GetDC(nullptr);
  // For example, 1 plane of 32 bits gives 32.
  int depth = win::GetDeviceCaps(dc, PLANES) * win::GetDeviceCaps(dc, BITSPIXEL);
  win::ReleaseDC(nullptr, dc);
  return depth;
}

void LogInTestPlay(const char* text) {
  if (TestPlay) LogWriteText(text);
}

// Frames of nothing but pumped messages after the library start (11 x 16 ms).
void SettleAfterLibraryStart() {
  for (int i = 0; i < 11; ++i) WaitMilliSeconds(16);
}

void AddFontFiles(const std::string& folder, const std::string& listPrefix) {
  // The working folder is left at `folder`, so callers set it back themselves, as GameMain does
  // after the font folders.
  SetWorkingFolder(folder);
  for (const char16_t* pattern : {u"*.ttf", u"*.ttc"}) {
    ForEachFile(pattern, [&](const std::string& name) {
      std::u16string listed = Utf8ToWide((listPrefix + name).c_str());
      AddedFontFiles.push_back(listed);
      // FR_PRIVATE makes each font usable by this process only. The list keeps each name with its
      // prefix, so the exe folder's fonts are listed by bare name and the data folder's under the
      // data folder path.
      win::AddFontResourceExW(Utf8ToWide(name.c_str()), FR_PRIVATE, nullptr);
      return true;
    });
  }
}

void PreloadArchives() {
  PreloadedArchives.clear();
  MEMORYSTATUSEX memory{};
  memory.dwLength = sizeof(memory);
  uint64_t budget = 0;
  // The budget is 60% of free physical memory, so 4,096 MiB free gives about 2,457 MiB. If the
  // query fails, the budget stays 0 and nothing is preloaded.
  if (win::GlobalMemoryStatusEx(&memory)) budget = static_cast<uint64_t>(memory.ullAvailPhys * 0.6);
  if (budget > kPreloadBudgetLimit) budget = kPreloadBudgetLimit;

  std::string single = SingleArchivePreloadPath(ExeFolder, DataFolderPath);
  // When the single archive exists, it is the only candidate, and the function returns whether or
  // not it was loaded.
  if (win::PathFileExistsW(Utf8ToWide(single.c_str()))) {
    int64_t size = GetFileSizeByName(single.c_str());
    if (size > 0 && size < kPreloadSizeLimit && static_cast<uint64_t>(size) < budget &&
        PreloadArchive(single.c_str(), 0) >= 0)
      PreloadedArchives.push_back(single);
    return;
  }
  SetWorkingFolder(DataFolderFullPath);
  ForEachFile(u"*.zarv", [&](const std::string& name) {
    int64_t size = GetFileSizeByName(name.c_str());
    if (size > 0 && size < kPreloadSizeLimit && static_cast<uint64_t>(size) < budget) {
      // The size leaves the budget before the load is tried, so a failed load still uses up its
      // share.
      budget -= static_cast<uint64_t>(size);
      std::string path = DataFolderFullPath + name;
      if (PreloadArchive(path.c_str(), 0) >= 0) PreloadedArchives.push_back(path);
      // Pumping messages between loads keeps the window responding during a long preload.
      ProcessWindowMessages();
    }
    return true;
  });
  SetWorkingFolder(ExeFolder);
}

// The archive version of the data folder's archives, or a negative failure already reported; `lastPath` names
// the file a later message about the version names.
int ScanDataFolderArchives(std::string& lastPath) {
  // Only the extension of a key file in the data folder counts here, not its key.
  ReadArchiveKeyFile(0, ArchiveExtension);
  SetWorkingFolder(DataFolderFullPath);
  int acceptedVersion = 0;
  std::string acceptedName;
  int failure = 0;
  // Results from the version-8 constant up to 1999 are accepted and must all be equal.
  // Unknown-variant and other-version results stop the scan with a message. Any other result skips
  // the file.
  ForEachFile(Utf8ToWide(("*" + ArchiveExtension).c_str()), [&](const std::string& name) {
    int r = ProbeArchiveHeader(name.c_str());
    if (r >= ARCHIVE_PROBE_VERSION_8 && r <= 1999) {
      if (acceptedVersion != 0 && acceptedVersion != r) {
        // The first archive of a differing version ends the scan, and both names appear in the
        // message.
        ShowStartupErrorWithTwoPaths(
            u"以下の2つの暗号化データの種類が異なります。\r\n暗号化のバージョンが統一されていなければデータを読み込むことはできません。\r\n起動を中断します。\r\n\r\n %s\r\n\r\n %s",
            acceptedName, name);
        failure = -1;
        return false;
      }
      acceptedVersion = r;
      acceptedName = name;
    } else if (r == ARCHIVE_PROBE_UNKNOWN_VARIANT) {
      ShowStartupErrorWithPath(
          u"以下の暗号化データは、現在の Plovar.exe では\r\n動作させられない未知のバージョンのため読み込めません。\r\n起動を中断します。\r\n\r\n %s",
          name);
      failure = -1;
      return false;
    } else if (r == ARCHIVE_PROBE_OTHER_VERSION) {
      ShowStartupErrorWithPath(
          u"以下の暗号化データは、古すぎるフォーマットのため\r\n読み込むことができませんでした。\r\n起動を中断します。\r\n\r\n %s",
          name);
      failure = -1;
      return false;
    }
    return true;
  });
  SetWorkingFolder(ExeFolder);
  if (failure) return failure;
  // The accepted archives decide the version, not whichever file the folder happened to list last.
  lastPath = DataFolderPath + acceptedName;
  return acceptedVersion;
}

// Command-line tokens, kept for the second look at them after the library start.
std::vector<std::string> CommandLineTokens;

}  // namespace

void ShowStartupProgress(int step) {
  // A negative step sets the running title with the game's title texts in place of the start-up
  // gauge.
  if (step < 0) {
    std::string title = LocalizeText("<TITLE><TITLE_PLUS> 　　　　 F4:画面変更 / F8:情報変更");
    title = ReplaceAll(title, "<TITLE>", GameBasicInfo.SettingText(BasicInfoTexts::GameTitle));
    title = ReplaceAll(title, "<TITLE_PLUS>", GameBasicInfo.SettingText(BasicInfoTexts::TitlePlus));
    SetMainWindowTitle(title.c_str());
    return;
  }
  std::string gauge;
  // Steps 0 to 4 show that many filled squares out of four, so 1 gives one filled and three empty.
  // Steps above 4 show no gauge.
  if (step <= 4) {
    for (int i = 0; i < step; ++i) gauge += LocalizeText("■ ");
    for (int i = step; i < 4; ++i) gauge += LocalizeText("□ ");
  }
  std::string title = std::string(LocalizeText("起動中です、初期化処理を行っています")) + " <GUAGE>";
  SetMainWindowTitle(ReplaceAll(title, "<GUAGE>", gauge).c_str());
  // Messages are pumped so that the new title shows at once.
  ProcessWindowMessages();
}

int GameMain(const std::string& commandLine) {
  // The data readers end the program themselves on a damaged file; they too must stop the threads first.
  SetGameExitThreadsEnd(EndThreadsBeforeExit);
  CommandLineText = commandLine;
  TestPlay = 0;
  CommandLineTokens = SplitCommandLine(commandLine);
  CommandLineOptions options = ParseCommandLine(CommandLineTokens);
  TestPlay = options.testPlay ? 1 : 0;
  if (!options.dataFolder.empty()) DataFolderPath = options.dataFolder;
  SetLogOutputEnabled(TestPlay);
  // UTF-8 is set before any of the path conversions below.
  SetNarrowTextEncoding(TEXT_ENCODING_UTF8);
  MessageLanguage = UserLanguageIsJapanese() ? 0 : 1;
  // The depth is measured before the library starts. It later chooses 16- or 32-bit colour and
  // forces full screen on a 24-bit desktop.
  const int desktopDepth = DesktopColorDepth();
  LogInTestPlay("Main 初期化開始\n");
  SetDirectInputEnabled(1);
  ApplyWindowIconResource(100);
  SetAllowHardwareRendering(1);

  // Backslashes become forward slashes so that every path built from ExeFolder uses "/".
  ExeFolder = ReplaceAll(GetExeFolderUtf8(), "\\", "/");
  DataFolderFullPath = ExeFolder + DataFolderPath;
  if (TestPlay && win::PathFileExistsW(Utf8ToWide((ExeFolder + "Game_PosErrorStop.txt").c_str())))
    PositionWarningFlags |= 1;
  InitializeArchive();
  SetUseArchive(1);
  InstallNetDownloadServices();
  MergeNetDownloadFolder();

  std::string key = ReadArchiveKeyFile(-1, ArchiveExtension);
  // The probe drops the data folder path's last character and adds the extension. With "Data/" and
  // ".ext", the probe path is the exe folder plus "Data.ext".
  std::string probePath = ExeFolder + DataFolderPath.substr(0, DataFolderPath.size() - 1) + ArchiveExtension;
  int version = ProbeArchiveHeader(probePath.c_str());
  std::string versionPath = probePath;
  if (version == ARCHIVE_PROBE_NOTHING) {
    ShowStartupErrorWithPath(
        u"以下のゲームデータのフォルダが見つかりませんでした、起動を中止します。\r\n\r\n %s", ExeFolder + DataFolderPath);
    return -1;
  }
  if (version == ARCHIVE_PROBE_UNKNOWN_VARIANT) {
    ShowStartupErrorWithPath(u"以下のゲームデータの読み込みに失敗しました。起動を中止します。\r\n\r\n %s", probePath);
    return -1;
  }
  // Only loose archives in the folder remain, so they are scanned one by one, and versionPath
  // becomes the accepted archive's path.
  if (version == ARCHIVE_PROBE_FOLDER_ONLY) {
    version = ScanDataFolderArchives(versionPath);
    if (version < 0) return -1;
  }
  if (version == ARCHIVE_PROBE_NOT_ARCHIVE || version == ARCHIVE_PROBE_OTHER_VERSION) {
    ShowStartupErrorWithPath(
        u"以下のゲームデータが古すぎるバージョンで読み込めないか、\r\nゲームデータと認識できませんでした。起動を中止します。\r\n\r\n %s",
        versionPath);
    return -1;
  }
  // Archives of both variants are written by this project's own tool, whose key is the key file's (or none).
  SetArchiveExtension(ArchiveExtension.size() > 1 ? ArchiveExtension.c_str() + 1 : "");
  SetArchiveKeyString(key.empty() ? nullptr : key.c_str());
  SetArchivePriority(0);

  LoadBasicInfoFile(GameBasicInfo, ExeFolder + DataFolderPath + "BasicData/" + "Game.dat", true);
  SetGraphCreateOption1(0);
  // Old games were mixed for the old curve: their volumes reach the library unscaled (sound manager).
  SetSoundVolumeCurveType(GameBasicInfo.SettingValue(BasicInfoValues::BehaviorVersion) <= kOldVolumeCurveVersion ? 1 : 0);
  SetKeepRunningInBackground(1);
  MidiAvailable = 1;
  // Both start-up bytes are raised to at least 4 as signed values. For example, 2 or 0xFF (-1)
  // become 4, while 10 stays.
  for (int index : {BasicInfoBytes::StartupByte15, BasicInfoBytes::StartupByte16}) {
    auto& bytes = GameBasicInfo.settingBytes;
    if (index < static_cast<int>(bytes.size()) && static_cast<int8_t>(bytes[static_cast<size_t>(index)]) < 4)
      bytes[static_cast<size_t>(index)] = 4;
  }
  LogInTestPlay("ゲーム基本情報ファイル読み込み完了\n");
  const int colorBits = desktopDepth == 16 ? 16 : 32;
  int tileCode = GameBasicInfo.SettingByte(BasicInfoBytes::TileSize);
  // Any other tile code leaves TileSize as it was.
  if (tileCode == 16 || tileCode == 32 || tileCode == 40 || tileCode == 48) TileSize = tileCode;
  ScreenSize screen = ChooseScreenSize(GameBasicInfo.SettingValue(BasicInfoValues::ScreenWidth),
                                       GameBasicInfo.SettingValue(BasicInfoValues::ScreenHeight),
                                       GameBasicInfo.SignedSettingByte(BasicInfoBytes::FreeScreenSize) >= 1);
  ScreenWidth = screen.width;
  ScreenHeight = screen.height;
  ScreenScale = screen.scale;
  // Option bytes 22 to 31 are set to 1 wherever the file has them.
  for (int i = 0; i < 10; ++i) {
    size_t index = static_cast<size_t>(BasicInfoBytes::OptionBytes22to31 + i);
    if (index < GameBasicInfo.settingBytes.size()) GameBasicInfo.settingBytes[index] = 1;
  }
  SetScreenModeParams(ScreenWidth, ScreenHeight, colorBits, 60);
  SetWindowResizeAllowed(1, 1);
  if (GameBasicInfo.SettingByte(BasicInfoBytes::FullScreenScaling) == 1) {
    SetFullScreenScalingParams(0, 0);
  } else {
    SetFullScreenScalingParams(1, 0);
  }
  FrameTimeUnit = ComputeFrameTimeUnit(GameBasicInfo.SignedSettingByte(BasicInfoBytes::FrameRate));
  // The live record's layout follows the screen size just chosen.
  SystemState.SetDefaultLayout();

  int start = 0;
  ReadGameIni(&start, &SoftModeFlag, &WindowModeFlag, &SoundKindsSetting, &FrameSkipSetting);
  InstallNetDownloadServices();
  if (desktopDepth == 24 && WindowModeFlag == 1) {
    WindowModeFlag = 0;
    ShowStartupMessage("24ビットカラーの画面モードでは、\r\nウィンドウモードでの起動ができません。\r\n強制的に全画面で起動します。",
                       "画面モード調整");
  }
  GetDisplayCount();
  // DisplayNumber counts from 1 and the library's index from 0, so 2 selects index 1. With 0, the
  // library picks the display itself and the start-up monitor rectangle is recorded.
  if (DisplayNumber > 0) {
    SelectScreenDisplay(DisplayNumber - 1);
  } else {
    SelectScreenDisplay(-1);
    RecordStartupMonitorRect();
  }
  ChangeWindowMode(WindowModeFlag == 1 ? 1 : 0);
  // Plain Direct3D 9 (no Ex interface) in place of Direct3D 11.
  if (UseDirect3D9 == 1) SelectDirect3DVersion(1);
  bool softwarePath = false;
  // Start=1 on disk means the previous run never reached the write of Start=0. This run then goes
  // windowed, warns the player, and draws in software.
  if (start == 1) {
    ChangeWindowMode(1);
    WindowModeFlag = 1;
    ShowStartupMessage(
        "前回の起動失敗を検知しました。\r\nこのあと起動に失敗した場合は、【ゲームを閉じた後】、以下のどちらかをお試しください。\r\n\r\n-「Config」を起動し「グラフィック表示モード」を「ソフトウェアモード」にする。\r\n\r\n- または「Game.ini」を開き「SoftModeFlag」の行を「SoftModeFlag=1」に書き替える。",
        "起動中です、初期化処理を行っています");
    softwarePath = true;
  } else if (SoftModeFlag == 1) {
    softwarePath = true;
  }
  // This write marks the start in progress before the library starts, so a crash from here on
  // leaves Start=1. SoftModeFlag is set to 1 only after this write, so the next write, of Start=0,
  // is the one that stores software mode permanently.
  WriteGameIni(1, 0);
  if (softwarePath) {
    SoftModeFlag = 1;
    SetAllowHardwareRendering(0);
    SetAllowDirect3D11(0);
    SetGraphCreateOption2(0);
  }

  SelectWindowStyle(7);
  ShowStartupProgress(-1);
  SetWindowScaleRate(1.0, -1.0);
  // Start=0 is written before returning, so that a failed library start is not taken for a crash
  // on the next run.
  if (LibraryInitialize() == -1) {
    ShowStartupMessage(
        "起動に失敗しました。\r\nすでにPlovar.exeが実行されている可能性があります。\r\n\r\n※タスクバー上にもPlovarを確認できない場合は、\r\n　Ctrl+Alt+Delの「タスクマネージャ」からPlovarプロセスを切ってください。",
        "エラー");
    WriteGameIni(0, 0);
    return -1;
  }
  if (const char* crash = std::getenv("ZARV_GAME_CRASH_AFTER_LIBRARY_START"); crash && *crash == '1') {
    // Tests stand in a crash here: the process ends at once, as a crashed start would, with Start=1 on disk.
    std::_Exit(3);
  }
  ShowStartupProgress(0);
  SettleAfterLibraryStart();
  // The text renderer's glyph-cache check concerns drawing through a graphics device, which a software start
  // (asked for, or fallen back to without a device) does not have.
  TextSoftwareDrawing = LibraryDrawsInSoftware() ? 1 : 0;

  // The exe folder's and the data folder's fonts are added. The working folder is then set back to
  // ExeFolder, because AddFontFiles leaves it at the data folder.
  AddedFontFiles.clear();
  AddFontFiles(ExeFolder, "");
  AddFontFiles(DataFolderFullPath, DataFolderPath);
  SetWorkingFolder(ExeFolder);
  PreloadArchives();

  MainWindowHandle = GetMainWindowHwnd();
  SetUserMessageHook(MainWindowHook);
  // Black is a colour of the game's images, never their transparent colour.
  SetGraphLoadOption1(0);
  // The previous run's error log is removed before the error-output hooks can write a new one.
  win::DeleteFileW(Utf8ToWide((ExeFolder + kErrorLogFileName).c_str()));
  FlagMessageHandledByHook(0);
  InstallErrorOutputHooks();
  InstallMapHooks();
  InstallSaveHooks();
  InstallPictureHooks();
  InstallInterpreterHost();
  InstallWindowRequests();
  InstallScreenCommands();
  InstallSaveCommands();
  InstallSoundCommand();
  InstallKeyInputCommands();
  InstallShellHooks();
  ShowStartupProgress(1);
  // Only the first kCommandLineExaminedTokens tokens are looked at, and the debug window opens
  // only in window mode.
  for (size_t i = 0; i < CommandLineTokens.size() && i < static_cast<size_t>(kCommandLineExaminedTokens); ++i) {
    if (CommandLineTokens[i] == "Use_Debug_Window" && WindowModeFlag != 0) CreateDebugLogWindow(ProgramInstance);
  }
  if (GameBasicInfo.SettingByte(BasicInfoBytes::UseMidiPlayer) == 1)
    LoadMidiPlayer(GameBasicInfo.SignedSettingByte(BasicInfoBytes::MidiSettingByte6));
  // Start-up has passed the library start and the hooks, so Start=0 clears the crash marker.
  WriteGameIni(0, 0);
  ClipboardText = ReadClipboardUnicodeText();
  LoadAllDatabases(false);
  // The name maps are rebuilt only after LoadAllDatabases has run.
  RebuildDatabaseNameMaps();

  Game_MapScene scene;
  SetGraphicsRestoreCallback(GraphicsRestoreCallback);
  LogInTestPlay("タイトル処理開始\n");
  // The title restart point is entered once, and the scene-mode loop then runs until it returns,
  // after which GameMain returns 0.
  EnterTitleRestartPoint(true);
  RunSceneModeLoop(scene);
  return 0;
}

int WinMain(const std::string& commandLine) {
  // A -1 from GameMain becomes kFailedStartExitCode; any other result exits with 0.
  const int exitCode = GameMain(commandLine) == -1 ? kFailedStartExitCode : 0;
  ExitGame(exitCode);
  return exitCode;
}
