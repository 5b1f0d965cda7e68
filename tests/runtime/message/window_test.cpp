// The message and choice windows stepped frame by frame against a recording host, the request record and a
// waiting interpreter: what opens when, what is drawn, which keys close what, and what the interpreter gets back.
#include "runtime/input/input_state.h"
#include "runtime/interpreter/event_interpreter.h"
#include "runtime/interpreter/message_window_seam.h"
#include "runtime/message/choice_window.h"
#include "runtime/message/message_window.h"
#include "runtime/message/text_resources.h"
#include "runtime/message/window_requests.h"
#include "runtime/text/text_code_expansion.h"
#include "tests/runtime/message/recording_text_host.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <sstream>

namespace {

// Distinct sound numbers, placed in variables 17 to 19 in SetUp, let host.sounds tell the decide,
// select and cancel sounds apart.
constexpr int kDecideSound = 10, kSelectSound = 11, kCancelSound = 12;

std::string Expand(const std::string& text) {
  return ExpandTextCodes(text, 0, 0, 0, false, false, nullptr, nullptr, false);
}

class WindowTest : public ::testing::Test {
 protected:
  RecordingTextHost host;
  Game_EventInterpreter waiter;
  std::unique_ptr<Game_MessageWindow> message;
  std::unique_ptr<Game_ChoiceWindow> choice;
  // A reference to the shared request record: tests put requests in through it and read back what
  // the windows wrote to it.
  Interpreter_MessageWindow& record = MessageWindow();

  void SetUp() override {
    InstallTextHost(&host);
    host.installed = {"Meiryo"};
    host.bytes[14] = 1;
    // Tests overwrite single entries of this map before Say or Offer to vary the windows; the map
    // is rebuilt for every test.
    host.variables = {{1, -1}, {2, -1}, {3, -1}, {4, -1}, {5, 320}, {6, 137}, {8, 20}, {9, 3000}, {10, 0},
                      {14, 1}, {17, kDecideSound}, {18, kSelectSound}, {19, kCancelSound}, {23, 10}};
    // Each window image row has a file and a pattern count, and graphFiles gives the file sizes:
    // the 32x96 cursor with 3 patterns gives the 32x32 cells the wait cursor tests check.
    host.windowImages = {{0, {"cursor.png", 3}}, {1, {"skin.png", 0}}, {2, {"choice.png", 2}}};
    host.graphFiles = {{"cursor.png", {32, 96}}, {"skin.png", {48, 48}}, {"choice.png", {24, 48}}};
    // Resources are reset and the family chosen before Build, so the windows are made after fonts
    // exist.
    TextResources = Game_TextResources();
    TextResources.ChooseFontFamilyForLanguage();
    record.Clear();
    InputState = Game_InputState();
    Build();
  }
  void TearDown() override {
    choice.reset();
    message.reset();
    record.Clear();
    InputState = Game_InputState();
    InstallTextHost(nullptr);
    TextResources = Game_TextResources();
  }
  void Build() {
    // The old windows are destroyed, the choice before the message as in TearDown, before the new
    // ones are made, so Build can be called again within a test.
    choice.reset();
    message.reset();
    message = std::make_unique<Game_MessageWindow>();
    choice = std::make_unique<Game_ChoiceWindow>();
  }

