/*
 * Runs one HTTP or HTTPS transfer at a time on the single NetDownload record. StartNetDownload
 * checks the target and the file name taken from the URL, fixes every setting the worker needs,
 * applies the start throttle and starts a thread that runs RunNetDownload. The worker writes the
 * body to a temporary file in the game folder, or only keeps it as text, then copies the file to
 * the target and sets status to 1; on failure it sets -1. Each frame, PollNetDownload mirrors the
 * progress into NetDownloadProgress. Once workerEnded is set, it joins the worker and finishes on
 * the main thread: the string variable and the ticket on success, or FailNetDownload's message and
 * cleanup on failure. AbortNetDownload raises abortRequested, which the worker checks between
 * steps, closes the wininet handles, then joins the worker and releases the record.
 */
#include "runtime/shell/net_download.h"

#include "platform/include/platform_modules.h"
#include "platform/include/win_code_page.h"
#include "platform/include/win_file.h"
#include "platform/include/win_folder.h"
#include "platform/include/win_inet.h"
#include "platform/include/win_kernel.h"
#include "runtime/catalogue/message_catalogue.h"
#include "runtime/services/download_tickets.h"
#include "runtime/services/text_encoding.h"
#include "runtime/shell/net_download_services.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// The copies that the system variables read. Only PollNetDownload, the worker's lastHttpStatus and
// the abort write them, so a variable read never touches the record that the worker is changing.
NetDownloadMirrors NetDownloadProgress;
Game_NetDownload NetDownload;

