/*
 * Keeps one trace file and one error report for the whole process, steered by the globals below.
 * Trace calls reuse the file held between openTraceLog and closeTraceLog, while each error that
 * goes to the report opens it afresh. Setting a tag or rotating the report clears the time-stamp
 * flag, so the next message written to the report gets a stamp first.
 */
#include "shell/support/trace_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/os/known_folders.h"
#include "shell/support/buffered_file.h"

namespace {

BufferedFilePtr g_traceFile;
int32_t g_traceOpenCount = 0;
bool g_consoleTrace = false;
bool g_timeStampWritten = false;
char g_traceTag[64] = {};
int32_t g_errorCount = 0;
std::string g_writeableComFolder;

// Both files may sit in a folder that other users can write: never follow a link.
constexpr int kLogOpenFlags = BufferedFile::kNoFollow;

std::string fileInComFolder(const char* name) {
  std::string folder = writeableComFolder();
  return folder.empty() ? std::string() : folder + "/" + name;
}

}  // namespace

void setWriteableComFolder(const std::string& folder) { g_writeableComFolder = folder; }

std::string writeableComFolder() {
  if (!g_writeableComFolder.empty()) return g_writeableComFolder;
  std::string base = os::knownFolderPath(os::KnownFolder::CommonAppData);
  return base.empty() ? std::string() : base + "/Harbeck/Velmor";
}

void debugTrace(const char* format, ...) {
  // An open trace file takes precedence over the console here, whereas reportError prefers the
  // console. Only one branch runs, so the argument list is consumed once.
  if (!g_traceFile && !g_consoleTrace) return;
  va_list args;
  va_start(args, format);
  if (g_traceFile) {
    g_traceFile->vprintf(format, args);
    g_traceFile->flush();
  } else {
    std::vprintf(format, args);
  }
  va_end(args);
}

namespace {

// The report as it grows: past its size limit it becomes the previous report (replacing
// an older one) and a new one begins, so the two never take more than twice the limit.
BufferedFilePtr openErrorReport() {
  const std::string path = fileInComFolder(kErrorReportName);
  BufferedFilePtr f = BufferedFile::open(path, "a", kLogOpenFlags);
  if (f && f->tell() >= kMaxErrorReportBytes) {
    // The old handle must go before the rename, and the path is opened again afterwards; otherwise
    // the message would land in the renamed file.
    f.reset();
    std::rename(path.c_str(), fileInComFolder(kPreviousErrorReportName).c_str());
    g_timeStampWritten = false;
    f = BufferedFile::open(path, "a", kLogOpenFlags);
  }
  return f;
}

}  // namespace

void reportError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  if (g_consoleTrace) {
    std::vprintf(format, args);
  } else if (BufferedFilePtr f = openErrorReport()) {
    if (!g_timeStampWritten) {
      g_timeStampWritten = true;
      struct tm t = toLocalTime(currentUnixTime());
      f->printf("TIMESTAMP %d%.2d%.2d %.2d:%.2d:%.2d %s\n", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec, g_traceTag);
      // One stamp uses up the tag: later stamps end with an empty tag until setTraceTag supplies
      // another.
      g_traceTag[0] = 0;
    }
    f->vprintf(format, args);
    f->flushAndSync();
  }
  va_end(args);
  // Counts console reports too, and those for which no file could be opened.
  ++g_errorCount;
}

void setTraceTag(const char* text) {
  // Text beyond 63 characters is cut off, and null counts as an empty tag.
  std::snprintf(g_traceTag, sizeof g_traceTag, "%s", text ? text : "");
  g_timeStampWritten = false;
}

void openTraceLog() {
  // The count rises even when opening fails, so each call still pairs with one closeTraceLog and a
  // later call retries the open. Mode "w" empties an existing file, but nested calls leave the
  // open one alone.
  ++g_traceOpenCount;
  if (!g_traceFile) g_traceFile = BufferedFile::open(fileInComFolder("logfile.doc"), "w", kLogOpenFlags);
}

void closeTraceLog() {
  // Clamped at 0, so an unpaired close cannot leave a later open unclosable.
  if (g_traceOpenCount <= 0) return;
  if (--g_traceOpenCount == 0) g_traceFile.reset();
}

int32_t getTraceLogOpenCount() { return g_traceOpenCount; }
void enableConsoleTrace() { g_consoleTrace = true; }
int32_t getErrorCount() { return g_errorCount; }

void resetTraceLog() {
  g_traceFile.reset();
  g_traceOpenCount = 0;
  g_consoleTrace = false;
  g_timeStampWritten = false;
  g_traceTag[0] = 0;
  g_errorCount = 0;
  g_writeableComFolder.clear();
}

int64_t currentUnixTime() { return static_cast<int64_t>(std::time(nullptr)); }

struct tm toLocalTime(int64_t time) {
  time_t t = static_cast<time_t>(time);
  struct tm out{};
  localtime_r(&t, &out);
  return out;
}
