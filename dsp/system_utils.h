#pragma once
// Small system and utility functions of the toolbox: heap and locked memory, timing,
// sleeping, base64, MD5, prime lengths for delay networks, byte order and paths.

#include <cstddef>
#include <cstdint>

void* heapAllocZeroed(size_t bytes);
bool heapFree(void* p);

// A region pinned in physical memory (for buffers that must never page out).
struct LockedBuffer {
  void* data = nullptr;
  size_t size = 0;

  LockedBuffer() = default;
  ~LockedBuffer() { release(); }
  LockedBuffer(const LockedBuffer&) = delete;
  LockedBuffer& operator=(const LockedBuffer&) = delete;

  int reserve(size_t bytes);  // 0 on success, -1 on failure
  void* lock();
  void unlock();
  void release();
};

uint64_t availablePhysicalMemory();

struct PerfTimer {
  int64_t frequency = 0;
  int64_t start = 0;
  void readFrequency();
  void startTimer();
  float elapsedSeconds() const;
};

void sleepMs(int ms);

// Writes the base64 text and a NUL; returns the characters written including the NUL.
int base64Encode(char* dst, const unsigned char* src, int len);
// MD5 state words A, B, C, D into out; returns D.
uint32_t md5Digest(uint32_t out[4], const void* src, size_t len);

int isDivisibleBySmallPrime(int n);
int nextPrimeLength(int n);
uint32_t byteSwap32(uint32_t v);
// Copies src and cuts it just after its last path separator ('\\' or '/').
char* directoryOfPath(char* dst, const char* src);
