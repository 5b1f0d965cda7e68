// The text sprite's fuzz body, shared by the fuzz target and the replay test of the message area.
#pragma once

#include "runtime/message/text_resources.h"
#include "runtime/message/text_sprite.h"
#include "runtime/message/text_host.h"
#include "tests/runtime/message/recording_text_host.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

inline void ExerciseTextSprite(const uint8_t* data, size_t size) {
  RecordingTextHost host;
  host.installed = {"Meiryo"};
  host.variables[8] = 20;
  host.variables[23] = 10;
  host.variables[21] = 2;
  host.softwareDrawing = false;
  host.textureCached = 0;  // the glyph-cache reports too
  host.graphFiles["BasicData/icon001.png"] = {24, 24};
  host.folders["/game/Data/BasicData/icon???.png"] = {"icon001.png"};
  // The first byte chooses the version and scale, so that the older and the half-resolution rules run too.
  const uint8_t choice = size > 0 ? data[0] : 0;
  host.version = (choice & 3) == 0 ? 200 : (choice & 3) == 1 ? 225 : 250;
  host.bytes[14] = (choice >> 2) & 3;
  host.scale = (choice & 16) ? 2 : 1;
  InstallTextHost(&host);
  TextResources = Game_TextResources();
  TextResources.ChooseFontFamilyForLanguage();
  TextResources.LoadTextIcons();

  Game_TextSprite sprite;
  sprite.choiceMode = (choice & 32) ? 1 : 0;
  sprite.sourceText.assign(reinterpret_cast<const char*>(data), size);
  int32_t width = 0, height = 0;
  sprite.MeasureText(width, height);
  sprite.revealCount = 1e6;
  sprite.RenderTextWithCodes(1, 0.0, 1.0, 1.0);
  sprite.pauseFrames = 0;
  sprite.waitingForKey = 0;
  sprite.RenderTextWithCodes(1, 0.7, 1.5, 0.5);

  InstallTextHost(nullptr);
  TextResources = Game_TextResources();
}

}  // namespace fuzz
