#pragma once
// The process-wide developer trace (`debugTrace`, silent unless switched on) and the
// error report (`reportError`), which appends to "errlog.doc" in the writable common
// folder with a time-stamp line before the first message of a process or of a new tag
// (and of a new file, once the report outgrew its size and was set aside).

#include <cstdint>
#include <ctime>
#include <string>

// The report's file, and the one it becomes when it outgrows kMaxErrorReportBytes.
constexpr const char* kErrorReportName = "errlog.doc";
constexpr const char* kPreviousErrorReportName = "errlog.old.doc";
constexpr int32_t kMaxErrorReportBytes = 1 << 20;

void debugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void reportError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void setTraceTag(const char* text);
void openTraceLog();
void closeTraceLog();
int32_t getTraceLogOpenCount();
void enableConsoleTrace();
int32_t getErrorCount();
// Back to the state of a process that has traced and reported nothing: the trace log
// closed, no time stamp written, no tag, no count, no console trace, the default folder.
// For programs that run many independent sessions in one process (the test programs).
void resetTraceLog();

int64_t currentUnixTime();
struct tm toLocalTime(int64_t time);

// The writable common folder the report and the trace log live in. The plug-in base
// sets it once it knows its folders; until then it is the common application-data
// folder + "/Harbeck/Velmor".
void setWriteableComFolder(const std::string& folder);
std::string writeableComFolder();