namespace {

// "wininet.dll" and its eight functions, looked up by name once on the main thread.
struct NetDownloadInet {
  HMODULE module = nullptr;
  decltype(&win::InternetOpenA) InternetOpenA = nullptr;
  decltype(&win::InternetCrackUrlA) InternetCrackUrlA = nullptr;
  decltype(&win::InternetConnectA) InternetConnectA = nullptr;
  decltype(&win::HttpOpenRequestA) HttpOpenRequestA = nullptr;
  decltype(&win::HttpSendRequestA) HttpSendRequestA = nullptr;
  decltype(&win::HttpQueryInfoA) HttpQueryInfoA = nullptr;
  decltype(&win::InternetReadFile) InternetReadFile = nullptr;
  decltype(&win::InternetCloseHandle) InternetCloseHandle = nullptr;
};
// Filled by LoadInet on the main thread before the worker thread is constructed, so the worker
// reads the pointers without a lock.
NetDownloadInet Inet;

template <typename F>
void Resolve(F& slot, const char* name) {
  // A name that the module lacks leaves the slot null, and InetComplete then reports false.
  slot = reinterpret_cast<F>(win::GetProcAddress(Inet.module, name));
}

void LoadInet() {
  // Loads once per process, and later starts reuse the module and its pointers; if the library
  // failed to load, each later start tries again.
  if (Inet.module) return;
  Inet.module = win::LoadLibraryA("wininet.dll");
  if (!Inet.module) return;
  Resolve(Inet.InternetOpenA, "InternetOpenA");
  Resolve(Inet.InternetCrackUrlA, "InternetCrackUrlA");
  Resolve(Inet.InternetConnectA, "InternetConnectA");
  Resolve(Inet.HttpOpenRequestA, "HttpOpenRequestA");
  Resolve(Inet.HttpSendRequestA, "HttpSendRequestA");
  Resolve(Inet.HttpQueryInfoA, "HttpQueryInfoA");
  Resolve(Inet.InternetReadFile, "InternetReadFile");
  Resolve(Inet.InternetCloseHandle, "InternetCloseHandle");
}

bool InetComplete() {
  // The worker checks this after creating the temporary file and fails the transfer before it
  // opens any connection.
  return Inet.InternetOpenA && Inet.InternetCrackUrlA && Inet.InternetConnectA && Inet.HttpOpenRequestA &&
         Inet.HttpSendRequestA && Inet.HttpQueryInfoA && Inet.InternetReadFile && Inet.InternetCloseHandle;
}

// Closes a handle of the record once: whichever of the worker and the abort takes it first closes it.
void CloseInetHandle(std::atomic<INTERNET_HANDLE__*>& slot) {
  if (HINTERNET h = slot.exchange(nullptr)) {
    if (Inet.InternetCloseHandle) Inet.InternetCloseHandle(h);
  }
}

std::string CollapseDoubleSlashes(std::string path) {
  size_t at;
  while ((at = path.find("//")) != std::string::npos) path.erase(at, 1);
  return path;
}

// A file name taken from the URL must name a file in the game folder and fit its 2559-byte field.
bool FileNameAcceptable(const std::string& name) {
  return !name.empty() && name.size() <= kNetDownloadFileNameMax && name.find("..") == std::string::npos &&
         name.find_first_of(":\\/") == std::string::npos;
}

// The refusal of a target or file name that would leave the game folder: the two texts and the location in
// test play, silence otherwise.
void RefuseTarget() {
  NetDownloadServices& s = NetDownloadServiceTable();
  if (s.testPlay) {
    std::string text1 =
        LocalizeText("[ダウンロード] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。");
    std::string text2 = LocalizeText("エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)");
    std::string text3 = s.eventLocationText ? s.eventLocationText() : std::string();
    FailNetDownload(text1.c_str(), text2.c_str(), text3.c_str());
  } else {
    FailNetDownload(nullptr, nullptr, nullptr);
  }
}

// The target's folders, each made by its absolute path below the game folder.
void CreateTargetFolders(const std::string& exeFolder, const std::string& target) {
  std::string slashed = target;
  // Backslashes count as separators. For example, "a\\b/c.txt" makes exeFolder/a/ and
  // exeFolder/a/b/; the part after the last separator is the file, and no folder is made for it.
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  for (size_t i = 0; i < slashed.size(); ++i) {
    if (slashed[i] != '/') continue;
    std::string folder = CollapseDoubleSlashes(exeFolder + "/" + slashed.substr(0, i + 1));
    // The result is ignored: a folder that already exists fails here and is simply kept.
    win::CreateDirectoryA(folder.c_str(), nullptr);
  }
}

// Code-page text to UTF-8 in the worker's own buffers.
std::string ConvertToUtf8(const std::string& text, unsigned codePage) {
  if (text.empty()) return text;
  // Each conversion runs twice: the first call asks only for the length. A zero or negative length
  // gives an empty result rather than partly converted text.
  int wideCount = win::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (wideCount <= 0) return std::string();
  std::u16string wide(static_cast<size_t>(wideCount), u'\0');
  win::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), wideCount);
  int bytes = win::WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideCount, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::string();
  std::string out(static_cast<size_t>(bytes), '\0');
  win::WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideCount, out.data(), bytes, nullptr, nullptr);
  return out;
}

// The worker's wait: plain sleeps in slices, ended early by an abort.
void WorkerWait(Game_NetDownload& d, int ms) {
  NetDownloadServices& s = NetDownloadServiceTable();
  while (ms > 0 && !d.abortRequested.load()) {
    // Slices of at most 50 ms let an abort end the wait within one slice; a 500 ms wait is ten
    // slices.
    int slice = std::min(ms, 50);
    s.workerSleep(slice);
    ms -= slice;
  }
}

// Stores a freshly opened handle where the abort can close it; false when an abort has already begun (the
// handle is then closed by whichever side takes it).
bool Publish(Game_NetDownload& d, std::atomic<INTERNET_HANDLE__*>& slot, HINTERNET handle) {
  // Storing before the flag check pairs with AbortNetDownload, which raises the flag before it
  // closes. Either the abort sees the stored handle, or this check sees the flag.
  slot.store(handle);
  if (d.abortRequested.load()) {
    CloseInetHandle(slot);
    return false;
  }
  return true;
}

