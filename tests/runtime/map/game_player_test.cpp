// The player in scripted frames with the real input state: steps by input with their enable flags, step,
// contact and decide-key starts (across a counter too), the followers' replay of the step history, and the
// player's save section with damaged counts.
#include "map_test_world.h"

#include <cstring>

#include "runtime/data/data_stream.h"
#include "runtime/input/input_state.h"
#include "runtime/map/control_services.h"
#include "runtime/map/game_event.h"
#include "runtime/map/game_player.h"

namespace map_test {
namespace {

// Writing and reading must use the same save format version, so every write and read below sets
// this one.
constexpr int16_t kSaveVersion = 139;
// The two flag bits that make an event pass-through, passed to EventAt.
constexpr uint8_t kPassThrough = 0x02 | 0x08;

// Each test starts with cleared control hooks, a 16-byte setting table with movement directions 8
// and fresh input. The system variable hook answers 2 for index 37, 100 for 129 and 130, and 0
// otherwise. TearDown uninstalls the player so the installed pointer does not outlive player_.
class PlayerFrames : public MapWorld {
 protected:
  void SetUp() override {
    MapWorld::SetUp();
    ControlServices = ControlServiceHooks();
    GameBasicInfo.settingBytes.assign(16, 0);
    GameBasicInfo.settingBytes[BasicInfoBytes::MovementDirections] = 8;
    InputState = Game_InputState();
    MapServices.systemVariable = [](int32_t index) { return index == 37 ? 2 : (index == 129 || index == 130) ? 100 : 0; };
  }
  void TearDown() override {
    InstallPlayer(nullptr);
    InputState = Game_InputState();
    ControlServices = ControlServiceHooks();
    MapWorld::TearDown();
  }

  // The player standing on half cell (x, y) of the entered map.
  void Place(int32_t x, int32_t y, int16_t facing = 2) {
    // Each call makes and installs a new player, so a test can enter a new map and place again.
    player_ = std::make_unique<Game_Player>();
    InstallPlayer(player_.get());
    player_->x = x;
    player_->y = y;
    // The fine position counts 64 units per half cell and is set to match x and y, so the player
    // starts standing rather than in mid-move.
    player_->fineX = x * 64;
    player_->fineY = y * 64;
    player_->direction = facing;
  }

  // One frame: from behaviour version 231 on the control runs twice, before and after the interpreters.
  void Frame() {
    // In two-call mode the first call passes (false, true) and the second (true, false): the two
    // flags that one-call mode passes together.
    if (twoCalls_) {
      player_->UpdateControl(false, true);
      player_->UpdateControl(true, false);
    } else {
      player_->UpdateControl(true, true);
    }
  }

  // One input step in `dir`, then frames until the player stands again.
  void Walk(int32_t dir) {
    // Input is held for one frame, enough to start one step. It is then cleared so the following
    // frames finish that step without starting another.
    InputState.direction8 = dir;
    Frame();
    InputState.direction8 = 0;
    // The 200-frame cap ends the loop if the step never ends, and the assert then fails.
    for (int i = 0; i < 200 && player_->IsMoving(); ++i) Frame();
    ASSERT_FALSE(player_->IsMoving());
  }

