#pragma once
// The older new-version check: one POST to the effects firm's update server, answered
// by a small XML document, and the modal prompt that offers the download, a reminder a
// day later, skipping this version, and the change log. The owner keeps the next-check
// time and decides when to call.
//
// The exchange is the framework RPC client's (CastrellServer): https only with
// certificates verified (VELMOR_CASTRELL_CA_FILE names other authorities), every request
// value in the POST body, never in the address. Plug-in and host are named by their file
// names only. The download and change-log links are taken only as https addresses on the
// firm's host, and the change log is capped and shown as plain text.

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

namespace rk {

// Counts the holder in while it lives (the owner's number of open dialogs).
template <typename T>
class ScopedCounter {
 public:
  explicit ScopedCounter(T& counter) : counter_(counter) { ++counter_; }
  virtual ~ScopedCounter() { --counter_; }
  ScopedCounter(const ScopedCounter&) = delete;
  ScopedCounter& operator=(const ScopedCounter&) = delete;

 private:
  T& counter_;
};

}  // namespace rk

namespace rk::legacy {

class UpdateServer {
 public:
  static constexpr int64_t kRemindAfterMs = 86400000;
  static constexpr int kMaxTokenChars = 255;
  static constexpr int kRequestTimeoutMs = 15000;
  static constexpr const char* kPromptTitle = "New version available";
  static constexpr const char* kPromptMessage = "A new version is available, do you want to download it?";
  static constexpr const char* kChangelogTitle = "Changelog";
  // The prompt's results.
  enum Choice : int { kIgnoreVersion = 0, kDownload = 1, kNotNow = 2, kViewChangelog = 3 };

  explicit UpdateServer(const juce::URL& baseUrl);

  // True when the server reports a newer version; else false and the reason in error.
  bool checkNewVersion(int productId, const juce::String& version, bool w, bool b, const juce::String& osName,
                       const juce::String& pluginPath, const juce::String& hostPath, bool flagA,
                       const juce::String& token, juce::URL& downloadUrl, juce::String* changeLog,
                       juce::String* error);

  // The current time when no check was due (nextCheckTime negative or still ahead),
  // else 0. A failed check shows nothing and leaves nextCheckTime alone.
  int64_t runNewVersionCheck(juce::Component* parent, int productId, const juce::String& version,
                             int64_t& nextCheckTime, bool flagA, const juce::MemoryBlock& tokenBlock,
                             juce::LookAndFeel* lookAndFeel, int& openDialogCount);

  const juce::URL& getBaseUrl() const { return baseUrl_; }

 private:
  juce::URL baseUrl_;
};

}  // namespace rk::legacy
