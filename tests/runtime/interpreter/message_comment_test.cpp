// Messages and choices as the interpreter leaves them for the windows and takes their answers, the close requests,
// the frozen screen, and the comment keywords.
#include "event_language_fixture.h"

#include "platform/include/win_clipboard.h"
#include "runtime/data/loader_support.h"

namespace interpreter_test {
namespace {

constexpr int32_t kMessage = 101;
constexpr int32_t kChoices = 102;
constexpr int32_t kComment = 106;
constexpr int32_t kChoiceCase = 402;
constexpr int32_t kBranchEnd = 499;

class MessageTest : public EventLanguageTest {
 protected:
  // The shared message window. CloseMessage and Choose stand in for the window's own answers.
  Interpreter_MessageWindow& window = MessageWindow();
  // The windows' answers: the message closes, the list closes on a choice.
  void CloseMessage() { window.FinishMessage(); }
  void Choose(int32_t index) {
    window.FinishChoices(index);
    // One wait covers a message and the choices shown with it, so when the choice is done the
    // message is finished too.
    if (window.choiceDone) window.FinishMessage();
  }
  static std::vector<Game_EventCommand> WithCases(ListBuilder builder) {
    // Cases 2, 3 and 4 trace 1, 2 and 3, and trace 9 follows the branch end. An answer enters case
    // index+2, so choosing 1 enters case 3 and traces 2.
    return builder.Add(0, {kChoiceCase, 2}).Add(1, {kTrace, 1})
        .Add(0, {kChoiceCase, 3}).Add(1, {kTrace, 2})
        .Add(0, {kChoiceCase, 4}).Add(1, {kTrace, 3})
        .Add(0, {kBranchEnd}).Add(0, {kTrace, 9})
        .End();
  }
};

TEST_F(MessageTest, MessageAndChoicesShareOneWait) {
  // The low 4 bits hold the choice count 2; the next 4 bits hold the cancel setting 4.
  Run(WithCases(ListBuilder().Add(0, {kMessage}, {"Hello"}).Add(0, {kChoices, 2 | (4 << 4)}, {"Yes", "No"})));
  EXPECT_EQ(window.messageText, "Hello");
  EXPECT_EQ(window.joinedChoices, "Yes\nNo\n");
  EXPECT_TRUE(interpreter.messageWait);
  Frame(interpreter);
  // The frame before an answer runs nothing.
  EXPECT_TRUE(Trace().empty());
  Choose(1);  // "No"
  EXPECT_FALSE(window.Showing());
  Frame(interpreter);
  EXPECT_EQ(Trace(), (std::vector<int32_t>{2, 9}));
}

// Reads the clipboard's UTF-16 text through the win wrappers. It gives "<closed>" if the clipboard
// cannot be opened and empty text if it holds none.
std::u16string ClipboardText() {
  std::u16string text;
  if (!win::OpenClipboard(nullptr)) return u"<closed>";
  if (HANDLE block = win::GetClipboardData(CF_UNICODETEXT)) {
    text = static_cast<const char16_t*>(win::GlobalLock(block));
    win::GlobalUnlock(block);
  }
  win::CloseClipboard();
  return text;
}

TEST_F(MessageTest, MessagesReachTheClipboardOnlyWhenTheSettingsAllow) {
  host.messagesToClipboard = false;
  Run(ListBuilder().Add(0, {kMessage}, {"Kept here"}).End());
  // Checks only that the text did not arrive, since the clipboard is shared and what it held
  // before is unknown.
  EXPECT_NE(ClipboardText(), u"Kept here");
  // Closing and running a frame frees the window, so the second message is not held back as a busy
  // window would hold it.
  CloseMessage();
  Frame(interpreter);

  host.messagesToClipboard = true;
  Run(ListBuilder().Add(0, {kMessage}, {"To the clipboard"}).End());
  EXPECT_EQ(ClipboardText(), u"To the clipboard");
}

TEST_F(MessageTest, EmptyChoicesTakeTheCancelCaseAtOnce) {
  // With every choice empty nothing is shown, and cancel setting 4 enters case 4 in the same
  // frame, tracing 3 then 9.
  Run(WithCases(ListBuilder().Add(0, {kChoices, 2 | (4 << 4)}, {"", ""})));
  EXPECT_FALSE(window.Showing());
  EXPECT_EQ(Trace(), (std::vector<int32_t>{3, 9}));
}

// The empty choices clear the message's wait: the event takes the cancel case in the same frame while the
// message stays on the screen.
TEST_F(MessageTest, MessageWithEmptyChoicesShowsTheMessageAloneAndTheEventGoesOn) {
  // Cancel setting 3 enters case 3, so trace 2 runs, then 9.
  Run(WithCases(ListBuilder().Add(0, {kMessage}, {""}).Add(0, {kChoices, 2 | (3 << 4)}, {"", ""})));
  EXPECT_EQ(window.messageText, " ");  // an empty message is a space
  EXPECT_TRUE(window.joinedChoices.empty());
  EXPECT_FALSE(interpreter.messageWait);
  EXPECT_EQ(Trace(), (std::vector<int32_t>{2, 9}));
}

TEST_F(MessageTest, AMessageWaitsForABusyWindow) {
  // Text already in the window makes it busy: for two frames the message stays unshown. After
  // Clear, the next frame shows it, and the trace runs only once it closes.
  window.messageText = "someone else's";
  Run(ListBuilder().Add(0, {kMessage}, {"mine"}).Add(0, {kTrace, 1}).End(), 2);
  EXPECT_EQ(window.messageText, "someone else's");
  window.Clear();
  Frame(interpreter);
  EXPECT_EQ(window.messageText, "mine");
  CloseMessage();
  Frame(interpreter);
  EXPECT_EQ(Trace(), std::vector<int32_t>{1});
}

TEST_F(MessageTest, ChoicesCarryTheirCancelAndOptionsAndAnswerIndexPlusTwo) {
  // Count 3, cancel setting 4 and options 5. Answering with cancelValue 2 enters case 4, tracing
  // 3.
  Run(WithCases(ListBuilder().Add(0, {kChoices, 3 | (4 << 4) | (5 << 8)}, {"a", "b", "c"})));
  EXPECT_EQ(window.choiceCount, 3);
  EXPECT_EQ(window.cancelValue, 2);  // the cancel setting minus two
  EXPECT_EQ(window.options, 5);
  window.FinishChoices(window.cancelValue);
  Frame(interpreter);
  EXPECT_EQ(Trace(), (std::vector<int32_t>{3, 9}));
  Trace().clear();
  Run(WithCases(ListBuilder().Add(0, {kChoices, 3 | (1 << 4)}, {"a", "b", "c"})));
  EXPECT_EQ(window.cancelValue, -1);  // cannot be cancelled
}

TEST_F(MessageTest, CloseRequestsAreSetByTheirCommandsAndANewMessageDropsAnOldOne) {
  // Commands 104 and 105 set the window's close requests, and the list still reaches its trace.
  Run(ListBuilder().Add(0, {104}).Add(0, {105}).Add(0, {kTrace, 1}).End(), 3);
  EXPECT_TRUE(window.closeChoiceRequest);
  EXPECT_TRUE(window.closeMessageRequest);
  EXPECT_EQ(Trace(), std::vector<int32_t>{1});
  Run(ListBuilder().Add(0, {kMessage}, {"fresh"}).End());
  EXPECT_FALSE(window.closeMessageRequest);  // a request made before the message does not close it
}


TEST_F(MessageTest, AnInterpreterThatEndsWhileWaitingTakesItsMessageAndListAlong) {
  {
    // The interpreter is destroyed while it is the window's message waiter and choice receiver.
    // Its end must clear both pointers and the window, so the next message shows at once.
    Game_EventInterpreter ending;
    window.ShowMessage(ending, "left behind");
    std::array<std::string, kMaxChoices> texts{"a", "b"};
    window.ShowChoices(ending, 0, texts, 2, 2, -1, 0);
  }
  EXPECT_FALSE(window.Showing());
  EXPECT_EQ(window.messageWaiter, nullptr);
  EXPECT_EQ(window.choiceReceiver, nullptr);
  Run(ListBuilder().Add(0, {kMessage}, {"next"}).End());
  EXPECT_EQ(window.messageText, "next") << "a later message is not held up";
}

TEST_F(MessageTest, AChoiceSlotOutsideTheResultsIsNeverWritten) {
  Run(WithCases(ListBuilder().Add(0, {kChoices, 2}, {"a", "b"})));
  // An indent past kBranchResultCount leaves branchResults untouched. The answer still clears
  // messageWait, so the event does not stay waiting.
  window.choiceIndent = kBranchResultCount + 5;
  const auto before = interpreter.branchResults;
  window.FinishChoices(1);
  EXPECT_EQ(interpreter.branchResults, before);
  EXPECT_FALSE(interpreter.messageWait);
}

// Global so the capture-less observer lambda can reach the running test's list.
std::vector<std::string>* boxes = nullptr;

class CommentTest : public EventLanguageTest {
 protected:
  std::vector<std::string> shown;
  LoaderMessageBoxObserver previous = nullptr;
  void SetUp() override {
    EventLanguageTest::SetUp();
    boxes = &shown;
    // The previous observer is kept so TearDown can put it back.
    previous = SetLoaderMessageBoxObserver([](const std::string& caption, const std::string& text, unsigned) {
      boxes->push_back(caption + ":" + text);
    });
    PictureWatchSet.clear();
  }
  void TearDown() override {
    SetLoaderMessageBoxObserver(previous);
    EventLanguageTest::TearDown();
  }
  void Comment(const std::string& text, int32_t commonEvent = 12) {
    // Common event 12 by default, the number the logged place shows.
    Run(ListBuilder().Add(0, {kComment}, {text}).End(), 1, -1, commonEvent);
  }
};

TEST_F(CommentTest, WatchKeywords) {
  host.debugOpen = true;
  // Stored in the set as 15001203. The form without ON= then removes the watched entry.
  Comment("ValWatch:ON=1600003");
  EXPECT_EQ(VariableWatchSet, (std::set<int32_t>{15001203}));
  Comment("ValWatch:1600003");
  EXPECT_TRUE(VariableWatchSet.empty());
  Comment("PictureWatch:ON=5");
  EXPECT_EQ(PictureWatchSet, (std::set<int32_t>{5}));
  Comment("PictureWatch:OFF=5");
  EXPECT_TRUE(PictureWatchSet.empty());
  PictureWatchSet.insert(5);
  Comment("PictureWatch:5");
  EXPECT_TRUE(PictureWatchSet.empty());
  // One debug line for each of the five watch comments while the debug window is open.
  ASSERT_EQ(host.debugLines.size(), 5u);
  EXPECT_EQ(host.debugLines[0], std::string(LocalizeText("# 開始 変数監視=> %d")).replace(
                                    std::string(LocalizeText("# 開始 変数監視=> %d")).find("%d"), 2, "15001203") + "\r\n");

  // With the window closed the watch changes, and nothing is written.
  host.debugOpen = false;
  host.debugLines.clear();
  Comment("ValWatch:ON=2000001");
  EXPECT_EQ(VariableWatchSet, (std::set<int32_t>{2000001}));
  EXPECT_TRUE(host.debugLines.empty());

  // This map event's self variables without a map event are refused.
  Comment("ValWatch:ON=1100003");
  EXPECT_EQ(Reports().size(), 1u);
}

TEST_F(CommentTest, OtherCommentsAreLoggedWithTheirPlace) {
  host.debugOpen = true;
  Comment("first\nsecond");
  // Keywords match with their letter case, so this one is logged as an ordinary comment.
  Comment("valwatch:ON=5");  // other letter case: an ordinary comment
  ASSERT_EQ(host.debugLines.size(), 2u);
  const std::string place = std::string(" -->[") + FormatText(LocalizeText("ｺﾓﾝ%d/"), 12) + FormatText(LocalizeText("%d行]"), 0) + "\r\n";
  EXPECT_EQ(host.debugLines[0], "first\r\nsecond" + place);
  EXPECT_EQ(host.debugLines[1], "valwatch:ON=5" + place);
  EXPECT_TRUE(VariableWatchSet.empty());
}

TEST_F(CommentTest, MessageBoxShowsItsTextAndIsLoggedToo) {
  host.debugOpen = true;
  // Shown through the loader message box observer with the caption "Message", and logged as well.
  Comment("MessageBox:hello");
  EXPECT_EQ(shown, std::vector<std::string>{"Message:hello"});
  EXPECT_EQ(host.debugLines.size(), 1u);
}

}  // namespace
}  // namespace interpreter_test
