// The socket layer. It is wired into the message pump, the window procedure and the library end, but nothing
// starts it (no WinSock start-up, no network handle type), so every operation returns at once.
#pragma once

#include "platform/include/windows_types.h"

// The window message by which WinSock reports socket events to the main window.
inline constexpr UINT NETWORK_SOCKET_MESSAGE = 0x505;

// Accepts a waiting connection; -1: the layer is never started.
int AcceptNetWork();
// Receive and send on a network handle; -1: the layer is never started.
int RecvSocket(int networkHandle, void* buffer, int length);
int SendSocket(int networkHandle, const void* buffer, int length);
// The per-pump work of the layer; 0 at once.
int NetworkProcess(int closeFinished);
// The window procedure's handling of NETWORK_SOCKET_MESSAGE: no network handle is ever alive, so the socket
// names none; logs "通信エラー No.1" and returns 0.
int NetworkMessageDispatch(HWND window, UINT message, WPARAM socket, LPARAM eventWord);
// Called by the library end; 0 at once.
int NetworkTerminate();
// 1 once the layer has been started; nothing in this system starts it.
int NetworkIsStarted();
