/*
 * Checks the values Game_Environment starts with for a given data version, how
 * SetTransitionGraphic keeps or forgets a rule-image transition, and how DrawTransition starts a
 * pending transition and ends one that has run out.
 */
#include "runtime/game/game_environment.h"

#include <gtest/gtest.h>

namespace {

TEST(GameEnvironment, StartsWithThePartsValues) {
  Game_Environment fresh = Game_Environment::ForDataVersion(250);
  EXPECT_EQ(fresh.sceneMode, SCENE_MODE_TITLE);
  EXPECT_EQ(fresh.plainFade, 1);
  EXPECT_EQ(fresh.transitionCountdown, 20);
  EXPECT_EQ(fresh.confineMouse, 1);
  EXPECT_EQ(fresh.activeTransitionKind, -1);
  EXPECT_EQ(fresh.mapDrawValues[5], -99999);
  EXPECT_EQ(fresh.textCompatibilityValues[0], 0);
  // Data version 202 starts the text compatibility values at 1 and -1, where version 250 starts
  // the first at 0.
  Game_Environment old = Game_Environment::ForDataVersion(202);
  EXPECT_EQ(old.textCompatibilityValues[0], 1);
  EXPECT_EQ(old.textCompatibilityValues[1], -1);
}

TEST(GameEnvironment, TransitionSettingsKeepOrForgetTheRuleImage) {
  Game_Environment e = Game_Environment::ForDataVersion(250);
  e.ruleImageName = "Data/Rule/wipe.png";
  e.plainFade = 0;
  e.transitionDuration = 45;
  e.transitionOption = 2;
  // After a device reset: the rule image again, duration and option untouched.
  e.SetTransitionGraphic(-2, 0, 0);
  EXPECT_EQ(e.ruleImageName, "Data/Rule/wipe.png");
  EXPECT_EQ(e.transitionDuration, 45);
  EXPECT_EQ(e.transitionOption, 2);
  EXPECT_EQ(e.plainFade, 0);
  // A plain fade of 30 forgets the rule image.
  e.SetTransitionGraphic(-1, 30, 0);
  EXPECT_EQ(e.ruleImageName, "");
  EXPECT_EQ(e.plainFade, 1);
  EXPECT_EQ(e.transitionDuration, 30);
  EXPECT_EQ(e.transitionOption, 0);
  EXPECT_EQ(e.ruleGraph, 0);
}

TEST(GameEnvironment, ARunOutTransitionEndsAndAStartCapturesTheScreen) {
  Game_Environment e = Game_Environment::ForDataVersion(250);
  e.TransitionActive = 1;
  e.TransitionStart = 1;
  e.ScreenFrozen = 1;
  e.activeTransitionTotal = 30;
  // With a start pending and remaining at -1, DrawTransition clears the start and frozen flags and
  // loads both countdown and remaining from the total, here 30.
  e.transitionRemaining = -1;
  e.DrawTransition();
  EXPECT_EQ(e.TransitionStart, 0);
  EXPECT_EQ(e.ScreenFrozen, 0);
  EXPECT_EQ(e.transitionCountdown, 30);
  EXPECT_EQ(e.transitionRemaining, 30);
  // The start flag is now 0, so remaining below zero ends the transition and resets kind and rule
  // graph to -1.
  e.transitionRemaining = -10;
  e.activeTransitionKind = 1;
  e.DrawTransition();
  EXPECT_EQ(e.TransitionActive, 0);
  EXPECT_EQ(e.activeTransitionKind, -1);
  EXPECT_EQ(e.activeRuleGraph, -1);
}

}  // namespace
