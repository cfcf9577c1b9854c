// Which instruction set the module's calls take in this process, for the
// bench's titles and for the rows that need AVX-512.
#ifndef QUORVEL_BENCH_SETS_H
#define QUORVEL_BENCH_SETS_H

// The name of the target (targets/targets.h) a long call takes, chosen as
// the module chooses it from the C library's record of the CPU (cpu.h):
// "AVX-512", "AVX2" or "SSE2" on x86-64. GLIBC_TUNABLES=glibc.cpu.hwcaps=
// -AVX512F, or -AVX2,-AVX512F, hides the wider ones from the process.
const char *callSet();
// The same from the CPU itself (the cpuid probe), whatever the record hides.
const char *cpuSet();
bool callsTakeAvx512();
// Why the AVX-512 rows are not measured here; null when they are.
const char *noAvx512Reason();

#endif
