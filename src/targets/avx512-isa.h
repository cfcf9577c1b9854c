// What the AVX-512 files compile with where they are built
// (QUORVEL_HAVE_AVX512): the CPU's intrinsics and the switch to AVX-512
// code, or, where a test build names a header of plain C++ with the
// intrinsics' names and the instructions' results (QUORVEL_AVX512_EMULATION),
// that header and baseline code, which runs the same kernels on any x86-64
// CPU.
#ifndef QUORVEL_TARGETS_AVX512_ISA_H
#define QUORVEL_TARGETS_AVX512_ISA_H

#include "target.h"

#if defined(QUORVEL_HAVE_AVX512) && defined(QUORVEL_AVX512_EMULATION)
#include QUORVEL_AVX512_EMULATION
#define QUORVEL_AVX512_BEGIN(isa)
#define QUORVEL_AVX512_END
#elif defined(QUORVEL_HAVE_AVX512)
#include <immintrin.h>
#define QUORVEL_AVX512_BEGIN(isa) QUORVEL_TARGET_BEGIN(isa)
#define QUORVEL_AVX512_END QUORVEL_TARGET_END
#endif

#endif
