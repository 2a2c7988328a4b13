/*
 * Keeps the sample rate in an atomic and two texts, name and folder, behind one mutex, and reads
 * the executable's path afresh from /proc/self/exe for the folder and the file stem. The texts are
 * returned as copies, so a caller holds no reference once the lock is gone.
 */
#include "standalone/engine/host_globals.h"

#include <unistd.h>

#include <atomic>
#include <mutex>

namespace {

std::atomic<float> gSampleRate{44100.0f};

std::mutex& nameLock() {
  static std::mutex m;
  return m;
}

std::string& nameText() {
  static std::string s;
  return s;
}

std::string executablePath() {
  char path[4096];
  // readlink writes no terminating zero, so the string is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) return {};
  return std::string(path, static_cast<size_t>(n));
}

}  // namespace

float currentSampleRate() { return gSampleRate.load(); }
void setCurrentSampleRate(float rate) { gSampleRate.store(rate); }

std::string applicationName() {
  std::lock_guard<std::mutex> guard(nameLock());
  return nameText();
}

void setApplicationName(const std::string& name) {
  std::lock_guard<std::mutex> guard(nameLock());
  nameText() = name;
}

static std::string& folderOverride() {
  static std::string s;
  return s;
}

void setProgramFolder(const std::string& folder) {
  std::lock_guard<std::mutex> guard(nameLock());
  folderOverride() = folder;
}

std::string programFolder() {
  {
    std::lock_guard<std::mutex> guard(nameLock());
    if (!folderOverride().empty()) return folderOverride();
  }
  const std::string path = executablePath();
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string programFileStem() {
  const std::string path = executablePath();
  const size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  // A dot at the start is kept: host.bin gives host, while .host stays whole.
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}
