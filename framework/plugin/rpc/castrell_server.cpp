/*
 * Sends method calls to the web service as https form posts, reads the JSON replies and remembers
 * for the whole process whether the service answered. call() consults that state first and, once
 * it is known to be bad, fails without touching the network; a forced check or a reset lets it try
 * again. Transfers all end in exchange(), which runs one at a time, bounds the reply size and
 * follows redirects by itself. The version check builds on call(), fetches a change log separately
 * and reports to listeners, either directly or through a background task.
 */
#include "framework/plugin/rpc/castrell_server.h"

#include <curl/curl.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>

#include "text/document_text.h"

namespace rk {
namespace {

// Shared by all servers in the process, so a failure seen by one of them takes the others offline
// too. Atomic because calls may come from different threads.
std::atomic<int> g_connectionState{CastrellServer::kUnknown};
std::atomic<CastrellServer::Clock> g_clock{nullptr};

int64_t nowMs() {
  const CastrellServer::Clock clock = g_clock.load();
  return clock ? clock() : juce::Time::currentTimeMillis();
}

// Created on first use; held for the whole of every exchange of the process.
juce::CriticalSection& exchangeLock() {
  static juce::CriticalSection lock;
  return lock;
}

const char* const kOfflineText =
    "A network problem has been detected before, working in offline mode to avoid performance degradation";
const char* const kServerErrorText =
    "Server error. This condition is being reported to Castrell. It will be fixed as soon as possible!";
// Counts redirects followed, not requests: five redirects mean up to six requests, and a sixth
// redirect fails.
constexpr int kMaxRedirects = 5;
// A reply of the service is small; this bounds what a misbehaving server can make us hold.
constexpr size_t kMaxReplyBytes = 4 * 1024 * 1024;
// The time-out of the change-log fetch (JUCE's default for a stream without one).
constexpr int kDefaultFetchTimeoutMs = 30000;

struct Origin {
  std::string scheme, host;
  long port = 0;
};

// Scheme, host (lower case) and port of an absolute address; none for anything with a
// user part or that does not parse.
std::optional<Origin> originOf(const std::string& address) {
  CURLU* u = curl_url();
  if (!u) return std::nullopt;
  std::optional<Origin> out;
  char *scheme = nullptr, *host = nullptr, *port = nullptr, *user = nullptr;
  if (curl_url_set(u, CURLUPART_URL, address.c_str(), 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_USER, &user, 0) != CURLUE_OK) {
    out = Origin{juce::String(scheme).toLowerCase().toStdString(), juce::String(host).toLowerCase().toStdString(),
                 std::atol(port)};
  }
  curl_free(scheme);
  curl_free(host);
  curl_free(port);
  curl_free(user);
  curl_url_cleanup(u);
  return out;
}

// An address that does not parse matches nothing, not even itself. Hosts must be equal as a whole,
// so a subdomain is a different origin.
bool sameHttpsOrigin(const std::string& address, const std::string& reference) {
  const auto a = originOf(address), b = originOf(reference);
  return a && b && a->scheme == "https" && b->scheme == "https" && a->host == b->host && a->port == b->port;
}

struct Sink {
  std::string data;
  size_t limit = 0;
};

size_t writeToSink(char* bytes, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t n = size * count;
  // Checked before appending, so data never grows past limit. With a limit of 10 and 8 bytes held,
  // a block of 2 is taken and a block of 3 is refused.
  if (sink->data.size() + n > sink->limit) return 0;  // ends the transfer as a failure
  sink->data.append(bytes, n);
  return n;
}

// The form body as JUCE sends a URL's parameters.
std::string formBody(const juce::URL& url) {
  juce::String body;
  const auto& names = url.getParameterNames();
  const auto& values = url.getParameterValues();
  for (int i = 0; i < names.size(); ++i) {
    if (i > 0) body << "&";
    // Names and values are escaped separately, so an & or = inside a value cannot be read as a
    // separator.
    body << juce::URL::addEscapeChars(names[i], true) << "=" << juce::URL::addEscapeChars(values[i], true);
  }
  return body.toStdString();
}

juce::String noConnectionText() {
  return "No connection\nCheck that your internet connection is working\nand that the " +
         CastrellServer::castrellHost() + " website is reachable.";
}

// An unset variable and one holding only spaces both give an empty string, which callers treat as
// not set.
juce::String settingText(const char* name) {
  const char* value = std::getenv(name);
  return value ? juce::String(juce::CharPointer_UTF8(value)).trim() : juce::String();
}

}  // namespace

CastrellServer::CastrellServer(const juce::URL& endpoint)
    : endpoint_(endpoint), extraHeaders_("User-Agent: " + getUserAgent()) {}

CastrellServer::~CastrellServer() = default;

juce::String CastrellServer::castrellHost() {
  const juce::String host = settingText("VELMOR_CASTRELL_HOST");
  return host.isNotEmpty() ? host : juce::String(kDefaultCastrellHost);
}

juce::URL CastrellServer::castrellEndpoint() { return juce::URL("https://" + castrellHost() + "/api/rpc2.php"); }

void CastrellServer::addListener(Listener* listener) {
  if (listener) listeners_.addIfNotAlreadyThere(listener);
}

void CastrellServer::removeListener(Listener* listener) {
  const int index = listeners_.indexOf(listener);
  if (index >= 0) listeners_.remove(index);
}

juce::String CastrellServer::operatingSystemName() { return juce::SystemStats::getOperatingSystemName(); }

juce::String CastrellServer::moduleFileName() {
  return juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFileName();
}

juce::String CastrellServer::hostFileName() {
  const juce::String name = juce::File::getSpecialLocation(juce::File::hostApplicationPath).getFileName();
  return name.isNotEmpty() ? name : juce::String("Unknown host");
}

juce::String CastrellServer::getUserAgent() {
  juce::PluginHostType hostType;
  // An unknown host is named by its program's file name: its folder would tell the
  // service the user's account and folder names.
  const juce::String host = hostType.type != juce::PluginHostType::UnknownHost ? juce::String(hostType.getHostDescription())
                                                                               : hostFileName();
  return moduleFileName() + "/" + kFrameworkVersion + ", " + host + ", " + operatingSystemName();
}

bool CastrellServer::isConnected() { return g_connectionState.load() == kConnected; }

// Pings only while the state is unknown or when forced. After a time-out or network problem, an
// unforced check returns false at once and the state stays as it is. The ping's own call() records
// the outcome that isConnected() then reads.
bool CastrellServer::checkConnection(bool force) {
  if (g_connectionState.load() == kUnknown || force) {
    CastrellServer ping(castrellEndpoint());
    juce::var ignored;
    ping.call(kConnectionCheckMethod, {}, ignored, 5000);
  }
  return isConnected();
}

juce::Result CastrellServer::call(const juce::String& method, const juce::StringPairArray& params,
                                  juce::var& returnValue, int timeoutMs) {
  // The ping method is exempt because checkConnection() itself sends it through call(); without
  // the exemption the two would call each other endlessly while the state is unknown.
  if (method != kConnectionCheckMethod && !checkConnection(false)) return juce::Result::fail(kOfflineText);

  // The method goes last; a parameter of the same key in any letter case gives way.
  juce::StringPairArray fields(params);
  fields.remove("rk_m");
  fields.set("rk_m", method);
  juce::URL url = endpoint_;
  for (int i = 0; i < fields.size(); ++i)
    url = url.withParameter(fields.getAllKeys()[i], fields.getAllValues()[i]);

  // Taken before exchange() waits for the process-wide lock, so time spent behind another request
  // counts as elapsed.
  const int64_t start = nowMs();
  juce::String text;
  const juce::Result exchanged = requestText(text, url, true, timeoutMs);
  if (exchanged.failed()) {
    const int64_t elapsed = nowMs() - start;
    // Separates a time-out from a quick failure with some margin, since a transfer may end
    // slightly before its full time. For 15000 ms the limit is 14000, for 5000 it is 4000, and for
    // 1000 it is 800. A failure below the limit, including an error status from the server, is
    // recorded as a network problem.
    const int64_t limit = timeoutMs >= 5000 ? timeoutMs - 1000 : (timeoutMs * 4) / 5;
    if (elapsed < limit) {
      g_connectionState = kNetworkProblem;
      return exchanged;
    }
    g_connectionState = kTimeout;
    return juce::Result::fail("Connection timeout");
  }
  if (text.trim().isEmpty()) {
    g_connectionState = kNetworkProblem;
    return juce::Result::fail(kServerErrorText);
  }
  juce::var reply;
  const juce::Result parsed = velmor::parseCheckedJson(text, velmor::kMaxOutsideJsonDepth, reply);
  if (parsed.failed()) {
    g_connectionState = kNetworkProblem;
    return parsed;
  }
  // A reply that parses proves the connection, even if the service reports that the method failed.
  // returnValue is therefore filled in before success is looked at, while the earlier exits leave
  // it untouched.
  g_connectionState = kConnected;
  returnValue = reply.getProperty("returnValue", juce::var());
  if (static_cast<bool>(reply.getProperty("success", false))) return juce::Result::ok();
  return juce::Result::fail(reply.getProperty("errorMessage", juce::var()).toString());
}

juce::Result CastrellServer::requestText(juce::String& text, const juce::URL& url, bool usePost, int timeoutMs) {
  return exchange(text, url, usePost, timeoutMs, kMaxReplyBytes);
}

// text is assigned only on success. The lock is held over the whole redirect chain, and timeoutMs
// applies to each request in it, not to the chain as a whole.
juce::Result CastrellServer::exchange(juce::String& text, const juce::URL& url, bool usePost, int timeoutMs,
                                      size_t maxBytes) {
  const juce::ScopedLock hold(exchangeLock());
  // A post keeps its parameters out of the address because they travel in the body; a get carries
  // them in the address.
  std::string address = (usePost ? url.toString(false) : url.toString(true)).toStdString();
  // Stays at the first address while address moves on, so each redirect is compared with where the
  // exchange began.
  const std::string origin = address;
  std::string body = usePost ? formBody(url) : std::string();
  const std::string caFile = settingText("VELMOR_CASTRELL_CA_FILE").toStdString();
  const std::string agentHeader = extraHeaders_.toStdString();

  for (int redirects = 0;; ++redirects) {
    CURL* curl = curl_easy_init();
    if (!curl) return juce::Result::fail(noConnectionText());
    curl_slist* headers = curl_slist_append(nullptr, agentHeader.c_str());
    Sink sink;
    sink.limit = maxBytes;
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Redirects are left to the loop below, so that a target is checked before anything is sent to
    // it.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // libcurl takes 0 as no time-out at all, so zero or less is replaced by the default here.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutMs > 0 ? timeoutMs : kDefaultFetchTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeToSink);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    if (usePost) {
      // libcurl keeps this pointer and does not copy the data, so body must stay unchanged until
      // the transfer is done.
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    }
    const CURLcode done = curl_easy_perform(curl);
    long status = 0;
    char* location = nullptr;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
    // The location belongs to the curl handle and must be copied before the cleanup below frees
    // it.
    const std::string next = location ? location : "";
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);

