#include "platform/portaudio/jack_client.h"

#include <dlfcn.h>
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

namespace pa::jack {
namespace {

// A client that asked to hear of its server's end (PortAudio's), with PortAudio's own
// handler for it.
struct Watched {
  jack_client_t* client = nullptr;
  JackShutdownCallback onEnd = nullptr;
  void* onEndArg = nullptr;
  bool lost = false;
  bool closing = false;  // PortAudio is taking it down: its handler's data goes next
};

struct Registry {
  std::mutex mutex;
  std::vector<Watched> watched;
  std::map<int, std::function<void()>> listeners;
  int nextId = 1;

  Watched* find(jack_client_t* client) {
    auto it = std::find_if(watched.begin(), watched.end(), [client](const Watched& w) { return w.client == client; });
    return it == watched.end() ? nullptr : &*it;
  }
};

Registry& registry() {
  static Registry* r = new Registry;  // never destroyed: JACK threads may call in at exit
  return *r;
}

// libjack's own definition of a call this file replaces.
template <typename F>
F libjack(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void onServerEnd(void* arg) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.mutex);
  Watched* w = r.find(static_cast<jack_client_t*>(arg));
  if (!w || w->lost) return;
  w->lost = true;
  if (!w->closing && w->onEnd) w->onEnd(w->onEndArg);
  for (auto& [id, listener] : r.listeners) listener();
}

// Marks the client as being taken down; answers whether its server had ended.
bool beginClosing(jack_client_t* client) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.mutex);
  Watched* w = r.find(client);
  if (!w) return false;
  w->closing = true;
  return w->lost;
}

bool isLost(jack_client_t* client) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.mutex);
  const Watched* w = r.find(client);
  return w && w->lost;
}

// PortAudio's notice of the end signals the condition its stop, abort and close wait on;
// given again, it ends a wait that began after the server had gone.
void wakeWaiters() {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.mutex);
  for (const Watched& w : r.watched) {
    if (w.lost && !w.closing && w.onEnd) w.onEnd(w.onEndArg);
  }
}

// The client of a running server, for the port calls.
jack_client_t* liveClient() {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.mutex);
  for (const Watched& w : r.watched) {
    if (!w.lost && !w.closing) return w.client;
  }
  return nullptr;
}

std::vector<jack_port_t*> ownPorts(jack_client_t* client) {
  std::vector<jack_port_t*> own;
  const char** names = jack_get_ports(client, nullptr, nullptr, 0);
  for (int i = 0; names && names[i]; ++i) {
    jack_port_t* port = jack_port_by_name(client, names[i]);
    if (port && jack_port_is_mine(client, port)) own.push_back(port);
  }
  if (names) jack_free(names);
  return own;
}

// The channel number PortAudio put after the last '_' of a port's short name.
long portNumber(jack_port_t* port) {
  const std::string name = jack_port_short_name(port);
  const size_t at = name.rfind('_');
  return at == std::string::npos ? -1 : std::strtol(name.c_str() + at + 1, nullptr, 10);
}

}  // namespace

bool serverLost() {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.mutex);
  return std::any_of(r.watched.begin(), r.watched.end(), [](const Watched& w) { return w.lost && !w.closing; });
}

int addServerLostListener(std::function<void()> listener) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.mutex);
  const int id = r.nextId++;
  r.listeners[id] = std::move(listener);
  return id;
}

void removeServerLostListener(int id) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.mutex);
  r.listeners.erase(id);
}

int whileWakingWaiters(const std::function<int()>& call) {
  if (!serverLost()) return call();
  std::atomic<bool> done{false};
  std::thread waker([&done] {
    while (!done.load()) {
      wakeWaiters();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  const int result = call();
  done.store(true);
  waker.join();
  return result;
}

std::vector<PortConnection> portConnections() {
  std::vector<PortConnection> found;
  jack_client_t* client = liveClient();
  if (!client) return found;
  for (jack_port_t* port : ownPorts(client)) {
    const char** others = jack_port_get_all_connections(client, port);
    for (int i = 0; others && others[i]; ++i) found.push_back({jack_port_name(port), others[i]});
    if (others) jack_free(others);
  }
  return found;
}

void restorePortConnections(const std::vector<PortConnection>& connections) {
  jack_client_t* client = liveClient();
  if (!client) return;
  for (const PortConnection& c : connections) {
    jack_port_t* own = jack_port_by_name(client, c.own.c_str());
    if (!own || !jack_port_by_name(client, c.other.c_str()) || jack_port_connected_to(own, c.other.c_str())) continue;
    if (jack_port_flags(own) & JackPortIsOutput) {
      jack_connect(client, c.own.c_str(), c.other.c_str());
    } else {
      jack_connect(client, c.other.c_str(), c.own.c_str());
    }
  }
}

void numberPortsFromZero() {
  jack_client_t* client = liveClient();
  if (!client) return;
  std::vector<jack_port_t*> inputs, outputs;
  for (jack_port_t* port : ownPorts(client)) (jack_port_flags(port) & JackPortIsInput ? inputs : outputs).push_back(port);
  auto renumber = [client](std::vector<jack_port_t*>& ports, const std::string& prefix) {
    std::sort(ports.begin(), ports.end(), [](jack_port_t* a, jack_port_t* b) { return portNumber(a) < portNumber(b); });
    // In rising order each wanted name is free: the port that had it is already renamed.
    for (size_t i = 0; i < ports.size(); ++i) {
      const std::string wanted = prefix + std::to_string(i);
      if (wanted != jack_port_short_name(ports[i])) jack_port_rename(client, ports[i], wanted.c_str());
    }
  };
  renumber(inputs, "in_");
  renumber(outputs, "out_");
}

}  // namespace pa::jack

// ---- libjack's calls as PortAudio makes them (exported by the program: see the header)

extern "C" {

void jack_on_shutdown(jack_client_t* client, JackShutdownCallback function, void* arg) {
  static const auto real = pa::jack::libjack<void (*)(jack_client_t*, JackShutdownCallback, void*)>("jack_on_shutdown");
  {
    pa::jack::Registry& r = pa::jack::registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    pa::jack::Watched* w = r.find(client);
    if (!w) w = &r.watched.emplace_back();
    *w = pa::jack::Watched{client, function, arg};
  }
  real(client, &pa::jack::onServerEnd, client);
}

int jack_deactivate(jack_client_t* client) {
  static const auto real = pa::jack::libjack<int (*)(jack_client_t*)>("jack_deactivate");
  const bool lost = pa::jack::beginClosing(client);
  const int result = real(client);
  return result != 0 && lost ? 0 : result;
}

int jack_port_unregister(jack_client_t* client, jack_port_t* port) {
  static const auto real = pa::jack::libjack<int (*)(jack_client_t*, jack_port_t*)>("jack_port_unregister");
  const int result = real(client, port);
  return result != 0 && pa::jack::isLost(client) ? 0 : result;
}

int jack_client_close(jack_client_t* client) {
  static const auto real = pa::jack::libjack<int (*)(jack_client_t*)>("jack_client_close");
  const bool lost = pa::jack::beginClosing(client);
  const int result = real(client);
  {
    pa::jack::Registry& r = pa::jack::registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    std::erase_if(r.watched, [client](const pa::jack::Watched& w) { return w.client == client; });
  }
  return result != 0 && lost ? 0 : result;
}

}  // extern "C"
