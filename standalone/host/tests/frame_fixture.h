#pragma once
// A host frame on the real toolkit and X display, with the real engine and the logging
// test plug-in, and the toolkit's log and message boxes captured.

#include <gtest/gtest.h>
#include <wx/log.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "standalone/host/host_frame.h"
#include "standalone/host/message_boxes.h"
#include "tests/support/temp_folder.h"

class tarnhost;

namespace hosttest {

// Starts the toolkit once per process; false without a display.
bool startToolkit();

struct LogLine {
  wxLogLevel level;
  std::string text;
};

class LogCapture : public wxLog {
 public:
  std::vector<LogLine> lines;
  bool has(wxLogLevel level, const std::string& text) const;
  std::vector<std::string> texts() const;

 protected:
  void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override {
    lines.push_back({level, msg.utf8_string()});
  }
};

// The journal of a logging test plug-in library loaded in this process.
std::string journalOf(const std::string& libraryPath);
void clearJournal(const std::string& libraryPath);
void setPlugChunk(const std::string& libraryPath, const std::string& chunk);
std::vector<std::string> journalLines(const std::string& libraryPath);

std::string testPlug(const char* variant);  // path of logplug-<variant>.so

// Answers the program's message boxes and choosers from the lists, recording each
// request: a box gets the next answer (then Ok for an Ok box, else Cancel), a chooser
// the next path (then none).
void answerDialogsFrom(std::vector<host::MessageBoxRequest>& boxes, std::vector<host::BoxAnswer>& answers,
                       std::vector<host::ChooserRequest>& choosers, std::vector<std::string>& chosen);

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Puts another frame in the fixture's place (the old one is gone, its socket too).
  void replaceFrame(const std::function<host::HostFrame*()>& make);
  // Runs the toolkit's pending events until `done` holds (at most a few seconds).
  bool pumpUntil(const std::function<bool()>& done);
  // Loads, creates and opens an instance of the variant, as the product frame does.
  AEffect* openInstance(const char* variant = "both");

  testsupport::TempFolder dir;
  std::unique_ptr<testsupport::ScopedEnv> home, config, runtime;
  tarnhost* engine = nullptr;
  host::HostFrame* frame = nullptr;
  LogCapture* log = nullptr;  // owned by the toolkit while active
  std::vector<host::MessageBoxRequest> boxes;
  std::vector<host::BoxAnswer> answers;  // given in order; Ok/Cancel when they run out
  std::vector<host::ChooserRequest> choosers;
  std::vector<std::string> chosen;       // given in order; "" when they run out
};

}  // namespace hosttest