    if (done != CURLE_OK) return juce::Result::fail(noConnectionText());
    if (status >= 300 && status < 400) {
      // Only to https on the same host and port, and never more than five times.
      if (redirects >= kMaxRedirects || next.empty() || !sameHttpsOrigin(next, origin))
        return juce::Result::fail(noConnectionText());
      // After these statuses the next request is a get without the form fields. Other redirects,
      // such as 307 and 308, post the same body again.
      if (status == 301 || status == 302 || status == 303) {
        usePost = false;
        body.clear();
      }
      address = next;
      continue;
    }
    if (status < 200 || status >= 300) return juce::Result::fail(kServerErrorText);
    text = juce::String::fromUTF8(sink.data.data(), static_cast<int>(sink.data.size()));
    return juce::Result::ok();
  }
}

// A failed transfer leaves xml as it was, but text that does not parse sets it to null.
juce::Result CastrellServer::requestXml(std::unique_ptr<juce::XmlElement>& xml, const juce::URL& url, bool usePost,
                                        int timeoutMs) {
  juce::String text;
  const juce::Result result = requestText(text, url, usePost, timeoutMs);
  if (result.failed()) return result;
  xml = velmor::parseCheckedXml(text, velmor::kMaxOutsideXmlDepth, nullptr);
  if (!xml) return juce::Result::fail("Procedure error #1. Please contact Castrell");
  return juce::Result::ok();
}

