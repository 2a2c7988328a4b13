// The engine firm's RPC client against a real HTTPS server on 127.0.0.1 whose
// certificate a test authority signed: wire format, the first ping, the offline rule,
// the time-out classification on an injected clock, the JSON cases, TLS refusal,
// redirects, the process-wide exchange lock and the version check's fields.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "framework/plugin/rpc/castrell_server.h"
#include "tests/support/https_test_server.h"

using rk::CastrellServer;
using testsupport::ScopedEnv;
using testsupport::TestHttpsServer;
using Reply = TestHttpsServer::Reply;

namespace {

// Compared as whole strings, so a change of wording in the client has to be repeated here.
const char* const kOffline =
    "A network problem has been detected before, working in offline mode to avoid performance degradation";
const char* const kServerError =
    "Server error. This condition is being reported to Castrell. It will be fixed as soon as possible!";

Reply json(const std::string& body) { return Reply{200, body, {{"Content-Type", "application/json"}}}; }
Reply withStatus(int status, const std::string& body = "") { return Reply{status, body, {}}; }
Reply redirect(int status, const std::string& location) { return Reply{status, "", {{"Location", location}}}; }
// The last field makes the server drop the connection, so the client gets no status at all. The
// field before it is the delay in seconds that delayed() sets.
Reply dropped() { return Reply{200, "", {}, 0, true}; }
Reply delayed(const std::string& body, double seconds) { return Reply{200, body, {}, seconds}; }
const Reply kPingOk = json(R"({"success":true,"returnValue":null})");

// The clock seam is a plain function pointer that cannot capture, so its script lives in globals.
// Each reading takes the next time and the last one repeats: with {1000, 4000} the readings are
// 1000, 4000, 4000.
std::vector<int64_t> g_times;
size_t g_timeIndex = 0;
int64_t fakeClock() { return g_times.empty() ? 0 : g_times[std::min(g_timeIndex++, g_times.size() - 1)]; }

struct Rpc : ::testing::Test {
  explicit Rpc(TestHttpsServer::Certificate kind = TestHttpsServer::Certificate::SignedByTestCa) : server(kind) {}
  // The connection state belongs to the process, so a test that ended offline would make the next
  // one fail without a request. It is reset on both sides of each test, together with the clock.
  void SetUp() override { CastrellServer::resetConnectionState(); }
  void TearDown() override {
    CastrellServer::setClock(nullptr);
    CastrellServer::resetConnectionState();
  }
  std::string origin() const { return "https://127.0.0.1:" + std::to_string(server.port()); }

  // The order of these members matters. The server must exist before the two settings, which name
  // its port and authority file, and the client comes last because castrellEndpoint() reads the
  // host setting when the client is built.
  TestHttpsServer server;
  ScopedEnv host{"VELMOR_CASTRELL_HOST", ("127.0.0.1:" + std::to_string(server.port())).c_str()};
  ScopedEnv ca{"VELMOR_CASTRELL_CA_FILE", server.caFile().c_str()};
  CastrellServer client{CastrellServer::castrellEndpoint()};
};

// The host is given with its port, exactly as the setting names it, since the client puts that
// text into its message.
std::string noConnection(const std::string& host) {
  return "No connection\nCheck that your internet connection is working\nand that the " + host +
         " website is reachable.";
}

}  // namespace

// Replies are served in the order given. On a fresh state the client sends its connection check
// first, so one call makes two requests and the first reply must be the ping's.
TEST_F(Rpc, freshProcessPingsFirstThenPostsTheFormWithMethodLastAndTheUserAgent) {
  server.setReplies({kPingOk, json(R"({"success":true,"returnValue":{"x":7}})")});
  juce::StringPairArray params;
  params.set("a", "1 2&3");
  params.set("RK_M", "spoofed");  // keys compare without case: the method replaces it
  params.set("b", "x");
  juce::var value;
  const juce::Result r = client.call("getx", params, value, 15000);
  ASSERT_TRUE(r.wasOk()) << r.getErrorMessage();
  EXPECT_EQ(static_cast<int>(value.getProperty("x", 0)), 7);
  EXPECT_TRUE(CastrellServer::isConnected());

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& q : requests) {
    EXPECT_EQ(q.method, "POST");
    EXPECT_EQ(q.path, "/api/rpc2.php");
    EXPECT_EQ(q.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(q.header("User-Agent"), CastrellServer::getUserAgent().toStdString());
  }
  EXPECT_EQ(requests[0].body, "rk_m=chco");
  // The caller's own entry for the method field is gone and the real method stands last, although
  // the entry was set between a and b. The blank is sent as %20 and the ampersand as %26, so the
  // value cannot split into a second field.
  EXPECT_EQ(requests[1].body, "a=1%202%263&b=x&rk_m=getx");
}

