// "wininet.dll" on libcurl against a server on 127.0.0.1: URL splitting, the headers a request reports, reads of
// at most the asked size, and a close from another thread that ends a blocked read soon and frees the handle
// once the read has let go of it.
#include "platform/include/win_inet.h"

#include "loopback_http_server.h"
#include "platform/include/platform_modules.h"
#include "platform/include/win_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Loading by the Windows DLL name must give a module that exports each of these names.
TEST(InternetHandles, ModuleListsTheEightFunctions) {
  HMODULE module = win::LoadLibraryA("wininet.dll");
  ASSERT_NE(module, nullptr);
  for (const char* name : {"InternetOpenA", "InternetCrackUrlA", "InternetConnectA", "HttpOpenRequestA",
                           "HttpSendRequestA", "HttpQueryInfoA", "InternetReadFile", "InternetCloseHandle"}) {
    EXPECT_NE(win::GetProcAddress(module, name), nullptr) << name;
  }
  win::FreeLibrary(module);
}

TEST(InternetHandles, CrackUrlSplitsSchemeHostPortAndPath) {
  struct Case {
    const char* url;
    BOOL ok;
    int scheme;
    const char* host;
    int port;
    const char* path;
  };
  const Case cases[] = {
      {"http://example.test/a/b.txt?x=1", 1, INTERNET_SCHEME_HTTP, "example.test", 80, "/a/b.txt?x=1"},
      {"https://example.test:8443/", 1, INTERNET_SCHEME_HTTPS, "example.test", 8443, "/"},
      {"HTTPS://user:pw@example.test/p", 1, INTERNET_SCHEME_HTTPS, "example.test", 443, "/p"},
      {"http://example.test", 1, INTERNET_SCHEME_HTTP, "example.test", 80, ""},
      {"ftp://example.test/f", 1, INTERNET_SCHEME_UNKNOWN, "example.test", 80, "/f"},
      {"http://example.test:99999/", 0, 0, "", 0, ""},
      {"http:///nohost", 0, 0, "", 0, ""},
      {"no scheme", 0, 0, "", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    char host[64] = {};
    char path[64] = {};
    URL_COMPONENTSA parts{};
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = host;
    // The length fields go in as buffer capacities in characters.
    parts.dwHostNameLength = sizeof host;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = sizeof path;
    ASSERT_EQ(win::InternetCrackUrlA(c.url, 0, 0, &parts), c.ok);
    // For a failed split only the return value is checked.
    if (!c.ok) continue;
    EXPECT_EQ(parts.nScheme, c.scheme);
    EXPECT_STREQ(host, c.host);
    EXPECT_EQ(parts.nPort, c.port);
    EXPECT_STREQ(path, c.path);
  }
  char tiny[4];
  URL_COMPONENTSA parts{};
  // A 4-byte buffer cannot hold the 12 characters of "example.test".
  parts.lpszHostName = tiny;
  parts.dwHostNameLength = sizeof tiny;
  EXPECT_EQ(win::InternetCrackUrlA("http://example.test/", 0, 0, &parts), 0);  // never past the buffer
}

TEST(InternetHandles, SavedFuzzUrlsSplitInsideTheirBuffers) {
  int count = 0;
  // Each file in the folder is one URL read as raw bytes; each must split within a 32-byte host
  // buffer and a 48-byte path buffer.
  for (const auto& entry : std::filesystem::directory_iterator(std::string(ZARV_FIXTURES_DIR) + "/fuzz/url_crack")) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    char host[32] = {};
    char path[48] = {};
    URL_COMPONENTSA parts{};
    parts.lpszHostName = host;
    parts.dwHostNameLength = sizeof host;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = sizeof path;
    if (win::InternetCrackUrlA(text.str().c_str(), 0, 0, &parts)) {
      // On success the lengths exclude the terminator, so the host length stays below the capacity
      // and each length equals strlen.
      EXPECT_LT(parts.dwHostNameLength, sizeof host);
      EXPECT_EQ(std::strlen(host), parts.dwHostNameLength);
      EXPECT_EQ(std::strlen(path), parts.dwUrlPathLength);
    }
    ++count;
  }
  // At least three fixtures, so the loop checks something.
  EXPECT_GE(count, 3);
}

