/*
 * Maps handle values to shared kernel objects in one table guarded by its own mutex, apart from
 * the state mutex the wait functions use. Creating a handle stores the object under the next
 * value, and a lookup hands out a shared owner, so an object closed meanwhile stays alive for
 * whoever already holds it. Closing removes the entry and lets the last owner destroy the object
 * after the table's lock is left. The state mutex and condition variable shared by all waitable
 * objects are also kept here.
 */
#include "platform/kernel/kernel_object.h"

#include <unordered_map>

namespace kernel {
namespace {

struct HandleTable {
  std::mutex lock;
  std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects;
  uintptr_t nextValue = 0x1000;
};

HandleTable& Table() {
  // Never destroyed: threads still running at process exit may close their handles.
  static HandleTable* table = new HandleTable;
  return *table;
}

}  // namespace

HANDLE KernelCreateHandle(std::shared_ptr<KernelObject> object) {
  HandleTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  uintptr_t value = table.nextValue;
  // The value only ever grows by 4, so no value is handed out twice.
  table.nextValue += 4;
  table.objects.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> KernelLookupHandle(HANDLE handle) {
  HandleTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  auto it = table.objects.find(reinterpret_cast<uintptr_t>(handle));
  // A copy of the shared owner, so a close on another thread cannot destroy the object under the
  // caller.
  if (it == table.objects.end()) return nullptr;
  return it->second;
}

bool KernelCloseHandle(HANDLE handle) {
  std::shared_ptr<KernelObject> released;  // destroyed after the table's lock is left
  HandleTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  auto it = table.objects.find(reinterpret_cast<uintptr_t>(handle));
  if (it == table.objects.end()) return false;
  released = std::move(it->second);
  table.objects.erase(it);
  return true;
}

size_t KernelOpenHandleCount() {
  HandleTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  return table.objects.size();
}

// Allocated once and never freed, like the table.
std::mutex& KernelStateMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

std::condition_variable& KernelStateCondition() {
  static std::condition_variable* condition = new std::condition_variable;
  return *condition;
}

void KernelNotifyStateChangedLocked() { KernelStateCondition().notify_all(); }

}  // namespace kernel
