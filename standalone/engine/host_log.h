#pragma once
// The standalone program's log with levels. The application routes it into its toolkit's
// log (file, line and function); until then lines go to the shell's trace.

#include <functional>
#include <string>

enum class HostLogLevel { Error = 1, Message = 3 };

using HostLogSink = std::function<void(HostLogLevel level, const std::string& text)>;

// Replaces the sink (an empty one restores the default).
void setHostLogSink(HostLogSink sink);
void hostLogError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void hostLogMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
