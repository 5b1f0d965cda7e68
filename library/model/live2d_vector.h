// The Live2D framework's vector: storage, count and capacity in tracked memory.
#pragma once

#include "library/core/tracked_memory.h"
#include "library/model/live2d_tracked.h"

#include <new>

template <typename T>
class D_csmVector : public D_Live2DTracked {
 public:
  D_csmVector() = default;
  D_csmVector(const D_csmVector&) = delete;
  D_csmVector& operator=(const D_csmVector&) = delete;
  virtual ~D_csmVector() { Clear(); }

  // Destroys the elements in order (without freeing them one by one), frees the storage and zeroes the fields.
  void Clear() {
    for (int i = 0; i < count_; ++i) data_[i].~T();
    TrackedFree(data_);
    data_ = nullptr;
    count_ = 0;
    capacity_ = 0;
  }
  // false when the storage cannot grow.
  bool PushBack(const T& value) {
    if (count_ == capacity_) {
      const int capacity = capacity_ ? capacity_ * 2 : 4;
      T* grown = static_cast<T*>(TrackedAlloc(sizeof(T) * static_cast<size_t>(capacity), __FILE__, __LINE__));
      if (!grown) return false;
      for (int i = 0; i < count_; ++i) {
        new (&grown[i]) T(data_[i]);
        data_[i].~T();
      }
      TrackedFree(data_);
      data_ = grown;
      capacity_ = capacity;
    }
    new (&data_[count_++]) T(value);
    return true;
  }
  T* Data() const { return data_; }
  int Count() const { return count_; }
  int Capacity() const { return capacity_; }

 private:
  T* data_ = nullptr;
  int count_ = 0;
  int capacity_ = 0;
};
