/*
 * Formats a line into a fixed buffer of 1024 bytes, cutting longer text, and passes it to the sink
 * or, with none set, to the debug trace. The lock is held during the sink call, so a sink must not
 * log or replace itself.
 */
#include "standalone/engine/host_log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "shell/support/trace_log.h"

namespace {

std::mutex& sinkLock() {
  static std::mutex m;
  return m;
}

HostLogSink& sink() {
  static HostLogSink s;
  return s;
}

void emit(HostLogLevel level, const char* format, va_list args) {
  char text[1024];
  std::vsnprintf(text, sizeof(text), format, args);
  std::lock_guard<std::mutex> guard(sinkLock());
  if (sink()) {
    sink()(level, text);
  } else {
    debugTrace("%s\n", text);
  }
}

}  // namespace

void setHostLogSink(HostLogSink s) {
  std::lock_guard<std::mutex> guard(sinkLock());
  sink() = std::move(s);
}

void hostLogError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  emit(HostLogLevel::Error, format, args);
  va_end(args);
}

void hostLogMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  emit(HostLogLevel::Message, format, args);
  va_end(args);
}
