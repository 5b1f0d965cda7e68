// The socket layer: present so that the pump, the window procedure and the library end can call it, and never
// started, so each call returns at once.
#include "library/core/network.h"

#include "library/core/handle.h"
#include "library/core/log.h"

namespace {

// Set by a start-up that this system never performs.
int NetworkStarted = 0;

}  // namespace

int AcceptNetWork() {
  return -1;
}

int RecvSocket(int, void*, int) {
  return -1;
}

int SendSocket(int, const void*, int) {
  return -1;
}

int NetworkProcess(int) {
  return 0;
}

int NetworkMessageDispatch(HWND, UINT, WPARAM, LPARAM) {
  // A live network handle would be found by its socket here; the network type is never registered, so no
  // handle names the socket and the event is an error.
  if (!HandleTypeTables[HANDLE_TYPE_NETWORK].initialised || HandleTypeTables[HANDLE_TYPE_NETWORK].liveCount == 0) {
    LogWriteTextUTF16LE(u"通信エラー No.1\n");
  }
  return 0;
}

int NetworkTerminate() {
  return 0;
}

int NetworkIsStarted() {
  return NetworkStarted;
}
