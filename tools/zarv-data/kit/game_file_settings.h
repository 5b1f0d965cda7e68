// Settings shared by the writers of the game's data files: the envelope and the encoding of the texts.
#pragma once

#include <string>
#include <string_view>

#include "tools/zarv-data/kit/envelope_writer.h"
#include "tools/zarv-data/kit/stored_form_writer.h"

struct GameFileSettings {
  // Envelope of the file; its `utf8` also decides how the texts are stored.
  EnvelopeSettings envelope;
  // Locale name of the texts when `envelope.utf8` is false.
  std::string localeName = "jpn_jpn.932";
};

// Plain files without seeds: no checksum applies, so that damaged bodies reach the parser.
GameFileSettings PlainGameFileSettings(bool utf8 = true);

// A UTF-8 text in the file's encoding, as a stored text (int32 length).
void WriteGameText(StoredFormWriter& out, std::string_view utf8, const GameFileSettings& settings);
