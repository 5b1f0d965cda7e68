/* Preloaded into a game that a test plays on a device: widens the moment in which Mesa's llvmpipe rasteriser
 * thread is inside a fence it has just marked done, and ends the process when any other thread frees
 * that fence then. The rasteriser raises the fence's count under its lock and only then broadcasts on its
 * condition variable; a drawing thread that reads the count without the lock may drop the fence's last reference
 * in between. Unwidened, a loaded core preempts the rasteriser there once in a few hundred plays, and the write
 * into the freed block corrupts the heap or hangs; widened, a play that lets a rasteriser thread race meets it
 * within seconds. The broadcast is held (one in eight, one to four milliseconds) only on threads named
 * "llvmpipe-N", so a process without one runs as it would. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

extern void __libc_free(void* block);

/* The condition variable a rasteriser thread is broadcasting on, 0 when none. */
static _Atomic(uintptr_t) signalling;
/* Known once the thread has been seen with the rasteriser's name (its name is set after it starts). */
static __thread __attribute__((tls_model("initial-exec"))) int rasteriser;
static __thread __attribute__((tls_model("initial-exec"))) unsigned seed;

static int RasteriserThread(void) {
  if (!rasteriser) {
    char name[17] = "";
    prctl(PR_GET_NAME, name, 0, 0, 0);
    rasteriser = strncmp(name, "llvmpipe-", 9) == 0;
  }
  return rasteriser;
}

int pthread_cond_broadcast(pthread_cond_t* condition) {
  static int (*broadcast)(pthread_cond_t*);
  if (!broadcast) broadcast = (int (*)(pthread_cond_t*))dlsym(RTLD_NEXT, "pthread_cond_broadcast");
  if (!RasteriserThread()) return broadcast(condition);
  atomic_store(&signalling, (uintptr_t)condition);
  if (seed == 0) seed = (unsigned)getpid();
  if ((rand_r(&seed) & 7) == 0) {
    const struct timespec hold = {0, 1000000 + rand_r(&seed) % 3000000};
    nanosleep(&hold, NULL);
  }
  const int result = broadcast(condition);
  atomic_store(&signalling, 0);
  return result;
}

/* An llvmpipe fence is some 100 bytes, its condition variable within them. */
void free(void* block) {
  const uintptr_t condition = atomic_load(&signalling);
  const uintptr_t start = (uintptr_t)block;
  if (block && condition >= start && condition < start + 128 && !RasteriserThread()) {
    static const char message[] = "fence freed while the rasteriser thread signals it, freed at:\n";
    const ssize_t written = write(STDERR_FILENO, message, sizeof message - 1);
    (void)written;
    void* frames[48];
    backtrace_symbols_fd(frames, backtrace(frames, 48), STDERR_FILENO);
    abort();
  }
  __libc_free(block);
}
