#pragma once
// The client of the engine firm's web service. A remote-procedure call is an HTTPS POST
// of form fields to one endpoint, answered by a JSON object {success, returnValue,
// errorMessage}. All exchanges of the process are serialised; after a network problem
// the whole process works offline, so later calls fail at once instead of each waiting
// for its time-out. Calls block: make them from background threads only.
//
// Settings (environment): VELMOR_CASTRELL_HOST names the firm's web host (default
// kDefaultCastrellHost; "host:port" is accepted); VELMOR_CASTRELL_CA_FILE names a PEM
// file of authorities to trust instead of the system's bundle. Certificates and host
// names are always verified, only https is spoken, a status outside 2xx is a failure
// and redirects are followed only to https on the same host and port.

#include <juce_core/juce_core.h>

#include <cstdint>

#include "framework/gui/util/background_task.h"

struct NewProductVersionInfo {
  bool isNewVersionAvailable = false;
  int productCode = -1;
  juce::String version;
  juce::URL downloadUrl;
  juce::String changelog;
};

namespace rk {

class CastrellServer {
 public:
  class Listener {
   public:
    virtual ~Listener() = default;
    virtual void newProductVersionChecked(CastrellServer* /*server*/, const juce::Result& /*result*/,
                                          const NewProductVersionInfo& /*info*/) {}
  };

  enum ConnectionState : int { kUnknown = 0, kConnected = 1, kNetworkProblem = 2, kTimeout = 3 };

  static constexpr const char* kDefaultCastrellHost = "www.castrell.com";
  static constexpr const char* kFrameworkVersion = "0.20.2.5";
  static constexpr const char* kConnectionCheckMethod = "chco";
  static constexpr const char* kVersionCheckMethod = "chve";
  // The most a change log may hold; it is shown as plain text.
  static constexpr size_t kMaxChangelogBytes = 64 * 1024;

  explicit CastrellServer(const juce::URL& endpoint);
  ~CastrellServer();
  CastrellServer(const CastrellServer&) = delete;
  CastrellServer& operator=(const CastrellServer&) = delete;

  // The firm's web host (setting) and its RPC endpoint "https://<host>/api/rpc2.php".
  static juce::String castrellHost();
  static juce::URL castrellEndpoint();

  void addListener(Listener* listener);
  void removeListener(Listener* listener);
  int getNumListeners() const { return listeners_.size(); }

  // "<module file>/0.20.2.5, <host>, <operating system>"; file names only, never paths.
  static juce::String getUserAgent();
  static bool isConnected();
  static bool checkConnection(bool force);

  juce::Result call(const juce::String& method, const juce::StringPairArray& params, juce::var& returnValue,
                    int timeoutMs);
  juce::Result requestText(juce::String& text, const juce::URL& url, bool usePost, int timeoutMs);
  juce::Result requestXml(std::unique_ptr<juce::XmlElement>& xml, const juce::URL& url, bool usePost, int timeoutMs);

  // ---- the version check
  juce::Result checkNewProductVersion(int productCode, const juce::String& version, bool flagW, bool flagB,
                                      NewProductVersionInfo& info, bool notifyListeners);
  juce::Result checkNewProductVersion(int productCode, NewProductVersionInfo& info, bool notifyListeners);
  // One version check on a background task ("cnpvh"): the request runs on the task's
  // thread, the listeners are told on the message thread when notifyListeners is set,
  // and the task then deletes itself. The server is not owned and must outlive it.
  class CheckNewProductVersionTask : public BackgroundTask {
   public:
    CheckNewProductVersionTask(CastrellServer* server, int productCode, bool notifyListeners);
    ~CheckNewProductVersionTask() override;

    const juce::Result& getResult() const { return result_; }
    const NewProductVersionInfo& getInfo() const { return info_; }

   protected:
    void perform() override;
    void completed() override;

   private:
    CastrellServer* server_;
    int productCode_;
    bool notifyListeners_;
    juce::Result result_ = juce::Result::fail("Unknown Error");
    NewProductVersionInfo info_;
  };

  // Creates a CheckNewProductVersionTask on the heap and starts it.
  void startNewProductVersionCheck(int productCode, bool notifyListeners);
  // Tells the listeners, last to first, re-reading the count so one may remove itself.
  void notifyListeners(const juce::Result& result, const NewProductVersionInfo& info);

  // An https address on the firm's host (the only links taken from a reply).
  static bool isFirmLink(const juce::URL& url);

  // The operating-system name sent to the service.
  static juce::String operatingSystemName();
  // File names of the plug-in module and of the host program (never their folders).
  static juce::String moduleFileName();
  static juce::String hostFileName();

  // ---- seams for tests
  using Clock = int64_t (*)();
  // Milliseconds since 1970 for the time-out classification and the prompt's
  // postponement; null restores the wall clock.
  static void setClock(Clock clock);
  static int64_t currentTimeMillis();
  static int connectionState();
  static void resetConnectionState();

 private:
  juce::Result exchange(juce::String& text, const juce::URL& url, bool usePost, int timeoutMs, size_t maxBytes);

  juce::URL endpoint_;
  juce::String extraHeaders_;
  juce::Array<Listener*> listeners_;
};

}  // namespace rk
