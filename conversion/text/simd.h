// The processor's vector instructions, named once: which the engine may use, and the few
// operations on them that several scans share.
#pragma once

// x86-64, where every processor has SSE2 and some AVX2, chosen when running.
#if defined(__x86_64__) || defined(_M_X64)
#define VTC_X86_64 1
#endif

// SSE2: on every x86-64 processor; Emscripten offers its intrinsics over WebAssembly's SIMD, so
// the page runs the same scans.
#if defined(VTC_X86_64) || (defined(__EMSCRIPTEN__) && defined(__SSE2__))
#define VTC_SSE2 1
#include <emmintrin.h>
#endif

// AVX2 functions, compiled for that processor and called only where it is there.
#if defined(__GNUC__) && defined(VTC_X86_64)
#define VTC_AVX2 1
#include <immintrin.h>
#endif

// WebAssembly's own SIMD, for what Emscripten's SSE2 does slowly.
#if defined(__EMSCRIPTEN__) && defined(__wasm_simd128__)
#define VTC_WASM_SIMD 1
#include <wasm_simd128.h>
#endif

// Code that must be inlined where it is called, so that the caller's loops keep it in registers.
#if defined(__GNUC__)
#define VTC_ALWAYS_INLINE [[gnu::always_inline]] inline
#else
#define VTC_ALWAYS_INLINE inline
#endif

#ifdef VTC_SSE2
namespace conversion::detail {

// The bytes of `v` within [low, high], compared as unsigned: all ones where they are.
VTC_ALWAYS_INLINE __m128i InRange(__m128i v, unsigned char low, unsigned char high) {
  const auto biased = [](int c) { return _mm_set1_epi8(static_cast<char>(c - 128)); };
  return _mm_cmplt_epi8(_mm_sub_epi8(v, biased(low)), biased(high - low + 1));
}

// The bytes of `v` equal to `c`: all ones where they are.
VTC_ALWAYS_INLINE __m128i Equal(__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); }

// Sixteen bytes from `bytes`, which need not be aligned.
VTC_ALWAYS_INLINE __m128i Load16(const char* bytes) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

// A bit for each byte of `mask`, bit i for byte i.
VTC_ALWAYS_INLINE unsigned Bits(__m128i mask) {
  return static_cast<unsigned>(_mm_movemask_epi8(mask));
}

}  // namespace conversion::detail
#endif