  std::unique_ptr<Game_Player> player_;
  bool twoCalls_ = false;
};

// Standing on a player-contact event starts nothing, and stepping right off it starts nothing.
// Stepping left back onto half cell 4 starts it. Both frame modes must agree, and each pass enters
// the map afresh.
TEST_F(PlayerFrames, APlayerContactEventUnderThePlayerStartsOnlyAfterAStep) {
  for (bool twoCalls : {false, true}) {
    SCOPED_TRACE(twoCalls ? "two calls a frame" : "one call a frame");
    twoCalls_ = twoCalls;
    MapPlan plan;
    Game_MapEventData event = EventAt(1, 2, 1, "a.png", kPassThrough);  // half cell (4, 2)
    event.pages[0].trigger = EventTrigger::PlayerContact;
    plan.events = {event};
    EnterMap(plan);
    Place(4, 2);
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_FALSE(MapState.events[0].startRequest);  // standing on it starts nothing
    Walk(6);
    EXPECT_FALSE(MapState.events[0].startRequest);
    Walk(4);
    EXPECT_TRUE(MapState.events[0].startRequest);
  }
}

// An event-contact page beside a standing player starts on the next frame; once its command list
// is emptied, it does not.
TEST_F(PlayerFrames, AnEventContactEventBesideAStandingPlayerStarts) {
  MapPlan plan;
  Game_MapEventData event = EventAt(1, 2, 1, "a.png");
  event.pages[0].trigger = EventTrigger::EventContact;
  plan.events = {event};
  EnterMap(plan);
  Place(5, 2);  // one half cell beside (4, 2)
  Frame();
  EXPECT_TRUE(MapState.events[0].startRequest);
  // A page without commands never asks to start.
  MapState.events[0].startRequest = false;
  MapState.events[0].commands.clear();
  Frame();
  EXPECT_FALSE(MapState.events[0].startRequest);
}

// The player at half cell 5 faces right toward tile (3, 1), half cell 6, and the clerk at 8 stands
// beyond it. With the counter flag the decide key starts the clerk across the tile; with BlockAll
// alone it does not. With playerControlEnable[0] cleared it starts nothing.
TEST_F(PlayerFrames, TheDecideKeyReachesAnEventBehindACounter) {
  for (bool counter : {true, false}) {
    MapPlan plan;
    plan.cells = {{0, 3, 1, 1}};  // tile (3, 1): base chip 1, flag index 33
    plan.flags[33] = counter ? (TileFlags::Counter | TileFlags::BlockAll) : TileFlags::BlockAll;
    Game_MapEventData clerk = EventAt(1, 4, 1, "a.png");  // half cell (8, 2), one tile behind
    clerk.pages[0].trigger = EventTrigger::DecideKey;
    plan.events = {clerk};
    EnterMap(plan);
    Place(5, 2, 6);
    Frame();
    EXPECT_FALSE(MapState.events[0].startRequest);
    InputState.decideNew = 1;
    Frame();
    EXPECT_EQ(MapState.events[0].startRequest, counter);
    InputState.decideNew = 0;
    // The decide key's enable flag switches it off.
    MapState.events[0].startRequest = false;
    InputState.playerControlEnable[0] = 0;
    InputState.decideNew = 1;
    Frame();
    EXPECT_FALSE(MapState.events[0].startRequest);
    // Reset so the cleared enable flag does not carry into the next pass.
    InputState = Game_InputState();
  }
}

// x and y change on the frame a step begins, so one frame shows its target. In these cases index 4
// cuts the down part of an input, 5 the left part and 6 the right. A down-left input with one part
// cut steps along the other, and a straight input whose only part is cut stays.
TEST_F(PlayerFrames, InputStepsFollowTheEnableFlagsAndTheBlockingRules) {
  struct Case {
    const char* name;
    int32_t input;
    int disabled;  // playerControlEnable index switched off, -1 none
    int32_t dx, dy;
  };
  const Case cases[] = {
      {"down-left", 1, -1, -1, 1},
      {"down-left with left disabled steps down", 1, 5, 0, 1},
      {"down-left with down disabled steps left", 1, 4, -1, 0},
      {"up-right with both disabled stays", 9, 3, 1, 0},
      {"right disabled", 6, 6, 0, 0},
      {"up", 8, -1, 0, -1},
  };
  for (const Case& c : cases) {
    EnterMap(MapPlan());
    Place(4, 4);
    InputState = Game_InputState();
    if (c.disabled >= 0) InputState.playerControlEnable[c.disabled] = 0;
    InputState.direction8 = c.input;
    Frame();
    EXPECT_EQ(player_->x, 4 + c.dx) << c.name;
    EXPECT_EQ(player_->y, 4 + c.dy) << c.name;
  }
  // A running event blocks input.
  EnterMap(MapPlan());
  Place(4, 4);
  InputState = Game_InputState();
  // With the main interpreter running, a down input leaves y at 4.
  ControlServices.mainInterpreterRunning = [] { return true; };
  InputState.direction8 = 2;
  Frame();
  EXPECT_EQ(player_->y, 4);
}

// GatherFollowers sets all five followers on the player, and frames without input keep them there.
// After n steps, follower k stands where the player stood 2k steps earlier, or on the starting
// cell while n is below 2k. For example, after step 5 follower 2 stands at trail[1].
TEST_F(PlayerFrames, FollowerKReplaysTheStepKTimesSpacingBackAndNothingAfterGathering) {
  EnterMap(MapPlan());
  Place(2, 1);
  player_->GatherFollowers();
  for (int i = 0; i < 10; ++i) Frame();
  for (const Game_Character& f : player_->followers) {
    EXPECT_EQ(f.x, 2);
    EXPECT_EQ(f.y, 1);
  }
  const int32_t steps[] = {6, 6, 2, 2, 6, 6, 2, 2, 6};
  std::vector<std::pair<int32_t, int32_t>> trail = {{2, 1}};
  for (int32_t dir : steps) {
    Walk(dir);
    trail.emplace_back(player_->x, player_->y);
    const size_t n = trail.size() - 1;  // steps made
    for (size_t k = 1; k <= 5; ++k) {
      // trail[0] is the start and trail[n] is the cell after step n.
      const auto expected = n >= 2 * k ? trail[n - 2 * k] : trail[0];
      const Game_Character& f = player_->followers[k - 1];
      EXPECT_EQ(std::make_pair(f.x, f.y), expected) << "follower " << k << " after step " << n;
    }
  }
  // Five right steps and four down steps from (2, 1) end at (7, 5). Follower 2 then stands 4 steps
  // back, at trail[5].
  EXPECT_EQ(std::make_pair(player_->x, player_->y), std::make_pair(7, 5));
  EXPECT_EQ(std::make_pair(player_->followers[1].x, player_->followers[1].y), trail[5]);
  EXPECT_EQ(player_->stepHistory.size(), 100u);  // the history keeps its length
}

// The first BeginWrite(true) pass only measures, and its end position sizes the second, real pass.
// overflow staying false shows that the measured size held everything written.
std::vector<uint8_t> SectionBytes(const Game_Player& p) {
  GameSaveStream.saveFormatVersion = kSaveVersion;
  GameSaveStream.BeginWrite(true);
  p.WriteState();
  const int32_t size = GameSaveStream.position;
  GameSaveStream.BeginWrite(false, size);
  p.WriteState();
  EXPECT_FALSE(GameSaveStream.overflow);
  return GameSaveStream.buffer;
}

// A measuring pass alone, giving the bytes one character record takes under kSaveVersion. The
// damaged-count offsets below are built from it.
int32_t CharacterRecordSize(const Game_Character& c) {
  GameSaveStream.saveFormatVersion = kSaveVersion;
  GameSaveStream.BeginWrite(true);
  c.WriteState();
  return GameSaveStream.position;
}

// Writes v little-endian, low byte first: 3 gives 03 00 00 00 and -1 gives FF FF FF FF.
void PutInt32(std::vector<uint8_t>& bytes, size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

// A position equal to the size after reading shows the reader consumed the section exactly.
// Writing the read player again must give the same bytes.
TEST_F(PlayerFrames, ThePlayerSectionRoundTrips) {
  Game_Player p;
  p.x = 7;
  p.followers[2].x = 5;
  p.followers[4].SetGraphicName("f.png");
  p.followersFrozen = true;
  p.stepped = true;
  p.stepHistory = {6, 2, 0, 4};
  p.pixelHistoryX = {1, -2, 3};
  p.pixelHistoryY = {0, 5, -6};
  const std::vector<uint8_t> bytes = SectionBytes(p);
  GameSaveStream.Fill(bytes);
  GameSaveStream.saveFormatVersion = kSaveVersion;
  Game_Player read;
  ASSERT_TRUE(read.ReadState());
  EXPECT_EQ(GameSaveStream.position, GameSaveStream.size);
  EXPECT_EQ(read.x, 7);
  ASSERT_EQ(read.followers.size(), 5u);
  EXPECT_EQ(read.followers[2].x, 5);
  EXPECT_EQ(read.followers[4].graphicName, "f.png");
  EXPECT_EQ(read.followers[3].id, -6);
  EXPECT_TRUE(read.followersFrozen);
  EXPECT_TRUE(read.stepped);
  EXPECT_EQ(read.stepHistory, p.stepHistory);
  EXPECT_EQ(read.pixelHistoryX, p.pixelHistoryX);
  EXPECT_EQ(read.pixelHistoryY, p.pixelHistoryY);
  EXPECT_EQ(SectionBytes(read), bytes);
}

// The section holds the player's own character record, the follower count as int32, five follower
// records, 2 more bytes, the step count with 4 bytes per entry, and then the pixel counts. With
// two steps, pixelCountAt is stepCountAt + 4 + 2 x 4. Each damaged count must make ReadState fail,
// set overflow and leave five followers.
TEST_F(PlayerFrames, DamagedCountsAreRefusedAndFiveFollowersRemain) {
  Game_Player p;
  p.stepHistory = {6, 2};
  p.pixelHistoryX = {1};
  p.pixelHistoryY = {2};
  const std::vector<uint8_t> good = SectionBytes(p);
  const size_t followerCountAt = static_cast<size_t>(CharacterRecordSize(p));
  const size_t stepCountAt = followerCountAt + 4 + 5 * static_cast<size_t>(CharacterRecordSize(p.followers[0])) + 2;
  const size_t pixelCountAt = stepCountAt + 4 + 2 * 4;
  struct Case {
    const char* name;
    size_t at;
    int32_t value;
  };
  // A pixel count of 2 against the 1 entry written, or a count such as 0x40000000, asks for more
  // bytes than remain.
  const Case cases[] = {
      {"three followers", followerCountAt, 3},
      {"six followers", followerCountAt, 6},
      {"a negative follower count", followerCountAt, -1},
      {"a huge follower count", followerCountAt, 0x7FFFFFFF},
      {"a step history beyond the bytes left", stepCountAt, 1000000},
      {"a negative step history", stepCountAt, -5},
      {"a pixel history beyond the bytes left", pixelCountAt, 2},
      {"a huge pixel history", pixelCountAt, 0x40000000},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    PutInt32(bytes, c.at, c.value);
    GameSaveStream.Fill(bytes);
    GameSaveStream.saveFormatVersion = kSaveVersion;
    Game_Player read;
    EXPECT_FALSE(read.ReadState()) << c.name;
    EXPECT_TRUE(GameSaveStream.overflow) << c.name;
    EXPECT_EQ(read.followers.size(), 5u) << c.name;
  }
  // Cut short anywhere: refused.
  for (size_t cut = 0; cut < good.size(); cut += 7) {
    // Prefixes of 0, 7, 14 and so on bytes, each shorter than the full section.
    GameSaveStream.Fill(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)));
    GameSaveStream.saveFormatVersion = kSaveVersion;
    Game_Player read;
    EXPECT_FALSE(read.ReadState()) << cut;
  }
}

}  // namespace
}  // namespace map_test
