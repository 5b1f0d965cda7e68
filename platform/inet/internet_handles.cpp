// "wininet.dll" on libcurl. Each request owns one easy handle inside a multi handle of its own, driven by the
// thread that calls into the request; InternetCloseHandle (from any thread) raises the handle's close flag and
// wakes the multi handle, so a blocked call returns within one poll slice.
#include "platform/include/platform_modules.h"
#include "platform/include/win_file.h"
#include "platform/include/win_inet.h"

#include <curl/curl.h>

#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace {

// A blocked call looks at the close flags at least this often (milliseconds).
constexpr int kPollSliceMs = 50;

std::once_flag CurlInitOnce;
// call_once lets InternetOpenA repeat this call from any thread while curl_global_init, which
// libcurl needs once before other work, runs a single time.
void InitCurl() {
  std::call_once(CurlInitOnce, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}
// The process's start-up thread runs the one global initialisation before any worker exists.
[[maybe_unused]] const bool CurlInitialisedAtStart = (InitCurl(), true);

enum class Kind { Session, Connection, Request };

// Base of every handle's object. liveCount counts objects built and not yet destroyed, so a handle
// closed while a call still holds it stays counted until that call returns.
struct InetObject {
  explicit InetObject(Kind k) : kind(k) { liveCount.fetch_add(1); }
  virtual ~InetObject() { liveCount.fetch_sub(1); }
  Kind kind;
  std::atomic<bool> closed{false};
  // The Session or Connection this handle was opened from; holding it keeps the parent alive after
  // the parent's own handle is closed, and lets Cancelled see that close.
  std::shared_ptr<InetObject> parent;
  // True when this handle or one it was opened from has been closed.
  bool Cancelled() const {
    // Walks Request, Connection, Session in turn, so closing a session cancels every request
    // opened under it; the acquire load pairs with the release store in InternetCloseHandle.
    for (const InetObject* o = this; o; o = o->parent.get()) {
      if (o->closed.load(std::memory_order_acquire)) return true;
    }
    return false;
  }
  virtual void Wake() {}
  static std::atomic<int> liveCount;
};
std::atomic<int> InetObject::liveCount{0};

struct Session : InetObject {
  Session() : InetObject(Kind::Session) {}
  std::string agent;
  DWORD accessType = INTERNET_OPEN_TYPE_DIRECT;
  std::string proxy;
};

struct Connection : InetObject {
  Connection() : InetObject(Kind::Connection) {}
  std::string host;
  INTERNET_PORT port = 0;
};

struct Request : InetObject {
  Request() : InetObject(Kind::Request) {}
  // The easy handle leaves the multi handle before either is freed, and the header list goes last
  // because the easy handle refers to it through CURLOPT_HTTPHEADER.
  ~Request() override {
    if (multi && easy) curl_multi_remove_handle(multi, easy);
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
    if (headerList) curl_slist_free_all(headerList);
  }
  void Wake() override {
    // Makes a curl_multi_poll in Drive on the calling thread return at once; libcurl allows this
    // call from another thread.
    if (multi) curl_multi_wakeup(multi);
  }
  std::string method;
  std::string path;
  DWORD flags = 0;
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  curl_slist* headerList = nullptr;
  // Kept here because CURLOPT_POSTFIELDS takes the pointer without copying, so the bytes must live
  // as long as the transfer.
  std::string postBody;
  // Filled by the callbacks on the calling thread.
  long status = 0;
  bool haveLocation = false;
  bool headersDone = false;
  bool haveLength = false;
  uint64_t contentLength = 0;
  std::string pending;  // body bytes received and not read yet
  // Unread body bytes are pending[pendingOffset, pending.size()); InternetReadFile advances the
  // offset and empties both once it reaches the end.
  size_t pendingOffset = 0;
  bool finished = false;
  CURLcode result = CURLE_OK;
  // Set by the first HttpSendRequestA, so a second one on the same request is refused.
  bool sent = false;
};

struct Registry {
  std::mutex lock;
  std::map<uintptr_t, std::shared_ptr<InetObject>> handles;
  uintptr_t next = 0x1000;  // values are never reused, so a stale handle names nothing
};
// Never destroyed: a download still closing its handles while the process exits must find it.
Registry& Handles() {
  static Registry* registry = new Registry;
  return *registry;
}

HINTERNET Register(std::shared_ptr<InetObject> object) {
  Registry& r = Handles();
  std::lock_guard<std::mutex> g(r.lock);
  uintptr_t value = r.next;
  r.next += 4;
  r.handles.emplace(value, std::move(object));
  return reinterpret_cast<HINTERNET>(value);
}

// A reference that keeps the object alive while a call uses it.
template <typename T>
std::shared_ptr<T> Use(HINTERNET handle, Kind kind) {
  // The registry lock is held only for the lookup; the returned reference keeps the object alive
  // even if InternetCloseHandle erases it meanwhile. The kind check is what makes the
  // static_pointer_cast valid.
  Registry& r = Handles();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.handles.find(reinterpret_cast<uintptr_t>(handle));
  if (it == r.handles.end()) {
    win::SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (it->second->kind != kind) {
    win::SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return nullptr;
  }
  return std::static_pointer_cast<T>(it->second);
}

// Only text is lowered, so prefix must be written in lower case: "Content-Length: 5" matches
// "content-length:".
bool StartsWithNoCase(const std::string& text, const char* prefix) {
  size_t n = std::strlen(prefix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

// libcurl calls this once per header line of every response it reads, status line and closing
// blank line included, for redirected and 1xx responses too. Returning anything but size * count
// would abort the transfer.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* q = static_cast<Request*>(user);
  std::string line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (StartsWithNoCase(line, "http/")) {
    // A new response (after an interim one or a redirect) starts over.
    size_t space = line.find(' ');
    // "HTTP/1.1 404 Not Found" gives 404; a status line with no space gives 0.
    q->status = space == std::string::npos ? 0 : std::strtol(line.c_str() + space + 1, nullptr, 10);
    q->haveLocation = false;
    q->haveLength = false;
    q->contentLength = 0;
  } else if (StartsWithNoCase(line, "content-length:")) {
    // 15 is the length of "content-length:"; a value not starting with a digit leaves haveLength
    // false.
    const char* p = line.c_str() + 15;
    while (*p == ' ' || *p == '\t') ++p;
    if (std::isdigit(static_cast<unsigned char>(*p))) {
      q->haveLength = true;
      q->contentLength = std::strtoull(p, nullptr, 10);
    }
  } else if (StartsWithNoCase(line, "location:")) {
    q->haveLocation = true;
  } else if (line.empty()) {
    // A blank line ends one header block. A 1xx block, or a 3xx with a Location that libcurl will
    // follow, is not the final one; a 3xx without Location is.
    bool interim = q->status >= 100 && q->status < 200;
    bool redirected = q->status >= 300 && q->status < 400 && q->haveLocation;
    if (!interim && !redirected) q->headersDone = true;
  }
  return size * count;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* q = static_cast<Request*>(user);
  if (q->Cancelled()) return 0;  // makes libcurl end the transfer with a write error
  q->pending.append(data, size * count);
  return size * count;
}

// Runs the transfer on the calling thread until `done` says so, the transfer ends or a handle is closed.
// False when closed.
template <typename Done>
bool Drive(Request& q, Done done) {
  // Cancellation is tested before done, so a closed handle fails even when data is waiting. The
  // tests repeat after perform so that a satisfied call returns without polling; otherwise
  // curl_multi_poll sleeps until socket activity, a Wake or kPollSliceMs.
  while (true) {
    if (q.Cancelled()) return false;
    if (done() || q.finished) return true;
    int running = 0;
    curl_multi_perform(q.multi, &running);
    int left = 0;
    // Drains every queued message; with one easy handle per multi handle, the only done message is
    // this request's.
    while (CURLMsg* m = curl_multi_info_read(q.multi, &left)) {
      if (m->msg == CURLMSG_DONE) {
        q.finished = true;
        q.result = m->data.result;
      }
    }
    if (q.Cancelled()) return false;
    if (done() || q.finished) return true;
    curl_multi_poll(q.multi, nullptr, 0, kPollSliceMs, nullptr);
  }
}

// Certificate and TLS failures and connect or resolve failures get their own codes; any other
// code, CURLE_OK included, reports an aborted connection.
DWORD ErrorOf(CURLcode code) {
  switch (code) {
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
      return ERROR_INTERNET_SEC_INVALID_CERT;
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return ERROR_INTERNET_CANNOT_CONNECT;
    default:
      return ERROR_INTERNET_CONNECTION_ABORTED;
  }
}

// Copies `text` into a caller's buffer of `*length` bytes; on return *length is the text's length.
bool CopyOut(const std::string& text, LPSTR buffer, DWORD* length) {
  // Null buffer or zero length: nothing is written, *length is left as it is and the copy counts
  // as done. Otherwise text.size() + 1 bytes are needed: "http" needs 5, a length of 4 fails with
  // *length unchanged, and success sets it to 4.
  if (!buffer || *length == 0) return true;  // the part is not asked for
  if (text.size() + 1 > *length) {
    win::SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return false;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  *length = static_cast<DWORD>(text.size());
  return true;
}

}  // namespace

namespace win {

// Only the three listed access types are accepted. PRECONFIG sets no proxy on the request, which
// leaves libcurl's own defaults, such as the proxy environment variables, in force.
HINTERNET InternetOpenA(LPCSTR agent, DWORD accessType, LPCSTR proxy, LPCSTR, DWORD) {
  InitCurl();
  if (accessType != INTERNET_OPEN_TYPE_PRECONFIG && accessType != INTERNET_OPEN_TYPE_DIRECT &&
      accessType != INTERNET_OPEN_TYPE_PROXY) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto s = std::make_shared<Session>();
  s->agent = agent ? agent : "";
  s->accessType = accessType;
  s->proxy = proxy ? proxy : "";
  return Register(std::move(s));
}

// A zero urlLength means url is NUL-terminated; the flags are ignored. With scheme https,
// authority u:p@h:8443 and rest /a?x=1, this gives user u, password p, host h, port 8443 and path
// /a?x=1, or path /a and extra ?x=1 when the caller gives an extra-info buffer.
BOOL InternetCrackUrlA(LPCSTR url, DWORD urlLength, DWORD, URL_COMPONENTSA* c) {
  if (!url || !c) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string text = urlLength ? std::string(url, urlLength) : std::string(url);
  size_t colon = text.find("://");
  if (colon == std::string::npos || colon == 0) {
    SetLastError(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
    return 0;
  }
  std::string scheme = text.substr(0, colon);
  std::string lower = scheme;
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  int schemeId = lower == "http" ? INTERNET_SCHEME_HTTP : lower == "https" ? INTERNET_SCHEME_HTTPS
                                                                           : INTERNET_SCHEME_UNKNOWN;
  std::string rest = text.substr(colon + 3);
  size_t pathStart = rest.find_first_of("/?#");
  std::string authority = rest.substr(0, pathStart);
  std::string path = pathStart == std::string::npos ? std::string() : rest.substr(pathStart);
  std::string user, password;
  // The last @ splits credentials from host, so a user part may itself hold @; the first : in the
  // credentials splits user from password.
  size_t at = authority.rfind('@');
  if (at != std::string::npos) {
    std::string credentials = authority.substr(0, at);
    authority = authority.substr(at + 1);
    size_t sep = credentials.find(':');
    user = credentials.substr(0, sep);
    if (sep != std::string::npos) password = credentials.substr(sep + 1);
  }
  std::string host = authority;
  INTERNET_PORT port = schemeId == INTERNET_SCHEME_HTTPS ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
  size_t portSep = authority.rfind(':');
  // A ] after the last colon means that colon lies inside an IPv6 literal: [::1] has no port,
  // while [::1]:8080 gives host [::1], brackets kept, and port 8080.
  if (portSep != std::string::npos && authority.find(']', portSep) == std::string::npos) {
    host = authority.substr(0, portSep);
    std::string digits = authority.substr(portSep + 1);
    // At most five digits, all checked, reach stoul, so it cannot throw; the value must also be at
    // most 65535, so host:70000 and host: both fail.
    if (digits.empty() || digits.size() > 5 ||
        digits.find_first_not_of("0123456789") != std::string::npos || std::stoul(digits) > 65535) {
      SetLastError(ERROR_INTERNET_INVALID_URL);
      return 0;
    }
    port = static_cast<INTERNET_PORT>(std::stoul(digits));
  }
  if (host.empty()) {
    SetLastError(ERROR_INTERNET_INVALID_URL);
    return 0;
  }
  std::string extra;
  // The query and fragment are split off only when the caller asks for extra info; otherwise they
  // stay in the path.
  if (c->lpszExtraInfo && c->dwExtraInfoLength) {
    size_t q = path.find_first_of("?#");
    if (q != std::string::npos) {
      extra = path.substr(q);
      path.erase(q);
    }
  }
  c->nScheme = schemeId;
  c->nPort = port;
  if (!CopyOut(scheme, c->lpszScheme, &c->dwSchemeLength) || !CopyOut(host, c->lpszHostName, &c->dwHostNameLength) ||
      !CopyOut(user, c->lpszUserName, &c->dwUserNameLength) ||
      !CopyOut(password, c->lpszPassword, &c->dwPasswordLength) ||
      !CopyOut(path, c->lpszUrlPath, &c->dwUrlPathLength) ||
      !CopyOut(extra, c->lpszExtraInfo, &c->dwExtraInfoLength)) {
    return 0;
  }
  return 1;
}

HINTERNET InternetConnectA(HINTERNET internet, LPCSTR serverName, INTERNET_PORT serverPort, LPCSTR, LPCSTR,
                           DWORD service, DWORD, DWORD_PTR) {
  auto session = Use<Session>(internet, Kind::Session);
  if (!session) return nullptr;
  if (service != INTERNET_SERVICE_HTTP || !serverName || !*serverName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto c = std::make_shared<Connection>();
  c->parent = session;
  c->host = serverName;
  c->port = serverPort;
  return Register(std::move(c));
}

HINTERNET HttpOpenRequestA(HINTERNET connection, LPCSTR verb, LPCSTR objectName, LPCSTR, LPCSTR, LPCSTR*,
                           DWORD flags, DWORD_PTR) {
  auto conn = Use<Connection>(connection, Kind::Connection);
  if (!conn) return nullptr;
  auto q = std::make_shared<Request>();
  q->parent = conn;
  // An empty or null verb means GET, and a path lacking its leading slash gets one: index.html
  // becomes /index.html. Nothing goes on the wire until HttpSendRequestA.
  q->method = verb && *verb ? verb : "GET";
  q->path = objectName && *objectName ? objectName : "/";
  if (q->path[0] != '/') q->path.insert(q->path.begin(), '/');
  q->flags = flags;
  q->easy = curl_easy_init();
  q->multi = curl_multi_init();
  if (!q->easy || !q->multi) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return Register(std::move(q));
}

BOOL HttpSendRequestA(HINTERNET request, LPCSTR headers, DWORD headersLength, LPVOID optional,
                      DWORD optionalLength) {
  auto q = Use<Request>(request, Kind::Request);
  if (!q) return 0;
  if (q->sent) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  q->sent = true;
  // These casts hold because a Request's parent is only ever set to a Connection, and a
  // Connection's to a Session.
  auto* conn = static_cast<Connection*>(q->parent.get());
  auto* session = static_cast<Session*>(conn->parent.get());
  bool secure = (q->flags & INTERNET_FLAG_SECURE) != 0;
  // An IPv6 host given without brackets gets them: ::1 becomes [::1]. A host already starting with
  // [ is left as it is.
  std::string host = conn->host.find(':') != std::string::npos && conn->host[0] != '[' ? "[" + conn->host + "]"
                                                                                        : conn->host;
  // The port always goes into the URL, so the one the connection was given is used even when it is
  // the scheme's default.
  std::string url = std::string(secure ? "https://" : "http://") + host + ":" + std::to_string(conn->port) + q->path;
  CURL* e = q->easy;
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
  // Without NOSIGNAL libcurl may use signals for name-lookup timeouts, which a multithreaded
  // process cannot allow.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, 30000L);
  // A server that stops sending for a minute ends the transfer, as a receive timeout would.
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, 60L);
  // Certificates are checked against the system's store whatever the request flags ask.
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!session->agent.empty()) curl_easy_setopt(e, CURLOPT_USERAGENT, session->agent.c_str());
  if (session->accessType == INTERNET_OPEN_TYPE_DIRECT) {
    curl_easy_setopt(e, CURLOPT_PROXY, "");  // also ignores http_proxy and its kin
  } else if (session->accessType == INTERNET_OPEN_TYPE_PROXY) {
    curl_easy_setopt(e, CURLOPT_PROXY, session->proxy.c_str());
  }
  std::string headerText;
  // A headersLength of (DWORD)-1 means headers is NUL-terminated. Lines split on CRLF; empty ones
  // are skipped, and a last line with no CRLF is still taken.
  if (headers) headerText = headersLength == static_cast<DWORD>(-1) ? std::string(headers) : std::string(headers, headersLength);
  size_t start = 0;
  while (start < headerText.size()) {
    size_t end = headerText.find("\r\n", start);
    if (end == std::string::npos) end = headerText.size();
    std::string line = headerText.substr(start, end - start);
    if (!line.empty()) q->headerList = curl_slist_append(q->headerList, line.c_str());
    start = end + 2;
  }
  // A POST with no optional data sends an empty body. The empty Expect: header stops libcurl from
  // sending Expect: 100-continue and waiting for the server's go-ahead.
  if (q->method == "POST" || optional) {
    q->postBody.assign(static_cast<const char*>(optional ? optional : ""), optional ? optionalLength : 0);
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(q->postBody.size()));
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, q->postBody.data());
    q->headerList = curl_slist_append(q->headerList, "Expect:");
  }
  if (q->method != "GET" && q->method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, q->method.c_str());
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, q->headerList);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &OnHeader);
  // The raw pointer stays valid because the callbacks run only inside Drive, while a call holds
  // its reference to q.
  curl_easy_setopt(e, CURLOPT_HEADERDATA, q.get());
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, q.get());
  curl_multi_add_handle(q->multi, e);
  // Waits for the final header block; false means this handle, or its connection or session, was
  // closed.
  if (!Drive(*q, [&] { return q->headersDone; })) {
    SetLastError(ERROR_INTERNET_OPERATION_CANCELLED);
    return 0;
  }
  if (!q->headersDone) {
    SetLastError(ErrorOf(q->result));
    return 0;
  }
  return 1;
}

