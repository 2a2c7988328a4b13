#pragma once
// The update check page: asks the maker's update service over HTTPS (libcurl) whether a
// newer version of the product or of an installed preset pack exists, and turns the page
// into "up to date", a list of available updates with a link to the download page, or an
// error text with a link to the products page. The exchange runs on a thread of its own,
// bounded by the transfer's time-out, so a slow or silent server never holds up the
// host's windows; the page shows its waiting state meanwhile, and at least
// kMinimumWaitMs.
//
// Settings (environment, documented in the README):
//   VELMOR_UPDATE_SERVICE_URL    the service address (https only; default below)
//   VELMOR_UPDATE_LEADING_FIELD  the body's leading field (default below)
//   VELMOR_UPDATE_CA_FILE        a PEM file of authorities to trust instead of the
//                                system's bundle (certificates are always verified)

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "editor/editor_base.h"

class PresetPack;
class VelmorPlug;

namespace VSTGUI {
class CTextLabel;
class CViewContainer;
class CWebImage;
class CResizableScrollView;
}  // namespace VSTGUI

constexpr const char* kDefaultUpdateServiceUrl = "https://www.velmor-audio.com/update/check";
constexpr const char* kDefaultUpdateLeadingField = "request=updatecheck";

struct UpdateServiceSettings {
  std::string address;
  std::string leadingField;
  std::string caFile;
  static UpdateServiceSettings current();
};

// One preset pack as the request names it.
struct UpdatePackItem {
  std::string id;        // PresetPack::getIdString
  uint32_t version = 0;  // packed: bits 16 and up, 8-15, 0-7
};
// The installed packs in list order, leaving out test packs.
std::vector<UpdatePackItem> updatePackItems(const std::vector<PresetPack*>& packs);

// The POST body; false (body unusable) when a pack id cannot be escaped.
bool buildUpdateRequestBody(const std::string& leadingField, const std::string& productCode,
                            const std::string& version, const std::vector<UpdatePackItem>& packs, std::string& body);

// What a reply says for `itemCount` items: an error text, or the update lines (empty:
// everything is up to date) and the root's download address (as sent).
struct UpdateReply {
  std::string error;
  std::vector<std::string> updateLines;
  std::string downloadUrl;
};
UpdateReply readUpdateReply(const std::string& reply, size_t itemCount);

// The address a download link opens: the reply's when it is an https address, else the
// products page.
std::string updateDownloadAddress(const std::string& fromReply);

class CheckForUpdatesDialog : public ModalPage {
 public:
  static constexpr int32_t kCloseTag = 800;
  static constexpr long kTimeoutSeconds = 25;
  static constexpr uint64_t kMinimumWaitMs = 500;
  static constexpr size_t kMaxReplyBytes = 1024 * 1024;

  CheckForUpdatesDialog(EditorBase35* editor, VelmorPlug* plug, const char* version);
  ~CheckForUpdatesDialog() override;

  VSTGUI::CView* createView(const VSTGUI::CRect& editorRect, VSTGUI::CFrame* frame,
                            VSTGUI::CControlListener* listener) override;
  int32_t valueChanged(VSTGUI::CControl* control) override;

  // The editor starts the check once, at its first update after the page was shown, and
  // polls it at every update after: the poll shows the outcome once the exchange is done
  // and the waiting state has lasted its minimum (true then, once).
  void startUpdateCheck();
  bool pollUpdateCheck();
  // The whole check at once, waiting for the exchange and the minimum (for callers that
  // may block).
  void runUpdateCheck();
  void centreStatus();

  enum class Outcome { Waiting, UpToDate, UpdatesListed, Error };
  Outcome outcome() const { return outcome_; }
  VSTGUI::CTextLabel* statusLabel() const { return statusLabel_; }
  VSTGUI::CViewContainer* statusIcon() const { return statusIcon_; }
  VSTGUI::CResizableScrollView* updateList() const { return updateList_; }
  VSTGUI::CWebImage* webImage() const { return webImage_; }
  VSTGUI::CViewContainer* pageView() const { return page_; }
  const std::vector<std::string>& shownUpdateLines() const { return lines_; }

  // ---- seams for tests: the clock (ms), the sleep, the time-out and the pack list
  // (by default the process's installed packs).
  void setClock(std::function<uint64_t()> nowMs) { nowMs_ = std::move(nowMs); }
  void setSleep(std::function<void(uint64_t)> sleepMs) { sleepMs_ = std::move(sleepMs); }
  void setTimeoutSeconds(long seconds) { timeoutSeconds_ = seconds; }
  void setPackItems(std::vector<UpdatePackItem> packs) { packs_ = std::move(packs); packsGiven_ = true; }

 private:
  // What the exchange's thread hands back; `done` is set last.
  struct Exchange {
    std::atomic<bool> cancelled{false};
    std::atomic<bool> done{false};
    std::string error;
    UpdateReply reply;
  };
  void showOutcome();
  void addUpdateLine(const std::string& text, const std::string& downloadUrl);
  void showError(const std::string& error);

  EditorBase35* editor_;
  VelmorPlug* plug_;
  std::string version_;
  std::unique_ptr<Exchange> exchange_;
  std::thread worker_;
  uint64_t startMs_ = 0;
  size_t items_ = 0;
  bool shown_ = false;
  VSTGUI::CFrame* frame_ = nullptr;
  VSTGUI::CViewContainer* page_ = nullptr;
  VSTGUI::CTextLabel* statusLabel_ = nullptr;
  VSTGUI::CViewContainer* statusIcon_ = nullptr;
  VSTGUI::CResizableScrollView* updateList_ = nullptr;
  VSTGUI::CWebImage* webImage_ = nullptr;
  VSTGUI::CRect lineRect_;
  std::vector<std::string> lines_;
  Outcome outcome_ = Outcome::Waiting;

  std::function<uint64_t()> nowMs_;
  std::function<void(uint64_t)> sleepMs_;
  long timeoutSeconds_ = kTimeoutSeconds;
  std::vector<UpdatePackItem> packs_;
  bool packsGiven_ = false;
};