// Spaces and control characters are refused before parsing. The loop uses unsigned char so that
// UTF-8 bytes from 0x80 up do not turn negative and count as control characters.
bool CastrellServer::isFirmLink(const juce::URL& url) {
  const std::string address = url.toString(true).toStdString();
  for (unsigned char c : address)
    if (c <= 0x20 || c == 0x7F) return false;
  return sameHttpsOrigin(address, castrellEndpoint().toString(false).toStdString());
}

void CastrellServer::notifyListeners(const juce::Result& result, const NewProductVersionInfo& info) {
  // Runs backwards and rechecks the size so that a listener may remove itself or others during the
  // callback. With three listeners, if the one at index 2 removes two, index 1 is skipped and
  // index 0 is still called.
  for (int i = listeners_.size(); --i >= 0;) {
    if (i >= listeners_.size()) continue;
    listeners_.getUnchecked(i)->newProductVersionChecked(this, result, info);
  }
}

juce::Result CastrellServer::checkNewProductVersion(int productCode, const juce::String& version, bool flagW,
                                                    bool flagB, NewProductVersionInfo& info, bool notify) {
  juce::StringPairArray params;
  params.set("i", juce::String(productCode));
  params.set("v", version);
  params.set("w", flagW ? "1" : "0");
  params.set("b", flagB ? "1" : "0");
  params.set("o", operatingSystemName());
  // File names only: the folders would tell the service the user's account and layout.
  params.set("pp", moduleFileName());
  params.set("hp", hostFileName());

  juce::var reply;
  const juce::Result result = call(kVersionCheckMethod, params, reply, 15000);
  // Cleared after the call whatever its result, so a caller that reuses info never sees the
  // details of an earlier check.
  info = NewProductVersionInfo{};
  if (result.wasOk()) {
    info.isNewVersionAvailable = static_cast<bool>(reply.getProperty("new", false));
    if (info.isNewVersionAvailable) {
      info.downloadUrl = juce::URL(reply.getProperty("url", juce::var()).toString());
      info.version = reply.getProperty("version", juce::var()).toString();
      info.productCode = productCode;
      const juce::URL changelogUrl(reply.getProperty("changelogUrl", juce::var()).toString());
      // Only from the firm's own site over https, bounded, and shown as plain text.
      if (changelogUrl.toString(true).isNotEmpty() && isFirmLink(changelogUrl)) {
        juce::String changelog;
        // Goes through exchange() and not call(), so a failed fetch neither changes the connection
        // state nor fails the version check; the change log just stays empty.
        if (exchange(changelog, changelogUrl, false, 0, kMaxChangelogBytes).wasOk()) info.changelog = changelog;
      }
    }
  }
  if (notify) notifyListeners(result, info);
  return result;
}