  // Each test sets messageWait itself after the request, and later reads its clearing as the sign
  // that the windows released the waiter.
  void Say(const std::string& text) {
    record.ShowMessage(waiter, Expand(text));
    waiter.messageWait = true;
  }
  void Offer(const std::vector<std::string>& texts, int32_t cancel = -1, int32_t options = 0, int32_t count = -1,
             bool withMessage = false) {
    std::array<std::string, kMaxChoices> array;
    for (size_t k = 0; k < texts.size(); ++k) array[k] = Expand(texts[k]);
    // The count defaults to the number of texts; a count given separately lets the host's choice
    // count differ from the texts passed in.
    const int32_t n = count < 0 ? static_cast<int32_t>(texts.size()) : count;
    host.choices = n;
    record.SetChoicesBelongToMessage(withMessage);
    // Index 3 here is where the answer lands, which Result reads back; array entries past the
    // given texts stay empty.
    record.ShowChoices(waiter, 3, array, texts.size(), n, cancel, options);
    waiter.messageWait = true;
  }
  // One frame as the map scene runs it; the input given is this frame's only.
  void Frame() {
    choice->UpdateChoice();
    message->UpdateMessage();
    // The log is cleared between update and draw, so after Frame it holds only this frame's draws.
    host.log.clear();
    message->DrawMessage();
    choice->DrawChoice();
    // Input is cleared after the frame, so a key set before Frame acts in that one frame only.
    InputState = Game_InputState();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  // Frames until the list answers to keys (opened, its delay over).
  void OpenList() {
    // At most 10 frames pass, and the assert fails the test if the list never opens within them.
    for (int i = 0; i < 10 && !(choice->open && choice->openingDelay <= 0); ++i) Frame();
    ASSERT_TRUE(choice->open);
  }
  bool Logged(const std::string& line) const {
    return std::find(host.log.begin(), host.log.end(), line) != host.log.end();
  }
  // The stretched draws of graphs in `pieces` (after the whole image).
  std::vector<std::string> PieceDraws(const std::vector<int32_t>& pieces) const {
    // Entry 0 of pieces is the whole image and is skipped by starting at 1; a line counts when it
    // ends in " g" followed by a piece's handle and is longer than that tag.
    std::vector<std::string> out;
    for (const auto& line : host.Draws("graph")) {
      for (size_t k = 1; k < pieces.size(); ++k) {
        const std::string tag = " g" + std::to_string(pieces[k]);
        if (line.size() > tag.size() && line.compare(line.size() - tag.size(), tag.size(), tag) == 0) {
          out.push_back(line);
        }
      }
    }
    return out;
  }
  // In these tests the answer read back is the cursor index plus 2 (the first choice gives 2, the
  // second 3), and the cancel index passes the same way.
  int32_t Result() const { return waiter.branchResults[3]; }
};

TEST_F(WindowTest, OpeningDelayHoldsTheTextThenTheRevealStartsAFrameLater) {
  // With these values the expected vectors show three frames with no draw pass, the first drawn
  // frame still at reveal 0, then a reveal of 2 more each frame.
  host.variables[9] = 60;  // two units a frame
  host.variables[10] = 3;
  Say("Hello");
  std::vector<bool> drawPass;
  std::vector<double> reveal;
  for (int frame = 1; frame <= 6; ++frame) {
    Frame();
    // The "blend 0 255" line marks a frame in which the message was drawn.
    drawPass.push_back(Logged("blend 0 255"));
    reveal.push_back(message->text.revealCount);
  }
  EXPECT_EQ(drawPass, (std::vector<bool>{false, false, false, true, true, true}));
  EXPECT_EQ(reveal, (std::vector<double>{0, 0, 0, 0, 2, 4}));
  EXPECT_TRUE(record.messageOpen);
}

TEST_F(WindowTest, AKeyWaitGoesOnAtAPressWithoutClosing) {
  // The "\!" code stops the reveal after "AB" until a key, then "CD" follows in the same window.
  Say("AB\\!CD");
  Frames(3);
  EXPECT_EQ(host.DrawnText(), "AB");
  EXPECT_EQ(message->waitCursorShown, 1);
  EXPECT_FALSE(host.Draws("rect").empty()) << "the wait cursor shows while the key wait holds";
  InputState.decideNew = 1;
  Frame();
  EXPECT_EQ(host.DrawnText(), "ABCD");
  EXPECT_TRUE(record.Showing());
  EXPECT_TRUE(waiter.messageWait);
  Frames(3);
  EXPECT_TRUE(record.messageFullyShown);
  EXPECT_TRUE(record.Showing()) << "a fully shown message waits for its own key";
  // Cancel closes a fully shown message just as decide does; the waiter is released in the same
  // frame.
  InputState.cancelNew = 1;
  Frame();
  EXPECT_FALSE(record.Showing());
  EXPECT_FALSE(waiter.messageWait);
  EXPECT_EQ(message->open, 0);
  Frame();
  EXPECT_FALSE(record.messageOpen) << "events see the message closed from the next update";
}

TEST_F(WindowTest, AnEmptyMessageOpensWithASpaceAndWaits) {
  // A message of a single space still opens, shows its wait cursor and holds the waiter for as
  // long as no key comes.
  Say(" ");
  Frames(20);
  EXPECT_EQ(message->open, 1);
  EXPECT_EQ(message->waitCursorShown, 1);
  EXPECT_TRUE(waiter.messageWait);
  InputState.decideNew = 1;
  Frame();
  EXPECT_FALSE(waiter.messageWait);
}

TEST_F(WindowTest, AnAutoCloseMarkerAndTheCloseRequestCloseTheMessage) {
  // The "\^" code closes the message once it is revealed, without any key.
  Say("Bye\\^");
  Frames(3);
  EXPECT_FALSE(record.Showing());
  EXPECT_FALSE(waiter.messageWait);

  Say("Stay");
  Frame();
  // The close request is set between frames, so the next update closes the message.
  record.closeMessageRequest = true;
  Frame();
  EXPECT_FALSE(record.Showing());
  EXPECT_FALSE(waiter.messageWait);
}

TEST_F(WindowTest, ChoicesThatFollowHideTheWaitCursorAndCloseTheMessageWithTheList) {
  Say("Q");
  Offer({"a", "b", "c"}, -1, 0, -1, true);
  bool cursorSeen = false;
  for (int i = 0; i < 10 && !(choice->open && choice->openingDelay <= 0); ++i) {
    Frame();
    // Rect draws come only from the wait cursor here, so any rect draw while the list opens would
    // mean the cursor showed.
    cursorSeen = cursorSeen || !host.Draws("rect").empty();
    if (!choice->open) {
      // The record's cursor stays at -1 until the list opens.
      EXPECT_EQ(record.cursor, -1) << "the list waits for the message";
    }
  }
  ASSERT_TRUE(choice->open);
  EXPECT_FALSE(cursorSeen);
  EXPECT_EQ(message->waitCursorShown, 0);
  InputState.decideNew = 1;  // not the message's key: the list takes it
  Frame();
  EXPECT_EQ(Result(), 2);
  EXPECT_FALSE(waiter.messageWait);
  // The decide key answers the list with the first choice, 2, and the message goes in the same
  // frame, after the list.
  EXPECT_TRUE(record.messageText.empty()) << "the message closes in the same frame, after the list";
  EXPECT_EQ(message->open, 0);
  EXPECT_EQ(host.sounds, std::vector<int>{kDecideSound});
}

TEST_F(WindowTest, AListAfterAMessageWaitsForTheRevealAndTheMessageDelay) {
  host.variables[9] = 30;  // one unit a frame
  host.variables[10] = 2;
  Say("ABCDEF");
  Offer({"a", "b"}, -1, 0, -1, true);
  int frames = 0;
  // The loop is capped at 40 frames so a list that never opens fails the check below instead of
  // hanging.
  while (!(choice->open && choice->openingDelay <= 0) && frames < 40) {
    Frame();
    ++frames;
  }
  // 2 frames of the message's delay, 6 of reveal, the list opening, then its own delay of 2.
  EXPECT_GE(frames, 2 + 6 + 1 + 2);
  EXPECT_LT(frames, 40);
}

TEST_F(WindowTest, AMouseClickClosesOnlyWhenTheGameAcceptsTheMouse) {
  // Variable 73 sets whether the game accepts the mouse: with 0 a left click neither closes the
  // message nor answers the list.
  for (int accepted : {0, 1}) {
    SCOPED_TRACE(accepted);
    host.variables[73] = accepted;
    Say("Hi");
    Frames(3);
    InputState.mouseNew[0] = 1;
    Frame();
    EXPECT_EQ(record.Showing(), accepted == 0);

    record.Clear();
    // Both the record and the message are cleared so the list part of each round starts with no
    // window open.
    message->ClearMessage();
    Offer({"one", "two", "three"});
    OpenList();
    // The margin m is 40% of the tile, rounded down; the pointer in variables 71 and 72 is placed
    // 5 past the left margin and halfway down the second line, so it points at the second choice.
    const int m = host.tile * 4 / 10;
    host.variables[71] = choice->boxX + m + 5;
    host.variables[72] = choice->boxY + choice->text.lineTops[1] + m + 2 + choice->text.lineHeights[1] / 2;
    InputState.mouseNew[0] = 1;
    Frame();
    if (accepted) {
      EXPECT_EQ(Result(), 3);  // the pointed line, the second choice
    } else {
      EXPECT_TRUE(choice->open);
      choice->ClearChoice();
    }
    record.Clear();
    // The answer is reset so the second round cannot pass on the first round's value.
    waiter.branchResults[3] = 0;
  }
}

TEST_F(WindowTest, ARightClickCancelsWhenCancelIsAllowed) {
  host.variables[73] = 1;
  // Cancel index 1 allows cancelling, so a right click answers 3, the cancel's answer, and plays
  // only the cancel sound.
  Offer({"one", "two"}, 1);
  OpenList();
  InputState.mouseNew[1] = 1;
  Frame();
  EXPECT_EQ(Result(), 3);
  EXPECT_EQ(host.sounds, std::vector<int>{kCancelSound});
}

TEST_F(WindowTest, WaitCursorOf32By96WithThreePatternsCyclesEvery15Frames) {
  Say("x");
  Frames(2);
  std::vector<std::string> rows;
  for (int i = 0; i < 30; ++i) {
    Frame();
    const auto draws = host.Draws("rect");
    ASSERT_EQ(draws.size(), 1u);
    // The fields of a rect line are the kind, the screen x and y, the source x and y, and the
    // width and height; the source y picks the pattern.
    std::istringstream fields(draws[0]);
    std::string kind;
    int x, y, sx, sy, w, h;
    fields >> kind >> x >> y >> sx >> sy >> w >> h;
    EXPECT_EQ(x, 320 - 16);
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 32);
    rows.push_back(std::to_string(sy));
  }
  // Every row matches the one 15 frames later: 3 patterns shown for 5 frames each.
  for (int i = 0; i + 15 < 30; ++i) EXPECT_EQ(rows[i], rows[i + 15]) << i;
  std::string firstCycle;
  for (int i = 0; i < 15; ++i) firstCycle += rows[i] + " ";
  // The counter stood at 3 after the two frames before: each pattern shows for five frames.
  EXPECT_EQ(firstCycle, "0 0 32 32 32 32 32 64 64 64 64 64 0 0 0 ");
}

TEST_F(WindowTest, TheWaitCursorBlendsJustBelowOpaqueOnlyInSoftwareDrawing) {
  for (bool software : {true, false}) {
    // The first logged line of a frame is the blend mode set for the wait cursor: just below
    // opaque only when drawing in software.
    host.softwareDrawing = software;
    Say("x");
    Frames(3);
    ASSERT_FALSE(host.log.empty());
    EXPECT_EQ(host.log.front(), software ? "blend 1 254" : "blend 0 255");
    // The decide key closes the message so the next round starts a new one.
    InputState.decideNew = 1;
    Frame();
  }
}

TEST_F(WindowTest, TheWaitCursorAtDoubleScaleIsCutAndStretched) {
  // At scale 2 the first 32x32 cell is cut out as a derived graph and drawn stretched to 64x64.
  host.scale = 2;
  host.variables[2] = 100;
  Say("x");
  Frames(3);
  const auto derives = host.Draws("derive");
  ASSERT_EQ(derives.size(), 1u);
  EXPECT_EQ(derives[0].substr(0, 16), "derive 0 0 32 32");
  ASSERT_FALSE(host.Draws("graph").empty());
  // x from (320 - 16) x 2, y from min(480 x 14.5 / 15, 100 + 137) x 2, down by 96 x 2 / 3.
  EXPECT_EQ(host.Draws("graph")[0].substr(0, 22), "graph 608 474 672 538 ");
}

TEST_F(WindowTest, ReloadingTheImagesDuringAMessageOpensItAgainFromItsStart) {
  host.variables[9] = 60;
  Say("Hello there");
  Frames(4);
  ASSERT_GT(message->text.revealCount, 4);
  // Reloading the images closes the window but keeps the message text in the record.
  message->LoadWaitCursorImage();
  EXPECT_EQ(message->open, 0);
  EXPECT_FALSE(record.messageText.empty());
  Frame();
  // The next frame opens it again with the reveal back at 0 and no text drawn yet.
  EXPECT_EQ(message->open, 1);
  EXPECT_EQ(message->text.revealCount, 0);
  EXPECT_EQ(host.DrawnText(), "");
}

TEST_F(WindowTest, UpFromTheFirstChoiceSelectsTheLastNonEmptyOne) {
  // Empty texts are skipped by the cursor: up from 0 wraps to 2, the last non-empty one, and down
  // from 2 passes the empty 3 and wraps to 0.
  Offer({"a", "", "c", ""});
  OpenList();
  EXPECT_EQ(choice->cursorIndex, 0);
  InputState.direction4New = 8;
  Frame();
  EXPECT_EQ(record.cursor, 2);
  InputState.direction4New = 2;
  Frame();
  EXPECT_EQ(record.cursor, 0) << "down skips the empty last choice and wraps";
  // Each move plays the select sound once.
  EXPECT_EQ(host.sounds, (std::vector<int>{kSelectSound, kSelectSound}));
}

TEST_F(WindowTest, AnInitialCursorOnAnEmptyChoiceMovesToTheNextNonEmptyOne) {
  // Variable 7 gives the initial cursor; here it points at the empty second choice, so the cursor
  // goes on to 2.
  host.variables[7] = 1;
  Offer({"a", "", "c"});
  OpenList();
  EXPECT_EQ(choice->cursorIndex, 2);
  EXPECT_EQ(host.variables[7], 0) << "the initial cursor is used once";
}

TEST_F(WindowTest, DecideAndCancelInOneFrameAnswerWithTheCursorAndPlayBothSounds) {
  // Cancel is allowed with index 2 and the cursor is moved to 1, so the answer 3 comes from the
  // cursor, not from the cancel, which would give 4.
  Offer({"a", "b", "c"}, 2);
  OpenList();
  InputState.direction4New = 2;
  Frame();
  InputState.decideNew = 1;
  InputState.cancelNew = 1;
  host.sounds.clear();
  Frame();
  EXPECT_EQ(Result(), 3);
  // Both sounds play in one frame, decide before cancel.
  EXPECT_EQ(host.sounds, (std::vector<int>{kDecideSound, kCancelSound}));
  EXPECT_FALSE(waiter.messageWait);
}

TEST_F(WindowTest, CancelIsIgnoredWhenTheListCannotBeCancelled) {
  // With cancel index -1 the cancel key is ignored: the list stays open, the waiter waits and no
  // sound plays.
  Offer({"a", "b"}, -1);
  OpenList();
  InputState.cancelNew = 1;
  Frame();
  EXPECT_TRUE(choice->open);
  EXPECT_TRUE(waiter.messageWait);
  EXPECT_TRUE(host.sounds.empty());
}

TEST_F(WindowTest, LeftRightAndTheCloseRequestEndTheListWhenTheirOptionsAllowIt) {
  struct Case {
    int32_t options;
    // A close request answers with the cursor even without an option (3 for the second choice),
    // while left and right end the list only with their option and then answer 100 and 101.
    int key;  // 0 left, 1 right, 2 close request
    bool closes;
    int32_t result;
    std::vector<int> sounds;
  } cases[] = {
      {kChoiceLeftEnds, 0, true, 100, {kCancelSound}},  {0, 0, false, 0, {}},
      {kChoiceRightEnds, 1, true, 101, {kCancelSound}}, {kChoiceLeftEnds, 1, false, 0, {}},
      {kChoiceCloseAnswers, 2, true, 102, {}},          {0, 2, true, 3, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.options) + " key " + std::to_string(c.key));
    waiter.branchResults[3] = 0;
    host.sounds.clear();
    Offer({"a", "b"}, -1, c.options);
    OpenList();
    InputState.direction4New = 2;  // the cursor on the second choice
    Frame();
    host.sounds.clear();
    if (c.key == 0) InputState.directionNew[2] = 1;
    if (c.key == 1) InputState.directionNew[3] = 1;
    if (c.key == 2) record.closeChoiceRequest = true;
    Frame();
    EXPECT_EQ(!choice->open, c.closes);
    EXPECT_EQ(Result(), c.result);
    EXPECT_EQ(host.sounds, c.sounds);
    // Both windows and the record are cleared and one frame is run so the next case starts with
    // nothing open.
    choice->ClearChoice();
    record.Clear();
    Frame();
  }
}

