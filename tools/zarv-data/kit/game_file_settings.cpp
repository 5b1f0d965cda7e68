/*
 * Builds plain file settings, and stores a UTF-8 text either unchanged or converted to the
 * settings' locale, as the envelope's UTF-8 flag decides.
 */
#include "tools/zarv-data/kit/game_file_settings.h"

GameFileSettings PlainGameFileSettings(bool utf8) {
  GameFileSettings settings;
  settings.envelope.scrambled = false;
  settings.envelope.seeds[0] = settings.envelope.seeds[1] = settings.envelope.seeds[2] = 0;
  settings.envelope.utf8 = utf8;
  return settings;
}

void WriteGameText(StoredFormWriter& out, std::string_view utf8, const GameFileSettings& settings) {
  if (settings.envelope.utf8) {
    out.Text(utf8);
  } else {
    out.Text(InCodePage(utf8, settings.localeName.c_str()));
  }
}
