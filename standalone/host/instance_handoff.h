#pragma once
// The single-instance hand-off: a second launch passes its project path to the running
// instance. In place of the service "4242" the running instance listens on a Unix-domain
// socket named "4242" in a folder private to the user; peers that run as another user
// are refused, and a message is read no further than the size it was sent with. The
// server's messages reach the frame on the user-interface thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/os/local_socket.h"

namespace host {

class HostFrame;

constexpr const char* kHandoffService = "4242";
constexpr const char* kHandoffTopic = "IPCtest";
constexpr const char* kHandoffItem = "LoadFile";
constexpr uint32_t kIpcUtf8Text = 17;  // the toolkit's UTF-8 text format code
constexpr int kHandoffTimeoutMs = 5000;

// <runtime folder>/<display name>, made private to the user: the hand-off socket and
// the single-instance lock lie there. Empty when no private folder can be had.
std::string handoffFolder();
// The socket of the service in that folder; empty without the folder.
std::string handoffSocketPath(const std::string& service);

class VnhostServerConnection {
 public:
  explicit VnhostServerConnection(HostFrame* frame) : frame_(frame) {}
  // "LoadFile": the path is the data up to its first NUL, never beyond `size`; the
  // frame is brought to the front and opens it. Any other item is refused.
  bool OnPoke(const std::string& topic, const std::string& item, const void* data, size_t size, uint32_t format);
  bool OnExecute(const std::string&, const void*, size_t, uint32_t) { return true; }

 private:
  HostFrame* frame_;
};

class VnhostServer {
 public:
  explicit VnhostServer(HostFrame* frame) : frame_(frame) {}
  ~VnhostServer();
  // Registers under the service name; false when the socket cannot be made.
  bool Create(const std::string& service);
  // Every topic is accepted.
  std::unique_ptr<VnhostServerConnection> OnAcceptConnection(const std::string& topic);
  const os::LocalServer* socket() const { return server_.get(); }

 private:
  HostFrame* frame_;
  std::unique_ptr<os::LocalServer> server_;
};

class VnhostClientConnection {
 public:
  explicit VnhostClientConnection(std::unique_ptr<os::LocalClient> client) : client_(std::move(client)) {}
  bool Poke(const std::string& item, const void* data, size_t size, uint32_t format);
  bool Disconnect();

 private:
  std::unique_ptr<os::LocalClient> client_;
};

class VnhostClient {
 public:
  // None when no server answers on the service within the time limit. The host name is
  // taken for the call's sake: the hand-off never leaves this machine.
  std::unique_ptr<VnhostClientConnection> MakeConnection(const std::string& hostName, const std::string& service,
                                                         const std::string& topic);
};

}  // namespace host
