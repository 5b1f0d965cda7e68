/*
 * Holds the one live player. ResetPlayerCharacter replaces it with a fresh player, applies the
 * configured graphic and publishes it through InstallPlayer.
 */
#include "runtime/game/live_player.h"

#include "runtime/data/basic_info.h"
#include "runtime/game/map_and_interpreter_calls.h"
#include "runtime/map/map_services.h"

namespace {

Game_Player Player;

}  // namespace

Game_Player& PlayerCharacter() { return Player; }

void ResetPlayerCharacter() {
  Player = Game_Player();
  const auto& texts = GameBasicInfo.settingTexts;
  // If the setting texts are too short, the player keeps its default graphic.
  if (texts.size() > BasicInfoTexts::PlayerGraphic) Player.SetGraphicName(texts[BasicInfoTexts::PlayerGraphic]);
  InstallPlayer(&Player);
}

void UpdatePlayerControl(int input, int update) { Player.UpdateControl(input != 0, update != 0); }
