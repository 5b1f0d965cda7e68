/*
 * Gives the base JSON value its answers for a value of no particular kind, and makes and releases
 * the shared true, false, error and null values and the empty key vector in Live2DStatics. Each
 * conversion returns the caller's default, each type question and comparison says false, and
 * lookups by index or key lead to the shared error value. Until Live2D_SetupFrameworkStatics has
 * run, these lookups, Keys and SetErrorText give null.
 */
#include "library/model/live2d_json.h"

LIVE2D_FRAMEWORK_STATICS Live2DStatics{};

namespace {

constexpr const char* kTypeMismatch = "D_JsonError:type mismatch";

template <typename T>
void ReleaseStatic(T*& object) {
  delete object;
  object = nullptr;
}

}  // namespace

const char* D_JsonValue::CharsOf(const void* d, const void* i) { return TextOf(d, i).Chars(); }
const char* D_JsonValue::NarrowTextOf(const void* d, const void* i) { return TextOf(d, i).NarrowText(); }
const char16_t* D_JsonValue::WideTextOf(const void* d, const void* i) { return TextOf(d, i).WideText(); }
// The caller's default comes back unchanged, so AsInt(7) on a value with no number of its own
// gives 7.
int D_JsonValue::AsInt(int defaultValue) { return defaultValue; }
float D_JsonValue::AsFloat(float defaultValue) { return defaultValue; }
bool D_JsonValue::AsBool(bool defaultValue) { return defaultValue; }
int D_JsonValue::Count() { return 0; }
void* D_JsonValue::AsArray(void* defaultValue) { return defaultValue; }
void* D_JsonValue::AsObject(void* defaultValue) { return defaultValue; }
D_csmVector<D_csmString>* D_JsonValue::Keys() { return Live2DStatics.emptyKeys; }

D_JsonValue* D_JsonValue::ElementAt(int) {
  // The null value answers with the shared error and leaves its text as it is.
  return Live2DStatics.nullValue ? Live2DStatics.nullValue->SetErrorText(kTypeMismatch) : Live2DStatics.errorValue;
}

D_JsonValue* D_JsonValue::MemberAt(const D_csmString&) { return ElementAt(0); }

// Unlike ElementAt, this rewrites the shared error value's text to the type-mismatch message
// through D_JsonError::SetErrorText, so every holder of that shared value sees the new text; it
// gives null before the statics are made.
D_JsonValue* D_JsonValue::MemberAtChars(const char*) {
  return Live2DStatics.errorValue ? Live2DStatics.errorValue->SetErrorText(kTypeMismatch) : nullptr;
}

bool D_JsonValue::IsError() { return false; }
bool D_JsonValue::IsNull() { return false; }
bool D_JsonValue::IsBool() { return false; }
bool D_JsonValue::IsNumber() { return false; }
bool D_JsonValue::IsString() { return false; }
bool D_JsonValue::IsArray() { return false; }
bool D_JsonValue::IsObject() { return false; }
bool D_JsonValue::EqualsBool(bool) { return false; }
bool D_JsonValue::EqualsNumberA(int32_t) { return false; }
bool D_JsonValue::EqualsNumberB(float) { return false; }
bool D_JsonValue::EqualsChars(const char*) { return false; }
bool D_JsonValue::EqualsText(const D_csmString&) { return false; }
bool D_JsonValue::IsStatic() { return false; }
D_JsonValue* D_JsonValue::SetErrorText(const char*) { return Live2DStatics.errorValue; }

// The text is rebuilt on each call and copied into text_, so the returned reference outlives the
// local string, and Text() stays empty until this has run once.
D_csmString& D_JsonBoolean::TextOf(const void*, const void*) {
  D_csmString text(value_ ? "true" : "false");
  text_.CopyFrom(text);
  return text_;
}

bool D_JsonBoolean::AsBool(bool) { return value_ != 0; }

D_JsonError::D_JsonError(const char* text, bool isStatic) : static_(isStatic ? 1 : 0) {
  D_csmString temporary(text);
  text_.CopyFrom(temporary);
}

// Replaces the text and returns this error itself, where the base version hands out the shared
// error value.
D_JsonValue* D_JsonError::SetErrorText(const char* text) {
  text_.Assign(text);
  return this;
}

void Live2D_SetupFrameworkStatics() {
  // A value that is there already is kept: making it again would lose it.
  if (!Live2DStatics.trueValue) Live2DStatics.trueValue = new D_JsonBoolean(true);
  if (!Live2DStatics.falseValue) Live2DStatics.falseValue = new D_JsonBoolean(false);
  if (!Live2DStatics.errorValue) Live2DStatics.errorValue = new D_JsonError("ERROR", true);
  if (!Live2DStatics.nullValue) Live2DStatics.nullValue = new D_JsonNullValue();
  if (!Live2DStatics.emptyKeys) Live2DStatics.emptyKeys = new D_csmVector<D_csmString>();
}

void Live2D_ReleaseFrameworkStatics() {
  ReleaseStatic(Live2DStatics.trueValue);
  ReleaseStatic(Live2DStatics.falseValue);
  ReleaseStatic(Live2DStatics.errorValue);
  ReleaseStatic(Live2DStatics.nullValue);
  ReleaseStatic(Live2DStatics.emptyKeys);
}