TEST(RpcUserAgent, namesFilesNotFolders) {
  const std::string agent = CastrellServer::getUserAgent().toStdString();
  // A find from the end limited to position 0 is a test for "starts with".
  EXPECT_EQ(agent.rfind("velmor_framework_plugin_rpc_tests/0.20.2.5, ", 0), 0u) << agent;
  // The search starts at the first comma, because the slash between the file name and the version
  // is expected.
  EXPECT_EQ(agent.find('/', agent.find(", ")), std::string::npos) << agent;  // no path of the host
  EXPECT_NE(agent.find(", Linux"), std::string::npos) << agent;
}

TEST_F(Rpc, quickFailureSwitchesTheProcessOfflineWithoutOpeningSockets) {
  // The reply stays in force for each request, so the ping itself fails and getx is never sent.
  // The caller gets the offline message, not the ping's own error.
  server.setReply(dropped());
  juce::var value = 42;
  juce::Result r = client.call("getx", {}, value, 15000);
  EXPECT_EQ(r.getErrorMessage(), kOffline);  // the ping failed
  EXPECT_EQ(CastrellServer::connectionState(), CastrellServer::kNetworkProblem);
  EXPECT_EQ(server.connections(), 1);

  CastrellServer other(CastrellServer::castrellEndpoint());  // the state is the process's
  r = other.call("getx", {}, value, 15000);
  EXPECT_EQ(r.getErrorMessage(), kOffline);
  // The count is still 1: the second client failed without opening a connection.
  EXPECT_EQ(server.connections(), 1);
  EXPECT_EQ(static_cast<int>(value), 42);

  // Only a forced check tries again.
  server.setReplies({kPingOk});
  EXPECT_TRUE(CastrellServer::checkConnection(true));
  // The single reply is served again for getx, and as it reports success the call passes.
  EXPECT_TRUE(client.call("getx", {}, value, 15000).wasOk());
}

// The cases fit a threshold that is the larger of 80 % of the limit and the limit less one second.
// For 15000 ms that is 14000, so 13999 is a network problem and 14500 a time-out; for 5000 both
// give 4000; for 3000 it is 2400.
TEST_F(Rpc, failedExchangeIsClassifiedByElapsedTimeAgainstTheLimit) {
  server.setReply(dropped());
  CastrellServer::setClock(fakeClock);
  struct Case {
    int timeoutMs;
    int64_t elapsed;
    int state;
  };
  for (const Case& c : {Case{15000, 3000, 2}, Case{15000, 13999, 2}, Case{15000, 14500, 3}, Case{5000, 3999, 2},
                        Case{5000, 4000, 3}, Case{3000, 2399, 2}, Case{3000, 2400, 3}}) {
    // Two readings are scripted, one for the start and one for the end of the exchange. The index
    // must go back to 0 for each case, or the clock would stand still at the last time.
    g_times = {1000, 1000 + c.elapsed};
    g_timeIndex = 0;
    juce::var value;
    // The check method is called directly, so no ping goes before it to use up clock readings. It
    // also goes out although the case before left the process offline, which is why the loop needs
    // no reset.
    const juce::Result r = client.call("chco", {}, value, c.timeoutMs);
    SCOPED_TRACE(testing::Message() << c.timeoutMs << " ms, " << c.elapsed << " ms elapsed");
    EXPECT_EQ(CastrellServer::connectionState(), c.state);
    EXPECT_EQ(r.getErrorMessage().toStdString(),
              c.state == 3 ? std::string("Connection timeout") : noConnection("127.0.0.1:" + std::to_string(server.port())));
  }
}

