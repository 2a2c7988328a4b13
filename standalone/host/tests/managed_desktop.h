#pragma once
// A desktop of the test's own: a private virtual X server (Xvfb) with a real window
// manager on it (openbox, package openbox), so that the manager frames only this test's
// windows with title bars, as a user's desktop does, and no other test that shares the
// usual display meets it. While it lives, DISPLAY names the private server: the test's
// display connections and the programs it starts use it.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace hosttest {

class ManagedDesktop {
 public:
  ManagedDesktop() {
    if (const char* old = std::getenv("DISPLAY")) oldDisplay_ = old;
    // Xvfb writes the number of the display it found free to the pipe.
    int fds[2];
    if (pipe(fds) != 0) return;
    server_ = spawnQuiet({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, fds[1]);
    close(fds[1]);
    std::string number;
    char c = 0;
    while (server_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return;
    setenv("DISPLAY", (":" + number).c_str(), 1);
    display_ = XOpenDisplay(nullptr);
    if (!display_) return;
    manager_ = spawnQuiet({"openbox", "--sm-disable"}, -1);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (manager_ > 0 && !managing() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ~ManagedDesktop() {
    if (display_) XCloseDisplay(display_);
    for (pid_t pid : {manager_, server_}) {
      if (pid <= 0) continue;
      kill(pid, SIGTERM);
      int status = 0;
      waitpid(pid, &status, 0);
    }
    if (oldDisplay_)
      setenv("DISPLAY", oldDisplay_->c_str(), 1);
    else
      unsetenv("DISPLAY");
  }
  ManagedDesktop(const ManagedDesktop&) = delete;
  ManagedDesktop& operator=(const ManagedDesktop&) = delete;

  // True once the manager has announced itself on the private server's root (EWMH).
  bool managing() const {
    if (!display_) return false;
    const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(display_, DefaultRootWindow(display_), check, 0, 1, False, XA_WINDOW, &type,
                                          &format, &count, &left, &data) == Success &&
                       type == XA_WINDOW && count == 1;
    if (data) XFree(data);
    return found;
  }

 private:
  // Spawned, not forked (a child forked from a process with threads may hang on a lock
  // another thread held), its output discarded; `fd3` becomes the child's descriptor 3.
  static pid_t spawnQuiet(std::vector<std::string> args, int fd3) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (fd3 >= 0) posix_spawn_file_actions_adddup2(&actions, fd3, 3);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }

  std::optional<std::string> oldDisplay_;
  Display* display_ = nullptr;
  pid_t server_ = -1;
  pid_t manager_ = -1;
};

}  // namespace hosttest
