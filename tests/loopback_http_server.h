// A small HTTP/1.1 server for tests: it listens on 127.0.0.1 only, on a port the system picks, answers one
// connection at a time from a table of routes (path without the query), records every request and stops by
// itself when destroyed. Each connection is closed after its response.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// One path's canned answer. With sendLength false no Content-Length header is sent, so the client
// can find the body's end only when the connection closes after it.
struct LoopbackRoute {
  int status = 200;
  std::string body;
  bool sendLength = true;
  size_t chunkBytes = 0;  // 0: the whole body at once; else this many bytes per write...
  int chunkPauseMs = 0;   // ...with this pause between writes
  // The body "ab" with repeatBytes 5 sends "ababa", and Content-Length is then 5 rather than the
  // body's size.
  size_t repeatBytes = 0;  // when set, the body is repeated until this many bytes have been sent
};

// Recorded before the route is looked up, so requests that get a 404 appear in Requests too.
struct LoopbackRequest {
  std::string method;
  std::string target;  // with the query
  std::string headers;  // the header lines as received
  std::string body;
};

class LoopbackHttpServer {
 public:
  // Port 0 lets the system pick a free port, which getsockname reads back; a failed bind or listen
  // aborts the process. The serving thread is started last, after listener_ and port_ are set.
  explicit LoopbackHttpServer(std::map<std::string, LoopbackRoute> routes) : routes_(std::move(routes)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 8) != 0) {
      std::abort();
    }
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  // stop_ is set before join because the serving thread leaves its loops only by checking it; the
  // listener is closed after join, so the thread never polls a closed socket.
  ~LoopbackHttpServer() {
    stop_.store(true);
    thread_.join();
    ::close(listener_);
  }

  int Port() const { return port_; }
  std::string Url(const std::string& pathAndQuery) const {
    return "http://127.0.0.1:" + std::to_string(port_) + pathAndQuery;
  }
  // A copy taken under lock_, since the serving thread may append while a test reads.
  std::vector<LoopbackRequest> Requests() {
    std::lock_guard<std::mutex> g(lock_);
    return requests_;
  }

 private:
  void Serve() {
    // Bounded: the loop ends with the server, and each wait is at most 50 ms.
    while (!stop_.load()) {
      pollfd p{listener_, POLLIN, 0};
      // A timeout or poll error just goes round again to check stop_.
      if (::poll(&p, 1, 50) <= 0) continue;
      int client = ::accept(listener_, nullptr, nullptr);
      if (client < 0) continue;
      Handle(client);
      ::close(client);
    }
  }

  // Appends the bytes of one recv; returns false when the peer has closed, on a receive error,
  // when the server stops, or after 5 seconds without data.
  bool ReadSome(int client, std::string& into) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!stop_.load() && std::chrono::steady_clock::now() < deadline) {
      pollfd p{client, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      char buffer[4096];
      ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) return false;
      into.append(buffer, static_cast<size_t>(n));
      return true;
    }
    return false;
  }

  bool Send(int client, const char* data, size_t size) {
    while (size > 0) {
      if (stop_.load()) return false;
      // MSG_NOSIGNAL makes a peer that has already closed give an error here rather than a SIGPIPE
      // that would end the test process.
      ssize_t n = ::send(client, data, size, MSG_NOSIGNAL);
      if (n <= 0) return false;
      data += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }

  void Handle(int client) {
    std::string received;
    size_t headEnd;
    // A connection that closes or stalls before the blank line ending the head is dropped,
    // unrecorded and unanswered.
    while ((headEnd = received.find("\r\n\r\n")) == std::string::npos) {
      if (!ReadSome(client, received)) return;
    }
    LoopbackRequest request;
    std::string head = received.substr(0, headEnd);
    size_t lineEnd = head.find("\r\n");
    std::string requestLine = head.substr(0, lineEnd);
    request.headers = lineEnd == std::string::npos ? std::string() : head.substr(lineEnd + 2);
    // "GET /a?b=1 HTTP/1.1" gives the method GET and the target /a?b=1.
    size_t s1 = requestLine.find(' ');
    size_t s2 = requestLine.find(' ', s1 + 1);
    request.method = requestLine.substr(0, s1);
    request.target = requestLine.substr(s1 + 1, s2 - s1 - 1);
    size_t contentLength = 0;
    for (size_t at = 0; at < request.headers.size();) {
      size_t end = request.headers.find("\r\n", at);
      if (end == std::string::npos) end = request.headers.size();
      std::string line = request.headers.substr(at, end - at);
      // The header name is matched regardless of case; without one, contentLength stays 0 and only
      // bytes already received after the head make up the body.
      if (strncasecmp(line.c_str(), "content-length:", 15) == 0) contentLength = std::strtoul(line.c_str() + 15, nullptr, 10);
      at = end + 2;
    }
    request.body = received.substr(headEnd + 4);
    while (request.body.size() < contentLength) {
      if (!ReadSome(client, request.body)) break;
    }
    {
      std::lock_guard<std::mutex> g(lock_);
      requests_.push_back(request);
    }
    std::string path = request.target.substr(0, request.target.find('?'));
    auto it = routes_.find(path);
    LoopbackRoute route;
    if (it == routes_.end()) {
      route.status = 404;
      route.body = "missing";
    } else {
      route = it->second;
    }
    size_t total = route.repeatBytes ? route.repeatBytes : route.body.size();
    // Only 200 gets the reason OK; every other status is sent as Error.
    std::string response = "HTTP/1.1 " + std::to_string(route.status) + (route.status == 200 ? " OK" : " Error") +
                           "\r\nConnection: close\r\n";
    if (route.sendLength) response += "Content-Length: " + std::to_string(total) + "\r\n";
    response += "\r\n";
    if (!Send(client, response.data(), response.size())) return;
    // chunkBytes 0 sends all of total in one piece.
    size_t chunk = route.chunkBytes ? route.chunkBytes : total;
    size_t sent = 0;
    while (sent < total) {
      size_t n = std::min(chunk, total - sent);
      std::string piece;
      if (route.repeatBytes) {
        while (piece.size() < n) piece += route.body;
        piece.resize(n);
      } else {
        piece = route.body.substr(sent, n);
      }
      if (!Send(client, piece.data(), piece.size())) return;
      sent += n;
      // Paused in slices, so that stopping the server does not wait out a long pause.
      for (int waited = 0; route.chunkPauseMs && sent < total && waited < route.chunkPauseMs; waited += 5) {
        if (stop_.load()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(5, route.chunkPauseMs - waited)));
      }
    }
  }

  std::map<std::string, LoopbackRoute> routes_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  // Guards requests_ only; routes_ is only read by the serving thread after construction.
  std::mutex lock_;
  std::vector<LoopbackRequest> requests_;
};
