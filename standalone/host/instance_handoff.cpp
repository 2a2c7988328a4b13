/*
 * Carries a project path from a second launch to the running instance over a local socket whose
 * path both sides derive from the display name and the service. The client connects and then pokes
 * the path under the agreed item. On the server, the socket callback answers at once and queues a
 * task for the frame, which makes a connection object whose OnPoke extracts the path and has the
 * frame open it. The display name must be set first, or neither side gets a socket path.
 */
#include "standalone/host/instance_handoff.h"

#include <cstring>

#include "platform/os/known_folders.h"
#include "platform/os/posix_file.h"
#include "standalone/host/host_frame.h"
#include "standalone/host/host_globals.h"

namespace host {
namespace {

// The item's narrow text compared byte for byte.
bool isLoadFile(const std::string& item) { return item == kHandoffItem; }

}  // namespace

std::string handoffFolder() {
  const std::string base = os::knownFolderPath(os::KnownFolder::Runtime);
  if (base.empty() || displayName().empty()) return {};
  const std::string folder = base + "/" + displayName();
  if (!os::ensurePrivateFolder(folder)) return {};
  return folder;
}

std::string handoffSocketPath(const std::string& service) {
  const std::string folder = handoffFolder();
  return folder.empty() ? std::string() : folder + "/" + service;
}

bool VnhostServerConnection::OnPoke(const std::string&, const std::string& item, const void* data, size_t size,
                                    uint32_t) {
  if (!isLoadFile(item)) return false;
  const char* bytes = static_cast<const char*>(data);
  // A NUL ends the path early: 10 bytes holding "a.vnmp", a NUL and three more give length 6.
  // Without a NUL all `size` bytes are the path; size 0 skips the search and gives an empty path.
  const void* nul = size ? std::memchr(bytes, 0, size) : nullptr;
  const size_t length = nul ? static_cast<size_t>(static_cast<const char*>(nul) - bytes) : size;
  if (frame_) frame_->activateAndOpen(std::string(bytes ? bytes : "", length));
  return true;
}

VnhostServer::~VnhostServer() { server_.reset(); }

std::unique_ptr<VnhostServerConnection> VnhostServer::OnAcceptConnection(const std::string&) {
  return std::make_unique<VnhostServerConnection>(frame_);
}

bool VnhostServer::Create(const std::string& service) {
  const std::string path = handoffSocketPath(service);
  if (path.empty()) return false;
  // The socket's thread answers the client; the frame hears of the message later, on
  // its own thread, between its other events.
  server_ = os::LocalServer::create(path, [this](const os::LocalPoke& message) {
    if (message.execute) return true;
    // Tested here as well as in OnPoke because the client is answered before the queued task runs:
    // true means the path was accepted, not that the project has opened.
    if (!isLoadFile(message.item)) return false;
    if (frame_) {
      HostFrame* frame = frame_;
      VnhostServer* server = this;
      // `message` is captured by value because the task runs after this callback has returned,
      // when its reference may no longer hold.
      frame->CallAfter([server, message] {
        auto connection = server->OnAcceptConnection(message.topic);
        connection->OnPoke(message.topic, message.item, message.data.data(), message.data.size(), message.format);
      });
    }
    return true;
  });
  return server_ != nullptr;
}

bool VnhostClientConnection::Poke(const std::string& item, const void* data, size_t size, uint32_t format) {
  return client_ && client_->poke(item, data, size, format, kHandoffTimeoutMs);
}

bool VnhostClientConnection::Disconnect() {
  if (client_) client_->disconnect();
  return true;
}

std::unique_ptr<VnhostClientConnection> VnhostClient::MakeConnection(const std::string&, const std::string& service,
                                                                     const std::string& topic) {
  const std::string path = handoffSocketPath(service);
  if (path.empty()) return nullptr;
  auto client = os::LocalClient::connect(path, topic, kHandoffTimeoutMs);
  if (!client) return nullptr;
  return std::make_unique<VnhostClientConnection>(std::move(client));
}

}  // namespace host