// Runs on the real clock. The server holds its answer for 3 s against a limit of 1 s, so finishing
// in under 2.5 s shows that the client gave up by itself and did not wait for the reply.
TEST_F(Rpc, stalledServerFailsWithinTheTimeout) {
  server.setReply(delayed("{}", 3.0));
  juce::var value;
  const auto start = std::chrono::steady_clock::now();
  const juce::Result r = client.call("chco", {}, value, 1000);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(r.getErrorMessage(), "Connection timeout");
  EXPECT_EQ(CastrellServer::connectionState(), CastrellServer::kTimeout);
  EXPECT_LT(seconds, 2.5);
}

TEST_F(Rpc, replyCasesGiveTheirResultsAndStates) {
  // The value starts as -1 in each case, so an expected -1 means the reply left it alone. An empty
  // message on a failing case stands for any non-empty text.
  struct Case {
    Reply reply;
    bool ok;
    std::string message;
    int state;
    int value;
  };
  // A JSON object leaves the state connected (1) even when it reports failure, and its returnValue
  // is handed over in either case; a missing one reads as 0. A blank or unreadable body or an
  // error status counts as a network problem (2), even if the body of a 500 claims success.
  const std::vector<Case> cases = {
      {json(R"({"success":true,"returnValue":5})"), true, "", 1, 5},
      {json(R"({"success":false})"), false, "Unknown Error", 1, 0},
      {json(R"({"success":false,"errorMessage":""})"), false, "Unknown Error", 1, 0},
      {json(R"({"success":false,"errorMessage":"Bad product","returnValue":3})"), false, "Bad product", 1, 3},
      {json("   \n "), false, kServerError, 2, -1},
      {json(""), false, kServerError, 2, -1},
      {json("{oops"), false, "", 2, -1},
      // Nested deeper than any reply: refused before JUCE's recursive parser runs off the stack.
      {json(std::string(100000, '[')), false, "JSON nested too deep", 2, -1},
      {json("{\"success\":true,\"returnValue\":" + std::string(300, '[') + std::string(300, ']') + "}"), false,
       "JSON nested too deep", 2, -1},
      {withStatus(500, R"({"success":true,"returnValue":9})"), false, kServerError, 2, -1},
      {withStatus(404), false, kServerError, 2, -1},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    CastrellServer::resetConnectionState();
    server.setReplies({kPingOk, kPingOk});  // the ping of a fresh state
    juce::var ignored;
    ASSERT_TRUE(CastrellServer::checkConnection(false));
    // Set only after the ping has passed, so the reply under test answers getx and not the
    // connection check.
    server.setReply(cases[i].reply);
    juce::var value = -1;
    const juce::Result r = client.call("getx", {}, value, 15000);
    EXPECT_EQ(r.wasOk(), cases[i].ok);
    if (!cases[i].message.empty()) {
      // This message comes from the JSON parser, so its wording is not fixed here.
      EXPECT_EQ(r.getErrorMessage().toStdString(), cases[i].message);
    } else if (!cases[i].ok) {
      EXPECT_TRUE(r.getErrorMessage().isNotEmpty());
    }
    EXPECT_EQ(CastrellServer::connectionState(), cases[i].state);
    EXPECT_EQ(static_cast<int>(value), cases[i].value);  // untouched unless a JSON reply came
  }
}

namespace {
// These fixtures differ from Rpc only in the server's certificate: one signed by itself instead of
// by the test authority, and none at all, with a server speaking plain HTTP.
struct RogueRpc : Rpc {
  RogueRpc() : Rpc(TestHttpsServer::Certificate::SelfSigned) {}
};
struct PlainRpc : Rpc {
  PlainRpc() : Rpc(TestHttpsServer::Certificate::Plain) {}
};
}  // namespace

TEST_F(RogueRpc, certificateNoTrustedAuthoritySignedIsRefused) {
  server.setReply(kPingOk);
  EXPECT_FALSE(CastrellServer::checkConnection(false));
  EXPECT_EQ(CastrellServer::connectionState(), CastrellServer::kNetworkProblem);
  // The refusal comes during the handshake, before any form field has left the client.
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(server.connections(), 1);  // it was reached, and refused
}