juce::Result CastrellServer::checkNewProductVersion(int productCode, NewProductVersionInfo& info, bool notify) {
  return checkNewProductVersion(productCode, kFrameworkVersion, true, sizeof(void*) == 8, info, notify);
}

CastrellServer::CheckNewProductVersionTask::CheckNewProductVersionTask(CastrellServer* server, int productCode,
                                                                       bool notifyListeners)
    : BackgroundTask("cnpvh"), server_(server), productCode_(productCode), notifyListeners_(notifyListeners) {}

CastrellServer::CheckNewProductVersionTask::~CheckNewProductVersionTask() {
  // The request writes into result_ and info_, which go before the base destructor
  // waits for the thread: a task deleted at shutdown while its request runs waits here.
  // The request needs no message, and its time-outs bound the wait.
  waitForThreadToExit(-1);
}

void CastrellServer::CheckNewProductVersionTask::perform() {
  // Passes false so that listeners are not told from inside the request; completed() tells them
  // afterwards.
  result_ = server_->checkNewProductVersion(productCode_, info_, false);
}

void CastrellServer::CheckNewProductVersionTask::completed() {
  if (notifyListeners_) server_->notifyListeners(result_, info_);
}

// The task keeps a plain pointer to this server, so the server must outlive the request and the
// completed() step.
void CastrellServer::startNewProductVersionCheck(int productCode, bool notify) {
  (new CheckNewProductVersionTask(this, productCode, notify))->start();
}

// A null clock brings back the system time, as nowMs() falls back to it.
void CastrellServer::setClock(Clock clock) { g_clock = clock; }
int64_t CastrellServer::currentTimeMillis() { return nowMs(); }
int CastrellServer::connectionState() { return g_connectionState.load(); }
// Makes the next unforced check ping again, which also ends offline mode if the service answers.
void CastrellServer::resetConnectionState() { g_connectionState = kUnknown; }

}  // namespace rk
