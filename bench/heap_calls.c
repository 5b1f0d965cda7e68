/* Counts the heap calls of the whole process (ours, SDL's, Mesa's): every malloc, calloc, realloc, aligned
 * allocation and C++ operator new, passed on to glibc, and tells whose each was. Linked into a benchmark program,
 * the program reads the counts around its timed loop (heap_calls_total, heap_calls_driver, heap_calls_ours);
 * built as a shared library and put in LD_PRELOAD of a game run, it writes the run's counts to the file that
 * ZARV_HEAP_CALLS_FILE names when the process ends, as one line "total driver ours".
 *
 * A call is the driver's when the code that asked for the memory lies in the GL driver or what it loads (Mesa's
 * DRI and gallium objects, libLLVM, libglapi, the GL, GLX and EGL dispatch libraries, libdrm, libgbm); every other
 * call is ours (the program, SDL, ...). The asker is the caller's shared object, found from the return address;
 * where that object only passes requests on (glibc's strdup or fopen, libstdc++'s std::string, zlib, X11, ...), the
 * stack is walked up to the first frame outside such objects, so that a std::string the driver builds counts as
 * the driver's and one our code builds as ours. operator new is counted here itself rather than in the malloc that
 * libstdc++'s operator new makes, so that its caller is the asker and not libstdc++. The objects are found from a
 * table of their address ranges (a binary search, no lock); an object unloaded and another loaded at its addresses
 * would keep the first's class until a later load makes the table again, which the driver does not do while a
 * game runs.
 *
 * With ZARV_HEAP_CALLS_SITES naming a file as well, the preload also writes there, at the end, each place in our
 * code that asked (object+offset, for addr2line) with its count, busiest first: two runs of different lengths
 * compared show what a frame allocates. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <link.h>
#include <errno.h>
#include <stdatomic.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unwind.h>

#include "heap_calls.h"

extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* block, size_t size);
extern void* __libc_memalign(size_t alignment, size_t size);

enum Asker { kOurs = 0, kDriver = 1, kPassesOn = 2 };

static atomic_ullong calls, driverCalls;

/* While the counter itself is asking the dynamic loader or the unwinder, a heap call they make is not classified
 * again (they make none that we know of; this keeps a first-time lazy binding from recursing). */
static __thread int classifying __attribute__((tls_model("initial-exec")));

static int Contains(const char* name, const char* part) { return strstr(name, part) != NULL; }

static enum Asker ClassOfObject(const char* path) {
  if (!path) return kOurs;
  const char* slash = strrchr(path, '/');
  const char* name = slash ? slash + 1 : path;
  if (!strncmp(name, "libGL", 5) || !strncmp(name, "libEGL", 6) || !strncmp(name, "libOpenGL", 9) ||
      Contains(name, "glapi") || Contains(name, "gallium") || Contains(name, "LLVM") || Contains(name, "_dri.so") ||
      Contains(path, "/dri/") || !strncmp(name, "libgbm", 6) || !strncmp(name, "libdrm", 6) ||
      !strncmp(name, "libvulkan", 9) || !strncmp(name, "libsensors", 10) || !strncmp(name, "libxshmfence", 12)) {
    return kDriver;
  }
  static const char* const passesOn[] = {"libc.so",  "libstdc++", "libgcc_s",  "ld-linux", "libm.so",  "libpthread",
                                         "libz.so",  "libzstd",   "libexpat",  "libX11",   "libxcb",   "libXext",
                                         "libwayland", "libffi",  "libtinfo",  "libedit",  "libxml2",  "libelf",
                                         "libdl.so", "librt.so",  "libbsd",    "libmd.so", "liblzma",  "libXau",
                                         "libXdmcp", "libXfixes", "libXrandr", "libXrender", "libXi.so", "libXss"};
  for (size_t i = 0; i < sizeof passesOn / sizeof passesOn[0]; ++i) {
    if (!strncmp(name, passesOn[i], strlen(passesOn[i]))) return kPassesOn;
  }
  return kOurs;
}

