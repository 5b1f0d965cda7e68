// The numbers with which the recogniser tags each text code it finds. Value codes (10 to 52) become values,
// display codes become internal markers; gaps in the numbering are unused.
#pragma once

#include <cstdint>

enum TextCodeId : int32_t {
  TextCodeBackslash = 1,        // two backslashes
  TextCodeLoneBackslash = 2,    // a backslash before a character that starts no code
  TextCodeVariable = 10,        // "\v["
  TextCodeSpareVariable1 = 11,  // "\v1[" .. "\v9[" are 11 .. 19
  TextCodeSpareVariable9 = 19,
  TextCodeStringVariable = 20,  // "\s["
  TextCodeSelfVariable = 30,    // "\self["
  TextCodeCommonSelf = 31,      // "\cself["
  TextCodeSystemVariable = 40,  // "\sys["
  TextCodeSystemString = 41,    // "\sysS["
  TextCodeUserDatabase = 50,    // "\udb["
  TextCodeVariableDatabase = 51,  // "\cdb["
  TextCodeSystemDatabase = 52,  // "\sdb["
  TextCodeCarriageReturn = 100,
  TextCodeColour = 101,         // "\c["
  TextCodeFontSlot = 102,       // "\font["
  TextCodeFontSize = 103,       // "\f["
  TextCodeMove = 104,           // "\m["
  TextCodeEnd = 105,            // "\E"
  TextCodeNoWait = 106,         // "\N"
  TextCodeLetterSpacing = 107,  // "\-["
  TextCodeRuby = 108,           // "\r["
  TextCodeSkip = 112,           // "\>"
  TextCodeSkipEnd = 113,        // "\<"
  TextCodeSpeed = 114,          // "\sp["
  TextCodePause = 116,          // "\."
  TextCodeKeyWait = 117,        // "\!"
  TextCodeClose = 120,          // "\^"
  TextCodeSpace = 122,          // "\space["
  TextCodeAlignLeft = 123,      // "<L>"
  TextCodeAlignCentre = 124,    // "<C>"
  TextCodeAlignRight = 125,     // "<R>"
  TextCodeIcon = 126,           // "\i["
  TextCodeImage = 127,          // "\img["
  TextCodeMoveX = 130,          // "\mx["
  TextCodeMoveY = 131,          // "\my["
  TextCodeAntialiasOn = 132,    // "\A+"
  TextCodeAntialiasOff = 133,   // "\A-"
  TextCodePositionX = 135,      // "\ax["
  TextCodePositionY = 136,      // "\ay["
  TextCodeSmallIcon = 137,      // "\iS["
  TextCodeEdgeColour = 141,     // "\cE["
  TextCodeSharpImage = 142,     // "\imgS["
  TextCodeEdgeWidth = 143,      // "\wE["
  TextCodeShadowColour = 144,   // "\cS["
  TextCodeIconSize = 145,       // "\isize["
  TextCodeBaseX = 146,          // "\bx["
  TextCodeFontSizeOffset = 147, // "\f+["
  TextCodeShadowOn = 148,       // "\sh+"
  TextCodeShadowOff = 149,      // "\sh-"
  TextCodePicture = 150,        // "\pic["
};

// Value codes are read from the game state in both modes of the recogniser.
inline bool IsValueTextCode(int32_t code) { return code >= TextCodeVariable && code <= TextCodeSystemDatabase; }