TEST_F(PlainRpc, plainHttpIsNeverSpoken) {
  server.setReply(kPingOk);
  juce::String text;
  EXPECT_TRUE(client.requestText(text, juce::URL(server.url("/x")), false, 5000).failed());
  // No connection was opened, so the address is refused by its scheme before the network is used.
  EXPECT_EQ(server.connections(), 0);
}

TEST_F(Rpc, redirectsAreFollowedOnlyToHttpsOnTheSameHost) {
  // 307 keeps the POST and its body; 302 turns it into a GET.
  server.setReplies({redirect(307, origin() + "/moved"), json(R"({"success":true})")});
  juce::String text;
  // A direct request makes no ping first, even on a fresh state, so the two requests counted below
  // are the redirect and its target. With usePost set, the URL's parameter travels as the body.
  ASSERT_TRUE(client.requestText(text, CastrellServer::castrellEndpoint().withParameter("k", "v"), true, 5000).wasOk());
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].method, "POST");
  EXPECT_EQ(requests[1].path, "/moved");
  EXPECT_EQ(requests[1].body, "k=v");

  for (const std::string& target : std::vector<std::string>{
           "https://localhost:" + std::to_string(server.port()) + "/x",  // another host name, same server
        "http://127.0.0.1:" + std::to_string(server.port()) + "/x", "file:///etc/passwd"}) {
    SCOPED_TRACE(target);
    // The server's list of requests keeps growing through the test, so each case counts from where
    // it began.
    const size_t before = server.requests().size();
    server.setReplies({redirect(302, target), json("{}")});
    EXPECT_TRUE(client.requestText(text, juce::URL(origin() + "/r"), false, 5000).failed());
    // One more request is the redirect itself; a second would mean that its target had been
    // fetched.
    EXPECT_EQ(server.requests().size(), before + 1);
  }

  // At most five hops.
  server.setReplies({redirect(302, origin() + "/loop")});
  const size_t before = server.requests().size();
  EXPECT_TRUE(client.requestText(text, juce::URL(origin() + "/r"), false, 5000).failed());
  // Six requests are the first one and five hops. The single reply is repeated, so the loop would
  // not end by itself.
  EXPECT_EQ(server.requests().size(), before + 6);
}

