/* The heap-call counter of heap_calls.c: allocations (malloc, calloc, realloc, aligned, operator new) since the
 * process began, all of them, the GL driver's (Mesa and what it loads) and the rest (ours: the program, SDL, ...). */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

unsigned long long heap_calls_total(void);
unsigned long long heap_calls_driver(void);
unsigned long long heap_calls_ours(void);

#ifdef __cplusplus
}
#endif
