#include "runtime/shell/net_download_throttle.h"

#include <cstring>

namespace {

// A start counts when it lies within the last 30 seconds of play time.
constexpr int kRecentSeconds = 30;

// Milliseconds added for the previous starts 1 to 5 (entry 3 adds nothing at either end).
constexpr int kStartWaits[6] = {0, 200, 200, 0, 1000, 1000};
constexpr int kEndWaits[6] = {0, 100, 100, 0, 300, 400};
constexpr int kEndBaseWait = 900;

int Sum(const NetDownloadStartHistory& history, int nowSeconds, const int (&waits)[6]) {
  int total = 0;
  for (int i = 1; i < 6; ++i) {
    if (history[i] >= nowSeconds - kRecentSeconds) total += waits[i];
  }
  return total;
}

}  // namespace

void PushNetDownloadStart(NetDownloadStartHistory& history, int nowSeconds) {
  for (int i = 5; i > 0; --i) history[i] = history[i - 1];
  history[0] = nowSeconds;
}

int NetDownloadStartWait(const NetDownloadStartHistory& history, int nowSeconds) {
  return Sum(history, nowSeconds, kStartWaits);
}

int NetDownloadEndWait(const NetDownloadStartHistory& history, int nowSeconds) {
  return kEndBaseWait + Sum(history, nowSeconds, kEndWaits);
}

bool NetDownloadUrlIsLocal(const char* url) {
  static const char* const kPrefixes[] = {"http://localhost:", "http://localhost/", "https://localhost:",
                                          "https://localhost/"};
  if (!url) return false;
  for (const char* prefix : kPrefixes) {
    if (std::strncmp(url, prefix, std::strlen(prefix)) == 0) return true;
  }
  return false;
}