TEST_F(WindowTest, TheSkinFadesInBeforeTheCursorShowsUnlessTheWindowIsHidden) {
  for (int show : {0, 1}) {
    SCOPED_TRACE(show);
    // Variable 14 decides whether the skin is drawn; the cursor's draws are counted in the same
    // frames either way.
    host.variables[14] = show;
    Offer({"a", "b"});
    std::vector<int> skin, cursor;
    for (int i = 0; i < 9; ++i) {
      Frame();
      // A drawn skin or cursor counts 9 piece draws in a frame, one for each piece after the whole
      // image.
      skin.push_back(static_cast<int>(PieceDraws(choice->skinPieces).size()));
      cursor.push_back(static_cast<int>(PieceDraws(choice->cursorPieces).size()));
    }
    if (show == 0) {
      EXPECT_EQ(skin, std::vector<int>(9, 0));
      // The cursor shows from the first frame the list is drawn (its text waits out the opening delay).
      EXPECT_EQ(cursor, std::vector<int>(9, 9));
    } else {
      // The opening frame and the delay of 4, then the fade at +64 a frame: the cursor waits for 255.
      EXPECT_EQ(skin, (std::vector<int>{0, 0, 0, 0, 0, 9, 9, 9, 9}));
      EXPECT_EQ(cursor, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 9}));
    }
    choice->ClearChoice();
    record.Clear();
    Frame();
  }
}

