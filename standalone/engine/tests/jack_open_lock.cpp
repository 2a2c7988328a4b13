// The tests' JACK clients take turns at opening, machine-wide. libjack gives a client's
// notification socket a name of the client and the user alone, /dev/shm/jack_<client>_<uid>_0,
// whichever server it opens on; it removes whatever has that name before it binds, and
// removes the name again once its server has connected. Two clients of one name opening
// side by side on two test servers (every test's PortAudio client, the program's, jack_lsp)
// take each other's socket: a server then connects to the other test's client, the open
// fails ("Cannot connect to client name = PortAudio"), or it succeeds and the server's
// graph breaks ("cannot be removed from the graph", no more cycles for the client). A
// user's clients of one server never meet this: the server keeps their names distinct.
//
// Built twice: into the test programs, which export it, for the clients PortAudio opens
// inside them; and as a library of its own, without sanitizers, that the programs and
// tools a test starts preload (JackDummyServer sets that up).

#include <dlfcn.h>
#include <jack/jack.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "standalone/engine/tests/jack_tools.h"

namespace {

using JackOpen = jack_client_t* (*)(const char*, jack_options_t, jack_status_t*, ...);

// Where libjack binds the client's notification socket: named after the client and the
// user alone, not the server (libjack writes '/' and '\' of the name as '_').
std::string notificationSocket(jack_client_t* client) {
  // Looked up, not linked: a program that preloads this without libjack never calls it.
  static const auto clientName =
      reinterpret_cast<const char* (*)(jack_client_t*)>(dlsym(RTLD_DEFAULT, "jack_get_client_name"));
  std::string name = clientName ? clientName(client) : "";
  for (char& c : name) {
    if (c == '/' || c == '\\') c = '_';
  }
  return "/dev/shm/jack_" + name + "_" + std::to_string(geteuid()) + "_0";
}

// Waits, up to `patience`, for the turn: the lock's descriptor, -1 when it did not come
// (the open then goes ahead without it).
int takeTurn(std::chrono::seconds patience) {
  const int fd = enginetest::openSharedLockFile("/tmp/velmor-jack-client-open");
  if (fd < 0) return -1;
  const auto until = std::chrono::steady_clock::now() + patience;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (std::chrono::steady_clock::now() >= until) {
      std::fprintf(stderr, "JACK test client: no turn to open within %lld s, opening all the same\n",
                   static_cast<long long>(patience.count()));
      ::close(fd);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return fd;
}

}  // namespace

extern "C" jack_client_t* jack_client_open(const char* name, jack_options_t options, jack_status_t* status, ...) {
  static const auto real = reinterpret_cast<JackOpen>(dlsym(RTLD_NEXT, "jack_client_open"));
  const char* server = nullptr;
  if (options & JackServerName) {
    va_list rest;
    va_start(rest, status);
    server = va_arg(rest, const char*);
    va_end(rest);
  }
  // A turn lasts a few milliseconds; at a load of twice the cores the four test servers'
  // clients and tools stay well within the limit.
  const int turn = takeTurn(std::chrono::seconds(60));
  jack_client_t* client = server ? real(name, options, status, server) : real(name, options, status);
  if (client && turn >= 0) {
    // The turn ends once the client's thread took the server's connection and removed the
    // socket's name, which it does just after the open.
    const std::string socket = notificationSocket(client);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    struct stat st;
    while (::stat(socket.c_str(), &st) == 0 && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  if (turn >= 0) ::close(turn);
  return client;
}
