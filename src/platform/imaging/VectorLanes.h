// Vector types for the pixel loops that run over every byte of a page. They are written
// with the compiler's vector extensions, so that they are vector code at any optimisation
// level; on x86-64 a function marked QV_WIDE_LANES is built twice, once for AVX2's wider
// lanes, which the loader picks where the processor has them.
#pragma once

#include <cstdint>
#include <cstring>

namespace qv::imaging {

using Bytes16 = uint8_t __attribute__((vector_size(16)));
using Words16 = uint16_t __attribute__((vector_size(32)));
using Shorts16 = int16_t __attribute__((vector_size(32)));

} // namespace qv::imaging

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define QV_WIDE_LANES __attribute__((target_clones("avx2", "default")))
#else
#define QV_WIDE_LANES
#endif

// Sixteen bytes at p widened into the lanes of vector `to` (of type T), and back: macros,
// as a function taking or giving a 32-byte vector would change with the lanes it is built for.
#define QV_LOAD_LANES(to, T, p)                                                                                      \
    do {                                                                                                             \
        ::qv::imaging::Bytes16 bytes_;                                                                               \
        std::memcpy(&bytes_, (p), sizeof bytes_);                                                                    \
        (to) = __builtin_convertvector(bytes_, T);                                                                   \
    } while (0)
#define QV_STORE_LANES(p, v)                                                                                         \
    do {                                                                                                             \
        const ::qv::imaging::Bytes16 bytes_ = __builtin_convertvector((v), ::qv::imaging::Bytes16);                  \
        std::memcpy((p), &bytes_, sizeof bytes_);                                                                    \
    } while (0)