TEST_F(WindowTest, SkinRectanglesFollowTheVersionAndTileSize) {
  struct Case {
    int version, tile;
    // The offsets are measured from the box position for the top-left corner, and from the box
    // position plus the content size for the bottom-right.
    int left, top, rightOffset, bottomOffset;  // right - content width - box x, bottom - content height - box y
  } cases[] = {
      {227, 40, 0, 0, 13, 2},  {228, 40, 0, 0, 13, 8}, {229, 40, 0, 0, 13, 8}, {229, 16, -1, 0, -8, -10},
      {229, 32, 0, 0, 3, 2},   {229, 48, 0, 0, 16, 12}, {230, 40, -5, 0, 5, 14},
  };
  // Variables 26 and 27 hold the same values in every case, so only the version and the tile
  // change the rectangles.
  host.variables[26] = 5;
  host.variables[27] = 7;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.version) + " tile " + std::to_string(c.tile));
    host.version = c.version;
    host.tile = c.tile;
    Offer({"ab", "cd"});
    // Six frames are enough for the skin to be drawn in every case, so the 9 draws can be
    // asserted.
    for (int i = 0; i < 6; ++i) Frame();
    const int x = choice->boxX, y = choice->boxY, w = choice->contentWidth, h = choice->contentHeight;
    const int p = choice->skinPieceWidth, q = choice->skinPieceHeight;
    const auto draws = PieceDraws(choice->skinPieces);
    ASSERT_EQ(draws.size(), 9u);
    char expected[96];
    std::snprintf(expected, sizeof expected, "graph %d %d %d %d g%d", x + c.left, y + c.top, x + c.left + p,
                  y + c.top + q, choice->skinPieces[1]);
    EXPECT_EQ(draws[0], expected) << "top-left";
    const int right = x + w + c.rightOffset, bottom = y + h + c.bottomOffset;
    std::snprintf(expected, sizeof expected, "graph %d %d %d %d g%d", right - p, bottom - q, right, bottom,
                  choice->skinPieces[9]);
    // The eighth skin draw must be the bottom-right piece, skinPieces[9].
    EXPECT_EQ(draws[7], expected) << "bottom-right";
    choice->ClearChoice();
    record.Clear();
    Frame();
  }
}