// Owns the temporary file's handle. Close may run twice, before the copy and in the destructor,
// but closes the handle only once.
class TempFile {
 public:
  ~TempFile() { Close(); }
  HANDLE handle = INVALID_HANDLE_VALUE;
  void Close() {
    if (handle != INVALID_HANDLE_VALUE) win::CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
  }
};

// Runs on the worker thread. Every return leaves status at -1 except the two successful ends,
// which set it to 1.
void RunNetDownload(Game_NetDownload& d) {
  NetDownloadServices& s = NetDownloadServiceTable();
  TempFile temp;
  // Declared after temp, so on every return the wininet handles close before the temporary file
  // does. Handles that the abort has already taken are skipped by CloseInetHandle.
  struct HandleCloser {
    Game_NetDownload& d;
    ~HandleCloser() {
      CloseInetHandle(d.request);
      CloseInetHandle(d.connection);
      CloseInetHandle(d.internet);
    }
  } closer{d};
  auto fail = [&] { d.status.store(-1); };

  if (!d.textOnly) {
    const std::string baseName = d.tempFilePath;
    for (int attempt = 0; attempt < kNetDownloadTempAttempts && !d.abortRequested.load(); ++attempt) {
      std::string name = attempt == 0 ? baseName : baseName + std::to_string(attempt);
      // Share mode 0 keeps the file exclusive while it is open. After a failed name the loop tries
      // base1, base2 and so on, and errorCode keeps the last failure's code.
      temp.handle = win::CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                     nullptr);
      if (temp.handle != INVALID_HANDLE_VALUE) {
        d.errorCode = 0;
        d.tempFilePath = name;
        break;
      }
      // Win32 error codes in the form 0x8007xxxx; for example, error 5 gives 0x80070005, which is
      // a negative int.
      d.errorCode = static_cast<int>(0x80070000u | (win::GetLastError() & 0xFFFFu));
    }
    if (temp.handle == INVALID_HANDLE_VALUE) {
      d.errorText1 = d.tempFileErrorText;
      d.errorText2 = baseName;
      return fail();
    }
  }
  if (d.abortRequested.load() || !InetComplete()) return fail();

  // A host name or path longer than these 4096-byte buffers makes the crack fail, and the transfer
  // fails with it.
  char host[4096] = {};
  char path[4096] = {};
  URL_COMPONENTSA parts{};
  parts.dwStructSize = sizeof parts;
  parts.lpszHostName = host;
  parts.dwHostNameLength = sizeof host;
  parts.lpszUrlPath = path;
  parts.dwUrlPathLength = sizeof path;
  if (!Inet.InternetCrackUrlA(d.url.c_str(), 0, 0, &parts)) return fail();
  // Every request goes to the server, bypassing the wininet cache and not filling it.
  DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE;
  if (parts.nScheme == INTERNET_SCHEME_HTTPS) {
    flags |= INTERNET_FLAG_SECURE;  // certificates are verified: no "ignore" flags
  } else if (parts.nScheme != INTERNET_SCHEME_HTTP) {
    return fail();
  }

  const char* method = "GET";
  std::string headers = "Accept: */*\r\n\r\n";
  std::string sendBody;
  bool hasBody = false;
  if (d.post) {
    method = "POST";
    std::string contentType = "application/x-www-form-urlencoded";
    sendBody = d.body;
    // "<<CONTENT>>" is 11 bytes and "<<CONTENT_END>>" is 15. The body
    // "<<CONTENT>>text/plain<<CONTENT_END>>a=1" sends "a=1" as text/plain, and anything before the
    // first marker is dropped. Without both markers, the whole body goes as a form.
    size_t open = d.body.find("<<CONTENT>>");
    size_t close = open == std::string::npos ? std::string::npos : d.body.find("<<CONTENT_END>>", open + 11);
    if (close != std::string::npos) {
      contentType = d.body.substr(open + 11, close - (open + 11));
      sendBody = d.body.substr(close + 15);
    }
    headers = "Content-Type: " + contentType;
    hasBody = true;
  }

  NetDownloadProgress.lastHttpStatus.store(-1);
  // The three handles open in order, each from the previous one; a null handle, or an abort begun
  // meanwhile, fails the transfer.
  if (!Publish(d, d.internet,
               Inet.InternetOpenA("ZARV RPG EDITOR", d.proxyAccessType,
                                  d.proxyName.empty() ? nullptr : d.proxyName.c_str(), nullptr, 0)) ||
      !d.internet.load()) {
    return fail();
  }
  if (!Publish(d, d.connection,
               Inet.InternetConnectA(d.internet.load(), host, parts.nPort, nullptr, nullptr, INTERNET_SERVICE_HTTP,
                                     0, 0)) ||
      !d.connection.load()) {
    return fail();
  }
  if (!Publish(d, d.request,
               Inet.HttpOpenRequestA(d.connection.load(), method, path, nullptr, nullptr, nullptr, flags, 0)) ||
      !d.request.load()) {
    return fail();
  }
  HINTERNET request = d.request.load();
  if (!Inet.HttpSendRequestA(request, headers.c_str(), static_cast<DWORD>(headers.size()),
                             hasBody ? sendBody.data() : nullptr, hasBody ? static_cast<DWORD>(sendBody.size()) : 0)) {
    return fail();
  }

  DWORD code = 0;
  DWORD codeSize = sizeof code;
  if (!Inet.HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &code, &codeSize, nullptr)) {
    return fail();
  }
  NetDownloadProgress.lastHttpStatus.store(static_cast<int>(code));
  // Only 200 succeeds. Any other status fails the transfer, but it stays in variable 51.
  if (code != 200) return fail();

  char lengthText[1024] = {};
  DWORD lengthSize = sizeof lengthText;
  int total = kNetDownloadUnknownTotal;
  if (Inet.HttpQueryInfoA(request, HTTP_QUERY_CONTENT_LENGTH, lengthText, &lengthSize, nullptr)) {
    // A length past the int range cannot be shown or held anyway; the body cap ends such a transfer.
    total = static_cast<int>(std::min<long long>(std::strtoll(lengthText, nullptr, 10), INT32_MAX));
  }
  // Without a Content-Length header, total keeps kNetDownloadUnknownTotal: PollNetDownload shows
  // it as -1, and no remaining time is computed.
  d.totalBytes.store(total);
  d.receivedBytes.store(0);
  d.responseBuffer.clear();
  d.status.store(0);

  WorkerWait(d, 500);

  char chunk[4096];
  while (true) {
    DWORD count = 0;
    // Each read takes up to 4096 bytes; a successful read of 0 bytes marks the end of the body.
    if (d.abortRequested.load() || !Inet.InternetReadFile(request, chunk, sizeof chunk, &count)) return fail();
    int received = d.receivedBytes.load() + static_cast<int>(count);
    d.receivedBytes.store(received);
    // Progress is updated before the end check, so the final zero-byte read still refreshes it.
    // For example, 300000 bytes after 3 s give a speed of 100000; with a total of 1000000, the
    // remaining time is 700000 / 100000 = 7 s. Less than one second elapsed counts as one.
    int elapsed = (s.milliSecondTick() - d.startTime) / 1000;
    d.elapsedSeconds.store(elapsed);
    int speed = received / std::max(elapsed, 1);
    d.speed.store(speed);
    if (total != kNetDownloadUnknownTotal) d.remainingSeconds.store((total - received) / std::max(speed, 1));
    if (count == 0) break;
    // Checked before appending, so the buffer never grows past kNetDownloadBodyLimit.
    if (d.responseBuffer.size() + count > kNetDownloadBodyLimit) return fail();
    d.responseBuffer.insert(d.responseBuffer.end(), chunk, chunk + count);
    // A negative errorCode, which the 0x8007xxxx form produces, ends the transfer.
    if (d.errorCode < 0) return fail();
  }

  // Non-local URLs wait for the end throttle computed at the start; an abort cuts the wait short,
  // and the check below then fails the transfer.
  if (!d.local) WorkerWait(d, d.endWaitMs);
  if (d.abortRequested.load()) return fail();

  if (d.resultVariable > 0) {
    std::string text(d.responseBuffer.begin(), d.responseBuffer.end());
    // The text stops at the first NUL byte; the file write below still gets every byte.
    text = text.substr(0, text.find('\0'));
    d.responseText = d.convert ? ConvertToUtf8(text, LocaleCodePage(d.localeName.c_str())) : text;
  }
  if (!d.textOnly) {
    size_t done = 0;
    while (done < d.responseBuffer.size()) {
      DWORD written = 0;
      // Written in parts of at most 1 MiB; a write that reports 0 bytes fails the transfer instead
      // of looping.
      DWORD part = static_cast<DWORD>(std::min<size_t>(d.responseBuffer.size() - done, 1u << 20));
      if (!win::WriteFile(temp.handle, d.responseBuffer.data() + done, part, &written, nullptr) || written == 0) {
        return fail();
      }
      done += written;
    }
    // Closed before the copy, because the file was opened with share mode 0 and CopyFileA could
    // not read it while this handle is open.
    temp.Close();
  }
  // Swapping with an empty vector frees the capacity, which clear would keep.
  std::vector<char>().swap(d.responseBuffer);
  CloseInetHandle(d.request);
  CloseInetHandle(d.connection);
  CloseInetHandle(d.internet);

  std::string targetFile = d.fullTargetPath;
  // A target ending in a separator names a folder. With exeFolder "C:/Game/" and target "Save/",
  // "a.txt" goes to "C:/Game/Save/a.txt"; an empty target puts the file in the game folder itself.
  if (!targetFile.empty() && (targetFile.back() == '/' || targetFile.back() == '\\')) {
    targetFile = CollapseDoubleSlashes(targetFile + "/" + d.fileName);
  }
  // Text-only transfers and resultVariable -2 end here as done, without copying to the target.
  if (d.textOnly || d.resultVariable == -2) {
    d.status.store(1);
    return;
  }
  // The last argument 0 lets the copy replace an existing target; the temporary file is deleted
  // whether or not the copy succeeds.
  bool copied = win::CopyFileA(d.tempFilePath.c_str(), targetFile.c_str(), 0) != 0;
  if (!copied) {
    d.errorText1 =
        "[ダウンロード] ファイルがダウンロードできませんでした。以下のファイルが読み取り専用になっていないかご確認下さい。";
    d.errorText2 = targetFile;
  }
  win::DeleteFileA(d.tempFilePath.c_str());
  d.status.store(copied ? 1 : -1);
}

