/*
 * Wraps POSIX memory, clock and sleep calls, and adds self-contained encoding, digest, number and
 * path helpers. The functions share no state. Two types depend on call order: a LockedBuffer is
 * reserved before it is locked, and a PerfTimer needs readFrequency and startTimer before
 * elapsedSeconds means anything.
 */
#include "dsp/system_utils.h"

#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

// A request for 0 bytes still allocates one, so null means failure only.
void* heapAllocZeroed(size_t bytes) { return std::calloc(1, bytes ? bytes : 1); }

bool heapFree(void* p) {
  std::free(p);
  return true;
}

// Old contents are not carried over: the region is unmapped and a fresh zero-filled one mapped,
// even when the size asked for equals the current one.
int LockedBuffer::reserve(size_t bytes) {
  if (bytes < size) return 0;
  release();
  size = bytes;
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) {
    data = nullptr;
    return -1;
  }
  data = p;
  return 0;
}

void* LockedBuffer::lock() {
  if (data) mlock(data, size);
  return data;
}

// The mapping and its contents stay; only the pinning ends.
void LockedBuffer::unlock() {
  if (data) munlock(data, size);
}

void LockedBuffer::release() {
  if (data) {
    munlock(data, size);
    munmap(data, size);
    data = nullptr;
  }
}

uint64_t availablePhysicalMemory() {
  long pages = sysconf(_SC_AVPHYS_PAGES);
  long pageSize = sysconf(_SC_PAGESIZE);
  // sysconf reports an unavailable value as -1, which would turn into a huge unsigned number.
  if (pages < 0 || pageSize < 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

namespace {
// The monotonic clock isn't moved by changes to the wall-clock time, so differences are usable as
// durations.
int64_t monotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
}  // namespace

// Ticks per second of monotonicNs, hence a constant.
void PerfTimer::readFrequency() { frequency = 1000000000; }
void PerfTimer::startTimer() { start = monotonicNs(); }
float PerfTimer::elapsedSeconds() const {
  if (frequency == 0) return 0.0f;
  // Subtracting as integers and dividing as double keeps short intervals exact however large the
  // clock value is; only the result is narrowed.
  return static_cast<float>(static_cast<double>(monotonicNs() - start) / static_cast<double>(frequency));
}

void sleepMs(int ms) {
  if (ms <= 0) return;
  // 1500 ms becomes 1 s and 500000000 ns; the nanosecond field must stay below one second.
  timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  // When a signal interrupts the sleep, nanosleep stores the remaining time in ts, so the next
  // round sleeps only the rest.
  while (nanosleep(&ts, &ts) != 0) {
  }
}

// dst needs 4 characters per started group of 3 bytes plus the NUL. A len of 0 writes just the NUL
// and returns 1.
int base64Encode(char* dst, const unsigned char* src, int len) {
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  int o = 0;
  int i = 0;
  for (; i + 2 < len; i += 3) {
    // Three bytes form 24 bits, cut into four 6-bit indices: "Man" becomes "TWFu".
    uint32_t v = (uint32_t(src[i]) << 16) | (uint32_t(src[i + 1]) << 8) | src[i + 2];
    dst[o++] = abc[(v >> 18) & 63];
    dst[o++] = abc[(v >> 12) & 63];
    dst[o++] = abc[(v >> 6) & 63];
    dst[o++] = abc[v & 63];
  }
  // One or two bytes are left, padded with zero bits: "M" gives "TQ==" and "Ma" gives "TWE=".
  if (i < len) {
    uint32_t v = uint32_t(src[i]) << 16;
    if (i + 1 < len) v |= uint32_t(src[i + 1]) << 8;
    dst[o++] = abc[(v >> 18) & 63];
    dst[o++] = abc[(v >> 12) & 63];
    dst[o++] = (i + 1 < len) ? abc[(v >> 6) & 63] : '=';
    dst[o++] = '=';
  }
  dst[o++] = '\0';
  return o;
}

namespace {
// c must be 1 to 31, as a shift by 32 is undefined; the table R holds 4 to 23.
inline uint32_t rotl(uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }

void md5Block(uint32_t h[4], const unsigned char* p) {
  static const uint32_t K[64] = {
      0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
      0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
      0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
      0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
      0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
      0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
      0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
      0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
  static const int R[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
  uint32_t w[16];
  // Words are assembled byte by byte as little-endian, so neither host byte order nor the
  // alignment of p matters.
  for (int i = 0; i < 16; ++i)
    w[i] = uint32_t(p[i * 4]) | (uint32_t(p[i * 4 + 1]) << 8) | (uint32_t(p[i * 4 + 2]) << 16) |
           (uint32_t(p[i * 4 + 3]) << 24);
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (d & b) | (~d & c);
      // Each round visits all 16 words in its own order: here 1, 6, 11 and so on, then 5, 8, 11 in
      // the third round and 0, 7, 14 in the fourth.
      g = (5 * i + 1) & 15;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) & 15;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) & 15;
    }
    uint32_t t = d;
    d = c;
    c = b;
    // Needs the old a, so a is replaced only afterwards, by the old d saved in t.
    b = b + rotl(a + f + K[i] + w[g], R[i]);
    a = t;
  }
  // Adding to the incoming state chains this block to those before it.
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
}
}  // namespace

