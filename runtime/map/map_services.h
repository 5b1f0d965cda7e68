// What the map and its characters take from the rest of the game: the settings of the basic game information in
// the units the characters use, and the seams through which they reach the areas above (the shell's random
// generator and scene mode, the sound manager, the system variables, the interpreter's location text). The game
// fills the seams at start-up; an empty seam answers with the neutral value written beside it, which is what
// the tests run with.
#pragma once

#include <cstdint>
#include <string>

class Game_Character;

struct MapServiceHooks {
  // The game's random generator's next value (0).
  int32_t (*gameRandom)() = nullptr;
  // A system variable that the characters read: 129, 130 the diagonal speed percentages (100), 131, 132 the
  // player's screen-centre offsets (0).
  int32_t (*systemVariable)(int32_t index) = nullptr;
  // The map scroll is locked by the scroll command (false).
  bool (*scrollLocked)() = nullptr;
  // A map file could not be loaded: the scene mode becomes -1 and the main loop ends the game (nothing).
  void (*endGame)() = nullptr;
  // A saved game was loaded during this frame: the map events' update stops (false).
  bool (*saveLoadedThisFrame)() = nullptr;
  // The player's followers are frozen: a step is kept as the frozen step direction instead of the history
  // (false, nothing).
  bool (*followersFrozen)() = nullptr;
  void (*storeFrozenStep)(int32_t direction) = nullptr;
  // Follower 0-4 as a character, or null when the party has no such follower (null).
  Game_Character* (*follower)(int32_t index) = nullptr;
  // The place command asks the frame loop to take the player to half cell (x, y) of `map`, facing `direction`;
  // false when a map change is already pending or a transition runs (nothing happens then) (false).
  bool (*requestMapChange)(int32_t map, int32_t x, int32_t y, int32_t direction) = nullptr;
  // A map change is already asked for or a transition runs: the place command waits before it reads its
  // operands (false).
  bool (*mapChangePending)() = nullptr;
  // The place command's transition option: 1 a transition, 2 one that is waited for (nothing).
  void (*placeTransition)(int32_t kind) = nullptr;
  // The map scene must rebuild its tile graphics (chip flags or the tile set changed) (nothing).
  void (*tileGraphicsChanged)() = nullptr;
  // The frame loop must reload the map's tile layers at its next frame (a save without layers) (nothing).
  void (*requestTileLayerReload)() = nullptr;
};

// The sound manager, as far as entering a map plays its music and background sound. Kind 0 music, 1 background
// sound.
struct MapSoundHooks {
  // A sound given as text; -10 when it played the sound itself, else the list number to play. It keeps the
  // volume it read as the kind's current volume.
  int32_t (*executeSoundCommand)(int32_t kind, int32_t v1, int32_t v2, int32_t v3, int32_t v4, int32_t v5,
                                 const std::string& text) = nullptr;
  void (*playSound)(int32_t kind, int32_t number, int32_t fadeLength, int32_t a, int32_t b) = nullptr;
  // The kind's system variable (95 or 97) := its current volume, and its volume change starts toward current
  // volume x master volume / 100. `byText`: the sound was given as text, whose volume first becomes the current
  // volume.
  void (*applyCurrentVolume)(int32_t kind, bool byText) = nullptr;
  // The number of the kind's sound now playing (-1).
  int32_t (*currentSoundNumber)(int32_t kind) = nullptr;
};

extern MapServiceHooks MapServices;
extern MapSoundHooks MapSound;
// The live player, set by whoever owns it; null while there is none (the characters then meet no player).
extern Game_Character* LivePlayer;

// While the tile renderer draws a limited range of rows its value r moves the floor of the vertical wrap of
// characters' screen positions.
struct TileRowRange {
  bool limited = false;
  int32_t value = 0;
};
extern TileRowRange TileRowsDrawn;

// The panorama as the map's settings give it: the layer's text (file name and lines of numbers), its divisor and
// the flag that tells the layer to apply the text. The number and speeds are system-state fields.
extern std::string PanoramaText;
extern int32_t PanoramaDivisor;
extern bool PanoramaTextFlag;

int32_t MapRandom();
int32_t MapSystemVariable(int32_t index);
// System variable 121: 1 while the tile renderer draws tiles as per-tile pictures.
inline constexpr int32_t kTileModeVariable = 121;

// Settings of the basic game information in the characters' units.
// T: the tile size in pixels (16, 32, 40 or 48; 32 for any other stored value).
int32_t CharacterTileSize();
// The stored setting byte (0 when the game has fewer).
int32_t BasicSettingByte(int index);
// Quarter pixels per frame unit of move speed 0-6, from table A (player and followers) or B.
int32_t MoveSpeedValue(bool playerTable, int32_t speed);
// The game screen in game pixels.
int32_t GameScreenWidth();
int32_t GameScreenHeight();