// Main-thread cleanup after the worker has ended or never started: it deletes the temporary file,
// marks the record failed and inactive, and ends the waiting ticket.
void ReleaseAfterWorker(Game_NetDownload& d) {
  std::vector<char>().swap(d.responseBuffer);
  if (!d.textOnly && !d.tempFilePath.empty()) win::DeleteFileA(d.tempFilePath.c_str());
  d.totalBytes.store(-1);
  d.receivedBytes.store(-1);
  d.status.store(-1);
  d.active = false;
  EndDownloadTicket(d.waitTicket);
  d.waitTicket = 0;
}

}  // namespace

Game_NetDownload::~Game_NetDownload() {
  // At process exit without a shutdown abort: end the worker rather than leave it running on a dead record.
  if (worker.joinable()) {
    // The flag is raised before the closes, as in the abort, so the worker itself closes any
    // handle it publishes afterwards.
    abortRequested.store(true);
    CloseInetHandle(request);
    CloseInetHandle(connection);
    CloseInetHandle(internet);
    worker.join();
  }
}

unsigned NetDownloadThreadEntry(Game_NetDownload* record) {
  RunNetDownload(*record);
  // Set only after RunNetDownload has returned, so when PollNetDownload sees it, every write the
  // worker made to the record is done and visible.
  record->workerEnded.store(true);
  return 0;
}