// Fault: positions and margins that events set near the int limits overflowed the window's arithmetic.
TEST_F(WindowTest, ExtremePositionsAreDrawnAtTheIntLimits) {
  // The positions and margins are set near the int limits together with scale 2, so every sum the
  // window computes goes far past the int range.
  host.version = 230;
  host.variables[3] = 2000000000;
  host.variables[26] = 2000000000;
  host.variables[5] = -2000000000;
  host.variables[2] = 2000000000;
  host.variables[6] = 2000000000;
  host.scale = 2;
  Offer({"a"});
  for (int i = 0; i < 6; ++i) Frame();
  const auto draws = PieceDraws(choice->skinPieces);
  ASSERT_EQ(draws.size(), 9u);
  std::istringstream fields(draws[7]);
  std::string kind;
  // The fields are read as 64-bit so a value beyond the int range would still parse and fail the
  // comparison.
  int64_t x1, y1, x2;
  fields >> kind >> x1 >> y1 >> x2;
  // The bottom-right piece's right edge is held at the int maximum.
  EXPECT_EQ(x2, std::numeric_limits<int>::max());
  choice->ClearChoice();
  record.Clear();

  Say("x");
  Frames(3);
  const auto derived = host.Draws("graph");
  ASSERT_FALSE(derived.empty());
  char expected[64];
  std::snprintf(expected, sizeof expected, "graph %d ", std::numeric_limits<int>::min());
  // The message's last graph draw must start at the int minimum.
  EXPECT_EQ(derived.back().rfind(expected, 0), 0u) << derived.back();
}

