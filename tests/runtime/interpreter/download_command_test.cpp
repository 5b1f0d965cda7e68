// The download command: what it hands to the download worker, its refusals and messages, and the wait, which holds
// a ticket that a fake worker's download ends on the main thread while the waiting interpreter has moved.
#include "event_language_fixture.h"

#include "runtime/services/download_tickets.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace interpreter_test {
namespace {

constexpr int32_t kDownload = 260;
constexpr int32_t kWaitFlag = 0x02;
constexpr int32_t kEncodeQuery = 1 << 2;
constexpr int32_t kPost = 1 << 4;
constexpr int32_t kEncodeBody = 1 << 6;

// A shell whose download worker is a thread with a scripted outcome: it "transfers" for a while and then marks
// the download done; the main thread's poll, as the shell's does, ends the ticket.
class FakeDownloadHost : public FakeHost {
 public:
  std::vector<Interpreter_DownloadRequest> started;
  bool busy = false;
  std::thread worker;
  std::atomic<bool> done{false};
  int32_t ticket = 0;

  ~FakeDownloadHost() override {
    if (worker.joinable()) worker.join();
  }
  bool StartDownload(const Interpreter_DownloadRequest& request) override {
    if (busy) return false;
    started.push_back(request);
    if (worker.joinable()) worker.join();
    ticket = request.waitTicket;
    done.store(false);
    worker = std::thread([this] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      done.store(true);
    });
    return true;
  }
  // The frame's download poll.
  void Poll() {
    if (!done.load() || !worker.joinable()) return;
    worker.join();
    EndDownloadTicket(ticket);
  }
};

class DownloadCommandTest : public EventLanguageTest {
 protected:
  FakeDownloadHost downloads;
  void SetUp() override {
    EventLanguageTest::SetUp();
    InstallHostSeam(&downloads);
  }
};

TEST_F(DownloadCommandTest, RequestsAsHandedToTheWorker) {
  Run(ListBuilder()
          .Add(0, {kDownload, 0, 2000005, kEncodeQuery}, {"http://example.com/a/find.cgi?q=a b/c", "dl/find.txt"})
          .Add(0, {kDownload, 1, 1600003, kPost | kEncodeBody}, {"http://example.com/post/", "", "x=1 2&y=/"})
          .End(),
      1, -1, 12);
  ASSERT_EQ(downloads.started.size(), 2u);
  const Interpreter_DownloadRequest& get = downloads.started[0];
  EXPECT_EQ(get.url, "http://example.com/a/find.cgi?q=a+b%2Fc");
  EXPECT_EQ(get.target, "dl/find.txt");
  EXPECT_EQ(get.resultVariable, 2000005);
  EXPECT_FALSE(get.post);
  EXPECT_FALSE(get.textOnly);
  EXPECT_EQ(get.waitTicket, 0);
  EXPECT_TRUE(get.convert);
  const Interpreter_DownloadRequest& post = downloads.started[1];
  EXPECT_TRUE(post.post);
  EXPECT_EQ(post.body, "x=1+2&y=%2F");
  EXPECT_TRUE(post.textOnly);
  EXPECT_EQ(post.resultVariable, 15001203);  // self variable 3 of common event 12
  EXPECT_TRUE(Reports().empty());
  downloads.Poll();
  if (downloads.worker.joinable()) downloads.worker.join();
}

TEST_F(DownloadCommandTest, RefusalsAndTheBusyMessage) {
  Run(ListBuilder()
          .Add(0, {kDownload, 0, -4, 0}, {"http://example.com/x.txt", "../x.txt"})  // -4: nothing at all
          .Add(0, {kDownload, 0, 0, 0}, {"http://example.com/x.txt", "../x.txt"})
          .Add(0, {kDownload, 0, 0, 0}, {"http://example.com/x.txt", "C:/x.txt"})
          .End());
  EXPECT_TRUE(downloads.started.empty());
  ASSERT_EQ(Reports().size(), 2u);
  EXPECT_EQ(Reports()[0].line1, "エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)");
  EXPECT_EQ(Reports()[0].line2, "../x.txt");
  EXPECT_EQ(Reports()[1].line2, "C:/x.txt");

  Reports().clear();
  downloads.busy = true;
  Run(ListBuilder().Add(0, {kDownload, kWaitFlag, 0, 0}, {"http://example.com/b c.txt", "b.txt"}).Add(0, {kTrace, 1}).End());
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0].line1, "前のインターネット接続が未終了です、以下のURLに接続できませんでした");
  EXPECT_EQ(Reports()[0].line2, "http://example.com/b c.txt");
  // The interpreter goes on: a refused start leaves no wait.
  EXPECT_EQ(interpreter.downloadWait, 0);
  EXPECT_EQ(Trace(), (std::vector<int32_t>{1}));
}

TEST_F(DownloadCommandTest, AWaitingInterpreterThatMovesIsReleasedByItsTicket) {
  // Parallel interpreters live by value in a vector; one that waits for a download moves when the vector grows.
  std::vector<Game_EventInterpreter> parallel(1);
  parallel[0].parallelFlag = 1;
  parallel[0].StartOwnList(
      ListBuilder().Add(0, {kDownload, kWaitFlag, 0, 0}, {"http://example.com/w.bin", "w.bin"}).Add(0, {kTrace, 7}).End(), -1,
      -1);
  Frame(parallel[0]);
  ASSERT_EQ(downloads.started.size(), 1u);
  const int32_t ticket = parallel[0].downloadWait;
  EXPECT_NE(ticket, 0);
  EXPECT_TRUE(DownloadTicketPending(ticket));
  EXPECT_TRUE(Trace().empty());

  for (int i = 0; i < 64; ++i) parallel.emplace_back();  // moves the waiting interpreter
  Frame(parallel[0]);
  EXPECT_TRUE(Trace().empty());  // still waiting

  while (DownloadTicketPending(ticket)) {
    downloads.Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  parallel.erase(parallel.begin() + 1, parallel.begin() + 30);  // and again
  Frame(parallel[0]);
  EXPECT_EQ(Trace(), (std::vector<int32_t>{7}));
  EXPECT_EQ(parallel[0].downloadWait, 0);
}

}  // namespace
}  // namespace interpreter_test
