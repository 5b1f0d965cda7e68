/*
 * Holds the one TextServices table and wraps each entry so that a caller never checks it: an empty
 * entry gives 0, false, an empty text or no effect.
 */
#include "runtime/text/text_code_services.h"

#include "runtime/services/error_output.h"

// Starts with every entry null, so until the owners fill it, the expansion reads zeros and empty
// texts.
TextCodeServices TextServices;

int32_t TextServiceGetVariable(int32_t variableId) {
  return TextServices.getVariable ? TextServices.getVariable(variableId) : 0;
}

std::string TextServiceGetStringVariable(int32_t variableId) {
  return TextServices.getStringVariable ? TextServices.getStringVariable(variableId) : std::string();
}

void TextServiceSetVariable(int32_t variableId, int32_t value) {
  if (TextServices.setVariable) TextServices.setVariable(variableId, value);
}

void TextServiceSelectSelfVariableMap(int32_t mapId) {
  if (TextServices.selectSelfVariableMap) TextServices.selectSelfVariableMap(mapId);
}

std::string TextServiceEventLocation() {
  return TextServices.getEventLocationText ? TextServices.getEventLocationText() : std::string();
}

std::string TextServicePictureFileName(int32_t pictureNumber) {
  return TextServices.getPictureFileName ? TextServices.getPictureFileName(pictureNumber) : std::string();
}

int32_t TextServiceScreenWidth() { return TextServices.screenWidth ? TextServices.screenWidth() : 0; }

bool TextServiceIsTestPlay() { return TextServices.isTestPlay ? TextServices.isTestPlay() : false; }

// Reports go to the filled entry, otherwise to ShowErrorMessage, so errors are shown even with an
// empty table.
void TextServiceReport(std::string line1, std::string line2, std::string line3) {
  if (TextServices.showErrorMessage) {
    TextServices.showErrorMessage(std::move(line1), std::move(line2), std::move(line3));
  } else {
    ShowErrorMessage(std::move(line1), std::move(line2), std::move(line3));
  }
}