TEST_F(WindowTest, OldDataWidensTheContentBy26) {
  host.version = 230;
  Offer({"abcd"});
  OpenList();
  // The size under version 230 is the baseline for the comparison with 229.
  const int width = choice->contentWidth, height = choice->contentHeight;
  choice->ClearChoice();
  record.Clear();
  Frame();
  host.version = 229;
  Offer({"abcd"});
  OpenList();
  // Version 229 adds 26 to both the width and the height of the same text.
  EXPECT_EQ(choice->contentWidth, width + 26);
  EXPECT_EQ(choice->contentHeight, height + 26);
}

TEST_F(WindowTest, TheCursorBlinksBetween185And255) {
  Offer({"a"});
  std::vector<int> alphas;
  // 140 frames, one full blink period, so the phase returns to 0 at the end.
  for (int i = 0; i < 140; ++i) {
    Frame();
    alphas.push_back(choice->blinkAlpha);
  }
  EXPECT_EQ(*std::min_element(alphas.begin(), alphas.end()), 185);
  EXPECT_EQ(*std::max_element(alphas.begin(), alphas.end()), 255);
  EXPECT_EQ(choice->blinkPhase, 0) << "the phase returns after 140 frames";
}

TEST_F(WindowTest, AListThatLaysOutNoLineAnswersWithTheCancelResult) {
  Offer({"a", "b"}, 1);
  // Markers only, with host.choices at 0, lay out no line, so the list never opens.
  record.joinedChoices = Expand("\\f[20]");  // markers only: no line
  host.choices = 0;
  Frames(2);
  EXPECT_EQ(choice->open, 0);
  // Cancel index 1 gives the answer 3, and the record's cursor holds 1.
  EXPECT_EQ(Result(), 3);
  EXPECT_EQ(record.cursor, 1) << "events see the cancel result";
}

