// The scroll command: moves the map's view by a distance or back to the player, and switches the scroll lock.
#include "runtime/map/map_event_commands.h"

#include "runtime/map/game_character.h"
#include "runtime/map/map_geometry.h"
#include "runtime/map/map_services.h"
#include "runtime/map/map_state.h"
#include "runtime/picture/system_state.h"
#include "runtime/services/saturate_int32.h"

#include <algorithm>

namespace {

enum class ScrollMode : int32_t { ByDistance = 0, ToPlayer = 1, LockOn = 2, LockOff = 3 };

}  // namespace

CommandResult CommandScroll(Game_EventInterpreter& interpreter) {
  const int32_t word = interpreter.Arg(1);
  // Bits 0 to 3 pick the mode, 4 to 7 the speed, bit 8 waiting and bit 9 pixel units.
  const auto mode = static_cast<ScrollMode>(word & 0x0F);
  const int32_t speed = (word >> 4) & 0x0F;
  const bool wait = (word >> 8) & 1;
  const bool inPixels = (word >> 9) & 1;
  const int64_t tile = CharacterTileSize();
  int64_t dx = 0, dy = 0;
  switch (mode) {
    case ScrollMode::ByDistance: {
      const int32_t vy = interpreter.ArgOperand(3);
      const int32_t vx = interpreter.ArgOperand(2);
      // Distances count quarter pixels: a pixel is 4 and a tile is 4 times the tile size, so 3
      // tiles of 16 pixels give 192.
      const int64_t unit = inPixels ? 4 : tile * 4;
      dx = vx * unit;
      dy = vy * unit;
      break;
    }
    case ScrollMode::ToPlayer: {
      const Game_Character* player = LivePlayer;
      // With no live player, the target is worked out for cell (0, 0).
      const int32_t px = player ? player->x : 0, py = player ? player->y : 0;
      const int64_t tx = CameraScrollTarget(px, tile, GameScreenWidth(), MapSystemVariable(kCameraOffsetXVariable),
                                            MapState.GetWidth(), MapState.loopHorizontal);
      const int64_t ty = CameraScrollTarget(py, tile, GameScreenHeight(), MapSystemVariable(kCameraOffsetYVariable),
                                            MapState.GetHeight(), MapState.loopVertical);
      // The scroll distance is the target less the current scroll.
      dx = tx - MapState.scrollX;
      dy = ty - MapState.scrollY;
      break;
    }
    // The lock modes only set moveValue and start no scroll.
    case ScrollMode::LockOn: SystemState.moveValue = 1; return CommandResult::YieldTrue;
    case ScrollMode::LockOff: SystemState.moveValue = 0; return CommandResult::YieldTrue;
    default: return CommandResult::YieldTrue;
  }
  // The 64-bit distances are clamped to int32 range before the scroll starts.
  MapState.StartScroll(SaturateToInt32(dx), SaturateToInt32(dy), speed);
  // The wait flag is kept on the interpreter only for ByDistance and ToPlayer.
  interpreter.scrollWait = wait;
  return CommandResult::YieldTrue;
}
