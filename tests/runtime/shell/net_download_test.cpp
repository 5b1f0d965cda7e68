// The download against servers that the tests start on 127.0.0.1: GETs into targets and text, POST bodies,
// failures and refusals, progress, abort, the temporary-name fall-back and its limit, the body cap, TLS
// verification; the throttles on a fake clock; the start-up merge of "_NetDownloadData".
#include "runtime/shell/net_download.h"

#include "loopback_http_server.h"
#include "platform/include/win_inet.h"
#include "runtime/shell/net_download_services.h"
#include "runtime/services/download_tickets.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The three text lines of one error message, in the order the showErrorMessage hook receives them.
struct Message {
  std::string line1, line2, line3;
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Creates the parent folders first, so a fixture can be written at any depth.
void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Names in the game folder whose name holds "_tmp" (left-over temporary files).
std::vector<std::string> TempLeftovers(const fs::path& folder) {
  // Scans subfolders as well, because a temporary file may be left deep in the tree.
  std::vector<std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (e.path().filename().string().find("_tmp") != std::string::npos) found.push_back(e.path().string());
  }
  return found;
}

class NetDownloadTest : public ::testing::Test {
 protected:
  // mkdtemp creates a unique folder for each test. The whole service table is saved, then its
  // hooks are replaced with fakes that record into the fixture's members; TearDown puts the saved
  // table back.
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "zarv_download_XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    root_ = templ;
    game_ = root_ / "game";
    fs::create_directories(game_);
    NetDownloadServices& s = NetDownloadServiceTable();
    saved_ = s;
    s.testPlay = false;
    s.exeFolder = game_.string() + "/";
    s.dataFolderPath = game_.string() + "/Data/";
    s.localeName = "jpn_jpn.932";
    s.proxyHost = "NO";  // direct: the environment's proxy must not see these loopback requests
    s.proxyPort.clear();
    // The throttle test moves playTime_ before each start to control the play seconds the download
    // sees.
    s.playTimeSeconds = [this] { return playTime_; };
    s.setStringVariable = [this](int id, const std::string& text) { strings_[id] = text; };
    s.showErrorMessage = [this](const std::string& a, const std::string& b, const std::string& c) {
      messages_.push_back({a, b, c});
    };
    s.eventLocationText = [] { return std::string("[Map 1] Event 2 line 3"); };
    // The main-thread wait is recorded instead of slept. The throttle waits therefore show up in
    // mainWaits_ and cost the tests no time.
    s.waitMilliSeconds = [this](int ms) { mainWaits_.push_back(ms); };
    s.workerSleep = [](int) { std::this_thread::yield(); };
  }

  void TearDown() override {
    // Aborting and polling happen before the table is restored. This keeps any running worker from
    // outliving the fake hooks that capture this fixture.
    AbortNetDownload();
    PollNetDownload();
    NetDownloadServiceTable() = saved_;
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // Polls as the frames do until the transfer is finished (or a bound is reached), and once more, as the next frame
  // does, so that the mirrors show the end.
  bool Finish() {
    // Only a bound on a hung transfer: the cap test moves more than 256 MiB, slow on a loaded machine.
    auto deadline = Clock::now() + std::chrono::seconds(120);
    while (Clock::now() < deadline) {
      PollNetDownload();
      if (!NetDownload.active) {
        PollNetDownload();
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  bool Get(const std::string& url, const std::string& target, int waitTicket = 0) {
    // The arguments are, in order: URL, target, text-only flag, result variable, wait ticket, POST
    // flag, POST body, convert flag. This helper is a plain GET into a file, with no result
    // variable.
    return StartNetDownload(url.c_str(), target.c_str(), false, 0, waitTicket, false, "", false);
  }

  fs::path root_;
  fs::path game_;
  NetDownloadServices saved_;
  int playTime_ = 1000;
  std::map<int, std::string> strings_;
  std::vector<Message> messages_;
  std::vector<int> mainWaits_;
};

TEST_F(NetDownloadTest, GetSavesIntoTargetNamedFromTheUrl) {
  struct Case {
    const char* urlPath;      // path and query asked of the server
    const char* target;       // relative to the game folder
    const char* savedAs;      // where the body must land
    const char* body;
  };
  const Case cases[] = {
      {"/files/a.txt", "dl/a.txt", "dl/a.txt", "alpha"},
      {"/", "dl/", "dl/index.htm", "<html>root</html>"},
      {"/q/b.txt?x=1&y=/2", "sub/deeper/", "sub/deeper/b.txt", "bravo"},
      {"/files/c.txt", "c_copy.txt", "c_copy.txt", "charlie"},
      {"/files/a.txt", "win\\style\\a.txt", "win/style/a.txt", "alpha"},  // '\\' separates folders too
  };
  // The server matches routes on the path alone. "/q/b.txt?x=1&y=/2" is served by "/q/b.txt", and
  // the saved name b.txt comes from the path before the query, not from the "/2" inside it.
  LoopbackHttpServer server({{"/files/a.txt", {200, "alpha"}},
                             {"/", {200, "<html>root</html>"}},
                             {"/q/b.txt", {200, "bravo"}},
                             {"/files/c.txt", {200, "charlie"}}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.urlPath);
    // The ticket stays pending while the transfer runs, and the transfer ends it once it is
    // finished.
    const int wait = IssueDownloadTicket();
    ASSERT_TRUE(Get(server.Url(c.urlPath), c.target, wait));
    EXPECT_TRUE(DownloadTicketPending(wait));
    ASSERT_TRUE(Finish());
    EXPECT_FALSE(DownloadTicketPending(wait));
    EXPECT_EQ(NetDownloadProgress.status.load(), 1);
    EXPECT_EQ(NetDownloadProgress.lastHttpStatus.load(), 200);
    EXPECT_EQ(ReadFile(game_ / c.savedAs), c.body);
    EXPECT_EQ(NetDownloadProgress.receivedBytes.load(), static_cast<int>(std::strlen(c.body)));
    EXPECT_TRUE(TempLeftovers(game_).empty());
    EXPECT_EQ(server.Requests().back().target, c.urlPath);  // the query goes to the server unchanged
    EXPECT_EQ(server.Requests().back().method, "GET");
  }
  EXPECT_TRUE(messages_.empty());
}

TEST_F(NetDownloadTest, BodyWithoutLengthShowsNoTotalAndKeepsRemaining) {
  // The third route field is false here, so the server sends no length. With no total to estimate
  // from, the preset remaining time of 77 is carried to the mirror unchanged.
  LoopbackHttpServer server({{"/n.bin", {200, "no length here", false}}});
  NetDownload.remainingSeconds.store(77);
  ASSERT_TRUE(Get(server.Url("/n.bin"), "n.bin"));
  ASSERT_TRUE(Finish());
  EXPECT_EQ(NetDownloadProgress.status.load(), 1);
  EXPECT_EQ(NetDownloadProgress.totalBytes.load(), -1);
  EXPECT_EQ(NetDownloadProgress.remainingSeconds.load(), 77);
  EXPECT_EQ(ReadFile(game_ / "n.bin"), "no length here");
}

TEST_F(NetDownloadTest, StatusOtherThan200FailsSilentlyWithTheStatusKept) {
  LoopbackHttpServer server({{"/gone.txt", {404, "not here"}}, {"/err.txt", {500, "broken"}}});
  for (auto [path, code] : {std::pair<const char*, int>{"/gone.txt", 404}, {"/err.txt", 500}}) {
    SCOPED_TRACE(path);
    const int wait = IssueDownloadTicket();
    // A status other than 200 sets the status and both byte counts to -1. It keeps only the HTTP
    // code and writes no file and no message.
    ASSERT_TRUE(Get(server.Url(path), "x.txt", wait));
    ASSERT_TRUE(Finish());
    EXPECT_EQ(NetDownloadProgress.status.load(), -1);
    EXPECT_EQ(NetDownloadProgress.totalBytes.load(), -1);
    EXPECT_EQ(NetDownloadProgress.receivedBytes.load(), -1);
    EXPECT_EQ(NetDownloadProgress.lastHttpStatus.load(), code);
    EXPECT_FALSE(DownloadTicketPending(wait));
    EXPECT_FALSE(fs::exists(game_ / "x.txt"));
    EXPECT_TRUE(TempLeftovers(game_).empty());
  }
  EXPECT_TRUE(messages_.empty());
}

TEST_F(NetDownloadTest, PostSendsTheBodyWithItsContentType) {
  struct Case {
    const char* body;
    const char* contentType;
    const char* sent;
  };
  // A leading "<<CONTENT>>type<<CONTENT_END>>" sets the Content-Type and is removed from the body.
  // Without that prefix the form type is used. Markers in the reverse order are not recognised and
  // are sent unchanged as body text.
  const Case cases[] = {
      {"<<CONTENT>>application/json<<CONTENT_END>>{\"score\":10}", "application/json", "{\"score\":10}"},
      {"name=a&score=10", "application/x-www-form-urlencoded", "name=a&score=10"},
      {"<<CONTENT_END>>x<<CONTENT>>text/plain", "application/x-www-form-urlencoded",
       "<<CONTENT_END>>x<<CONTENT>>text/plain"},
  };
  LoopbackHttpServer server({{"/post.php", {200, "ok"}}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    // This is a POST with result variable 7, so the response text "ok" lands in string variable 7.
    ASSERT_TRUE(StartNetDownload(server.Url("/post.php").c_str(), "r.txt", true, 7, 0, true, c.body, false));
    ASSERT_TRUE(Finish());
    LoopbackRequest seen = server.Requests().back();
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.body, c.sent);
    EXPECT_NE(seen.headers.find(std::string("Content-Type: ") + c.contentType + "\r\n"), std::string::npos)
        << seen.headers;
    EXPECT_EQ(strings_[7], "ok");
  }
}

TEST_F(NetDownloadTest, TextOnlyFillsTheStringVariableAndWritesNoFile) {
  const std::string shiftJis = "\x93\xFA\x96\x7B\x8C\xEA";  // "日本語" in code page 932
  struct Case {
    bool convert;
    std::string expected;
  };
  const Case cases[] = {{false, shiftJis}, {true, "日本語"}};
  LoopbackHttpServer server({{"/t.txt", {200, shiftJis}}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.convert);
    strings_.clear();
    // Text-only mode with result variable 5. The last argument chooses whether the received bytes
    // are converted: without conversion they stay raw, with it they are compared against UTF-8.
    ASSERT_TRUE(StartNetDownload(server.Url("/t.txt").c_str(), "t.txt", true, 5, 0, false, "", c.convert));
    ASSERT_TRUE(Finish());
    EXPECT_EQ(NetDownloadProgress.status.load(), 1);
    EXPECT_EQ(strings_[5], c.expected);
    // The target name "t.txt" is never created in text-only mode.
    EXPECT_TRUE(fs::is_empty(game_));  // no target, no temporary file
  }
}

TEST_F(NetDownloadTest, SecondStartWhileActiveIsRefusedAndTheFirstGoesOn) {
  // The slow route keeps the first transfer active while the second start is tried.
  LoopbackHttpServer server({{"/slow.bin", {200, "0123456789", true, 2, 30}}, {"/other.bin", {200, "other"}}});
  const int first = IssueDownloadTicket();
  ASSERT_TRUE(Get(server.Url("/slow.bin"), "slow.bin", first));
  // The refused start takes no ticket: the second one stays its caller's, the first one the running download's.
  const int wait = IssueDownloadTicket();
  EXPECT_FALSE(Get(server.Url("/other.bin"), "other.bin", wait));
  EXPECT_TRUE(DownloadTicketPending(wait));
  EXPECT_TRUE(DownloadTicketPending(first));
  ASSERT_TRUE(Finish());
  EXPECT_FALSE(DownloadTicketPending(first));
  EXPECT_TRUE(DownloadTicketPending(wait));
  EndDownloadTicket(wait);
  EXPECT_EQ(ReadFile(game_ / "slow.bin"), "0123456789");
  EXPECT_FALSE(fs::exists(game_ / "other.bin"));
  // Only the first transfer ever reached the server.
  for (const LoopbackRequest& r : server.Requests()) EXPECT_EQ(r.target, "/slow.bin");
}

TEST_F(NetDownloadTest, TargetsAndFileNamesLeavingTheGameFolderAreRefused) {
  // The long name makes the file name taken from the URL too long, so that URL is refused.
  const std::string longName(2560, 'n');
  struct Case {
    std::string urlPath;
    const char* target;
  };
  const Case cases[] = {
      {"/f.txt", "../f.txt"},          {"/f.txt", "a/../../f.txt"},   {"/f.txt", "C:/f.txt"},
      {"/f.txt", "sub:f.txt"},         {"/dir/..\\x", "dl/"},          {"/dir/a:b", "dl/"},
      {"/dir/..", "dl/"},              {"/dir/" + longName, "dl/"},
  };
  LoopbackHttpServer server({{"/f.txt", {200, "f"}}});
  for (bool testPlay : {true, false}) {
    NetDownloadServiceTable().testPlay = testPlay;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.target + std::string(" ") + c.urlPath.substr(0, 40) + (testPlay ? " test play" : ""));
      messages_.clear();
      const int wait = IssueDownloadTicket();
      // Start returns true even for these refused targets. However, no transfer is active and the
      // ticket has already ended, and the next poll publishes status -1. Only test play shows a
      // message about it.
      EXPECT_TRUE(Get(server.Url(c.urlPath), c.target, wait));
      EXPECT_FALSE(NetDownload.active);
      EXPECT_FALSE(DownloadTicketPending(wait));
      PollNetDownload();
      EXPECT_EQ(NetDownloadProgress.status.load(), -1);
      if (testPlay) {
        ASSERT_EQ(messages_.size(), 1u);
        EXPECT_EQ(messages_[0].line1,
                  "[ダウンロード] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。");
        EXPECT_EQ(messages_[0].line2,
                  "エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)");
        EXPECT_EQ(messages_[0].line3, "[Map 1] Event 2 line 3");
      } else {
        EXPECT_TRUE(messages_.empty());
      }
    }
  }
  // No case in either mode sent a request, and nothing was written inside the game folder or next
  // to it.
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_TRUE(fs::is_empty(game_));
  EXPECT_FALSE(fs::exists(root_ / "f.txt"));
}

TEST_F(NetDownloadTest, UrlWithoutFileNameIsRefusedWithItsMessage) {
  const int wait = IssueDownloadTicket();
  // "nohost" has no path, so there is no file name. Start returns false, ends the ticket and shows
  // the URL on the second line.
  EXPECT_FALSE(StartNetDownload("nohost", "x.txt", false, 0, wait, false, "", false));
  EXPECT_FALSE(NetDownload.active);
  EXPECT_FALSE(DownloadTicketPending(wait));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].line1, "URLにファイル名が指定されていません");
  EXPECT_EQ(messages_[0].line2, "URL : nohost");
  EXPECT_EQ(messages_[0].line3, "");
}

