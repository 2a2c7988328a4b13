#pragma once
// The product frame on the real toolkit and X display, with the real engine and the
// plug-in library found the way the program finds it (a machine record in a private
// machine store), the preferences in a private home, and the message boxes and choosers
// answered by the test.

#include <gtest/gtest.h>
#include <wx/log.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "standalone/app/velmor_frame.h"
#include "standalone/host/message_boxes.h"
#include "standalone/host/tests/frame_fixture.h"
#include "tests/support/temp_folder.h"

class tarnhost;
struct _XDisplay;  // Xlib's Display, whose header clashes with the test framework's names

namespace apptest {

// A frame the test can look into and whose audio settings request it can see.
class TestFrame : public velmor::VelmorFrame {
 public:
  using VelmorFrame::VelmorFrame;
  int audioSettingsOpened = 0;
  // Set: the project's modified state as the test wants it; unset: the frame's own.
  std::optional<bool> modified;
  bool isModified() override { return modified ? *modified : VelmorFrame::isModified(); }

 protected:
  void openAudioSettings() override { ++audioSettingsOpened; }
};

class RackTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The machine record names this folder; the library there is velmor.so.
  void recordPlugFolder(const std::string& folder);
  // A folder whose velmor.so is the logging test plug-in.
  std::string loggingPlugFolder();
  std::string loggingPlugPath() const { return dir / "logplug/velmor.so"; }
  // The factory pack in the private home's pack folder, where the plug-in looks.
  void installFactoryPack();
  void writePref(const std::string& name, const std::string& value);
  std::string readPref(const std::string& name);
  // Constructs and starts the frame as the program does; null when it is not usable.
  TestFrame* startFrame();
  // Closes the frame through its exit command; it is gone afterwards.
  void closeFrame();
  // Runs the toolkit (X events included) until `done` holds, at most `seconds`.
  bool pumpUntil(const std::function<bool()>& done, double seconds = 10.0);
  void pumpFor(int milliseconds);
  bool sawBox(const std::string& caption) const;
  // The frame on the logging plug-in, and a display connection of the test's own for
  // the input it sends through the X server (closed by TearDown).
  void startOnLoggingPlugWithInput();

  testsupport::TempFolder dir;
  std::vector<std::unique_ptr<testsupport::ScopedEnv>> env;
  tarnhost* engine = nullptr;
  TestFrame* frame = nullptr;
  _XDisplay* display = nullptr;
  hosttest::LogCapture* log = nullptr;
  std::vector<host::MessageBoxRequest> boxes;
  std::vector<host::BoxAnswer> answers;  // in order; then Ok or Cancel
  std::vector<host::ChooserRequest> choosers;
  std::vector<std::string> chosen;  // in order; then ""
};

}  // namespace apptest
