// What the shell calls in areas not built yet: the map state and characters, the event interpreter, message
// windows, pictures, the sound manager, function keys, the debug log window, downloads, the
// MIDI player and the clipboard. Each stand-in file (`*_stand_in.cpp`) answers as the area's "nothing there"
// and is deleted by the issue that builds its area.
#pragma once

#include <string>

// Map state and characters.
extern int CurrentMapNumber;            // -1 after a title restart: the first frame loads the map
void SetupMapEvents(int mapNumber);
void UpdateMapEvents();
void UpdatePlayerControl(int first, int second);
void ScrollPanoramaAndFog();
void DrawMapScene();
// Event interpreter.
void UpdateMainInterpreter();
void UpdateParallelCommonEvents();
void ResetMainInterpreter();
// Message and choice windows.
void UpdateChoiceAndMessage();
void DrawMessageAndChoice();
void ClearMessageAndChoice();
void ReloadWindowSkins();
// Pictures and screen.
void UpdatePictures();
void DrawPictureLayer(int layer);
void UpdateScreenEffects();
void ClearGraphicTable();
// Sound manager.
void UpdateSoundManager();
void StopAndReleaseSceneSounds();
void StopAllGameSounds();
// Function keys.
void HandleFunctionKeys();
// Downloads, debug window, MIDI player, clipboard.
void CreateDebugLogWindow();
void DestroyDebugLogWindow();
void LoadMidiPlayer(int deviceSetting);
void ClearMidiList();
std::string ReadClipboardText();