// Opens session, connection and request to the loopback server in that order. The destructor
// closes them in reverse, skipping any member a test has already closed and set to null.
struct OpenRequest {
  HINTERNET internet = nullptr, connection = nullptr, request = nullptr;
  OpenRequest(int port, const char* path) {
    internet = win::InternetOpenA("test", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    connection = win::InternetConnectA(internet, "127.0.0.1", static_cast<INTERNET_PORT>(port), nullptr, nullptr,
                                       INTERNET_SERVICE_HTTP, 0, 0);
    request = win::HttpOpenRequestA(connection, "GET", path, nullptr, nullptr, nullptr, INTERNET_FLAG_RELOAD, 0);
  }
  ~OpenRequest() {
    if (request) win::InternetCloseHandle(request);
    if (connection) win::InternetCloseHandle(connection);
    if (internet) win::InternetCloseHandle(internet);
  }
};

TEST(InternetHandles, HeadersAndReadsOfAtMostTheAskedSize) {
  // The second route is expected to come without a Content-Length header, as the checks below
  // show.
  LoopbackHttpServer server({{"/len.txt", {200, "0123456789"}}, {"/nolen.txt", {200, "abc", false}}});
  {
    OpenRequest r(server.Port(), "/len.txt");
    ASSERT_NE(r.request, nullptr);
    ASSERT_TRUE(win::HttpSendRequestA(r.request, "Accept: */*\r\n\r\n", 15, nullptr, 0));
    DWORD status = 0, size = sizeof status;
    // HTTP_QUERY_FLAG_NUMBER returns the status as a DWORD rather than as text.
    ASSERT_TRUE(win::HttpQueryInfoA(r.request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size,
                                    nullptr));
    EXPECT_EQ(status, 200u);
    char length[16] = {};
    DWORD lengthSize = sizeof length;
    ASSERT_TRUE(win::HttpQueryInfoA(r.request, HTTP_QUERY_CONTENT_LENGTH, length, &lengthSize, nullptr));
    EXPECT_STREQ(length, "10");
    std::string body;
    char chunk[3];
    DWORD n = 0;
    // A 3-byte buffer takes the 10 bytes as 3, 3, 3 and 1; a successful read of 0 bytes marks the
    // end.
    while (win::InternetReadFile(r.request, chunk, sizeof chunk, &n) && n > 0) {
      EXPECT_LE(n, sizeof chunk);
      body.append(chunk, n);
    }
    EXPECT_EQ(body, "0123456789");
  }
  {
    OpenRequest r(server.Port(), "/nolen.txt");
    ASSERT_TRUE(win::HttpSendRequestA(r.request, nullptr, 0, nullptr, 0));
    char length[16] = {};
    DWORD lengthSize = sizeof length;
    // A missing header gives FALSE, with the reason in the last error.
    EXPECT_FALSE(win::HttpQueryInfoA(r.request, HTTP_QUERY_CONTENT_LENGTH, length, &lengthSize, nullptr));
    EXPECT_EQ(win::GetLastError(), ERROR_HTTP_HEADER_NOT_FOUND);
  }
  // Both scopes have ended, so their destructors have closed every handle.
  EXPECT_EQ(PlatformInternetLiveHandleCount(), 0);
}

TEST(InternetHandles, CloseFromAnotherThreadEndsABlockedRead) {
  // The body trickles out (one byte every 2 s), so the second read blocks.
  LoopbackHttpServer server({{"/slow.bin", {200, "ab", true, 1, 2000}}});
  OpenRequest r(server.Port(), "/slow.bin");
  ASSERT_TRUE(win::HttpSendRequestA(r.request, nullptr, 0, nullptr, 0));
  char byte;
  DWORD n = 0;
  // The first byte arrives at once and the next is 2 s away, so the read below blocks.
  ASSERT_TRUE(win::InternetReadFile(r.request, &byte, 1, &n));
  ASSERT_EQ(n, 1u);
  Clock::time_point closedAt;
  // Closes the request 200 ms into the blocked read and notes when.
  std::thread closer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    closedAt = Clock::now();
    EXPECT_TRUE(win::InternetCloseHandle(r.request));
  });
  BOOL ok = win::InternetReadFile(r.request, &byte, 1, &n);
  auto returnedAt = Clock::now();
  closer.join();
  // The thread has already closed it, so the destructor must not close it again.
  r.request = nullptr;
  EXPECT_FALSE(ok);
  EXPECT_LT(returnedAt - closedAt, std::chrono::milliseconds(150));  // 50 ms plus scheduling
  EXPECT_FALSE(win::InternetCloseHandle(reinterpret_cast<HINTERNET>(0x10)));  // unknown handle
  // Closed here so the live count can be checked before the destructor runs.
  win::InternetCloseHandle(r.connection);
  win::InternetCloseHandle(r.internet);
  r.connection = r.internet = nullptr;
  EXPECT_EQ(PlatformInternetLiveHandleCount(), 0);
}

TEST(InternetHandles, ClosingTheSessionEndsItsRequestsToo) {
  LoopbackHttpServer server({{"/slow.bin", {200, "ab", true, 1, 2000}}});
  OpenRequest r(server.Port(), "/slow.bin");
  ASSERT_TRUE(win::HttpSendRequestA(r.request, nullptr, 0, nullptr, 0));
  char byte;
  DWORD n = 0;
  ASSERT_TRUE(win::InternetReadFile(r.request, &byte, 1, &n));
  // Closing only the session must also end the request's blocked read.
  std::thread closer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    win::InternetCloseHandle(r.internet);
  });
  auto start = Clock::now();
  EXPECT_FALSE(win::InternetReadFile(r.request, &byte, 1, &n));
  closer.join();
  // The session is gone; the destructor still closes the connection and the request.
  r.internet = nullptr;
  // Well under the 2 s before the next byte, so the read ended because of the close.
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1000));
}

}  // namespace
