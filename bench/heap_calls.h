/* The heap-call counter of heap_calls.c: allocations (malloc, calloc, realloc, aligned) since the process began. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

unsigned long long heap_calls_total(void);

#ifdef __cplusplus
}
#endif