bool StartNetDownload(const char* url, const char* target, bool textOnly, int resultVariable, int waitTicket,
                      bool post, const char* body, bool convert) {
  Game_NetDownload& d = NetDownload;
  NetDownloadServices& s = NetDownloadServiceTable();
  // A refused second start leaves the running transfer and its ticket untouched.
  if (d.active) return false;
  d.active = true;
  d.waitTicket = waitTicket;
  d.textOnly = textOnly;
  d.url = url ? url : "";
  d.post = post;
  d.body = body ? body : "";
  d.convert = convert;
  // No temporary file belongs to this transfer yet, so an early refusal deletes none.
  d.tempFilePath.clear();
  d.local = NetDownloadUrlIsLocal(d.url.c_str());
  std::string work = d.url.substr(0, d.url.find('?'));
  std::string targetText = target ? target : "";

  // Refusals return true because FailNetDownload has already made the record inactive and ended
  // the ticket.
  if (targetText.find(':') != std::string::npos || targetText.find("..") != std::string::npos) {
    RefuseTarget();
    return true;
  }
  size_t slash = work.rfind('/');
  // No slash, or only a leading one, means the URL names no file. FailNetDownload releases the
  // record here too, although the result is false.
  if (slash == std::string::npos || slash == 0) {
    std::string text2 = "URL : " + d.url;
    FailNetDownload(LocalizeText("URLにファイル名が指定されていません"), text2.c_str(), nullptr);
    return false;
  }
  std::string fileName = slash + 1 == work.size() ? std::string("index.htm") : work.substr(slash + 1);
  if (!FileNameAcceptable(fileName)) {
    RefuseTarget();
    return true;
  }
  d.fileName = fileName;
  d.gameFolder = s.exeFolder;

  CreateTargetFolders(s.exeFolder, targetText);
  // exeFolder ends in "/", so the target is appended directly; the collapse removes the doubled
  // slash when the target starts with one.
  d.fullTargetPath = CollapseDoubleSlashes(s.exeFolder + targetText);
  d.resultVariable = resultVariable;
  d.startTime = s.milliSecondTick();
  d.speed.store(0);

  d.endWaitMs = 0;
  // Localhost URLs skip both throttles. For other URLs, the start wait runs here as a
  // message-pumping wait on the main thread, and the end wait is kept for the worker.
  if (!d.local) {
    int now = s.playTimeSeconds ? s.playTimeSeconds() : 0;
    PushNetDownloadStart(d.startHistory, now);
    int wait = NetDownloadStartWait(d.startHistory, now);
    if (wait > 0) s.waitMilliSeconds(wait);
    d.endWaitMs = NetDownloadEndWait(d.startHistory, now);
  }

  // The temporary file sits in the game folder under the URL's file name plus "_tmp", not beside
  // the target.
  d.tempFilePath = d.gameFolder + d.fileName + "_tmp";
  d.status.store(0);
  d.errorText1.clear();
  d.errorText2.clear();
  d.errorText3.clear();
  d.errorCode = 0;
  d.responseText.clear();
  // "NO" connects directly, and an empty host uses the system's configured proxy. Any other host
  // is joined with its port, so "proxy" and "8080" give "proxy:8080".
  if (s.proxyHost == "NO") {
    d.proxyAccessType = INTERNET_OPEN_TYPE_DIRECT;
    d.proxyName.clear();
  } else if (s.proxyHost.empty()) {
    d.proxyAccessType = INTERNET_OPEN_TYPE_PRECONFIG;
    d.proxyName.clear();
  } else {
    d.proxyAccessType = INTERNET_OPEN_TYPE_PROXY;
    d.proxyName = s.proxyHost + ":" + s.proxyPort;
  }
  d.localeName = s.localeName;
  d.tempFileErrorText = LocalizeText("ネット接続エラー：一時ファイルが作成できませんでした");

  // Loaded before the thread is constructed, so the worker reads the pointers only after they are
  // set.
  LoadInet();
  d.abortRequested.store(false);
  d.workerEnded.store(false);
  d.worker = std::thread(NetDownloadThreadEntry, &d);
  return true;
}

