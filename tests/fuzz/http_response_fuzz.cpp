// libFuzzer target: arbitrary bytes as the server's answer to the game's HTTP requests (status line, headers,
// Content-Length, Location, chunked and short bodies), through the "wininet.dll" layer on libcurl. The transport
// is a fake: the session goes through a proxy on 127.0.0.1 that this target runs, which answers every
// connection, redirects and tunnels included, with the input and closes it; so nothing leaves the machine
// whatever Location says. Input: one byte of options (bits 0-1: the size of each read; bit 2: the status and
// length asked as numbers, else as text; bit 3: POST with a small body), then the answer. Inputs worth keeping
// go to tests/fixtures/fuzz/http_response/.
#include "platform/include/win_inet.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace {

// The proxy: one connection at a time; it reads the request head (or gives up after a short wait) and answers.
class AnswerProxy {
 public:
  AnswerProxy() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 16) != 0) {
      std::abort();
    }
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    std::thread([this] { Serve(); }).detach();
  }
  int Port() const { return port_; }
  void SetAnswer(std::string answer) {
    std::lock_guard<std::mutex> g(lock_);
    answer_ = std::move(answer);
  }

 private:
  void Serve() {
    for (;;) {
      const int client = ::accept(listener_, nullptr, nullptr);
      if (client < 0) continue;
      std::string head;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
      while (head.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{client, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        char buffer[4096];
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        head.append(buffer, static_cast<size_t>(n));
      }
      std::string answer;
      {
        std::lock_guard<std::mutex> g(lock_);
        answer = answer_;
      }
      for (size_t sent = 0; sent < answer.size();) {
        const ssize_t n = ::send(client, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      ::shutdown(client, SHUT_RDWR);
      ::close(client);
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::mutex lock_;
  std::string answer_;
};

AnswerProxy& Proxy() {
  static AnswerProxy* proxy = [] {
    // A proxy exception in the environment would send a request past the fake.
    ::unsetenv("no_proxy");
    ::unsetenv("NO_PROXY");
    return new AnswerProxy();
  }();
  return *proxy;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 16) return 0;
  AnswerProxy& proxy = Proxy();
  const uint8_t options = data[0];
  proxy.SetAnswer(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  const std::string proxyName = "127.0.0.1:" + std::to_string(proxy.Port());

  HINTERNET internet = win::InternetOpenA("fuzz", INTERNET_OPEN_TYPE_PROXY, proxyName.c_str(), nullptr, 0);
  HINTERNET connection = internet ? win::InternetConnectA(internet, "fuzz.invalid", 80, nullptr, nullptr,
                                                          INTERNET_SERVICE_HTTP, 0, 0)
                                  : nullptr;
  const bool post = (options & 8) != 0;
  HINTERNET request = connection ? win::HttpOpenRequestA(connection, post ? "POST" : "GET", "/data/file.txt?x=1",
                                                         nullptr, nullptr, nullptr, INTERNET_FLAG_RELOAD, 0)
                                 : nullptr;
  char body[] = "a=1&b=2";
  if (request && win::HttpSendRequestA(request, "Accept: */*\r\n", static_cast<DWORD>(-1), post ? body : nullptr,
                                       post ? sizeof body - 1 : 0)) {
    const bool number = (options & 4) != 0;
    for (DWORD level : {HTTP_QUERY_STATUS_CODE, HTTP_QUERY_CONTENT_LENGTH}) {
      if (number) {
        DWORD value = 0, length = sizeof value;
        win::HttpQueryInfoA(request, level | HTTP_QUERY_FLAG_NUMBER, &value, &length, nullptr);
      } else {
        char text[8] = {};  // short: a long length asks for a bigger buffer first
        DWORD length = sizeof text;
        if (!win::HttpQueryInfoA(request, level, text, &length, nullptr) && length > sizeof text && length < 64) {
          char bigger[64] = {};
          DWORD again = sizeof bigger;
          win::HttpQueryInfoA(request, level, bigger, &again, nullptr);
        }
      }
    }
    static const DWORD kReadSizes[] = {1, 7, 4096, 65536};
    std::string buffer(kReadSizes[options & 3], '\0');
    DWORD got = 0;
    size_t total = 0;
    while (win::InternetReadFile(request, buffer.data(), static_cast<DWORD>(buffer.size()), &got) && got > 0) {
      if (got > buffer.size()) __builtin_trap();
      total += got;
      if (total > (1u << 20)) break;
    }
  }
  if (request) win::InternetCloseHandle(request);
  if (connection) win::InternetCloseHandle(connection);
  if (internet) win::InternetCloseHandle(internet);
  if (PlatformInternetLiveHandleCount() != 0) __builtin_trap();
  return 0;
}
