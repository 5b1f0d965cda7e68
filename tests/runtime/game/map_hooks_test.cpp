// What the game tells the map about itself: here, that a shown message or choice list holds the player.
#include "runtime/game/map_hooks.h"
#include "runtime/interpreter/interpreter_seams.h"
#include "runtime/interpreter/message_window_seam.h"
#include "runtime/map/control_services.h"
#include "runtime/map/map_services.h"
#include "runtime/picture/system_state.h"
#include "runtime/sound/sound_manager.h"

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

// Entering a map: the kind's system variable takes the current volume (a text's own volume when the sound was
// given as text) and the volume change runs from the old target to current x master / 100 at the next update.
TEST(MapHooks, TheMapSoundsVolumeFollowsTheMapEntry) {
  struct Case {
    int32_t kind;
    bool byText;
    int expectedCurrent;
  };
  const Case cases[] = {{kSoundKindMusic, false, 80}, {kSoundKindMusic, true, 30},
                        {kSoundKindBackground, false, 80}, {kSoundKindBackground, true, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " byText " << c.byText);
    const bool music = c.kind == kSoundKindMusic;
    Game_SoundChannel& channel = music ? SoundManager.music : SoundManager.background;
    MusicListVolume = BackgroundSoundListVolume = 80;
    LastFileVolume = 30;
    SystemState.musicVolume = SystemState.backgroundSoundVolume = 50;
    SystemState.musicParams[0] = SystemState.backgroundSoundParams[0] = 0;
    channel.targetVolume = 64;
    channel.fadeCounter = channel.fadeLength = 6;
    ApplyMapSoundVolume(c.kind, c.byText);
    EXPECT_EQ(music ? MusicListVolume : BackgroundSoundListVolume, c.expectedCurrent);
    EXPECT_EQ((music ? SystemState.musicParams : SystemState.backgroundSoundParams)[0], c.expectedCurrent);
    EXPECT_EQ(channel.fadeInStartVolume, 64);
    EXPECT_EQ(channel.lastDirectVolume, 64);
    EXPECT_EQ(channel.targetVolume, c.expectedCurrent / 2);
    EXPECT_EQ(channel.fadeLength, 1);
    EXPECT_EQ(channel.fadeCounter, 0);
  }
  SoundManager.music = SoundManager.background = Game_SoundChannel{};
  SystemState = Game_SystemState{};
}

TEST(MapHooks, TheMapSoundsVolumeHookIsInstalled) {
  const MapSoundHooks sound = MapSound;
  const ControlServiceHooks control = ControlServices;
  const MapServiceHooks services = MapServices;
  MapSound.applyCurrentVolume = nullptr;
  InstallMapHooks();
  EXPECT_EQ(MapSound.applyCurrentVolume, &ApplyMapSoundVolume);
  ControlServices = control;
  MapServices = services;
  MapSound = sound;
  InstallMapSeam(nullptr);
}

}  // namespace