TEST_F(NetDownloadTest, LargeBodyMovesTheProgressMirrors) {
  const size_t size = 5 * 1000 * 1000;
  // The route repeats its 16-byte pattern to a total of 5 000 000 bytes, sent in pieces, so
  // several polls see partial counts.
  LoopbackHttpServer server({{"/big.bin", {200, "0123456789abcdef", true, 64 * 1024, 8, size}}});
  ASSERT_TRUE(Get(server.Url("/big.bin"), "big.bin"));
  std::vector<int> seen;
  auto deadline = Clock::now() + std::chrono::seconds(30);
  while (NetDownload.active && Clock::now() < deadline) {
    PollNetDownload();
    // Polls copy the worker's counts into NetDownloadProgress. Only samples taken while the
    // transfer is still active are kept.
    if (NetDownload.active) seen.push_back(NetDownloadProgress.receivedBytes.load());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_FALSE(NetDownload.active);
  int midway = 0;
  // Counts the samples that lie strictly between 0 and the full size. At least three are required,
  // and the sort check shows the count never goes back.
  for (int v : seen) midway += v > 0 && v < static_cast<int>(size);
  EXPECT_GE(midway, 3);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(NetDownloadProgress.totalBytes.load(), static_cast<int>(size));
  EXPECT_EQ(NetDownloadProgress.receivedBytes.load(), static_cast<int>(size));
  EXPECT_EQ(fs::file_size(game_ / "big.bin"), size);
}

TEST_F(NetDownloadTest, AbortMidwayJoinsTheWorkerAndLeavesNothing) {
  LoopbackHttpServer server({{"/slow.bin", {200, "abcdefgh", true, 4096, 20, 4 * 1000 * 1000}}});
  const int wait = IssueDownloadTicket();
  ASSERT_TRUE(Get(server.Url("/slow.bin"), "slow.bin", wait));
  auto deadline = Clock::now() + std::chrono::seconds(10);
  // Waits until the worker has received some bytes, so the abort below really lands mid-transfer.
  while (NetDownload.receivedBytes.load() <= 0 && Clock::now() < deadline) {
    PollNetDownload();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_GT(NetDownload.receivedBytes.load(), 0);
  ASSERT_TRUE(NetDownload.active);
  auto before = Clock::now();
  AbortNetDownload();
  // The server would take much longer to finish, yet the abort returns within 2 seconds with the
  // worker joined.
  EXPECT_LT(Clock::now() - before, std::chrono::seconds(2));
  EXPECT_FALSE(NetDownload.worker.joinable());
  EXPECT_FALSE(NetDownload.active);
  EXPECT_FALSE(DownloadTicketPending(wait));
  EXPECT_EQ(NetDownloadProgress.status.load(), -1);
  // The abort has already set the status to -1. The two byte counts reach -1 only on the next
  // poll.
  PollNetDownload();
  EXPECT_EQ(NetDownloadProgress.totalBytes.load(), -1);
  EXPECT_EQ(NetDownloadProgress.receivedBytes.load(), -1);
  EXPECT_EQ(NetDownloadProgress.status.load(), -1);
  EXPECT_TRUE(TempLeftovers(game_).empty());
  EXPECT_FALSE(fs::exists(game_ / "slow.bin"));
  EXPECT_EQ(PlatformInternetLiveHandleCount(), 0);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(NetDownloadTest, FolderInTheWayOfTheTemporaryNameFallsBackToANumberedOne) {
  LoopbackHttpServer server({{"/a.txt", {200, "alpha"}}});
  // Temporary files are made in the game folder under the URL's file name, not beside the target.
  // With a.txt_tmp taken by a folder, the next name is a.txt_tmp1, and it is renamed to the target
  // once the transfer is done.
  fs::create_directories(game_ / "a.txt_tmp");
  ASSERT_TRUE(Get(server.Url("/a.txt"), "out/a.txt"));
  ASSERT_TRUE(Finish());
  EXPECT_EQ(NetDownloadProgress.status.load(), 1);
  EXPECT_EQ(NetDownload.tempFilePath, game_.string() + "/a.txt_tmp1");
  EXPECT_EQ(ReadFile(game_ / "out/a.txt"), "alpha");
  EXPECT_FALSE(fs::exists(game_ / "a.txt_tmp1"));
  EXPECT_TRUE(fs::is_directory(game_ / "a.txt_tmp"));
}

TEST_F(NetDownloadTest, TemporaryNameGivesUpAfterAHundredTries) {
  LoopbackHttpServer server({{"/a.txt", {200, "alpha"}}});
  fs::create_directories(game_ / "a.txt_tmp");
  // Blocks a.txt_tmp and a.txt_tmp1 up to a.txt_tmp(N-1): N names in all for N attempts. The
  // download then gives up before sending any request, and the message shows the first name it
  // tried.
  for (int i = 1; i < kNetDownloadTempAttempts; ++i) fs::create_directories(game_ / ("a.txt_tmp" + std::to_string(i)));
  ASSERT_TRUE(Get(server.Url("/a.txt"), "a.txt"));
  ASSERT_TRUE(Finish());
  EXPECT_EQ(NetDownloadProgress.status.load(), -1);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].line1, "ネット接続エラー：一時ファイルが作成できませんでした");
  EXPECT_EQ(messages_[0].line2, game_.string() + "/a.txt_tmp");
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_FALSE(fs::exists(game_ / ("a.txt_tmp" + std::to_string(kNetDownloadTempAttempts))));
  EXPECT_FALSE(fs::exists(game_ / "a.txt"));
}

TEST_F(NetDownloadTest, BodyLongerThanTheCapFailsTheTransfer) {
  // The body has no length and runs 1 MiB past the cap. The transfer fails, the response buffer is
  // emptied and nothing is written.
  LoopbackHttpServer server({{"/huge.bin", {200, std::string(1 << 16, 'z'), false, 1 << 20, 0,
                                            kNetDownloadBodyLimit + (1 << 20)}}});
  ASSERT_TRUE(StartNetDownload(server.Url("/huge.bin").c_str(), "huge.bin", false, 0, 0, false, "", false));
  ASSERT_TRUE(Finish());
  EXPECT_EQ(NetDownloadProgress.status.load(), -1);
  EXPECT_TRUE(NetDownload.responseBuffer.empty());
  EXPECT_FALSE(fs::exists(game_ / "huge.bin"));
  EXPECT_TRUE(TempLeftovers(game_).empty());
}

TEST_F(NetDownloadTest, TargetThatCannotBeWrittenShowsTheReadOnlyHint) {
  LoopbackHttpServer server({{"/a.txt", {200, "alpha"}}});
  // A folder sitting at the target path makes the final write fail. The message then points to
  // that path, the temporary file is removed and the folder is left intact.
  fs::create_directories(game_ / "dl" / "a.txt");  // a folder where the file should go
  const int wait = IssueDownloadTicket();
  ASSERT_TRUE(Get(server.Url("/a.txt"), "dl/a.txt", wait));
  ASSERT_TRUE(Finish());
  EXPECT_EQ(NetDownloadProgress.status.load(), -1);
  EXPECT_FALSE(DownloadTicketPending(wait));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].line1,
            "[ダウンロード] ファイルがダウンロードできませんでした。以下のファイルが読み取り専用になっていないかご確認下さい。");
  EXPECT_EQ(messages_[0].line2, game_.string() + "/dl/a.txt");
  EXPECT_TRUE(TempLeftovers(game_).empty());
  EXPECT_TRUE(fs::is_directory(game_ / "dl" / "a.txt"));
}

