/*
 * Asks an HTTPS service whether the program and its preset packs have updates, and shows the
 * answer on a dialog page. startUpdateCheck builds one form body with the program as item 1 and
 * the packs after it, and a worker thread posts it and parses the XML reply. The worker touches no
 * views: it fills the Exchange and sets done last, after which pollUpdateCheck or the blocking
 * runUpdateCheck calls showOutcome on the caller's thread. createView has to run before an outcome
 * is shown, because the outcome rewrites the label and icon made there.
 */
#include "editor/update_check.h"

#include <curl/curl.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "editor/controls/resizable_scroll_view.h"
#include "editor/controls/text_display.h"
#include "editor/web_link.h"
#include "platform/os/clocks.h"
#include "platform/vstgui/bitmap.h"
#include "platform/vstgui/buttons.h"
#include "platform/vstgui/param_display.h"
#include "shell/preset_library.h"
#include "shell/preset_pack.h"
#include "shell/support/xml_document.h"
#include "shell/velmor_plug.h"

using namespace VSTGUI;

namespace {

const CColor kStatusTextColour{72, 72, 72, 255};
constexpr CCoord kStatusBandLeft = 180;
constexpr CCoord kStatusBandWidth = 409;
// Text width is estimated from the character count, not measured with the font.
constexpr double kAssumedCharWidth = 5.2;

// A variable that is set but empty counts as unset and gives the fallback.
std::string setting(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

// Accepts only the lower-case prefix with at least one character after it, and refuses spaces,
// control characters and DEL anywhere in the address.
bool isHttps(const std::string& address) {
  if (address.compare(0, 8, "https://") != 0 || address.size() <= 8) return false;
  for (unsigned char c : address)
    if (c <= 0x20 || c == 0x7F) return false;
  return true;
}

// A picture view of the page's texts and icons.
CBitmap* picture(const char* name) { return new CBitmap(CResourceDescription(name)); }

void styleText(CTextLabel* label) {
  auto* font = new CFontDesc("Arial", 12);
  label->setFont(font);
  font->forget();
  label->setFontColor(kStatusTextColour);
  label->setHoriAlign(kLeftText);
  label->setTransparency(true);
}

// Gives a view a picture as background and the picture's size at (x, y).
void showPicture(CView* view, const char* name, CCoord x, CCoord y) {
  CBitmap* bitmap = picture(name);
  view->setBackground(bitmap);
  // The size is read from the bitmap before the local reference is given up.
  view->setViewSize(CRect(x, y, x + bitmap->getWidth(), y + bitmap->getHeight()));
  bitmap->forget();
}

// The list of updates owns its scroll bar's drawer, so the drawer lives exactly as long
// as the bar that draws with it, wherever the page view goes.
class UpdateListView : public CResizableScrollView {
 public:
  // The scrolled area starts out empty; showOutcome sets its size once the lines are in.
  UpdateListView(const CRect& size, CFrame* frame, std::unique_ptr<LSScrollbarDrawer> drawer, CCoord barWidth)
      : CResizableScrollView(size, CRect(), frame, 12, barWidth), drawer_(std::move(drawer)) {
    if (CScrollbar* bar = getVerticalScrollbar()) {
      bar->setDrawer(drawer_.get());
      bar->setScrollerInsets(2, 0);
      bar->setMinimumScrollerLength(10);
    }
  }
  ~UpdateListView() override {
    // Members are destroyed before the base class, so without this the scroll bar would briefly
    // point at a deleted drawer.
    if (CScrollbar* bar = getVerticalScrollbar()) bar->setDrawer(nullptr);
  }

 private:
  std::unique_ptr<LSScrollbarDrawer> drawer_;
};

}  // namespace

UpdateServiceSettings UpdateServiceSettings::current() {
  // The values are in the field order of the struct. The environment is read anew on each call.
  return UpdateServiceSettings{setting("VELMOR_UPDATE_SERVICE_URL", kDefaultUpdateServiceUrl),
                               setting("VELMOR_UPDATE_LEADING_FIELD", kDefaultUpdateLeadingField),
                               setting("VELMOR_UPDATE_CA_FILE", "")};
}

// The order of the packs is kept, as it fixes the numbers the items get in the request.
std::vector<UpdatePackItem> updatePackItems(const std::vector<PresetPack*>& packs) {
  std::vector<UpdatePackItem> items;
  for (const PresetPack* pack : packs)
    if (pack && !pack->isTestPack) items.push_back(UpdatePackItem{pack->getIdString(), pack->version});
  return items;
}

bool buildUpdateRequestBody(const std::string& leadingField, const std::string& productCode,
                            const std::string& version, const std::vector<UpdatePackItem>& packs, std::string& body) {
  // The program itself is item 1, so the reply's first child speaks for it.
  body = leadingField + "&platform=pc&multi=1&salt1=" + productCode + "&version1=" + version + "&type1=SOFTWARE";
  CURL* curl = curl_easy_init();  // curl_easy_escape wants a handle
  bool ok = curl != nullptr;
  for (size_t i = 0; ok && i < packs.size(); ++i) {
    char* id = curl_easy_escape(curl, packs[i].id.c_str(), static_cast<int>(packs[i].id.size()));
    if (!id) {
      ok = false;
      break;
    }
    const uint32_t v = packs[i].version;
    char text[64];
    // The version is packed as major, minor and patch, with 8 bits each for the last two: 0x010203
    // becomes "1.2.3".
    std::snprintf(text, sizeof text, "%d.%d.%d", static_cast<int>(v >> 16), static_cast<int>((v >> 8) & 0xFF),
                  static_cast<int>(v & 0xFF));
    // Packs are numbered from 2, after the program: the first pack sends salt2, version2 and
    // type2.
    const std::string k = std::to_string(i + 2);
    body += "&salt" + k + "=" + id + "&version" + k + "=" + text + "&type" + k + "=SOUNDLIB";
    curl_free(id);
  }
  if (curl) curl_easy_cleanup(curl);
  // A failed escape leaves no half-built request behind.
  if (!ok) body.clear();
  return ok;
}

// Reads the reply by position: child 0 is the program, the following ones are the packs in the
// order sent. A nonempty error in the result means the check failed; otherwise updateLines holds
// one text per update, and an empty list means nothing is newer.
UpdateReply readUpdateReply(const std::string& reply, size_t itemCount) {
  UpdateReply out;
  XML::Document doc(reply);
  const XML::Node* root = doc.isValid() ? doc.root() : nullptr;
  std::string result;
  if (root && root->name() == "HR_ServerResponse") result = root->getAttributeString("result");
  // Invalid XML, a different root name and a missing result all leave this string without the
  // expected value, so they end in the same branch.
  if (result != "HR_MULTI") {
    out.error = result == "HR_INPUT_ERROR" ? "Internal error. Server returned error." : "Unknown error response from server.";
    return out;
  }
  // The reply has to hold one child per item sent. With three packs that is 1 + 3 = 4, and any
  // other number makes matching by position meaningless.
  if (root->children().size() != itemCount) {
    out.error = "Internal error - unknown server response.";
    return out;
  }
  out.downloadUrl = root->getAttributeString("url");
  for (size_t i = 0; i < itemCount; ++i) {
    const XML::Node& child = *root->children()[i];
    const bool hasResult = child.getAttribute("result", &result);
    const bool wellFormed = hasResult && child.name() == "Response";
    const bool first = i == 0;
    // The program's entry must be well formed, or the whole reply is refused.
    if (first && !wellFormed) {
      out.error = "Internal error - unknown server response.";
      return out;
    }
    if (result == "HR_OK") continue;
    if (result == "HR_UPDATE") {
      std::string line = child.getAttributeString("name");
      const std::string version = child.getAttributeString("version");
      // A name "Pack" with version "1.2" gives "Pack version 1.2"; without a version the name
      // stands alone.
      if (!version.empty()) line += " version " + version;
      out.updateLines.push_back(line);
    } else if (first) {
      // An unexpected result is an error only for the program. A pack with such a result adds no
      // line and the other items are still read.
      out.error = result == "HR_PRODUCT_ERROR" || result == "HR_INPUT_ERROR" ? "Internal error. Server returned error."
                                                                             : "Unknown error response from server.";
      return out;
    }
  }
  return out;
}

// The address from the reply is used only if it passes isHttps; otherwise the button leads to the
// products page.
std::string updateDownloadAddress(const std::string& fromReply) {
  return isHttps(fromReply) ? fromReply : EditorBase35::kProductsPage;
}

// ---- CheckForUpdatesDialog

CheckForUpdatesDialog::CheckForUpdatesDialog(EditorBase35* editor, VelmorPlug* plug, const char* version)
    : editor_(editor), plug_(plug), version_(version ? version : "") {
  // Milliseconds from a monotonic clock, so a change of the system time does not disturb the
  // minimum wait.
  nowMs_ = [] { return os::monotonicNanoseconds() / 1000000; };
  sleepMs_ = [](uint64_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
}

CView* CheckForUpdatesDialog::createView(const CRect& editorRect, CFrame* frame, CControlListener* listener) {
  CBitmap* background = picture("DialogVersionCheck.png");
  const CCoord w = background->getWidth(), h = background->getHeight();
  // Rounded down to whole pixels: a page 635 wide in an editor 800 wide starts at 82, not 82.5.
  const CCoord left = editorRect.left + std::floor((editorRect.width() - w) / 2);
  const CCoord top = editorRect.top + std::floor((editorRect.height() - h) / 2);
  frame_ = frame;
  page_ = new CViewContainer(CRect(left, top, left + w, top + h), frame, background);
  background->forget();

  CBitmap* close = picture("CloseButton.png");
  // The picture holds two button states one above the other, so the button is half as high as the
  // bitmap.
  page_->addView(new CKickButton(CRect(573, 124, 573 + close->getWidth(), 124 + close->getHeight() / 2), listener,
                                 kCloseTag, close));
  close->forget();

  statusLabel_ = new CTextLabel(CRect(180, 233, 598, 249), "Checking for updates...");
  styleText(statusLabel_);
  page_->addView(statusLabel_);

  statusIcon_ = new CViewContainer(CRect(0, 220, 0, 220));
  showPicture(statusIcon_, "connecting.png", 0, 220);
  statusIcon_->setMouseEnabled(false);
  page_->addView(statusIcon_);

  centreStatus();
  // No extra reference is taken, so page_ and the child pointers hold only as long as the returned
  // view lives.
  return page_;
}

int32_t CheckForUpdatesDialog::valueChanged(CControl* control) {
  // Closes when the button's value returns to 0, not on the press; everything else gives 0.
  return control && control->getTag() == kCloseTag && control->getValue() == 0 ? 2 : 0;
}

// Centres icon and text as one group in the status band and changes only their horizontal place.
// It has to be called again after a new text or icon.
void CheckForUpdatesDialog::centreStatus() {
  if (!statusLabel_ || !statusIcon_) return;
  const auto length = static_cast<CCoord>(std::strlen(statusLabel_->getText()));
  const CBitmap* icon = statusIcon_->getBackground();
  const CCoord w = icon ? icon->getWidth() : 0;
  // With 23 characters and an icon 32 wide, the text counts as 119, leaving 409 - 32 - 119 = 258.
  // Half of that plus 180 puts the icon at 309 and the label at 309 + 32 + 9 = 350.
  const auto x = static_cast<CCoord>(
      static_cast<int64_t>(kStatusBandWidth - w - std::trunc(length * kAssumedCharWidth)) / 2 + kStatusBandLeft);
  CRect r = statusIcon_->getViewSize();
  statusIcon_->setViewSize(CRect(x, r.top, x + w, r.bottom), true);
  r = statusLabel_->getViewSize();
  statusLabel_->setViewSize(CRect(x + w + 9, r.top, r.right, r.bottom), true);
}

namespace {

// Shared by both libcurl callbacks: the write callback fills bytes, the progress callback reads
// cancelled.
struct ReplyBuffer {
  std::string bytes;
  bool tooLong = false;
  const std::atomic<bool>* cancelled = nullptr;
};

// Appends to the reply, refusing more than kMaxReplyBytes.
size_t appendReply(char* bytes, size_t size, size_t count, void* user) {
  auto* reply = static_cast<ReplyBuffer*>(user);
  const size_t n = size * count;
  if (reply->bytes.size() + n > CheckForUpdatesDialog::kMaxReplyBytes) {
    reply->tooLong = true;
    // Taking fewer bytes than offered makes libcurl end the transfer with an error, so an
    // oversized reply is never parsed.
    return 0;
  }
  reply->bytes.append(bytes, n);
  return n;
}

// Called about once a second even while nothing arrives: a closed page ends the transfer.
int checkCancelled(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A nonzero result tells libcurl to abort.
  return static_cast<ReplyBuffer*>(user)->cancelled->load() ? 1 : 0;
}

// The HTTPS exchange, on the check's own thread: the reply's meaning or an error text.
std::string exchangeUpdateCheck(const UpdateServiceSettings& settings, const std::string& body, long timeoutSeconds,
                                size_t items, const std::atomic<bool>& cancelled, UpdateReply& reply) {
  CURL* curl = curl_easy_init();
  if (!curl) return "Couldn't initialize internet connection.";
  ReplyBuffer buffer;
  buffer.cancelled = &cancelled;
  curl_easy_setopt(curl, CURLOPT_URL, settings.address.c_str());
  // libcurl does not copy these bytes, so body has to live until the transfer has ended.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  // Keeps libcurl from using signals for timeouts, which would not suit a worker thread inside a
  // host process.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, timeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendReply);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &buffer);
  // Progress reporting is off by default, and checkCancelled would not be called without this.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, checkCancelled);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &buffer);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  // Redirects are not followed, so a 3xx answer falls outside 200 to 299 and is reported as a
  // server error.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // Without a file of its own the check keeps libcurl's default certificates.
  if (!settings.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, settings.caFile.c_str());
  const CURLcode done = curl_easy_perform(curl);
  long status = 400;
  std::string error;
  if (done == CURLE_OPERATION_TIMEDOUT) {
    error = "Connection timeout reached.";
  } else if (done != CURLE_OK) {
    // Covers every other transfer failure, including a refused certificate, an oversized reply and
    // a cancelled check.
    error = "Couldn't establish internet connection.";
  } else if (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status < 200 || status >= 300) {
    error = "Internal server error.";
  } else {
    // The body is parsed only after a 2xx status; a reply that makes no sense brings its own error
    // text.
    reply = readUpdateReply(buffer.bytes, items);
    error = reply.error;
  }
  curl_easy_cleanup(curl);
  return error;
}

}  // namespace

void CheckForUpdatesDialog::startUpdateCheck() {
  // One check per dialog: a second call finds the exchange and leaves it alone.
  if (exchange_) return;
  startMs_ = nowMs_();
  exchange_ = std::make_unique<Exchange>();
  const UpdateServiceSettings settings = UpdateServiceSettings::current();
  // The library is read here, on the caller's thread, so the worker needs only its own copies.
  if (!packsGiven_) packs_ = updatePackItems(presetLibrary().packData.packs);
  // The program plus the packs; the reply is checked against this count, and showOutcome picks its
  // wording by it.
  items_ = 1 + packs_.size();
  std::string body;
  // The address must be https: the check never speaks in the clear.
  if (!isHttps(settings.address)) {
    exchange_->error = "Couldn't initialize internet connection.";
  } else if (!buildUpdateRequestBody(settings.leadingField, VelmorPlug::kProductId, version_, packs_, body)) {
    exchange_->error = "Internal error.";
  } else {
    Exchange* exchange = exchange_.get();
    // The worker holds a plain pointer to the exchange, which stays valid because the destructor
    // joins the thread before the members go. Settings and body are the thread's own copies.
    worker_ = std::thread([exchange, settings, body = std::move(body), timeout = timeoutSeconds_, items = items_] {
      exchange->error = exchangeUpdateCheck(settings, body, timeout, items, exchange->cancelled, exchange->reply);
      // Stored last: whoever sees done set may read error and reply without a lock.
      exchange->done.store(true);
    });
    return;
  }
  // Failures before the thread starts are marked done as well, so they are shown by the same path
  // as a network error.
  exchange_->done.store(true);
}

// Never waits for the network, so it can be called repeatedly from the window's thread. It returns
// true once, on the call that shows the outcome.
bool CheckForUpdatesDialog::pollUpdateCheck() {
  if (!exchange_ || shown_ || !exchange_->done.load()) return false;
  // A fast answer is held back until the minimum time has passed.
  if (nowMs_() - startMs_ < kMinimumWaitMs) return false;
  showOutcome();
  return true;
}

// The blocking form: waits for the worker, then sleeps for the rest of the minimum time. If the
// exchange took 300 ms, the sleep is kMinimumWaitMs - 300.
void CheckForUpdatesDialog::runUpdateCheck() {
  startUpdateCheck();
  if (worker_.joinable()) worker_.join();
  const uint64_t elapsed = nowMs_() - startMs_;
  if (elapsed < kMinimumWaitMs) sleepMs_(kMinimumWaitMs - elapsed);
  if (!shown_) showOutcome();
}

CheckForUpdatesDialog::~CheckForUpdatesDialog() {
  // A page closed while its exchange runs ends the transfer within about a second.
  if (exchange_) exchange_->cancelled.store(true);
  // The worker still writes to the exchange, and destroying a thread that has not been joined
  // would terminate the process. The flag is set first to keep this wait short.
  if (worker_.joinable()) worker_.join();
}

void CheckForUpdatesDialog::showOutcome() {
  // From pollUpdateCheck the worker has already set done, so this join hardly waits.
  if (worker_.joinable()) worker_.join();
  shown_ = true;
  const std::string error = exchange_->error;
  const UpdateReply& reply = exchange_->reply;
  if (error.empty()) {
    const std::string download = updateDownloadAddress(reply.downloadUrl);
    // The first line builds the list and its download button; later lines are added below.
    for (const std::string& line : reply.updateLines) addUpdateLine(line, download);
    if (reply.updateLines.empty()) {
      statusLabel_->setText(items_ > 1 ? "Velmor 2 and all preset packs are up to date!"
                                       : "You have the latest version of Velmor 2.");
      showPicture(statusIcon_, "you_have_the_latest_version.png", 0, 224);
      centreStatus();
      outcome_ = Outcome::UpToDate;
    }
    // The scrolled height ends at the last line. With three lines lineRect_ has moved down twice
    // by 16, so the bottom is 17 + 32 = 49.
    if (updateList_) updateList_->setContainerSize(CRect(0, 0, updateList_->getWidth(), lineRect_.bottom));
  } else {
    showError(error);
  }
  page_->invalid();
}

void CheckForUpdatesDialog::showError(const std::string& error) {
  const CRect r = statusIcon_->getViewSize();
  // The new icon takes the old one's place first, since centreStatus needs its width.
  showPicture(statusIcon_, "no_connection.png", r.left, r.top);
  statusLabel_->setText(error.c_str());
  centreStatus();
  CRect label = statusLabel_->getViewSize();
  // centreStatus leaves the vertical place alone, so the label is moved up here to make room for
  // the link picture at 250.
  statusLabel_->setViewSize(CRect(label.left, 222, label.right, 238));
  CBitmap* bitmap = picture("check_web_page_for_updates.png");
  // Read after centring, so that the link picture lines up with the start of the text.
  const CCoord x = statusLabel_->getViewSize().left;
  webImage_ = new CWebImage(CRect(x, 250, x + bitmap->getWidth(), 250 + bitmap->getHeight()), bitmap, editor_,
                            EditorBase35::kProductsPage);
  bitmap->forget();
  page_->addView(webImage_);
  outcome_ = Outcome::Error;
}

void CheckForUpdatesDialog::addUpdateLine(const std::string& text, const std::string& downloadUrl) {
  // The first update turns the page from its waiting state into a list. The field picture is added
  // before the list and so lies behind it.
  if (!updateList_) {
    auto* field = new CView(CRect(199, 220, 199, 220));
    showPicture(field, "updates_info_field.png", 199, 220);
    field->setTransparency(true);
    field->setMouseEnabled(false);
    page_->addView(field);

    auto drawer = std::make_unique<LSScrollbarDrawer>(CResourceDescription("InfoScrollbar.png"),
                                                      CResourceDescription("InfoScrollbar.png"), 4, 4, 0);
    CBitmap* bar = picture("InfoScrollbar.png");
    const CCoord barWidth = bar->getWidth() + 4;
    bar->forget();
    updateList_ = new UpdateListView(CRect(202, 221, 576, 303), frame_, std::move(drawer), barWidth);
    updateList_->setScrollStep(16);
    updateList_->setTransparency(true);
    page_->addView(updateList_);
    lineRect_ = CRect(2, 2, updateList_->getWidth() + 2, 17);

    showPicture(statusIcon_, "new_version_available.png", 192, 167);
    statusLabel_->setViewSize(CRect(274, 179, 574, 195));
    statusLabel_->setText("A new update is available:");

    CBitmap* go = picture("go_to_download_page.png");
    // Made once with the first line, as showOutcome passes the same address for all lines.
    webImage_ = new CWebImage(CRect(327, 317, 327 + go->getWidth(), 317 + go->getHeight()), go, editor_,
                              downloadUrl.c_str());
    go->forget();
    page_->addView(webImage_);
    outcome_ = Outcome::UpdatesListed;
  } else {
    // Lines follow each other every 16 pixels, the same distance as one scroll step.
    lineRect_.offset(0, 16);
    statusLabel_->setText("New updates are available:");
  }
  auto* line = new CTextLabel(lineRect_, text.c_str());
  styleText(line);
  updateList_->addView(line);
  lines_.push_back(text);
}