// Fault: the line heights are kept per choice, the line tops per line laid out: a text with more lines than choices
// (a line feed inside a choice, the last line without its own) had its last line and pointed lines read past the
// heights.
TEST_F(WindowTest, LinesWithoutAHeightCountAsEmpty) {
  // The mouse is accepted so the click below is used.
  host.variables[73] = 1;
  Offer({"a", "c"});
  record.joinedChoices = "a\nb\nc";
  OpenList();
  ASSERT_EQ(choice->text.lineTops.size(), 3u);
  ASSERT_EQ(choice->text.lineHeights.size(), 2u);
  // The content ends at the top of the third line, so that line has no height.
  EXPECT_EQ(choice->contentHeight, choice->text.lineTops[2]);
  const int m = host.tile * 4 / 10;
  host.variables[71] = choice->boxX + m + 5;
  // The pointer sits 2 below the top of the third line, which belongs to no choice.
  host.variables[72] = choice->boxY + choice->text.lineTops[2] + m + 2;
  InputState.mouseNew[0] = 1;
  Frame();
  EXPECT_EQ(Result(), 2) << "the third line is no choice: the cursor stays on the first";
}

// Fault: pattern counts from the database entered 5 x patterns and 3 x patterns in 32 bits.
TEST_F(WindowTest, HugePatternCountsNeitherOverflowNorCrash) {
  // With 3 patterns the counter runs from 0 to 14 and then wraps, matching the 15-frame cycle
  // above; a huge count just steps by one, and a negative count still steps 0 to 1.
  EXPECT_EQ(NextAnimationFrame(1000000000, std::numeric_limits<int32_t>::max()), 1000000001);
  EXPECT_EQ(NextAnimationFrame(14, 3), 0);
  EXPECT_EQ(NextAnimationFrame(0, -7), 1);
  // Both pattern counts are set to the int maximum before the windows are rebuilt, so the images
  // load with them.
  host.windowImages[0].second = std::numeric_limits<int32_t>::max();
  host.windowImages[2].second = std::numeric_limits<int32_t>::max();
  Build();
  // Exactly one report comes, and the cursor pieces end up 0 pixels high.
  ASSERT_EQ(host.reports.size(), 1u) << "the cursor has more divisions than pixels";
  EXPECT_EQ(choice->cursorPieceHeight, 0);
  Say("x");
  // The message still reveals and closes with a key under these counts.
  Frames(40);
  InputState.decideNew = 1;
  Frame();
  EXPECT_FALSE(record.Showing());
  Offer({"a", "b"});
  for (int i = 0; i < 8; ++i) Frame();
  // The list draws no cursor piece but still answers the decide key.
  EXPECT_TRUE(PieceDraws(choice->cursorPieces).empty());
  InputState.decideNew = 1;
  Frame();
  EXPECT_FALSE(record.Showing());
}