void PollNetDownload() {
  Game_NetDownload& d = NetDownload;
  int total = d.totalBytes.load();
  NetDownloadProgress.receivedBytes.store(d.receivedBytes.load());
  NetDownloadProgress.totalBytes.store(total == kNetDownloadUnknownTotal ? -1 : total);
  NetDownloadProgress.speed.store(d.speed.load());
  NetDownloadProgress.elapsedSeconds.store(d.elapsedSeconds.load());
  NetDownloadProgress.remainingSeconds.store(d.remainingSeconds.load());
  NetDownloadProgress.status.store(d.status.load());

  // Nothing more happens until the worker has ended, so the join below returns at once.
  if (!d.active || !d.workerEnded.load()) return;
  if (d.worker.joinable()) d.worker.join();
  // Failure shows the worker's texts, if any, and releases the record. Success stores the text
  // only when resultVariable is positive.
  if (d.status.load() == -1) {
    FailNetDownload(d.errorText1.c_str(), d.errorText2.c_str(), d.errorText3.c_str());
  } else if (d.status.load() == 1) {
    if (d.resultVariable > 0) NetDownloadServiceTable().setStringVariable(d.resultVariable, d.responseText);
    d.active = false;
    EndDownloadTicket(d.waitTicket);
    d.waitTicket = 0;
  }
}

