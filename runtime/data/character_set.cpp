/*
 * Holds the locale-name table and the row in use. GameLocaleName reads any out-of-range row as row
 * 1.
 */
#include "runtime/data/character_set.h"

const char* const LocaleNames[LocaleNameCount] = {
    "jpn_jpn.932", "jpn_jpn.932", "KOR_KOR.949", "cht_hkg.950", "chs_chn.936",
    "ENU_USA.1252", "DEU_DEU.1252", "", "", "",
};

int CharacterSetIndex = 1;

const char* GameLocaleName() {
  int index = CharacterSetIndex;
  if (index < 0 || index >= LocaleNameCount) index = 1;
  return LocaleNames[index];
}
