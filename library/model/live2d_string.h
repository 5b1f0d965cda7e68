// The Live2D framework's string: UTF-8 text held inline up to 62 bytes (64 with room to spare) and on the heap
// from 63 bytes, with its hash code and cached conversions to the library's narrow format and to UTF-16.
#pragma once

#include "library/model/live2d_tracked.h"

#include <cstdint>

class D_csmString : public D_Live2DTracked {
 public:
  static constexpr int kInlineBytes = 64;
  static constexpr int kHeapFrom = 63;  // texts of this many bytes or more live on the heap

  D_csmString();
  explicit D_csmString(const char* text);
  // A copy has a heap block of its own (CopyFrom).
  D_csmString(const D_csmString& other);
  D_csmString& operator=(const D_csmString& other) { return CopyFrom(other); }
  virtual ~D_csmString();

  D_csmString& Assign(const char* text);
  // Copies the text into this string's own storage; the caches are made again when asked for.
  D_csmString& CopyFrom(const D_csmString& other);
  bool EqualsChars(const char* text) const;
  // Equal length, equal hash code and equal bytes; the bytes are compared only when both others agree.
  bool EqualsText(const D_csmString& other) const;
  void Clear();
  // 0; -1 when the heap block cannot be allocated (the string is then empty). A length of 0 changes nothing.
  int Store(const char* text, int length);
  void ResetToEmpty();
  const char* NarrowText();
  const char16_t* WideText();

  const char* Chars() const { return heapText_ ? heapText_ : inlineText_; }
  int Length() const { return length_; }
  int HashCode() const { return hash_; }
  bool OnHeap() const { return heapText_ != nullptr; }
  // Sum of s[i] x 31^i over the bytes taken as signed 8-bit values, in wrapping 32-bit arithmetic; -1 gives -2.
  static int HashOf(const char* text, int length);

 private:
  void DropNarrowCache();
  void DropWideCache();

  char* heapText_;
  int length_;
  int hash_;
  char inlineText_[kInlineBytes];
  struct {
    uint8_t known;
    char* heap;
    int length;
    char inlineText[64];
  } narrow_;
  struct {
    uint8_t known;
    char16_t* heap;
    int length;
    char16_t inlineText[128];
  } wide_;
};
