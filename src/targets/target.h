// What every targets/*.cpp file shares: the headers its kernels need, which
// the bodies re-included inside its namespace cannot include themselves,
// and the switch that compiles the file's functions for its instruction set.
//
//   QUORVEL_TARGET_BEGIN(QUORVEL_ISA_AVX2)
//   namespace quorvel { namespace avx2 { ... } }
//   QUORVEL_TARGET_END
//
// Only the functions between the two are built for the set: the rest of the
// module stays at the baseline, and runs them only where the CPU has it.
#ifndef QUORVEL_TARGETS_TARGET_H
#define QUORVEL_TARGETS_TARGET_H

#include "../exact_fp.h"

#include "targets.h"

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#define QUORVEL_PRAGMA(text) _Pragma(#text)
#if defined(__clang__)
#define QUORVEL_TARGET_BEGIN(isa) \
  QUORVEL_PRAGMA(clang attribute push(__attribute__((target(isa))), apply_to = function))
#define QUORVEL_TARGET_END QUORVEL_PRAGMA(clang attribute pop)
#elif defined(__GNUC__)
#define QUORVEL_TARGET_BEGIN(isa) QUORVEL_PRAGMA(GCC push_options) QUORVEL_PRAGMA(GCC target(isa))
#define QUORVEL_TARGET_END QUORVEL_PRAGMA(GCC pop_options)
#else
#define QUORVEL_TARGET_BEGIN(isa)
#define QUORVEL_TARGET_END
#endif

#endif