TEST_F(NetDownloadTest, ResultVariableMinusTwoKeepsTheTemporaryFile) {
  LoopbackHttpServer server({{"/k.txt", {200, "kept"}}});
  // With result variable -2 the temporary file keeps the body and is never renamed, so k.txt does
  // not appear.
  ASSERT_TRUE(StartNetDownload(server.Url("/k.txt").c_str(), "k.txt", false, -2, 0, false, "", false));
  ASSERT_TRUE(Finish());
  EXPECT_EQ(NetDownloadProgress.status.load(), 1);
  EXPECT_EQ(ReadFile(game_ / "k.txt_tmp"), "kept");
  EXPECT_FALSE(fs::exists(game_ / "k.txt"));
}

// A python3 HTTPS server with the self-signed certificate of the fixtures, on 127.0.0.1 and a port it picks.
class HttpsServer {
 public:
  // Starts the script through sh with the fixture folder and the served folder as its arguments.
  // The child's standard output is the pipe and its errors are discarded. "exec" replaces the
  // shell with python3, so SIGTERM in the destructor reaches the server itself.
  HttpsServer(const fs::path& folder) {
    std::string script = std::string(ZARV_FIXTURES_DIR) + "/net_download/https_server.py";
    std::string command = "python3 '" + script + "' '" + ZARV_FIXTURES_DIR + "/net_download' '" +
                          folder.string() + "' 2>/dev/null";
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], 1);
      close(fds[0]);
      execlp("sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
      // This is reached only if execlp fails; it ends the child without returning into the test.
      _exit(127);
    }
    close(fds[1]);
    FILE* out = fdopen(fds[0], "r");
    char line[64] = {};
    // fgets blocks until the server prints its port. If the pipe cannot be made, or nothing is
    // printed, the port stays 0 and the test's port assertion fails.
    if (out && fgets(line, sizeof line, out)) port_ = std::atoi(line);
    if (out) fclose(out);
  }
  ~HttpsServer() {
    if (pid_ > 0) {
      // Stops the server and reaps it, so no process outlives the test.
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  int Port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

TEST_F(NetDownloadTest, HttpsWithAnUntrustedCertificateFails) {
  WriteFile(root_ / "www" / "s.txt", "secret");
  HttpsServer server(root_ / "www");
  ASSERT_GT(server.Port(), 0);
  std::string url = "https://127.0.0.1:" + std::to_string(server.Port()) + "/s.txt";
  // The fetch is text-only into variable 3. Certificate verification fails before any HTTP status
  // arrives, so lastHttpStatus stays -1 and variable 3 is never set.
  ASSERT_TRUE(StartNetDownload(url.c_str(), "s.txt", true, 3, 0, false, "", false));
  ASSERT_TRUE(Finish());
  EXPECT_EQ(NetDownloadProgress.status.load(), -1);
  EXPECT_EQ(NetDownloadProgress.lastHttpStatus.load(), -1);
  EXPECT_EQ(strings_.count(3), 0u);
}

TEST(NetDownloadThrottle, WaitsGrowWithRecentStarts) {
  struct Case {
    std::vector<int> earlierStarts;  // play seconds of the earlier starts, oldest first
    int now;
    int startWait;
    int endWait;
  };
  // The start wait grows with the number of other starts in the last 30 seconds: one gives 200,
  // two or three give 400, four give 1400 and five give 2400. The end wait follows with 1000,
  // 1100, 1100, 1400 and 1800, and with no other start it is 900.
  const Case cases[] = {
      {{}, 100, 0, 900},
      {{90}, 100, 200, 1000},
      {{50}, 100, 0, 900},                              // more than 30 s ago
      {{70}, 100, 200, 1000},                           // exactly 30 s ago still counts
      {{95, 96}, 100, 400, 1100},
      {{95, 96, 97}, 100, 400, 1100},                   // the third previous start adds nothing
      {{95, 96, 97, 98}, 100, 1400, 1400},
      {{95, 96, 97, 98, 99}, 100, 2400, 1800},
      {{94, 95, 96, 97, 98, 99}, 100, 2400, 1800},      // a sixth previous start is not kept
      {{10, 20, 30, 98, 99}, 100, 400, 1100},
  };
  for (const Case& c : cases) {
    // All six slots start at -100, so no slot counts as recent. The history keeps the six newest
    // starts, which is why seven pushes give the same result as six.
    NetDownloadStartHistory history{-100, -100, -100, -100, -100, -100};
    for (int t : c.earlierStarts) PushNetDownloadStart(history, t);
    PushNetDownloadStart(history, c.now);
    EXPECT_EQ(NetDownloadStartWait(history, c.now), c.startWait) << c.earlierStarts.size();
    EXPECT_EQ(NetDownloadEndWait(history, c.now), c.endWait) << c.earlierStarts.size();
  }
  NetDownloadStartHistory fresh{-100, -100, -100, -100, -100, -100};
  PushNetDownloadStart(fresh, 0);
  EXPECT_EQ(NetDownloadStartWait(fresh, 0), 0);  // -100 lies before any play time's 30-second window
}

TEST(NetDownloadThrottle, OnlyTheLoopbackNameCountsAsLocal) {
  EXPECT_TRUE(NetDownloadUrlIsLocal("http://localhost/a.txt"));
  EXPECT_TRUE(NetDownloadUrlIsLocal("http://localhost:8080/a.txt"));
  EXPECT_TRUE(NetDownloadUrlIsLocal("https://localhost/a.txt"));
  EXPECT_FALSE(NetDownloadUrlIsLocal("http://localhost.example.com/a.txt"));
  EXPECT_FALSE(NetDownloadUrlIsLocal("HTTP://localhost/a.txt"));
  EXPECT_FALSE(NetDownloadUrlIsLocal("http://127.0.0.1/a.txt"));
}

TEST_F(NetDownloadTest, StartsThrottleTheMainThreadUnlessLocal) {
  LoopbackHttpServer server({{"/a.txt", {200, "a"}}});
  NetDownload.startHistory = {-100, -100, -100, -100, -100, -100};
  // Six starts at play seconds 1000 to 1005. The list holds only the start waits of the second to
  // the sixth start, matching the table rows for one to five earlier starts.
  for (int i = 0; i < 6; ++i) {
    playTime_ = 1000 + i;
    ASSERT_TRUE(Get(server.Url("/a.txt"), "a.txt"));
    ASSERT_TRUE(Finish());
  }
  EXPECT_EQ(mainWaits_, (std::vector<int>{200, 400, 400, 1400, 2400}));
  mainWaits_.clear();
  // A local URL neither waits nor enters the history (the request itself fails: nothing listens there).
  ASSERT_TRUE(StartNetDownload("http://localhost:1/a.txt", "a.txt", true, 0, 0, false, "", false));
  ASSERT_TRUE(Finish());
  EXPECT_TRUE(mainWaits_.empty());
  // The newest start is at index 0. It is still 1005, so the local start was never pushed.
  EXPECT_EQ(NetDownload.startHistory[0], 1005);
}

TEST_F(NetDownloadTest, MergeMovesDownloadedFilesIntoTheDataFolder) {
  // Each file under _NetDownloadData overwrites the file at the same path under Data, creating
  // folders that do not exist yet. Files that have no copy there are left alone, and the folder
  // itself is removed afterwards.
  fs::path data = game_ / "Data";
  WriteFile(data / "keep.txt", "untouched");
  WriteFile(data / "map.dat", "old map");
  WriteFile(data / "BasicData" / "Game.dat", "old game");
  WriteFile(data / "_NetDownloadData" / "map.dat", "new map");
  WriteFile(data / "_NetDownloadData" / "BasicData" / "Game.dat", "new game");
  WriteFile(data / "_NetDownloadData" / "Fresh" / "deep" / "x.png", "picture");
  MergeNetDownloadFolder();
  EXPECT_EQ(ReadFile(data / "map.dat"), "new map");
  EXPECT_EQ(ReadFile(data / "BasicData" / "Game.dat"), "new game");
  EXPECT_EQ(ReadFile(data / "Fresh" / "deep" / "x.png"), "picture");
  EXPECT_EQ(ReadFile(data / "keep.txt"), "untouched");
  EXPECT_FALSE(fs::exists(data / "_NetDownloadData"));
  MergeNetDownloadFolder();  // nothing to merge: nothing changes
  EXPECT_EQ(ReadFile(data / "map.dat"), "new map");
}

}  // namespace
