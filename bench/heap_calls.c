/* Counts the heap calls of the whole process (ours, SDL's, Mesa's): every malloc, calloc, realloc and aligned
 * allocation, passed on to glibc. Linked into a benchmark program, the program reads the count around its timed
 * loop (heap_calls_total); built as a shared library and put in LD_PRELOAD of a game run, it writes the run's
 * total to the file that ZARV_HEAP_CALLS_FILE names when the process ends. */
#include <errno.h>
#include <stdatomic.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>

#include "heap_calls.h"

extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* block, size_t size);
extern void* __libc_memalign(size_t alignment, size_t size);

static atomic_ullong calls;

static void count(void) { atomic_fetch_add_explicit(&calls, 1, memory_order_relaxed); }

unsigned long long heap_calls_total(void) { return atomic_load_explicit(&calls, memory_order_relaxed); }

void* malloc(size_t size) {
  count();
  return __libc_malloc(size);
}

void* calloc(size_t n, size_t size) {
  count();
  return __libc_calloc(n, size);
}

void* realloc(void* block, size_t size) {
  count();
  return __libc_realloc(block, size);
}

void* memalign(size_t alignment, size_t size) {
  count();
  return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
  count();
  return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) {
  count();
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* block = __libc_memalign(alignment, size);
  if (!block) return ENOMEM;
  *out = block;
  return 0;
}

#ifdef ZARV_HEAP_CALLS_AT_EXIT
__attribute__((destructor)) static void write_total(void) {
  const char* path = getenv("ZARV_HEAP_CALLS_FILE");
  if (!path || !*path) return;
  FILE* file = fopen(path, "w");
  if (!file) return;
  fprintf(file, "%llu\n", heap_calls_total());
  fclose(file);
}
#endif
