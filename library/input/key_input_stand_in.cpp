// Stand-in for the key-input module: the ring keeps the characters it is given, and the IME is never open.
#include "library/input/key_input_stand_in.h"

#include <mutex>

namespace {
// Guards ringRead, ringCount and the ring itself; every ring function below holds it for its whole
// body.
std::mutex ringLock;
char16_t ring[kInputCharRingSize];
// ringRead is the slot of the oldest character and ringCount how many are held; the next write
// goes to (ringRead + ringCount) % kInputCharRingSize, so with ringRead 1020 and ringCount 6 it
// lands in slot 2.
int ringRead = 0, ringCount = 0;
}  // namespace

const TOUCH_FRAME* LastTouchFrame() { return &InputSystem.touchFrame; }

int ProcessKeyInput() { return 0; }

int PushInputChar(char16_t ch) {
  std::lock_guard<std::mutex> g(ringLock);
  if (ringCount >= kInputCharRingSize) return -1;
  ring[(ringRead + ringCount) % kInputCharRingSize] = ch;
  ++ringCount;
  return 0;
}

int InputCharRingIsFull() {
  std::lock_guard<std::mutex> g(ringLock);
  return ringCount >= kInputCharRingSize ? 1 : 0;
}

char16_t PopInputChar() {
  std::lock_guard<std::mutex> g(ringLock);
  if (ringCount == 0) return 0;
  char16_t ch = ring[ringRead];
  ringRead = (ringRead + 1) % kInputCharRingSize;
  --ringCount;
  return ch;
}

int FlushInputChars() {
  std::lock_guard<std::mutex> g(ringLock);
  // Emptying needs no clearing of slots: with ringCount 0 nothing can be read.
  ringRead = ringCount = 0;
  return 0;
}

int RefreshIMEState() { return 0; }
int IsIMEUsed() { return 0; }
int IsIMEOpen() { return 0; }
int IsIMECompositionOpen() { return 0; }
intptr_t HandleIMEMessage(void*, unsigned int, uintptr_t, intptr_t) { return 0; }
