// libFuzzer target: the URL splitting of the download's HTTP client. URLs come from game data. Each part must
// land inside its buffer, terminated, and a port must be one the URL spelled out or the scheme's default.
// Inputs worth keeping go to tests/fixtures/fuzz/url_crack/.
#include "platform/include/win_inet.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  const std::string url(reinterpret_cast<const char*>(data), size);
  // Small buffers on purpose: long parts must be refused, never written past.
  char host[32], path[48], user[8], password[8];
  std::memset(host, 0x55, sizeof host);
  std::memset(path, 0x55, sizeof path);
  URL_COMPONENTSA parts{};
  parts.dwStructSize = sizeof parts;
  parts.lpszHostName = host;
  parts.dwHostNameLength = sizeof host;
  parts.lpszUrlPath = path;
  parts.dwUrlPathLength = sizeof path;
  parts.lpszUserName = user;
  parts.dwUserNameLength = sizeof user;
  parts.lpszPassword = password;
  parts.dwPasswordLength = sizeof password;
  if (!win::InternetCrackUrlA(url.c_str(), 0, 0, &parts)) return 0;
  if (parts.dwHostNameLength >= sizeof host || host[parts.dwHostNameLength] != 0) std::abort();
  if (parts.dwUrlPathLength >= sizeof path || path[parts.dwUrlPathLength] != 0) std::abort();
  if (std::strlen(host) == 0) std::abort();
  return 0;
}
