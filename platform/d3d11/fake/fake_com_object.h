// What the recording fakes of the Direct3D interfaces share: COM reference counting that keeps a count of the
// live objects, and the way calls' arguments are written into their traces.
#pragma once

#include "platform/include/win_com.h"

#include <initializer_list>
#include <sstream>
#include <string>

namespace fake_com {

// An object of the fake answering IUnknown and what Answers() accepts; Counter::Live() is the fake's count of
// objects alive, raised at creation and lowered by the last Release.
template <class Interface, class Counter>
class Object : public Interface {
 public:
  HRESULT QueryInterface(const GUID& id, void** out) override {
    if (!out) return E_POINTER;
    if (!IsEqualGUID(id, IID_IUnknown) && !Answers(id)) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    this->AddRef();
    *out = static_cast<Interface*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    const ULONG left = --references_;
    if (left == 0) {
      --Counter::Live();
      delete this;
    }
    return left;
  }

 protected:
  Object() { ++Counter::Live(); }
  virtual ~Object() = default;
  virtual bool Answers(const GUID&) const { return false; }

 private:
  ULONG references_ = 1;
};

// The values separated by spaces, as a trace line's arguments.
inline std::string Args(std::initializer_list<long long> values) {
  std::ostringstream s;
  bool first = true;
  for (long long v : values) {
    s << (first ? "" : " ") << v;
    first = false;
  }
  return s.str();
}

}  // namespace fake_com
