/*
 * Asks the update server whether a newer version exists and leads the user through a modal prompt
 * about it. runNewVersionCheck tests the caller's nextCheckTime, then checkNewVersion sends the
 * request, checks the XML reply and hands back a download link and perhaps a change log. The
 * prompt runs in a loop until a choice other than the change log ends it. The choice is remembered
 * only in nextCheckTime, which the caller has to keep between calls.
 */
#include "framework/plugin/legacy/legacy_update_server.h"

#include "framework/plugin/rpc/castrell_server.h"
#include "text/base64.h"
#include "text/document_text.h"

namespace rk::legacy {
namespace {

const char* const kConnectionError = "Connection error";
const char* const kProcedureError = "Procedure error, contact Castrell";

// The button ids are the Choice values, so the modal result can be switched on directly. Return
// picks the download and Escape the reminder; the change log button appears only when there is a
// log to show.
int runPrompt(juce::Component* parent, juce::LookAndFeel* lookAndFeel, bool withChangelog) {
  juce::AlertWindow window(UpdateServer::kPromptTitle, UpdateServer::kPromptMessage, juce::MessageBoxIconType::NoIcon,
                           parent);
  if (lookAndFeel) window.setLookAndFeel(lookAndFeel);
  window.addButton("Yes", UpdateServer::kDownload, juce::KeyPress(juce::KeyPress::returnKey));
  window.addButton("Not now", UpdateServer::kNotNow, juce::KeyPress(juce::KeyPress::escapeKey));
  window.addButton("Ignore for this version", UpdateServer::kIgnoreVersion);
  if (withChangelog) window.addButton("View changelog", UpdateServer::kViewChangelog);
  return window.runModalLoop();
}

void runChangelog(juce::Component* parent, juce::LookAndFeel* lookAndFeel, const juce::String& log) {
  juce::AlertWindow window(UpdateServer::kChangelogTitle, {}, juce::MessageBoxIconType::NoIcon, parent);
  if (lookAndFeel) window.setLookAndFeel(lookAndFeel);
  // The look has to be set by now, because findColour falls back to the window's look for a colour
  // that the window itself does not specify.
  window.setColour(juce::TextEditor::textColourId, window.findColour(juce::Label::textColourId));
  window.setColour(juce::TextEditor::backgroundColourId, juce::Colours::black.withMultipliedAlpha(0.4f));
  // A read-only text block: the server's text is never interpreted.
  window.addTextBlock(log);
  window.addButton("Done", 0, juce::KeyPress(juce::KeyPress::returnKey));
  window.runModalLoop();
}

}  // namespace

UpdateServer::UpdateServer(const juce::URL& baseUrl) : baseUrl_(baseUrl) {}

bool UpdateServer::checkNewVersion(int productId, const juce::String& version, bool w, bool b,
                                   const juce::String& osName, const juce::String& pluginPath,
                                   const juce::String& hostPath, bool flagA, const juce::String& token,
                                   juce::URL& downloadUrl, juce::String* changeLog, juce::String* error) {
  // Lets each refusal below be a single return; callers that pass no error string just get false.
  auto fail = [error](const juce::String& text) {
    if (error) *error = text;
    return false;
  };
  // Sent as form fields of the POST body, in this order. File names only: the folders
  // would tell the server the user's account and layout.
  const juce::URL request = baseUrl_.withParameter("m", "cnv")
                                .withParameter("i", juce::String(productId))
                                .withParameter("v", version)
                                .withParameter("w", w ? "1" : "0")
                                .withParameter("b", b ? "1" : "0")
                                .withParameter("os", osName)
                                .withParameter("pp", juce::File::createFileWithoutCheckingPath(pluginPath).getFileName())
                                .withParameter("hp", juce::File::createFileWithoutCheckingPath(hostPath).getFileName())
                                .withParameter("a", flagA ? "1" : "0")
                                .withParameter("rt", token);
  CastrellServer transport(baseUrl_);
  juce::String text;
  if (transport.requestText(text, request, true, kRequestTimeoutMs).failed()) return fail(kConnectionError);
  // The nesting depth is capped because the text comes from outside; a reply that does not parse
  // is reported like a failed connection.
  const std::unique_ptr<juce::XmlElement> reply = velmor::parseCheckedXml(text, velmor::kMaxOutsideXmlDepth, nullptr);
  if (!reply) return fail(kConnectionError);
  if (!reply->hasTagName("r")) return fail(kProcedureError);
  // A missing "c" attribute reads as false, so only an explicit yes goes on. The reason handed
  // back here is the server's own text.
  if (!reply->getBoolAttribute("c")) return fail(reply->getStringAttribute("e"));

  // Only a download page of the firm over https is ever offered to the browser.
  const juce::URL offered(reply->getStringAttribute("u"));
  if (!CastrellServer::isFirmLink(offered)) return fail(kProcedureError);
  downloadUrl = offered;
  // The log is an extra: a missing, refused or failed one leaves the string empty and the check
  // still succeeds, and the prompt then comes without its log button.
  if (changeLog) {
    changeLog->clear();
    const juce::String logAddress = reply->getStringAttribute("log");
    if (logAddress.isNotEmpty() && CastrellServer::isFirmLink(juce::URL(logAddress))) {
      juce::String log;
      if (transport.requestText(log, juce::URL(logAddress), false, kRequestTimeoutMs).wasOk())
        *changeLog = log.substring(0, static_cast<int>(CastrellServer::kMaxChangelogBytes));
    }
  }
  return true;
}

int64_t UpdateServer::runNewVersionCheck(juce::Component* parent, int productId, const juce::String& version,
                                         int64_t& nextCheckTime, bool flagA, const juce::MemoryBlock& tokenBlock,
                                         juce::LookAndFeel* lookAndFeel, int& openDialogCount) {
  // Read once, so the reminder counts from the start of the check and not from the moment the user
  // answers.
  const int64_t now = CastrellServer::currentTimeMillis();
  if (nextCheckTime < 0 || now < nextCheckTime) return now;

  // Base64 makes four characters of three bytes, so a 300-byte block gives 400 characters, of
  // which the first 255 are sent.
  const juce::String token = tokenBlock.isEmpty() ? juce::String() : Base64::encode(tokenBlock).substring(0, kMaxTokenChars);
  juce::URL downloadUrl;
  juce::String changeLog, error;
  if (!checkNewVersion(productId, version, true, true, CastrellServer::operatingSystemName(),
                       CastrellServer::moduleFileName(), CastrellServer::hostFileName(), flagA, token, downloadUrl,
                       &changeLog, &error))
    return 0;

  // Counts only while the prompt can be on screen; the destructor lowers the count again on each
  // return from the loop.
  const ScopedCounter<int> open(openDialogCount);
  for (;;) {
    switch (runPrompt(parent, lookAndFeel, changeLog.isNotEmpty())) {
      case kDownload:
        // nextCheckTime stays as it was, so the next call checks again.
        downloadUrl.launchInDefaultBrowser();
        return 0;
      case kNotNow:
        nextCheckTime = now + kRemindAfterMs;
        return 0;
      case kViewChangelog:
        runChangelog(parent, lookAndFeel, changeLog);
        break;
      default:
        // A negative time makes the first test of this method return at once on later calls, until
        // the caller sets another time.
        nextCheckTime = -1;
        return 0;
    }
  }
}

}  // namespace rk::legacy
