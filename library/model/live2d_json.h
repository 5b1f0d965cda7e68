// The Live2D framework's JSON values as far as this library has them: booleans, strings, the error value and the
// null value, with the shared true, false, error and null values and the empty key vector.
#pragma once

#include "library/model/live2d_string.h"
#include "library/model/live2d_vector.h"

#include <cstdint>

// Base of the JSON values: a subclass must give TextOf, and every other virtual has a fallback
// that answers for no particular kind. Copying and assignment are deleted, so values are passed by
// pointer.
class D_JsonValue : public D_Live2DTracked {
 public:
  D_JsonValue() = default;
  D_JsonValue(const D_JsonValue&) = delete;
  D_JsonValue& operator=(const D_JsonValue&) = delete;
  virtual ~D_JsonValue() = default;

  // The two arguments are a default and an indentation that no value here reads.
  virtual D_csmString& TextOf(const void* defaultValue = nullptr, const void* indent = nullptr) = 0;
  // These three go through TextOf, so what they return depends on each subclass's TextOf; the
  // narrow and wide forms point into the caches of the string TextOf returns.
  virtual const char* CharsOf(const void* defaultValue = nullptr, const void* indent = nullptr);
  virtual const char* NarrowTextOf(const void* defaultValue = nullptr, const void* indent = nullptr);
  virtual const char16_t* WideTextOf(const void* defaultValue = nullptr, const void* indent = nullptr);
  virtual int AsInt(int defaultValue);
  virtual float AsFloat(float defaultValue);
  virtual bool AsBool(bool defaultValue);
  virtual int Count();
  virtual void* AsArray(void* defaultValue);
  virtual void* AsObject(void* defaultValue);
  virtual D_csmVector<D_csmString>* Keys();
  virtual D_JsonValue* ElementAt(int index);
  virtual D_JsonValue* MemberAt(const D_csmString& key);
  virtual D_JsonValue* MemberAtChars(const char* key);
  // The base answers false to every kind question; a subclass turns on only the ones it overrides
  // or inherits.
  virtual bool IsError();
  virtual bool IsNull();
  virtual bool IsBool();
  virtual bool IsNumber();
  virtual bool IsString();
  virtual bool IsArray();
  virtual bool IsObject();
  virtual bool EqualsBool(bool value);
  virtual bool EqualsNumberA(int32_t value);   // an integer
  virtual bool EqualsNumberB(float value);     // a float
  virtual bool EqualsChars(const char* text);
  virtual bool EqualsText(const D_csmString& text);
  virtual bool IsStatic();
  virtual D_JsonValue* SetErrorText(const char* text);

  // Gives text_ as it stands, without TextOf: for a boolean it is empty until TextOf has run.
  D_csmString& Text() { return text_; }

 protected:
  D_csmString text_;
};

class D_JsonBoolean : public D_JsonValue {
 public:
  // Held as a byte, 1 for true and 0 for false; EqualsBool compares it with the bool promoted to 1
  // or 0.
  explicit D_JsonBoolean(bool value) : value_(value) {}
  D_csmString& TextOf(const void* defaultValue = nullptr, const void* indent = nullptr) override;
  bool AsBool(bool defaultValue) override;
  bool IsBool() override { return true; }
  bool EqualsBool(bool value) override { return value == value_; }
  // Reports static for every boolean, not only the shared two made by
  // Live2D_SetupFrameworkStatics.
  bool IsStatic() override { return true; }

 private:
  uint8_t value_;
};

class D_JsonString : public D_JsonValue {
 public:
  D_JsonString() = default;
  explicit D_JsonString(const char* text) { text_.Assign(text); }
  D_csmString& TextOf(const void* = nullptr, const void* = nullptr) override { return text_; }
  bool IsString() override { return true; }
  bool EqualsChars(const char* text) override { return text_.EqualsChars(text); }
  bool EqualsText(const D_csmString& text) override { return text_.EqualsText(text); }
};

// An error is also a string: IsString and the text comparisons come from D_JsonString.
class D_JsonError : public D_JsonString {
 public:
  D_JsonError(const char* text, bool isStatic);
  bool IsError() override { return true; }
  bool IsStatic() override { return static_ != 0; }
  D_JsonValue* SetErrorText(const char* text) override;

 private:
  // 1 when made with isStatic true, as the shared error value is.
  uint8_t static_;
};

class D_JsonNullValue : public D_JsonValue {
 public:
  // The text is fixed at construction and TextOf returns it unchanged.
  D_JsonNullValue() { text_.Assign("D_JsonNullValue"); }
  D_csmString& TextOf(const void* = nullptr, const void* = nullptr) override { return text_; }
  bool IsNull() override { return true; }
  bool IsStatic() override { return true; }
};

// The framework's shared values; each null until made (or when its allocation failed).
struct LIVE2D_FRAMEWORK_STATICS {
  D_JsonBoolean* trueValue;
  D_JsonBoolean* falseValue;
  D_JsonError* errorValue;
  D_JsonNullValue* nullValue;
  D_csmVector<D_csmString>* emptyKeys;
};
extern LIVE2D_FRAMEWORK_STATICS Live2DStatics;

void Live2D_SetupFrameworkStatics();
// Deletes every shared value and sets it to null, so a later set-up makes them anew.
void Live2D_ReleaseFrameworkStatics();
