#pragma once
// A real HTTP(S) server on 127.0.0.1 for the network tests: tests/support/
// https_test_server.py run by python3, with a test certificate authority made by the
// openssl command in a temporary folder (no key is ever kept in the tree). Replies are
// scripted (status, headers, body, delay, dropped connection); the requests it read
// (exactly Content-Length body bytes) and the TCP connections it accepted are counted.

#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_folder.h"

namespace testsupport {

class TestHttpsServer {
 public:
  // SignedByTestCa: the certificate of "127.0.0.1"/"localhost" is signed by caFile().
  // SelfSigned: a certificate for the same names that no test authority signed.
  // Plain: HTTP without TLS.
  enum class Certificate { SignedByTestCa, SelfSigned, Plain };

  struct Reply {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    double delaySeconds = 0;
    bool drop = false;  // close the connection without an answer
  };

  struct Request {
    std::string method;
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // The first header of that name (any letter case), else empty.
    std::string header(const std::string& name) const;
  };

  explicit TestHttpsServer(Certificate certificate = Certificate::SignedByTestCa);
  ~TestHttpsServer();
  TestHttpsServer(const TestHttpsServer&) = delete;
  TestHttpsServer& operator=(const TestHttpsServer&) = delete;

  // The n-th request from now on gets reply min(n, last); at the start every request gets
  // 200 and "".
  void setReplies(const std::vector<Reply>& replies);
  void setReply(const Reply& reply) { setReplies({reply}); }

  int port() const { return port_; }
  // "https://127.0.0.1:<port><path>" ("http://" for Plain).
  std::string url(const std::string& path) const;
  // The test authority's certificate (PEM); exists for every kind of server.
  std::string caFile() const { return folder_ / "ca.pem"; }
  std::vector<Request> requests() const;
  int connections() const;
  // The most requests the server was handling at the same time.
  int maxConcurrentRequests() const;

 private:
  TempFolder folder_;
  Certificate certificate_;
  int pid_ = -1;
  int port_ = 0;
};

// Runs a program (searched on PATH) with an argument vector; true when it exits with 0.
bool runProgram(const std::vector<std::string>& argv);

}  // namespace testsupport
