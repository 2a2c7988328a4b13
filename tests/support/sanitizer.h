#pragma once

// Which sanitizer the unit is compiled under: GCC names them by macros, clang by features.
#if defined(__SANITIZE_ADDRESS__)
#define VELMOR_UNDER_ASAN 1
#endif
#if defined(__SANITIZE_THREAD__)
#define VELMOR_UNDER_TSAN 1
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer) && !defined(VELMOR_UNDER_ASAN)
#define VELMOR_UNDER_ASAN 1
#endif
#if __has_feature(thread_sanitizer) && !defined(VELMOR_UNDER_TSAN)
#define VELMOR_UNDER_TSAN 1
#endif
#endif
