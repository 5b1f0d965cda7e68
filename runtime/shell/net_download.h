// HTTP download: one transfer at a time on a worker thread of its own, polled by the frame, which mirrors its
// progress into system variables and finishes it on the main thread; and the start-up step that moves files
// from the data folder's "_NetDownloadData" folder into the data folder.
//
// Threads: the worker writes the progress ints (atomics) and, until it ends, owns the handles, the temporary
// file, the response buffer and the texts of the record; the main thread reads the progress only, and touches
// the rest after the worker has been joined. Nothing here changes the working folder: paths are absolute.
#pragma once

#include "runtime/shell/net_download_throttle.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

struct INTERNET_HANDLE__;

// The progress ints that the system-variable reader shows (variables 43 to 48) and the last HTTP status
// (variable 51; -1 from the start of each request until a status arrives).
struct NetDownloadMirrors {
  std::atomic<int> receivedBytes{0};   // 43
  std::atomic<int> totalBytes{0};      // 44, -1 while the server sent no length
  std::atomic<int> speed{0};           // 45, bytes per second
  std::atomic<int> elapsedSeconds{0};  // 46
  std::atomic<int> remainingSeconds{0};  // 47
  std::atomic<int> status{-1};         // 48
  std::atomic<int> lastHttpStatus{-1};  // 51
};
extern NetDownloadMirrors NetDownloadProgress;

// The total shown while the server sent no length.
inline constexpr int kNetDownloadUnknownTotal = 100000000;
// The longest file name taken from a URL (bytes).
inline constexpr size_t kNetDownloadFileNameMax = 2559;
// The response buffer grows with the body up to this size; a longer body fails the transfer.
inline constexpr size_t kNetDownloadBodyLimit = size_t{256} << 20;
// Tries at creating the temporary file: its own name, then the name followed by 1, 2, ... 99.
inline constexpr int kNetDownloadTempAttempts = 100;

struct Game_NetDownload {
  ~Game_NetDownload();

  bool active = false;
  bool post = false;
  std::string fileName;
  bool textOnly = false;
  std::atomic<int> status{-1};  // -1 failed, aborted or never run; 0 running; 1 done
  std::atomic<int> receivedBytes{0};
  std::atomic<int> totalBytes{0};
  std::atomic<int> speed{0};
  int startTime = 0;  // milliseconds
  std::atomic<int> elapsedSeconds{0};
  std::atomic<int> remainingSeconds{0};
  int resultVariable = 0;
  std::string fullTargetPath;
  std::string url;
  std::string gameFolder;
  // The ticket of the interpreter waiting for this download (0 none); ended when the download ends.
  int waitTicket = 0;
  NetDownloadStartHistory startHistory{-100, -100, -100, -100, -100, -100};
  std::string tempFilePath;
  std::string body;
  bool convert = false;
  bool local = false;
  // Written by the worker as it opens them; the abort closes them from the main thread.
  std::atomic<INTERNET_HANDLE__*> internet{nullptr};
  std::atomic<INTERNET_HANDLE__*> connection{nullptr};
  std::atomic<INTERNET_HANDLE__*> request{nullptr};
  std::thread worker;
  std::atomic<bool> workerEnded{true};
  std::atomic<bool> abortRequested{false};
  int errorCode = 0;  // HRESULT of the last failed temporary-file creation
  std::vector<char> responseBuffer;
  std::string errorText1, errorText2, errorText3;
  std::string responseText;
  // Fixed at the start on the main thread, so that the worker reads no shared table or ring.
  int endWaitMs = 0;
  unsigned proxyAccessType = 0;
  std::string proxyName;
  std::string localeName;
  std::string tempFileErrorText;
};
extern Game_NetDownload NetDownload;

// False when a transfer is already active or the URL names no file; true otherwise (also when the target is
// refused, which ends the request at once). `waitTicket` (0 none) is a pending ticket of runtime/services/
// download_tickets.h, ended on the main thread when this download ends; the worker never touches it.
bool StartNetDownload(const char* url, const char* target, bool textOnly, int resultVariable, int waitTicket,
                      bool post, const char* body, bool convert);
// The live download figures of system variables 43 to 48 and 51 (the mirrors above, read without a lock); 0 for
// other numbers.
int NetDownloadSystemValue(int number);
void PollNetDownload();
void AbortNetDownload();
// Texts may be null; any non-empty one is shown.
void FailNetDownload(const char* text1, const char* text2, const char* text3);
unsigned NetDownloadThreadEntry(Game_NetDownload* record);
void MergeNetDownloadFolder();
