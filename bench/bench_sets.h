// Which instruction set the module's calls take in this process, for the
// bench's titles and for the rows that need AVX-512.
#ifndef QUORVEL_BENCH_SETS_H
#define QUORVEL_BENCH_SETS_H

// The widest set as the C library's record of the CPU gives it, which is
// what the module asks (cpu.h): "AVX-512", "AVX2" or "SSE2" (off x86-64,
// the plain kernels). GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX512F, or
// -AVX2,-AVX512F, hides the wider ones from the process.
const char *callSet();
// The same from the CPU itself (cpuid), whatever the record hides.
const char *cpuSet();
bool callsTakeAvx512();
// Why the AVX-512 rows are not measured here; null when they are.
const char *noAvx512Reason();

#endif
