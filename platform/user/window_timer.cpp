// Window timers: each is a period in milliseconds and a next expiry; the message loop turns an expired timer
// into one WM_TIMER when nothing else is queued, as Windows does (expiries do not pile up).
#include "platform/include/platform_modules.h"
#include "platform/include/win_gdi.h"
#include "platform/user/window_registry.h"

#include <algorithm>

using user::GetState;

namespace user {

bool TakeExpiredTimer(MSG* message, HWND window, UINT first, UINT last, bool remove) {
  if (first != 0 && (WM_TIMER < first || WM_TIMER > last)) return false;
  State& st = GetState();
  DWORD now = NowMilliseconds();
  // Timers of windows that have gone end with them.
  std::erase_if(st.timers, [](const State::Timer& t) { return !FindWindowRecord(t.window); });
  for (State::Timer& t : st.timers) {
    if (window && t.window != window) continue;
    if (static_cast<int32_t>(now - t.due) < 0) continue;
    *message = MSG{t.window, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.callback), now, {0, 0}};
    if (remove) t.due = now + t.period;
    return true;
  }
  return false;
}

}  // namespace user

namespace win {

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapseMilliseconds, TIMERPROC callback) {
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  if (!window || !user::FindWindowRecord(window)) return 0;
  // Windows raises periods below 10 ms to 10 ms.
  UINT period = std::max<UINT>(elapseMilliseconds, 10);
  auto& timers = GetState().timers;
  auto it = std::find_if(timers.begin(), timers.end(), [&](const auto& t) { return t.window == window && t.id == id; });
  user::State::Timer t{window, id, period, user::NowMilliseconds() + period, callback};
  if (it != timers.end()) *it = t;
  else timers.push_back(t);
  return id;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  auto& timers = GetState().timers;
  auto n = std::erase_if(timers, [&](const auto& t) { return t.window == window && t.id == id; });
  return n ? 1 : 0;
}

}  // namespace win

int PlatformWindowTimerCount(HWND window) {
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  return static_cast<int>(std::count_if(GetState().timers.begin(), GetState().timers.end(),
                                        [&](const auto& t) { return t.window == window; }));
}

PLATFORM_DEFINE_EXPORTS(User32TimerExports, PLATFORM_EXPORT_FN(SetTimer), PLATFORM_EXPORT_FN(KillTimer));