uint32_t md5Digest(uint32_t out[4], const void* src, size_t len) {
  uint32_t h[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  const auto* p = static_cast<const unsigned char*>(src);
  size_t full = len / 64;
  for (size_t i = 0; i < full; ++i) md5Block(h, p + i * 64);
  unsigned char tail[128] = {};
  size_t rest = len - full * 64;
  if (rest) std::memcpy(tail, p + full * 64, rest);
  tail[rest] = 0x80;
  // The 0x80 marker and the 8 length bytes need 9 bytes. A rest of 55 just fills one block; 56
  // needs a second.
  size_t tailLen = rest < 56 ? 64 : 128;
  // The whole 64-bit bit length: messages of 512 MiB and more digest correctly.
  uint64_t bits = static_cast<uint64_t>(len) * 8u;
  for (int i = 0; i < 8; ++i) tail[tailLen - 8 + i] = static_cast<unsigned char>(bits >> (8 * i));
  md5Block(h, tail);
  if (tailLen == 128) md5Block(h, tail + 64);
  for (int i = 0; i < 4; ++i) out[i] = h[i];
  return h[3];
}

namespace {
constexpr int kSmallPrimes[24] = {3,  5,  7,  11, 13, 17, 19, 23, 29, 31, 37, 41,
                                  43, 47, 53, 59, 61, 67, 71, 73, 79, 83, 89, 97};
}

// 2 isn't tested, so n should be odd. The listed primes count as divisible themselves.
int isDivisibleBySmallPrime(int n) {
  for (int p : kSmallPrimes)
    if (n % p == 0) return 1;
  return 0;
}

// Below 10000 a survivor is prime, since the smallest composite without a listed factor is 101 x
// 101 = 10201. An input of 90 becomes 91 and climbs to 101; from 10000 on, n is only made odd.
int nextPrimeLength(int n) {
  n |= 1;
  while (n < 10000 && isDivisibleBySmallPrime(n)) n += 2;
  return n;
}

uint32_t byteSwap32(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
}

char* directoryOfPath(char* dst, const char* src) {
  size_t n = std::strlen(src);
  // memmove allows dst and src to be the same buffer; n + 1 includes the NUL.
  std::memmove(dst, src, n + 1);
  char* cut = nullptr;
  for (char* q = dst; *q; ++q)
    if (*q == '\\' || *q == '/') cut = q;
  // The separator is kept, so "a/b.wav" gives "a/"; a bare file name gives an empty string.
  if (cut)
    cut[1] = '\0';
  else
    dst[0] = '\0';
  return dst;
}
