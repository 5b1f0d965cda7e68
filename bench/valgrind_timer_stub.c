/* For LD_PRELOAD under valgrind: libhwy (which FFmpeg's JPEG XL decoder loads) asks its timer's resolution at
 * start-up with an instruction valgrind does not know (rdtscp), which ends the run. This answer stands in for it;
 * nothing the benchmarks measure reads it. */
unsigned long long _ZN3hwy8platform15TimerResolutionEv(void) { return 1; }
