// What the shell calls in areas not built yet: the player's control and the map's drawing, the event interpreter, message
// windows, pictures, the sound manager, function keys, the debug log window, downloads, the
// MIDI player and the clipboard. Each stand-in file (`*_stand_in.cpp`) answers as the area's "nothing there"
// and is deleted by the issue that builds its area.
#pragma once

#include <string>

// The player's control (the live player, player_stand_in.cpp) and the map's drawing.
void UpdatePlayerControl(int input, int update);
void ScrollPanoramaAndFog();
void DrawMapScene();
// Event interpreter.
void UpdateMainInterpreter();
void UpdateParallelCommonEvents();
void ResetMainInterpreter();
void TranslateCommonEventsToFastForms();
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
