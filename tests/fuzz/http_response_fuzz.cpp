// libFuzzer target: arbitrary bytes as the server's answer to the game's HTTP requests (status line, headers,
// Content-Length, Location, chunked and short bodies), through the "wininet.dll" layer on libcurl. The transport
// is a fake: the session goes through the answering proxy of fuzz/answer_proxy.h, which answers with the input.
// Input: one byte of options (bits 0-1: the size of each read; bit 2: the status and length asked as numbers,
// else as text; bit 3: POST with a small body), then the answer. Inputs worth keeping go to
// tests/fixtures/fuzz/http_response/.
#include "fuzz/answer_proxy.h"
#include "platform/include/win_inet.h"

#include <cstddef>
#include <cstdint>
#include <string>


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 16) return 0;
  fuzz::AnswerProxy& proxy = fuzz::Proxy();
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
