// Stand-ins for the key-input modules: start and end report success (or an injected result), the ring keeps the
// characters it is given, and the IME is never open.
#include "library/core/stand_in/input_stand_in.h"

#include "library/core/stand_in/stand_in_calls.h"

#include <mutex>

namespace {
// One mutex guards ring, ringRead and ringCount together, so characters may be pushed and popped
// from different threads.
std::mutex ringLock;
// Circular store: ringRead is the slot of the oldest character and ringCount is how many
// characters follow it, wrapping modulo kInputCharRingSize.
char16_t ring[kInputCharRingSize];
int ringRead = 0, ringCount = 0;
}  // namespace

// Returns a pointer into InputSystem's touch frame, not a copy.
const TOUCH_FRAME* LastTouchFrame() { return &InputSystem.touchFrame; }

// Start, end and handle deletion pass their own name to StandInCall and return its result.
int StartKeyInputModule() { return StandInCall("StartKeyInputModule"); }
int EndKeyInputModule() { return StandInCall("EndKeyInputModule"); }
int DeleteAllKeyInputHandles() { return StandInCall("DeleteAllKeyInputHandles"); }
int ProcessKeyInput() { return 0; }

// The free slot is ringRead + ringCount modulo 1024, so with ringRead 1020 and ringCount 6 the
// character goes to slot 2.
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

// An empty ring gives 0 and changes nothing; otherwise ringRead advances with wrap-around and the
// count drops by one.
char16_t PopInputChar() {
  std::lock_guard<std::mutex> g(ringLock);
  if (ringCount == 0) return 0;
  char16_t ch = ring[ringRead];
  ringRead = (ringRead + 1) % kInputCharRingSize;
  --ringCount;
  return ch;
}

// Only the counters are reset; the stored characters are left in place and are simply no longer
// reachable.
int FlushInputChars() {
  std::lock_guard<std::mutex> g(ringLock);
  ringRead = ringCount = 0;
  return 0;
}

int RefreshIMEState() { return 0; }
int IsIMEUsed() { return 0; }
int IsIMEOpen() { return 0; }
int IsIMECompositionOpen() { return 0; }
intptr_t HandleIMEMessage(void*, unsigned int, uintptr_t, intptr_t) { return 0; }

int InitializeOnScreenLog() { return StandInCall("InitializeOnScreenLog"); }
int TerminateOnScreenLog() { return StandInCall("TerminateOnScreenLog"); }
