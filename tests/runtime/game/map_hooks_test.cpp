// What the game tells the map about itself: here, that a shown message or choice list holds the player.
#include "runtime/game/map_hooks.h"
#include "runtime/interpreter/interpreter_seams.h"
#include "runtime/interpreter/message_window_seam.h"
#include "runtime/map/control_services.h"
#include "runtime/map/map_services.h"

#include <gtest/gtest.h>

namespace {

TEST(MapHooks, AShownWindowHoldsThePlayersControl) {
  const ControlServiceHooks control = ControlServices;
  const MapServiceHooks services = MapServices;
  const MapSoundHooks sound = MapSound;
  InstallMapHooks();
  MessageWindow().Clear();
  EXPECT_FALSE(ScreenBlocksControl());
  MessageWindow().windowActive = true;
  EXPECT_TRUE(ScreenBlocksControl());
  MessageWindow().Clear();
  EXPECT_FALSE(ScreenBlocksControl());
  ControlServices = control;
  MapServices = services;
  MapSound = sound;
  InstallMapSeam(nullptr);
}

}  // namespace