// Two clients with two threads each show that the lock is shared by all objects and is not one per
// client. The 0.3 s delay keeps each request open long enough for an overlap to be counted, and
// the check method adds no pings to the four requests.
TEST_F(Rpc, oneExchangeAtATimeInTheWholeProcess) {
  server.setReply(delayed(R"({"success":true})", 0.3));
  CastrellServer a(CastrellServer::castrellEndpoint()), b(CastrellServer::castrellEndpoint());
  std::vector<std::thread> threads;
  for (CastrellServer* s : {&a, &b, &a, &b})
    threads.emplace_back([s] {
      juce::var v;
      s->call("chco", {}, v, 15000);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(server.requests().size(), 4u);
  EXPECT_EQ(server.maxConcurrentRequests(), 1);
}

TEST_F(Rpc, requestXmlParsesOrFailsWithTheProcedureError) {
  server.setReplies({withStatus(200, "<a x=\"1\"/>"), withStatus(200, "not xml")});
  std::unique_ptr<juce::XmlElement> xml;
  ASSERT_TRUE(client.requestXml(xml, juce::URL(origin() + "/x"), false, 5000).wasOk());
  EXPECT_EQ(xml->getStringAttribute("x"), "1");
  // The second reply has status 200, so this error comes from the parsing and not from the
  // transport.
  EXPECT_EQ(client.requestXml(xml, juce::URL(origin() + "/x"), false, 5000).getErrorMessage(),
            "Procedure error #1. Please contact Castrell");
}

namespace {
// Recorders that share one vector write their ids into it, which gives the order in which they
// were told. With removeFrom set, a recorder takes itself off the list during its own call; the
// vector must outlive it.
struct Recorder : CastrellServer::Listener {
  std::vector<int>* order;
  int id;
  CastrellServer* removeFrom = nullptr;
  NewProductVersionInfo last;
  Recorder(std::vector<int>* o, int i) : order(o), id(i) {}
  void newProductVersionChecked(CastrellServer* server, const juce::Result&, const NewProductVersionInfo& info) override {
    order->push_back(id);
    last = info;
    if (removeFrom) server->removeListener(this);
  }
};
}  // namespace

TEST_F(Rpc, versionCheckSendsItsFieldsInOrderAndFetchesTheChangeLogFromTheFirm) {
  // Both links in the answer point at the test server, which the host setting makes the firm's
  // host; links elsewhere would not be taken over.
  const std::string answer = R"({"success":true,"returnValue":{"new":true,"url":")" + origin() +
                             R"(/download","version":"2.1","changelogUrl":")" + origin() + R"(/log.txt"}})";
  server.setReplies({kPingOk, json(answer), withStatus(200, "fixed <b>bugs</b>")});
  std::vector<int> order;
  Recorder first(&order, 1), second(&order, 2);
  second.removeFrom = &client;  // may leave while being told
  client.addListener(&first);
  client.addListener(&second);
  client.addListener(&second);
  client.addListener(nullptr);
  // Four calls leave two entries: adding a listener twice or adding null changes nothing.
  EXPECT_EQ(client.getNumListeners(), 2);

  NewProductVersionInfo info;
  ASSERT_TRUE(client.checkNewProductVersion(7, info, true).wasOk());
  EXPECT_TRUE(info.isNewVersionAvailable);
  EXPECT_EQ(info.productCode, 7);
  EXPECT_EQ(info.version, "2.1");
  EXPECT_EQ(info.downloadUrl.toString(true).toStdString(), origin() + "/download");
  EXPECT_EQ(info.changelog, "fixed <b>bugs</b>");
  // The walk runs from the last entry to the first. The second recorder leaves at index 1, and
  // index 0 is still valid, so the first one is told as well.
  EXPECT_EQ(order, (std::vector<int>{2, 1}));
  EXPECT_EQ(first.last.version, "2.1");
  EXPECT_EQ(client.getNumListeners(), 1);

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  // The short overload fills in the framework's version as v and sets both flags to 1. The method
  // again comes last, after the names of the system, the module and the host program.
  EXPECT_EQ(requests[1].body, "i=7&v=0.20.2.5&w=1&b=1&o=Linux&pp=velmor_framework_plugin_rpc_tests&hp=" +
                                  CastrellServer::hostFileName().toStdString() + "&rk_m=chve");
  // The change log is fetched by a plain GET after the answer has arrived, as the third request.
  EXPECT_EQ(requests[2].method, "GET");
  EXPECT_EQ(requests[2].path, "/log.txt");
}

TEST_F(Rpc, changeLogFromElsewhereOrTooLongIsLeftEmpty) {
  // One byte over the limit, the shortest log that is too long.
  const std::string bigLog(CastrellServer::kMaxChangelogBytes + 1, 'x');
  for (const std::string& log : std::vector<std::string>{"http://127.0.0.1:" + std::to_string(server.port()) + "/log.txt",
                                 "https://localhost:" + std::to_string(server.port()) + "/log.txt",
                                 "file:///etc/passwd", origin() + "/big.txt"}) {
    SCOPED_TRACE(log);
    CastrellServer::resetConnectionState();
    server.setReplies({kPingOk,
                       json(R"({"success":true,"returnValue":{"new":true,"version":"3","changelogUrl":")" + log + "\"}}"),
                       withStatus(200, bigLog)});
    NewProductVersionInfo info;
    // An unusable change log does not fail the check: the offer still stands, only without its
    // text. This overload takes the version and both flags from the caller.
    ASSERT_TRUE(client.checkNewProductVersion(7, "1.0", true, false, info, false).wasOk());
    EXPECT_TRUE(info.isNewVersionAvailable);
    EXPECT_TRUE(info.changelog.isEmpty());
  }
}

TEST_F(Rpc, versionCheckWithoutNewsOrFailedResetsTheInfo) {
  // The first answer has no "new" field, which counts as no news, so its version "9" is not taken
  // over. Only one ping is needed, because the state stays connected for the second check.
  server.setReplies({kPingOk, json(R"({"success":true,"returnValue":{"version":"9"}})"), json(R"({"success":false})")});
  NewProductVersionInfo info;
  info.productCode = 3;
  info.version = "old";
  ASSERT_TRUE(client.checkNewProductVersion(7, info, false).wasOk());
  EXPECT_FALSE(info.isNewVersionAvailable);
  // The caller's old values are gone: the info is back at its defaults even though the call
  // succeeded.
  EXPECT_EQ(info.productCode, -1);
  EXPECT_TRUE(info.version.isEmpty());
  EXPECT_EQ(client.checkNewProductVersion(7, info, false).getErrorMessage(), "Unknown Error");
}