int NetDownloadSystemValue(int number) {
  switch (number) {
    case 43: return NetDownloadProgress.receivedBytes.load();
    case 44: return NetDownloadProgress.totalBytes.load();
    case 45: return NetDownloadProgress.speed.load();
    case 46: return NetDownloadProgress.elapsedSeconds.load();
    case 47: return NetDownloadProgress.remainingSeconds.load();
    case 48: return NetDownloadProgress.status.load();
    case 51: return NetDownloadProgress.lastHttpStatus.load();
    default: return 0;
  }
}

void FailNetDownload(const char* text1, const char* text2, const char* text3) {
  Game_NetDownload& d = NetDownload;
  // A failure with no text, such as a refusal outside test play, ends silently.
  bool any = (text1 && *text1) || (text2 && *text2) || (text3 && *text3);
  if (any) {
    NetDownloadServiceTable().showErrorMessage(text1 ? text1 : "", text2 ? text2 : "", text3 ? text3 : "");
  }
  CloseInetHandle(d.request);
  CloseInetHandle(d.internet);
  CloseInetHandle(d.connection);
  ReleaseAfterWorker(d);
}

void AbortNetDownload() {
  Game_NetDownload& d = NetDownload;
  // Nothing to abort when no worker was started or the poll has already joined it.
  if (!d.worker.joinable()) return;
  if (d.workerEnded.load()) return;  // the next poll finishes it
  NetDownloadServices& s = NetDownloadServiceTable();
  // Message-pumping waits of 200 ms come before and after the abort.
  s.waitMilliSeconds(200);
  // Raise the flag before closing, so that a handle the worker opens from now on is closed by the worker.
  d.abortRequested.store(true);
  CloseInetHandle(d.request);
  CloseInetHandle(d.internet);
  CloseInetHandle(d.connection);
  // After the join, the worker's writes are done, so the release can touch the record.
  d.worker.join();
  ReleaseAfterWorker(d);
  s.waitMilliSeconds(200);
  // Written directly, so variable 48 reads -1 before the next poll.
  NetDownloadProgress.status.store(-1);
}
