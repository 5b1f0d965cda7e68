/*
 * One file-static character serves as the player. A reset rebuilds it in place and publishes its
 * address again, so references returned earlier stay valid.
 */
#include "runtime/game/player_stand_in.h"

#include "runtime/data/basic_info.h"
#include "runtime/map/map_services.h"

namespace {

Game_Character Player;

}  // namespace

Game_Character& PlayerCharacter() { return Player; }

void ResetPlayerCharacter() {
  Player = Game_Character();
  Player.isPlayer = true;
  Player.slideAlongWalls = true;
  const auto& texts = GameBasicInfo.settingTexts;
  // With too few setting texts, the player keeps its default graphic.
  if (texts.size() > BasicInfoTexts::PlayerGraphic) Player.SetGraphicName(texts[BasicInfoTexts::PlayerGraphic]);
  LivePlayer = &Player;
}
