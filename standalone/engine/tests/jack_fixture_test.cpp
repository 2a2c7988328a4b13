#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "standalone/engine/tests/jack_fixture.h"

namespace {

// How many JACK servers run with `word` as one of their arguments.
int serversWithArgument(const std::string& word) {
  int count = 0;
  DIR* proc = ::opendir("/proc");
  if (!proc) return -1;
  while (const dirent* e = ::readdir(proc)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    // Any process may end between the listing and the read (the read then fails with
    // ESRCH): its command line counts as empty.
    std::string cmdline;
    const int fd = ::open((std::string("/proc/") + e->d_name + "/cmdline").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char chunk[512];
    for (ssize_t n; (n = ::read(fd, chunk, sizeof(chunk))) > 0;) cmdline.append(chunk, static_cast<size_t>(n));
    ::close(fd);
    if (cmdline.compare(0, 6, std::string("jackd\0", 6)) == 0 && cmdline.find(std::string(1, '\0') + word + '\0') != std::string::npos)
      ++count;
  }
  ::closedir(proc);
  return count;
}

// A test killed at its time-out runs no destructor: its JACK server ends all the same,
// or every killed run would leave one behind.
TEST(JackDummyServer, endsWhenTheTestThatStartedItIsKilled) {
  int ready[2];
  // Close-on-exec: a server holding the write end would keep the read below from ending.
  ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
  const pid_t test = ::fork();
  ASSERT_GE(test, 0);
  if (test == 0) {
    ::close(ready[0]);
    enginetest::JackDummyServer server(48000);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (server.running() && std::chrono::steady_clock::now() < until && serversWithArgument(server.name()) == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The server's name once it runs, nothing otherwise.
    const std::string said = server.running() ? server.name() : std::string();
    if (::write(ready[1], said.data(), said.size()) != static_cast<ssize_t>(said.size())) ::_exit(2);
    ::close(ready[1]);
    ::pause();  // until killed
    ::_exit(0);
  }
  ::close(ready[1]);
  std::string name;
  char buffer[256];
  for (ssize_t n; (n = ::read(ready[0], buffer, sizeof(buffer))) > 0;) name.append(buffer, static_cast<size_t>(n));
  ::close(ready[0]);
  ::kill(test, SIGKILL);
  int status = 0;
  ::waitpid(test, &status, 0);
  ASSERT_FALSE(name.empty()) << "jackd (package jackd2) and setpriv (util-linux) must be installed";

  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (serversWithArgument(name) > 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(serversWithArgument(name), 0) << "the server " << name << " outlived its test";
}

}  // namespace
