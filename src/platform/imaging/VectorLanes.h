// Vector types for the pixel loops that run over every byte of a page: kLaneBytes bytes a
// step, widened to 16-bit lanes. They are written with the compiler's vector extensions,
// so that they are vector code at any optimisation level; on x86-64 a function marked
// QV_WIDE_LANES is also built for AVX2's wider registers, and the loader picks the build
// the processor runs.
#pragma once

#include <cstdint>
#include <cstring>

namespace qv::imaging {

inline constexpr int kLaneBytes = 16;
using LaneBytes = uint8_t __attribute__((vector_size(kLaneBytes)));
using LaneWords = uint16_t __attribute__((vector_size(2 * kLaneBytes)));
using LaneShorts = int16_t __attribute__((vector_size(2 * kLaneBytes)));

} // namespace qv::imaging

// Not under ThreadSanitizer: the loader runs the build picker before the sanitizer's
// run-time is up, and the process dies before main.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define QV_WIDE_LANES __attribute__((target_clones("avx2", "default")))
#else
#define QV_WIDE_LANES
#endif

// kLaneBytes bytes at p widened into the lanes of vector `to` (of type T), and back:
// macros, as a function taking or giving a wide vector would change with the registers it
// is built for.
#define QV_LOAD_LANES(to, T, p)                                                                                      \
    do {                                                                                                             \
        ::qv::imaging::LaneBytes bytes_;                                                                               \
        std::memcpy(&bytes_, (p), sizeof bytes_);                                                                    \
        (to) = __builtin_convertvector(bytes_, T);                                                                   \
    } while (0)
#define QV_STORE_LANES(p, v)                                                                                         \
    do {                                                                                                             \
        const ::qv::imaging::LaneBytes bytes_ = __builtin_convertvector((v), ::qv::imaging::LaneBytes);                  \
        std::memcpy((p), &bytes_, sizeof bytes_);                                                                    \
    } while (0)