/* The loaded objects' address ranges with their classes, sorted, found with dl_iterate_phdr and made anew when
 * an address falls outside them after objects were loaded. A table is never changed once published, nor freed
 * (a reader may still hold it): the few made while libraries load are mapped memory, not the heap's. */
struct Range {
  uintptr_t start, end;
  enum Asker asker;
};
struct Ranges {
  unsigned long long loads; /* dlpi_adds when the table was made */
  size_t count, capacity;
  struct Range range[];
};
static _Atomic(struct Ranges*) ranges;
static atomic_flag building = ATOMIC_FLAG_INIT;

static int CountLoads(struct dl_phdr_info* info, size_t size, void* out) {
  (void)size;
  *(unsigned long long*)out = info->dlpi_adds;
  return 1;
}

static int AddObject(struct dl_phdr_info* info, size_t size, void* out) {
  (void)size;
  struct Ranges* table = out;
  const enum Asker asker = ClassOfObject(info->dlpi_name);
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)* segment = &info->dlpi_phdr[i];
    if (segment->p_type != PT_LOAD || table->count == table->capacity) continue;
    const uintptr_t start = info->dlpi_addr + segment->p_vaddr;
    table->range[table->count++] = (struct Range){start, start + segment->p_memsz, asker};
  }
  table->loads = info->dlpi_adds;
  return 0;
}

