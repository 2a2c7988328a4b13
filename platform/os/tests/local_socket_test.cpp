/*
 * Exercises the local socket server and client against real sockets in temporary folders, along
 * with the private folder, atomic file, path and bounded read helpers. In the socket tests a
 * server gets a handler, a client connects with a topic, and each poke or execute reports success
 * only if the handler answers true. An Inbox records those messages and lets the test thread wait
 * for them. Where a well-behaved client could not produce the bytes needed, a raw socket writes
 * the frames by hand. Several tests depend on real time limits, so their sleeps and limits must be
 * changed together.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/os/local_socket.h"
#include "platform/os/posix_file.h"
#include "tests/support/temp_folder.h"

using testsupport::TempFolder;

namespace {

// Collects what the server hands its handler, for the test thread to wait on.
struct Inbox {
  // Held while the handler appends to got and while waitFor counts it, because messages may arrive
  // on another thread than the test's.
  std::mutex m;
  std::condition_variable cv;
  std::vector<os::LocalPoke> got;
  // What the handler returns to the server; a test sets it to false to see a refusal travel back
  // to the client.
  bool answer = true;
  // The returned function captures this, so an Inbox must outlive the server that holds its
  // handler. The tests declare the Inbox first for that reason: locals are destroyed in reverse
  // order.
  os::LocalServer::Handler handler() {
    return [this](const os::LocalPoke& p) {
      std::lock_guard<std::mutex> g(m);
      got.push_back(p);
      cv.notify_all();
      return answer;
    };
  }
  // Counts under the lock before sleeping, so messages that came earlier are not missed. After ten
  // seconds without n messages it returns false, which fails the test instead of hanging it.
  bool waitFor(size_t n) {
    std::unique_lock<std::mutex> l(m);
    return cv.wait_for(l, std::chrono::seconds(10), [&] { return got.size() >= n; });
  }
};

// Connects without LocalClient and sends nothing, so a test can write whatever bytes it likes.
// Returns -1 when the connection fails; otherwise the caller owns the descriptor and must close
// it.
int rawConnect(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  // Copies at most one byte less than the field holds; the zeroed struct then keeps the path
  // terminated.
  std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

TEST(LocalSocket, pokesArriveWithTheirBytesFormatAndTopic) {
  TempFolder dir;
  Inbox inbox;
  auto server = os::LocalServer::create(dir / "4242", inbox.handler());
  ASSERT_TRUE(server);
  struct stat st;
  ASSERT_EQ(::stat((dir / "4242").c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "only the owner may connect";

  auto client = os::LocalClient::connect(dir / "4242", "IPCtest");
  ASSERT_TRUE(client);
  // The explicit length keeps the embedded NUL: 5 bytes for the accented word, 5 for the suffix, 1
  // NUL and 4 for the tail make 15. Built from the literal alone, the string would stop at 10.
  const std::string data("caf\xc3\xa9.vnmp\0tail", 15);
  EXPECT_TRUE(client->poke("LoadFile", data.data(), data.size(), 17));
  EXPECT_TRUE(client->execute("x", 1, 1));
  // Both earlier calls already have their answers, so the change touches only the next poke.
  inbox.answer = false;
  EXPECT_FALSE(client->poke("Other", "", 0, 17)) << "the handler's answer is the acknowledgement";
  // The refused poke is counted too: the handler stores a message before it answers.
  ASSERT_TRUE(inbox.waitFor(3));
  EXPECT_EQ(inbox.got[0].topic, "IPCtest");
  EXPECT_EQ(inbox.got[0].item, "LoadFile");
  EXPECT_EQ(inbox.got[0].format, 17u);
  EXPECT_EQ(inbox.got[0].data, data) << "every byte, the NUL and what follows it too";
  EXPECT_TRUE(inbox.got[1].execute);
  EXPECT_EQ(inbox.got[2].data, "");
}

TEST(LocalSocket, noServerMeansNoConnectionWithoutWaiting) {
  TempFolder dir;
  const auto start = std::chrono::steady_clock::now();
  // The limit of 5000 is longer than the 4 seconds allowed below, so a client that used up its
  // limit on a missing socket would fail the test.
  EXPECT_FALSE(os::LocalClient::connect(dir / "4242", "IPCtest", 5000));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4)) << "a missing server is not waited for";
}

TEST(LocalSocket, staleSocketIsReplacedButALiveServerOrAnotherFileIsNot) {
  TempFolder dir;
  Inbox inbox;
  {
    // A socket file left behind by a server that is gone.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, (dir / "4242").c_str(), sizeof a.sun_path - 1);
    // Binding creates the socket file and closing the descriptor does not remove it, so the path
    // stays with nobody listening behind it.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::close(fd);
  }
  auto first = os::LocalServer::create(dir / "4242", inbox.handler());
  ASSERT_TRUE(first) << "stale socket replaced";
  std::string error;
  // The first server is still in scope here, so the same path that was stale a moment ago now has
  // a live owner.
  EXPECT_FALSE(os::LocalServer::create(dir / "4242", inbox.handler(), &error)) << "a live server keeps its socket";
  EXPECT_NE(error.find("another server"), std::string::npos) << error;

  testsupport::writeFileText(dir / "plain", "keep me");
  EXPECT_FALSE(os::LocalServer::create(dir / "plain", inbox.handler()));
  EXPECT_EQ(testsupport::readFileText(dir / "plain"), "keep me") << "never removes a file that is not a socket";
}

TEST(LocalSocket, oversizedOrStalledMessagesEndTheConversationAndTheServerGoesOn) {
  TempFolder dir;
  Inbox inbox;
  // The last argument is the server's read limit, set short so that the stalled poke below is
  // dropped quickly.
  auto server = os::LocalServer::create(dir / "s", inbox.handler(), nullptr, 200);
  ASSERT_TRUE(server);
  {
    // A topic length of 4 GiB: refused before anything is allocated.
    int fd = rawConnect(dir / "s");
    ASSERT_GE(fd, 0);
    // A frame opens with 'T' and a four-byte length. Four 0xff bytes read as 4294967295, and no
    // topic bytes follow.
    const char header[5] = {'T', '\xff', '\xff', '\xff', '\xff'};
    ASSERT_EQ(::write(fd, header, 5), 5);
    char c;
    EXPECT_EQ(::read(fd, &c, 1), 0) << "the server hangs up";
    ::close(fd);
  }
  {
    // A poke that announces more data than it sends: dropped after the read limit,
    // never read beyond what came.
    auto client = os::LocalClient::connect(dir / "s", "t");
    ASSERT_TRUE(client);
    int fd = rawConnect(dir / "s");  // waits behind the first conversation
    client.reset();
    ASSERT_GE(fd, 0);
    // Builds by hand an accepted opening and then a poke cut short: 'T', length 1, "t"; 'P',
    // length 1, "i", the format 17, the data length 10 and only "abc". That is 6 + 6 + 4 + 4 + 3 =
    // 23 bytes. The integers are copied in the machine's own byte order.
    std::string frame = "T";
    uint32_t one = 1, ten = 10, format = 17;
    frame.append(reinterpret_cast<char*>(&one), 4);
    frame += "t";
    frame += "P";
    frame.append(reinterpret_cast<char*>(&one), 4);
    frame += "i";
    frame.append(reinterpret_cast<char*>(&format), 4);
    frame.append(reinterpret_cast<char*>(&ten), 4);
    frame += "abc";  // 3 of the 10 announced bytes
    ASSERT_EQ(::write(fd, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
    char c;
    EXPECT_EQ(::read(fd, &c, 1), 1);  // the topic's acceptance
    // A result of 0 is the end of the stream. An acknowledgement byte would give 1 and show that
    // the incomplete poke had been answered.
    EXPECT_EQ(::read(fd, &c, 1), 0) << "the stalled poke is dropped";
    ::close(fd);
  }
  auto client = os::LocalClient::connect(dir / "s", "t");
  ASSERT_TRUE(client);
  // The length 2 takes in the literal's terminating NUL.
  EXPECT_TRUE(client->poke("LoadFile", "a", 2, 17));
  ASSERT_TRUE(inbox.waitFor(1));
  EXPECT_EQ(inbox.got.size(), 1u) << "only the complete poke reached the handler";
}

TEST(LocalSocket, aSlowOrDrippingClientHoldsOffNoOther) {
  TempFolder dir;
  Inbox inbox;
  // The two clients below are tuned to this limit of 400: a message about every 250 ms stays
  // inside it, while six bytes sent 150 ms apart do not.
  auto server = os::LocalServer::create(dir / "s", inbox.handler(), nullptr, 400);
  ASSERT_TRUE(server);
  // One keeps its conversation alive with a message within each limit.
  auto slow = os::LocalClient::connect(dir / "s", "t");
  ASSERT_TRUE(slow);
  // Atomic because the test thread sets it while the pinger reads it.
  std::atomic<bool> stop{false};
  std::thread pinger([&] {
    while (!stop) {
      slow->execute("x", 1, 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
  });
  // Another sends its opening a byte at a time, too slowly for the limit.
  const int drip = rawConnect(dir / "s");
  ASSERT_GE(drip, 0);
  std::thread dripper([&] {
    // A valid opening with topic length 1. Each gap of 150 ms is shorter than the limit, but the
    // sixth byte would leave only after about 750 ms, so the limit has to cover the opening as a
    // whole and not each read.
    const char opening[] = {'T', 1, 0, 0, 0, 't'};
    for (char c : opening) {
      // Once the server has hung up, a plain write could raise SIGPIPE and end the whole test
      // program. With this flag the send fails instead and the thread returns.
      if (::send(drip, &c, 1, MSG_NOSIGNAL) != 1) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
  });
  // Gives the pinger and the dripper time to get going, so the third client really meets a server
  // with two conversations open.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // A third is served at once beside them.
  const auto start = std::chrono::steady_clock::now();
  auto prompt = os::LocalClient::connect(dir / "s", "IPCtest", 3000);
  EXPECT_TRUE(prompt) << "its conversation was accepted";
  if (prompt) {
    EXPECT_TRUE(prompt->poke("LoadFile", "p", 2, 17, 3000));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  // The thread must be finished with the descriptor before it is read and closed here.
  dripper.join();
  char c;
  // Accepts 0 for an orderly close and -1 for a reset; a byte received would be the acceptance.
  EXPECT_LE(::recv(drip, &c, 1, 0), 0) << "the dripping opening was dropped, never accepted";
  ::close(drip);
  stop = true;
  pinger.join();
}

TEST(LocalSocket, peersOfAnotherUserAreRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a peer as another user";
  TempFolder dir;
  ::chmod(dir.path().c_str(), 0755);  // let the other user reach the socket itself
  Inbox inbox;
  auto server = os::LocalServer::create(dir / "s", inbox.handler());
  ASSERT_TRUE(server);
  ::chmod((dir / "s").c_str(), 0666);  // so only the peer check stands in the way
  pid_t child = ::fork();
  if (child == 0) {
    // The group is changed first, since a process that has given up root may no longer change it.
    // Exit code 3 keeps a failed switch from passing for a refusal.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    auto client = os::LocalClient::connect(dir / "s", "IPCtest", 2000);
    ::_exit(client ? 1 : 0);
  }
  // The child leaves through _exit, so it does not run the parent's destructors or the rest of the
  // tests. Its code is 0 for a refused connection and 1 for an accepted one.
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the other user's conversation is not accepted";
  EXPECT_EQ(server->refusedPeers(), 1);
  EXPECT_TRUE(inbox.got.empty());
}

TEST(PrivateFolder, isMadeOursAloneAndRefusesLinksAndFiles) {
  TempFolder dir;
  // Neither "a" nor "b" exists yet, so the call has to make the parents as well.
  const std::string f = dir / "a/b/Velmor";
  ASSERT_TRUE(os::ensurePrivateFolder(f));
  struct stat st;
  ASSERT_EQ(::stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ::chmod(f.c_str(), 0777);
  ASSERT_TRUE(os::ensurePrivateFolder(f));
  ::stat(f.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "a loose mode is tightened";
  // The link leads to a folder that was just accepted, so being a link is the only ground for
  // refusal.
  ASSERT_EQ(::symlink(f.c_str(), (dir / "link").c_str()), 0);
  EXPECT_FALSE(os::ensurePrivateFolder(dir / "link")) << "a link is not followed";
  testsupport::writeFileText(dir / "file", "x");
  EXPECT_FALSE(os::ensurePrivateFolder(dir / "file"));
  EXPECT_FALSE(os::ensurePrivateFolder("relative/folder"));
}

TEST(AtomicFile, targetChangesOnlyOnCommitAndAnAbandonedFileLeavesNoTrace) {
  TempFolder dir;
  const std::string target = dir / "song.vnmp";
  testsupport::writeFileText(target, "old");
  {
    // Goes out of scope without a commit, which must discard the new text and its temporary file.
    os::AtomicFile f;
    ASSERT_TRUE(f.create(target, 0644));
    ASSERT_TRUE(f.write("new", 3));
    EXPECT_EQ(testsupport::readFileText(target), "old") << "nothing replaced before commit";
  }
  EXPECT_EQ(testsupport::readFileText(target), "old");
  EXPECT_EQ(testsupport::listFolder(dir.path()), std::vector<std::string>{"song.vnmp"}) << "no temporary left";
  os::AtomicFile f;
  ASSERT_TRUE(f.create(target, 0644));
  ASSERT_TRUE(f.write("new", 3));
  ASSERT_TRUE(f.commit());
  EXPECT_EQ(testsupport::readFileText(target), "new");
  os::AtomicFile none;
  EXPECT_FALSE(none.create(dir / "missing/song.vnmp", 0644));
  // With no file created there is nothing to put in place, so commit reports failure too.
  EXPECT_FALSE(none.commit());
}

TEST(AtomicFile, keepingTheFileFollowsLinksAndKeepsItsMode) {
  TempFolder dir;
  ::mkdir((dir / "store").c_str(), 0700);
  const std::string target = dir / "store/real.txt";
  testsupport::writeFileText(target, "old");
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  // A relative link counts from the folder that holds it, not from the current one. The second
  // link points at this one, so saving through it takes two steps to reach the real file.
  ASSERT_EQ(::symlink("store/real.txt", (dir / "relative").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "relative").c_str(), (dir / "chained").c_str()), 0);
  // Asks for mode 0666, which differs from the target's 0640, so a mode that was not kept would
  // show.
  const auto save = [](const std::string& path, const std::string& text) {
    os::AtomicFile f;
    return f.create(path, 0666, os::AtomicFile::Existing::Keep) && f.write(text.data(), text.size()) && f.commit();
  };
  struct stat st;
  // Each pass writes the link's own name, so text left by the pass before cannot satisfy the
  // check.
  for (const char* name : {"relative", "chained"}) {
    ASSERT_TRUE(save(dir / name, name)) << name;
    EXPECT_EQ(testsupport::readFileText(target), name) << name << ": written through to the target";
    // lstat looks at the link itself, while the stat below follows it to the file.
    ASSERT_EQ(::lstat((dir / name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << name;
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << name << ": the mode stays";
  }
  EXPECT_EQ(testsupport::listFolder(dir / "store"), std::vector<std::string>{"real.txt"}) << "no temporary left";
  // A link to a file that is not there yet creates it; a loop of links is refused.
  ASSERT_EQ(::symlink("store/later.txt", (dir / "dangling").c_str()), 0);
  ASSERT_TRUE(save(dir / "dangling", "new"));
  EXPECT_EQ(testsupport::readFileText(dir / "store/later.txt"), "new");
  ASSERT_EQ(::symlink("loop-b", (dir / "loop-a").c_str()), 0);
  ASSERT_EQ(::symlink("loop-a", (dir / "loop-b").c_str()), 0);
  EXPECT_FALSE(save(dir / "loop-a", "x"));
  // Without Keep the path itself is replaced, as before.
  os::AtomicFile plain;
  ASSERT_TRUE(plain.create(dir / "relative", 0600) && plain.write("p", 1) && plain.commit());
  ASSERT_EQ(::lstat((dir / "relative").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST(PosixFile, absolutePathJoinsTheCurrentFolderAndResolvesNothing) {
  char here[4096];
  ASSERT_NE(::getcwd(here, sizeof here), nullptr);
  const std::string cwd = here;
  EXPECT_EQ(os::absolutePath("song.vnmp"), cwd + "/song.vnmp");
  // The leading "./" goes but "a/.." stays: if "a" were a link, removing the pair could name
  // another file.
  EXPECT_EQ(os::absolutePath("./a/../b.vnmp"), cwd + "/a/../b.vnmp");
  EXPECT_EQ(os::absolutePath("/x/y.vnmp"), "/x/y.vnmp");
  EXPECT_EQ(os::absolutePath(""), "");
}

TEST(ReadRegularFile, refusesFifosAndOversizedFilesWithoutBlocking) {
  TempFolder dir;
  std::string out;
  // Nobody writes to this FIFO, so a plain blocking open for reading would hang here.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(os::readRegularFile(dir / "fifo", out, 100), os::ReadFileStatus::NotARegularFile);
  EXPECT_EQ(os::readRegularFile(dir.path(), out, 100), os::ReadFileStatus::NotARegularFile);
  EXPECT_EQ(os::readRegularFile(dir / "none", out, 100), os::ReadFileStatus::CannotOpen);
  // One byte over the first limit and exactly the second: the limit is inclusive.
  testsupport::writeFileText(dir / "f", std::string(101, 'x'));
  EXPECT_EQ(os::readRegularFile(dir / "f", out, 100), os::ReadFileStatus::TooLarge);
  EXPECT_EQ(os::readRegularFile(dir / "f", out, 101), os::ReadFileStatus::Read);
  EXPECT_EQ(out.size(), 101u);
}

TEST(LocalSocket, aClientWaitsNoLongerThanItsLimitForABusyServer) {
  TempFolder dir;
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  // The handler captures the mutex, the condition and the flag by reference, so they are declared
  // before the server and outlive it.
  auto server = os::LocalServer::create(dir / "s", [&](const os::LocalPoke&) {
    std::unique_lock<std::mutex> l(m);
    // Waiting lets go of the mutex, so the test thread can take it to set release.
    cv.wait_for(l, std::chrono::seconds(10), [&] { return release; });  // a running instance busy elsewhere
    return true;
  });
  ASSERT_TRUE(server);
  auto client = os::LocalClient::connect(dir / "s", "IPCtest");
  ASSERT_TRUE(client);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(client->poke("LoadFile", "a", 2, 17, 200)) << "no acknowledgement within the limit";
  // The handler may hold on for ten seconds, so finishing in under five shows that the client gave
  // up by itself.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "the client went on";
  {
    std::lock_guard<std::mutex> g(m);
    // Lets the handler return now, so the end of the test need not sit out its ten seconds.
    release = true;
  }
  cv.notify_all();
}
