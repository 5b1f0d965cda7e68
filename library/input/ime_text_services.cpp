// The Text Services Framework side of the IME: a thread manager activated for clients that draw every UI element
// themselves, and a UI-element sink that keeps the candidate list from the input method's candidate elements.
// Where the thread manager cannot be had (older systems, or a platform without it) the Imm32 messages do the work.
#include "library/core/log.h"
#include "library/core/system_info_log.h"
#include "library/core/tracked_memory.h"
#include "library/core/winapi_table.h"
#include "library/input/ime.h"

#include <cstring>
#include <string>
#include <vector>

#define OLE32(name) WINAPI_FN(ole32, name)

// The sink the thread manager calls as the input method opens, changes and closes UI elements;
// only candidate-list elements are acted on, and any other element is answered with S_OK and left
// alone. Its count starts at 1 for the reference StartTextServices keeps in Ime.sink. Release
// deletes it at zero, so the destructor is private.
class UIElementSink final : public ITfUIElementSink {
 public:
  // IUnknown and ITfUIElementSink get the same pointer plus a reference the caller owns; any other
  // interface gets null and E_NOINTERFACE.
  HRESULT QueryInterface(const GUID& interfaceId, void** object) override {
    if (!object) return E_INVALIDARG;
    if (IsEqualGUID(interfaceId, IID_IUnknown) || IsEqualGUID(interfaceId, IID_ITfUIElementSink)) {
      *object = static_cast<ITfUIElementSink*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  // Setting *show to 0 keeps the framework from drawing the candidate window. uiElementCount
  // counts the open candidate elements so that EndUIElement can tell when the last one closes.
  HRESULT BeginUIElement(DWORD elementId, BOOL* show) override {
    if (ITfCandidateListUIElement* list = CandidateElement(elementId)) {
      if (show) *show = 0;
      ++Ime.uiElementCount;
      RebuildCandidateListFromElement(list);
      list->Release();
    }
    return S_OK;
  }
  // Each update rebuilds the whole stored list from the element rather than patching it.
  HRESULT UpdateUIElement(DWORD elementId) override {
    if (ITfCandidateListUIElement* list = CandidateElement(elementId)) {
      RebuildCandidateListFromElement(list);
      list->Release();
    }
    return S_OK;
  }
  HRESULT EndUIElement(DWORD elementId) override {
    if (ITfCandidateListUIElement* list = CandidateElement(elementId)) {
      list->Release();
      // The count is clamped at 0 so an end with no matching begin cannot push it negative; the
      // list is freed only when the last candidate element ends.
      if (--Ime.uiElementCount <= 0) {
        Ime.uiElementCount = 0;
        FreeImeCandidateList();
      }
    }
    return S_OK;
  }

 private:
  ~UIElementSink() = default;

  // The element as a candidate list (a reference the caller releases), or null for any other element.
  static ITfCandidateListUIElement* CandidateElement(DWORD elementId) {
    if (!Ime.threadManager) return nullptr;
    // The element manager is fetched through the thread manager on each call and released at once,
    // so the sink holds no reference between callbacks.
    ITfUIElementMgr* manager = nullptr;
    if (FAILED(Ime.threadManager->QueryInterface(IID_ITfUIElementMgr, reinterpret_cast<void**>(&manager))) || !manager) {
      return nullptr;
    }
    ITfUIElement* element = nullptr;
    HRESULT got = manager->GetUIElement(elementId, &element);
    manager->Release();
    if (FAILED(got) || !element) return nullptr;
    ITfCandidateListUIElement* list = nullptr;
    // A failed query leaves list null, which is how a non-candidate element comes back as null.
    if (FAILED(element->QueryInterface(IID_ITfCandidateListUIElement, reinterpret_cast<void**>(&list)))) list = nullptr;
    element->Release();
    return list;
  }

  ULONG references_ = 1;
};

// Builds one block in the CANDIDATELIST layout: the header without its one-entry offset array,
// then count offsets of 4 bytes, then the null-terminated UTF-16 strings. With the two candidates
// "ab" and "c", the block is the header, then 8 bytes of offsets, then 6 and 4 bytes of text; the
// first string starts 8 bytes after the header.
void RebuildCandidateListFromElement(ITfCandidateListUIElement* element) {
  // The old list is freed first, so a failed read or allocation leaves no list rather than a stale
  // one.
  FreeImeCandidateList();
  UINT selection = 0, count = 0;
  std::vector<std::u16string> texts;
  bool ok = element && SUCCEEDED(element->GetSelection(&selection)) && SUCCEEDED(element->GetCount(&count));
  // A failed selection or count read still allocates a list, holding count 0.
  if (!ok) count = 0;
  size_t size = sizeof(CANDIDATELIST) - sizeof(DWORD);
  if (count > 0) {
    // A count beyond what any list could hold is treated as an unreadable list, not as a size to allocate.
    if (count > 0x100000) count = 0;
    texts.resize(count);
    size += 4 * static_cast<size_t>(count);
    for (UINT i = 0; i < count; ++i) {
      char16_t* text = nullptr;
      // A string that cannot be read stays empty but still takes an offset and a 2-byte
      // terminator, so the indexes stay in line with the element's.
      if (SUCCEEDED(element->GetString(i, &text)) && text) {
        texts[i] = text;
        // The strings come back in COM task memory and are freed here once copied.
        if (auto free = OLE32(CoTaskMemFree)) free(text);
      }
      size += (texts[i].size() + 1) * 2;
    }
  }
  if (size > 0x7FFFFFFF) size = 0x7FFFFFFF;  // logged as a failed allocation below
  auto* list = size < 0x7FFFFFFF ? static_cast<CANDIDATELIST*>(TrackedAllocZero(size, __FILE__, __LINE__)) : nullptr;
  if (!list) {
    LogWriteFormatUTF16LE(u"漢字変換候補を保存するメモリの確保に失敗しました( 確保しようとしたサイズ %d バイト )",
                          static_cast<int>(size));
    return;
  }
  list->dwCount = count;
  // The selection is kept only when there are candidates.
  list->dwSelection = count > 0 ? selection : 0;
  uint8_t* base = reinterpret_cast<uint8_t*>(list);
  size_t at = sizeof(CANDIDATELIST) - sizeof(DWORD) + 4 * static_cast<size_t>(count);
  for (UINT i = 0; i < count; ++i) {
    // Each offset counts from the start of the block, as in the CANDIDATELIST layout.
    DWORD offset = static_cast<DWORD>(at);
    std::memcpy(base + sizeof(CANDIDATELIST) - sizeof(DWORD) + 4 * i, &offset, 4);
    std::memcpy(base + at, texts[i].c_str(), (texts[i].size() + 1) * 2);
    at += (texts[i].size() + 1) * 2;
  }
  Ime.candidates = list;
  Ime.candidateBytes = static_cast<int>(size);
}

// The thread manager is only tried from Windows 7 on. On any failure on the way, whatever was got
// is released and threadManager and sink stay null, so only the Imm32 messages are used.
void StartTextServices() {
  if (GetWindowsVersionCode() < WINDOWS_VERSION_7) return;
  WinAPI_EnsureLoaded();
  auto create = OLE32(CoCreateInstance);
  if (!create) return;
  ITfThreadMgrEx* manager = nullptr;
  UIElementSink* sink = nullptr;
  ITfSource* source = nullptr;
  TfClientId client = 0;
  DWORD cookie = 0;
  bool ok = SUCCEEDED(create(CLSID_TF_ThreadMgr, nullptr, CLSCTX_INPROC_SERVER, IID_ITfThreadMgrEx,
                             reinterpret_cast<void**>(&manager))) &&
            manager && SUCCEEDED(manager->ActivateEx(&client, TF_TMAE_UIELEMENTENABLEDONLY));
  if (ok) {
    sink = new UIElementSink();
    ok = SUCCEEDED(manager->QueryInterface(IID_ITfSource, reinterpret_cast<void**>(&source))) && source &&
         SUCCEEDED(source->AdviseSink(IID_ITfUIElementSink, sink, &cookie));
  }
  // The source is needed only to advise, so it is released on both paths; the cookie is kept for
  // EndTextServices.
  if (source) source->Release();
  if (!ok) {
    // Releasing the sink's only reference deletes it.
    if (sink) sink->Release();
    if (manager) manager->Release();
    return;
  }
  Ime.threadManager = manager;
  Ime.sink = sink;
  Ime.sinkCookie = cookie;
}

// Undoes StartTextServices in reverse. Each step checks its pointer, so after a failed or absent
// start a call only clears the fields.
void EndTextServices() {
  if (Ime.threadManager) {
    ITfSource* source = nullptr;
    if (SUCCEEDED(Ime.threadManager->QueryInterface(IID_ITfSource, reinterpret_cast<void**>(&source))) && source) {
      source->UnadviseSink(Ime.sinkCookie);
      source->Release();
    }
    Ime.threadManager->Deactivate();
    Ime.threadManager->Release();
    Ime.threadManager = nullptr;
  }
  if (Ime.sink) Ime.sink->Release();
  Ime.sink = nullptr;
  Ime.sinkCookie = 0;
  // The element count is reset so a later start begins with no open candidate element.
  Ime.uiElementCount = 0;
}

// Null when text services did not start.
ITfUIElementSink* ImeUIElementSink() { return Ime.sink; }
