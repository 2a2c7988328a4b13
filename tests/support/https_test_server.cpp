/*
 * Runs a Python web server as a child process and talks to it through files in a temporary folder.
 * The constructor writes the certificates, a first set of replies and the script there, starts the
 * child and reads the port from its standard output. After that setReplies replaces the reply
 * file, while requests, connections and maxConcurrentRequests parse files in the same folder
 * afresh on each call. The destructor ends the child and waits for it.
 */
#include "tests/support/https_test_server.h"

#include "tests/support/https_test_server_script.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <strings.h>

extern char** environ;

namespace testsupport {
namespace {

// The argument pointers lead into argv's own strings, so argv must outlive the call. Returns -1 on
// failure, which callers test with pid > 0.
pid_t spawn(const std::vector<std::string>& argv, posix_spawn_file_actions_t* actions) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawnp(&pid, args[0], actions, nullptr, args.data(), environ) != 0) return -1;
  return pid;
}

std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  // Read as unsigned char, since a negative char would index before the table: byte 0xE9 gives
  // digits[14] and digits[9], "e9".
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// The inverse of hex. A lone last digit is dropped, and std::stoi throws on a pair that does not
// start with a hex digit.
std::string unhex(const std::string& text) {
  std::string out;
  for (size_t i = 0; i + 1 < text.size(); i += 2) out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
  return out;
}

// Escapes quotes and backslashes alone, so the text must hold no control characters, which JSON
// bars from strings. Bodies go through hex instead and may hold any byte.
std::string jsonText(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The steps depend on their order: the authority's key and certificate must exist before they sign
// the server's request. The rogue certificate signs itself but carries the same address and host
// name, so a client that refuses it does so over trust and not over a name mismatch.
void makeCertificates(const TempFolder& f) {
  const std::string names = "subjectAltName=IP:127.0.0.1,DNS:localhost";
  writeFileText(f / "server.ext", names + "\nbasicConstraints=CA:FALSE\n");
  const std::vector<std::vector<std::string>> steps = {
      {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
       f / "ca.key", "-out", f / "ca.pem", "-days", "2", "-subj", "/CN=Velmor Test Authority"},
      {"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
       f / "server.key", "-out", f / "server.csr", "-subj", "/CN=localhost"},
      {"openssl", "x509", "-req", "-in", f / "server.csr", "-CA", f / "ca.pem", "-CAkey", f / "ca.key",
       "-CAcreateserial", "-out", f / "server.pem", "-days", "2", "-extfile", f / "server.ext"},
      {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
       f / "rogue.key", "-out", f / "rogue.pem", "-days", "2", "-subj", "/CN=localhost", "-addext", names},
  };
  for (const auto& step : steps)
    if (!runProgram(step)) throw std::runtime_error("openssl failed making the test certificates");
}

}  // namespace

// Waits for the program to end. A failed start, death by a signal and a nonzero exit status all
// give false.
bool runProgram(const std::vector<std::string>& argv) {
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const pid_t pid = spawn(argv, &actions);
  ::posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Names match without regard to case and the first match wins. A missing header and an empty one
// both give an empty string.
std::string TestHttpsServer::Request::header(const std::string& name) const {
  for (const auto& [k, v] : headers)
    if (::strcasecmp(k.c_str(), name.c_str()) == 0) return v;
  return {};
}

TestHttpsServer::TestHttpsServer(Certificate certificate) : certificate_(certificate) {
  makeCertificates(folder_);
  // Written before the child starts, so that a reply file is in place from its first request.
  setReplies({Reply{}});
  writeFileText(folder_ / "https_test_server.py", kHttpsTestServerScript);
  std::vector<std::string> argv = {"/usr/bin/python3", folder_ / "https_test_server.py", folder_.path()};
  if (certificate == Certificate::SignedByTestCa) {
    argv.push_back(folder_ / "server.pem");
    argv.push_back(folder_ / "server.key");
  } else if (certificate == Certificate::SelfSigned) {
    argv.push_back(folder_ / "rogue.pem");
    argv.push_back(folder_ / "rogue.key");
  }
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  ::posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_ = spawn(argv, &actions);
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  // The parent's write end is closed by now; were it open, read would never see the end of the
  // pipe and would hang if the child died without printing a line. In that case the line stays
  // empty, atoi gives 0 and the constructor throws.
  std::string line;
  char c;
  while (pid_ > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') line += c;
  ::close(fds[0]);
  port_ = std::atoi(line.c_str());
  if (port_ <= 0) throw std::runtime_error("the test server did not start");
}

TestHttpsServer::~TestHttpsServer() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}

void TestHttpsServer::setReplies(const std::vector<Reply>& replies) {
  // Shared by all servers in the process, so each call writes a new number even when the replies
  // are the same as before.
  static int generation = 0;
  std::ostringstream json;
  json << "{\"generation\":" << ++generation << ",\"replies\":[";
  for (size_t i = 0; i < replies.size(); ++i) {
    const Reply& r = replies[i];
    json << (i ? "," : "") << "{\"status\":" << r.status << ",\"body_hex\":\"" << hex(r.body)
         << "\",\"delay\":" << r.delaySeconds << ",\"drop\":" << (r.drop ? "true" : "false") << ",\"headers\":[";
    for (size_t h = 0; h < r.headers.size(); ++h)
      json << (h ? "," : "") << "[" << jsonText(r.headers[h].first) << "," << jsonText(r.headers[h].second) << "]";
    json << "]}";
  }
  json << "]}";
  // Written beside the target and then renamed over it, so a reader finds either the whole old
  // file or the whole new one, never half of one.
  writeFileText(folder_ / "replies.json.tmp", json.str());
  ::rename((folder_ / "replies.json.tmp").c_str(), (folder_ / "replies.json").c_str());
}

// The path is appended as it stands, so it must begin with a slash.
std::string TestHttpsServer::url(const std::string& path) const {
  return std::string(certificate_ == Certificate::Plain ? "http" : "https") + "://127.0.0.1:" + std::to_string(port_) +
         path;
}

std::vector<TestHttpsServer::Request> TestHttpsServer::requests() const {
  std::vector<Request> out;
  std::istringstream log(readFileText(folder_ / "requests.log"));
  std::string line;
  while (std::getline(log, line)) {
    if (line.rfind("REQUEST ", 0) == 0) {
      Request r;
      // The method starts at 8, after "REQUEST ". In "REQUEST GET /x" the space is at 11, giving
      // "GET" and "/x"; with no space the rest is the method and the path is empty.
      const size_t space = line.find(' ', 8);
      r.method = line.substr(8, space - 8);
      r.path = space == std::string::npos ? "" : line.substr(space + 1);
      // Later HEADER and BODY lines belong to this entry, the latest one; those ahead of the first
      // REQUEST line are skipped.
      out.push_back(r);
    } else if (out.empty()) {
      continue;
    } else if (line.rfind("HEADER ", 0) == 0) {
      // Splits at the first ": ", so a value may contain another.
      const size_t colon = line.find(": ", 7);
      out.back().headers.emplace_back(line.substr(7, colon - 7), colon == std::string::npos ? "" : line.substr(colon + 2));
    } else if (line.rfind("BODY ", 0) == 0) {
      out.back().body = unhex(line.substr(5));
    }
  }
  return out;
}

int TestHttpsServer::connections() const { return std::atoi(readFileText(folder_ / "connections").c_str()); }

int TestHttpsServer::maxConcurrentRequests() const {
  return std::atoi(readFileText(folder_ / "max_active").c_str());
}

}  // namespace testsupport
