// The map change and the sounds of the map left behind: the listed sounds loaded there that neither play nor wait
// in the queue are released, so that their handles do not pile up map after map; playing ones stay.
#include "runtime/game/game_environment.h"
#include "runtime/game/map_scene.h"
#include "runtime/map/map_services.h"
#include "runtime/map/map_state.h"
#include "tests/runtime/sound/sound_test_world.h"

#include <gtest/gtest.h>

namespace {

class MapChangeSounds : public sound_test::SoundWorld {
 protected:
  void SetUp() override {
    SoundWorld::SetUp();
    services_ = MapServices;
    sceneMode_ = Environment.sceneMode;
    SoundManager = Game_SoundManager();
    SoundManager.Reset();
    // The new map cannot be read here: the game ends right after the release, before anything is drawn.
    MapServices.endGame = [] { Environment.sceneMode = SCENE_MODE_LEAVE; };
  }
  void TearDown() override {
    SoundManager.ReleaseSounds(true);
    SoundManager = Game_SoundManager();
    MapState = Game_MapState();
    MapServices = services_;
    Environment.sceneMode = sceneMode_;
    Environment.MapChangeRequested = 0;
    SoundWorld::TearDown();
  }
  // The library's live sound handles: every load made one, every delete ended one.
  static int LiveSoundHandles() {
    return CountTraced("LoadSoundFromMemoryImage") + CountTraced("DuplicateSoundHandle") - CountTraced("HandleDelete");
  }
  MapServiceHooks services_;
  int sceneMode_ = 0;
};

TEST_F(MapChangeSounds, TheOldMapsIdleSoundsAreReleased) {
  struct Case {
    const char* name;
    int fromMap;
  };
  // The first map after a title restart comes from map -1, and so releases what the title left loaded.
  const Case cases[] = {{"another map", 0}, {"the first map", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListedFile(kSoundKindEffect, 0, "door.wav");
    ListedFile(kSoundKindEffect, 1, "rain.wav");
    ListedFile(kSoundKindMusic, 0, "village.ogg");
    ASSERT_TRUE(SoundManager.LoadListedSound(kSoundKindEffect, 0));
    ASSERT_TRUE(SoundManager.LoadListedSound(kSoundKindEffect, 1));
    ASSERT_TRUE(SoundManager.LoadListedSound(kSoundKindMusic, 0));
    const int door = SoundManager.handleTables[kSoundKindEffect][0];
    const int rain = SoundManager.handleTables[kSoundKindEffect][1];
    const int music = SoundManager.handleTables[kSoundKindMusic][0];
    sound_test::Playing = {rain, music};  // the door's sound has ended
    const int before = LiveSoundHandles();

    MapState.mapId = c.fromMap;
    Environment.TargetMap = 1;
    Environment.MapChangeRequested = 1;
    Environment.sceneMode = SCENE_MODE_MAP;
    Game_MapScene scene;
    scene.CheckMapChange();

    EXPECT_EQ(Environment.MapChangeRequested, 0);
    EXPECT_EQ(LiveSoundHandles(), before - 1);
    EXPECT_TRUE(Traced("HandleDelete(" + std::to_string(door) + ")"));
    EXPECT_FALSE(Traced("HandleDelete(" + std::to_string(rain) + ")"));
    EXPECT_FALSE(Traced("HandleDelete(" + std::to_string(music) + ")"));
    EXPECT_EQ(SoundManager.handleTables[kSoundKindEffect].count(0), 0u);
    EXPECT_EQ(SoundManager.handleTables[kSoundKindEffect].at(1), rain);
    SoundManager.ReleaseSounds(true);
    sound_test::Trace.clear();
  }
}

}  // namespace
