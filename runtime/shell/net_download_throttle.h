// The download's throttles: waits that grow with the number of recent starts, so that a game cannot hammer a
// server. Pure functions of the start history (play time in whole seconds at the last six starts, newest
// first, -100 when unused) and the play time now.
#pragma once

#include <array>

using NetDownloadStartHistory = std::array<int, 6>;

// Shifts the history one place older and puts `nowSeconds` first.
void PushNetDownloadStart(NetDownloadStartHistory& history, int nowSeconds);
// The wait before the worker starts (milliseconds), for a history that already holds this start first.
int NetDownloadStartWait(const NetDownloadStartHistory& history, int nowSeconds);
// The wait after the body has arrived (milliseconds), with the same arguments.
int NetDownloadEndWait(const NetDownloadStartHistory& history, int nowSeconds);
// True when the URL names the local machine by its loopback host name, which no throttle applies to.
bool NetDownloadUrlIsLocal(const char* url);