TEST_F(WindowTest, ClearingTheRecordClosesBothWindowsAndReleasesTheWaiter) {
  Say("x");
  Offer({"a", "b"}, -1, 0, -1, true);
  Frames(3);
  ASSERT_TRUE(message->open);
  // Clearing both windows empties the record, releases the waiter and resets the requester to -1.
  message->ClearMessage();
  choice->ClearChoice();
  EXPECT_FALSE(record.Showing());
  EXPECT_FALSE(waiter.messageWait);
  EXPECT_EQ(record.messageRequester, -1);
}

TEST_F(WindowTest, TheCloseRequestWaitsForTheListThatFollowsTheMessage) {
  Say("Q");
  Offer({"a", "b"}, -1, 0, -1, true);
  OpenList();
  // A close request on a message that a list follows keeps the message open until the list is
  // answered.
  record.closeMessageRequest = true;
  Frame();
  EXPECT_EQ(message->open, 1);
  InputState.decideNew = 1;
  Frame();
  EXPECT_EQ(message->open, 0);
  EXPECT_EQ(Result(), 2);
}

TEST_F(WindowTest, ClearingTheWindowsRecordClosesTheShownWindows) {
  Game_WindowRequests windowsRecord;
  // The windows record replaces the shared record for this test and is removed at the end.
  InstallMessageWindow(&windowsRecord);
  windowsRecord.ShowMessage(waiter, "x");
  std::array<std::string, kMaxChoices> texts{"a", "b"};
  host.choices = 2;
  windowsRecord.SetChoicesBelongToMessage(true);
  windowsRecord.ShowChoices(waiter, 3, texts, 2, 2, -1, 0);
  waiter.messageWait = true;
  Frames(4);
  ASSERT_EQ(message->open, 1);
  ASSERT_EQ(choice->open, 1);
  // Clearing the windows record closes both windows and empties the message text at once, without
  // a frame.
  windowsRecord.Clear();
  EXPECT_EQ(message->open, 0);
  EXPECT_EQ(choice->open, 0);
  EXPECT_TRUE(message->text.sourceText.empty());
  EXPECT_FALSE(waiter.messageWait);
  InstallMessageWindow(nullptr);
}

TEST_F(WindowTest, ReleasingTheImagesDeletesEachGraphOnce) {
  const std::vector<int32_t> skin = choice->skinPieces, cursor = choice->cursorPieces;
  // The skin has the whole image plus 9 pieces; the cursor has the whole image plus its cells.
  ASSERT_EQ(skin.size(), 10u);
  ASSERT_EQ(cursor.size(), 1u + 3 * 6);
  host.deletedGraphs.clear();
  choice->ReleaseImages();
  std::vector<int> deleted = host.deletedGraphs;
  std::sort(deleted.begin(), deleted.end());
  // After sorting, no two neighbours are equal and the count matches every entry of both tables,
  // so each graph was deleted exactly once.
  EXPECT_EQ(std::adjacent_find(deleted.begin(), deleted.end()), deleted.end());
  EXPECT_EQ(deleted.size(), skin.size() + cursor.size());
}

}  // namespace