// The host is compared without case, and an explicit 443 equals the default port of https. Refused
// are another scheme or port, the firm's name as the mere beginning of a longer host, as user
// information before an @ sign, or in the query.
TEST(RpcLinks, onlyHttpsOnTheFirmsHostIsAFirmLink) {
  ScopedEnv host("VELMOR_CASTRELL_HOST", "www.castrell.com");
  EXPECT_TRUE(CastrellServer::isFirmLink(juce::URL("https://www.castrell.com/download/x.tar.gz")));
  EXPECT_TRUE(CastrellServer::isFirmLink(juce::URL("https://WWW.Castrell.com:443/a")));
  for (const char* bad : {"http://www.castrell.com/a", "https://www.castrell.com.evil.net/a",
                          "https://www.castrell.com@evil.net/a", "https://www.castrell.com:8443/a", "file:///bin/sh",
                          "javascript:alert(1)", "", "https://evil.net/?www.castrell.com"})
    EXPECT_FALSE(CastrellServer::isFirmLink(juce::URL(bad))) << bad;
}

namespace {
// Atomic because the task's thread sets it and the test's thread reads it.
std::atomic<bool> g_onTaskThread{false};
// The client reads the clock while it makes a request, so the name of the reading thread shows
// where the request ran. The true time is returned, which leaves the time-out classification as it
// is.
int64_t recordingClock() {
  if (juce::Thread* t = juce::Thread::getCurrentThread(); t != nullptr && t->getThreadName() == "cnpvh")
    g_onTaskThread = true;
  return juce::Time::currentTimeMillis();
}
struct MessageThreadRecorder : Recorder {
  using Recorder::Recorder;
  bool onMessageThread = false;
  juce::Result result = juce::Result::ok();
  void newProductVersionChecked(CastrellServer* server, const juce::Result& r, const NewProductVersionInfo& info) override {
    onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
    result = r;
    // Passed on last, so the thread flag and the result are already filled in when the order
    // vector grows.
    Recorder::newProductVersionChecked(server, r, info);
  }
};
}  // namespace

TEST_F(Rpc, backgroundCheckRunsOnItsTaskAndTellsListenersOnTheMessageThread) {
  // Makes the test's thread the message thread, which the task needs for telling the listeners.
  juce::ScopedJuceInitialiser_GUI gui;
  const std::string offer = R"({"success":true,"returnValue":{"new":true,"version":"4.2"}})";
  server.setReplies({kPingOk, json(offer), json(offer)});
  CastrellServer::setClock(recordingClock);
  std::vector<int> order;
  MessageThreadRecorder first(&order, 1), second(&order, 2);
  client.addListener(&first);
  client.addListener(&second);
  // Waits by dispatching messages, because the completion itself arrives as a message on this
  // thread and a blocking wait would hold it up. It gives up after 250 rounds of 20 ms, about 5 s,
  // and the checks that follow then fail.
  auto pumpUntil = [](auto done) {
    for (int i = 0; i < 250 && !done(); ++i) juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
  };

  client.startNewProductVersionCheck(7, true);
  pumpUntil([&] { return order.size() == 2; });
  ASSERT_EQ(order, (std::vector<int>{2, 1}));
  EXPECT_TRUE(g_onTaskThread.load());
  EXPECT_TRUE(first.onMessageThread);
  EXPECT_TRUE(first.result.wasOk());
  EXPECT_EQ(first.last.version, "4.2");
  EXPECT_EQ(first.last.productCode, 7);

  // Without notification the check still runs, and nobody is told.
  client.startNewProductVersionCheck(7, false);
  // The second check needs no ping, so it adds one request to the two of the first.
  pumpUntil([&] { return server.requests().size() == 3; });
  // The request is counted before the task has finished; another 200 ms of dispatching gives an
  // unwanted notification time to show up.
  juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
  EXPECT_EQ(server.requests().size(), 3u);
  EXPECT_EQ(order.size(), 2u);
}