// Only the status code and Content-Length are answered; the low 16 bits give the level and the
// flags sit above. Content-Length is not found when the final response had none.
BOOL HttpQueryInfoA(HINTERNET request, DWORD infoLevel, LPVOID buffer, DWORD* bufferLength, DWORD*) {
  auto q = Use<Request>(request, Kind::Request);
  if (!q) return 0;
  if (!q->headersDone || !bufferLength) {
    SetLastError(ERROR_HTTP_HEADER_NOT_FOUND);
    return 0;
  }
  bool number = (infoLevel & HTTP_QUERY_FLAG_NUMBER) != 0;
  DWORD level = infoLevel & 0xFFFF;
  uint64_t value = 0;
  if (level == HTTP_QUERY_STATUS_CODE) {
    value = static_cast<uint64_t>(q->status);
  } else if (level == HTTP_QUERY_CONTENT_LENGTH && q->haveLength) {
    value = q->contentLength;
  } else {
    SetLastError(ERROR_HTTP_HEADER_NOT_FOUND);
    return 0;
  }
  if (number) {
    if (*bufferLength < sizeof(DWORD) || !buffer) {
      *bufferLength = sizeof(DWORD);
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    DWORD v = static_cast<DWORD>(value > 0xFFFFFFFFu ? 0xFFFFFFFFu : value);
    std::memcpy(buffer, &v, sizeof v);
    *bufferLength = sizeof(DWORD);
    return 1;
  }
  // As text, status 200 needs 4 bytes; too small a buffer gets *bufferLength set to 4, and success
  // sets it to 3, without the terminator.
  std::string text = std::to_string(value);
  if (!buffer || *bufferLength < text.size() + 1) {
    *bufferLength = static_cast<DWORD>(text.size() + 1);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  *bufferLength = static_cast<DWORD>(text.size());
  return 1;
}

BOOL InternetReadFile(HINTERNET file, LPVOID buffer, DWORD bytesToRead, DWORD* bytesRead) {
  if (bytesRead) *bytesRead = 0;
  auto q = Use<Request>(file, Kind::Request);
  if (!q) return 0;
  if (!bytesRead || (!buffer && bytesToRead) || !q->headersDone) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (bytesToRead == 0) return 1;
  // Waits until unread bytes exist or the transfer ends; a successful read of zero bytes then
  // means the body has ended.
  if (!Drive(*q, [&] { return q->pendingOffset < q->pending.size(); })) {
    SetLastError(ERROR_INTERNET_OPERATION_CANCELLED);
    return 0;
  }
  size_t available = q->pending.size() - q->pendingOffset;
  if (available == 0) {
    if (q->result != CURLE_OK) {
      SetLastError(ErrorOf(q->result));
      return 0;
    }
    return 1;  // the body has ended
  }
  size_t n = available < bytesToRead ? available : bytesToRead;
  std::memcpy(buffer, q->pending.data() + q->pendingOffset, n);
  q->pendingOffset += n;
  if (q->pendingOffset == q->pending.size()) {
    q->pending.clear();
    q->pendingOffset = 0;
  }
  *bytesRead = static_cast<DWORD>(n);
  return 1;
}

// Erasing the entry first means no later Use finds the handle, while calls already holding the
// object run on. Closing a session or connection leaves its children registered, but their
// Cancelled turns true.
BOOL InternetCloseHandle(HINTERNET internet) {
  std::shared_ptr<InetObject> object;
  {
    Registry& r = Handles();
    std::lock_guard<std::mutex> g(r.lock);
    auto it = r.handles.find(reinterpret_cast<uintptr_t>(internet));
    if (it == r.handles.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
    }
    object = std::move(it->second);
    r.handles.erase(it);
  }
  object->closed.store(true, std::memory_order_release);
  object->Wake();
  return 1;  // the object goes when the last call using it lets its reference go
}

}  // namespace win

int PlatformInternetLiveHandleCount() { return InetObject::liveCount.load(); }

PLATFORM_DEFINE_EXPORTS(WininetExports, PLATFORM_EXPORT_FN(InternetOpenA), PLATFORM_EXPORT_FN(InternetCrackUrlA),
                        PLATFORM_EXPORT_FN(InternetConnectA), PLATFORM_EXPORT_FN(HttpOpenRequestA),
                        PLATFORM_EXPORT_FN(HttpSendRequestA), PLATFORM_EXPORT_FN(HttpQueryInfoA),
                        PLATFORM_EXPORT_FN(InternetReadFile), PLATFORM_EXPORT_FN(InternetCloseHandle));