static void Rebuild(void) {
  if (atomic_flag_test_and_set_explicit(&building, memory_order_acquire)) return; /* another thread builds it */
  enum { kCapacity = 8192 };
  const size_t bytes = sizeof(struct Ranges) + kCapacity * sizeof(struct Range);
  struct Ranges* table = mmap(NULL, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (table != MAP_FAILED) {
    table->count = 0;
    table->capacity = kCapacity;
    dl_iterate_phdr(AddObject, table);
    /* Insertion sort: a few hundred ranges, mostly in order already. */
    for (size_t i = 1; i < table->count; ++i) {
      const struct Range r = table->range[i];
      size_t j = i;
      for (; j > 0 && table->range[j - 1].start > r.start; --j) table->range[j] = table->range[j - 1];
      table->range[j] = r;
    }
    atomic_store_explicit(&ranges, table, memory_order_release);
  }
  atomic_flag_clear_explicit(&building, memory_order_release);
}

static const struct Range* Find(const struct Ranges* table, uintptr_t address) {
  if (!table) return NULL;
  size_t low = 0, high = table->count;
  while (low < high) {
    const size_t middle = (low + high) / 2;
    if (table->range[middle].end <= address) low = middle + 1;
    else high = middle;
  }
  return low < table->count && table->range[low].start <= address ? &table->range[low] : NULL;
}

static enum Asker CachedClass(uintptr_t address) {
  const struct Ranges* table = atomic_load_explicit(&ranges, memory_order_acquire);
  const struct Range* found = Find(table, address);
  if (found) return found->asker;
  /* Outside every object known: one loaded since, or code made at run time (llvmpipe's shaders), which is no
   * object's and is counted as ours. Only a load since the table was made makes it again. */
  unsigned long long loads = 0;
  dl_iterate_phdr(CountLoads, &loads);
  if (!table || loads != table->loads) {
    Rebuild();
    found = Find(atomic_load_explicit(&ranges, memory_order_acquire), address);
    if (found) return found->asker;
  }
  return kOurs;
}

/* The walk above objects that pass requests on: frames before the first such frame are the counter's own. */
struct Walk {
  int passed;
  enum Asker asker;
  uintptr_t site;
};

static _Unwind_Reason_Code Step(struct _Unwind_Context* context, void* argument) {
  struct Walk* walk = argument;
  const uintptr_t ip = (uintptr_t)_Unwind_GetIP(context);
  if (!ip) return _URC_END_OF_STACK;
  /* The return address may be just past the call's end: the call itself is one byte before. */
  const enum Asker asker = CachedClass(ip - 1);
  if (asker == kPassesOn) {
    walk->passed = 1;
    return _URC_NO_REASON;
  }
  if (!walk->passed) return _URC_NO_REASON;
  walk->asker = asker;
  walk->site = ip - 1;
  return _URC_END_OF_STACK;
}

#ifdef ZARV_HEAP_CALLS_AT_EXIT
static void NoteSite(uintptr_t site);
#else
static void NoteSite(uintptr_t site) { (void)site; }
#endif

static void Count(uintptr_t caller) {
  atomic_fetch_add_explicit(&calls, 1, memory_order_relaxed);
  if (classifying) return;
  classifying = 1;
  enum Asker asker = CachedClass(caller - 1);
  uintptr_t site = caller - 1;
  if (asker == kPassesOn) {
    struct Walk walk = {0, kOurs, 0};
    _Unwind_Backtrace(Step, &walk);
    asker = walk.asker;
    site = walk.site;
  }
  if (asker == kDriver) atomic_fetch_add_explicit(&driverCalls, 1, memory_order_relaxed);
  else if (site) NoteSite(site);
  classifying = 0;
}

#define CALLER ((uintptr_t)__builtin_extract_return_addr(__builtin_return_address(0)))

unsigned long long heap_calls_total(void) { return atomic_load_explicit(&calls, memory_order_relaxed); }
unsigned long long heap_calls_driver(void) { return atomic_load_explicit(&driverCalls, memory_order_relaxed); }
unsigned long long heap_calls_ours(void) {
  /* The driver's count first: a call between the two reads then adds to ours rather than making it negative. */
  const unsigned long long driver = heap_calls_driver();
  return heap_calls_total() - driver;
}

void* malloc(size_t size) {
  Count(CALLER);
  return __libc_malloc(size);
}

void* calloc(size_t n, size_t size) {
  Count(CALLER);
  return __libc_calloc(n, size);
}

void* realloc(void* block, size_t size) {
  Count(CALLER);
  return __libc_realloc(block, size);
}

void* memalign(size_t alignment, size_t size) {
  Count(CALLER);
  return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
  Count(CALLER);
  return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) {
  Count(CALLER);
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* block = __libc_memalign(alignment, size);
  if (!block) return ENOMEM;
  *out = block;
  return 0;
}

/* C++'s operator new family (the Itanium names, size_t being unsigned long). libstdc++'s operator delete frees
 * with free, which takes glibc's blocks as they are. When glibc has no memory, the throwing forms hand over to the
 * next definition (libstdc++'s), which runs the new-handler and throws. */
static void* NewOrThrow(const char* name, size_t size, size_t alignment) {
  void* block = alignment ? __libc_memalign(alignment, size ? size : 1) : __libc_malloc(size ? size : 1);
  if (block) return block;
  if (alignment) {
    void* (*next)(size_t, size_t) = (void* (*)(size_t, size_t))dlsym(RTLD_NEXT, name);
    if (next) return next(size, alignment);
  } else {
    void* (*next)(size_t) = (void* (*)(size_t))dlsym(RTLD_NEXT, name);
    if (next) return next(size);
  }
  abort();
}

void* _Znwm(size_t size) {
  Count(CALLER);
  return NewOrThrow("_Znwm", size, 0);
}

void* _Znam(size_t size) {
  Count(CALLER);
  return NewOrThrow("_Znam", size, 0);
}

void* _ZnwmSt11align_val_t(size_t size, size_t alignment) {
  Count(CALLER);
  return NewOrThrow("_ZnwmSt11align_val_t", size, alignment);
}

void* _ZnamSt11align_val_t(size_t size, size_t alignment) {
  Count(CALLER);
  return NewOrThrow("_ZnamSt11align_val_t", size, alignment);
}

void* _ZnwmRKSt9nothrow_t(size_t size, const void* tag) {
  (void)tag;
  Count(CALLER);
  return __libc_malloc(size ? size : 1);
}

void* _ZnamRKSt9nothrow_t(size_t size, const void* tag) {
  (void)tag;
  Count(CALLER);
  return __libc_malloc(size ? size : 1);
}

void* _ZnwmSt11align_val_tRKSt9nothrow_t(size_t size, size_t alignment, const void* tag) {
  (void)tag;
  Count(CALLER);
  return __libc_memalign(alignment, size ? size : 1);
}

void* _ZnamSt11align_val_tRKSt9nothrow_t(size_t size, size_t alignment, const void* tag) {
  (void)tag;
  Count(CALLER);
  return __libc_memalign(alignment, size ? size : 1);
}

#ifdef ZARV_HEAP_CALLS_AT_EXIT
/* Our asking places with their counts, kept only when ZARV_HEAP_CALLS_SITES is set. */
#define kSiteSlots 16384u
static _Atomic(uint64_t) siteAddresses[kSiteSlots];
static atomic_ullong siteCounts[kSiteSlots];
static int keepSites = -1;

static void NoteSite(uintptr_t site) {
  if (keepSites < 0) {
    const char* path = getenv("ZARV_HEAP_CALLS_SITES");
    keepSites = path && *path;
  }
  if (!keepSites) return;
  uint32_t slot = (uint32_t)(((uint64_t)site * 0x9E3779B97F4A7C15ull) >> 50) & (kSiteSlots - 1);
  for (uint32_t probe = 0; probe < kSiteSlots; ++probe, slot = (slot + 1) & (kSiteSlots - 1)) {
    uint64_t held = atomic_load_explicit(&siteAddresses[slot], memory_order_acquire);
    if (held == 0) {
      uint64_t empty = 0;
      if (atomic_compare_exchange_strong_explicit(&siteAddresses[slot], &empty, site, memory_order_acq_rel,
                                                  memory_order_acquire)) {
        held = site;
      } else {
        held = empty;
      }
    }
    if (held == site) {
      atomic_fetch_add_explicit(&siteCounts[slot], 1, memory_order_relaxed);
      return;
    }
  }
}

static void WriteSites(const char* path) {
  FILE* file = fopen(path, "w");
  if (!file) return;
  classifying = 1;
  for (;;) {
    /* Busiest first, by repeated selection: a few thousand sites at most, once at exit. */
    unsigned long long most = 0;
    uint32_t at = 0;
    for (uint32_t slot = 0; slot < kSiteSlots; ++slot) {
      const unsigned long long n = atomic_load_explicit(&siteCounts[slot], memory_order_relaxed);
      if (n > most) most = n, at = slot;
    }
    if (most == 0) break;
    atomic_store_explicit(&siteCounts[at], 0, memory_order_relaxed);
    const uintptr_t site = (uintptr_t)atomic_load_explicit(&siteAddresses[at], memory_order_relaxed);
    Dl_info info;
    if (dladdr((void*)site, &info) && info.dli_fname) {
      fprintf(file, "%llu %s+0x%lx %s\n", most, info.dli_fname, (unsigned long)(site - (uintptr_t)info.dli_fbase),
              info.dli_sname ? info.dli_sname : "?");
    } else {
      fprintf(file, "%llu 0x%lx\n", most, (unsigned long)site);
    }
  }
  fclose(file);
}

__attribute__((destructor)) static void WriteCounts(void) {
  const char* sites = getenv("ZARV_HEAP_CALLS_SITES");
  const char* path = getenv("ZARV_HEAP_CALLS_FILE");
  /* Read before the writing below allocates. */
  const unsigned long long driver = heap_calls_driver(), total = heap_calls_total();
  if (path && *path) {
    FILE* file = fopen(path, "w");
    if (file) {
      fprintf(file, "%llu %llu %llu\n", total, driver, total - driver);
      fclose(file);
    }
  }
  if (sites && *sites) WriteSites(sites);
}
#endif
