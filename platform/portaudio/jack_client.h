#pragma once
// PortAudio's JACK client as the program needs it beyond what PortAudio offers: hearing
// that the JACK server ended, ending PortAudio's streams and PortAudio itself after that,
// and the program's ports and their connections by name.
//
// PortAudio 19's JACK host API cannot let go of a server that ended: stopping, aborting
// or closing a stream waits ten minutes for a process thread that no longer runs, and
// its clean-up asserts that the client's deactivation and port removals succeeded,
// which they cannot without a server. This layer therefore stands between PortAudio and
// libjack for the calls concerned (it defines them in the program, which exports them):
// it records PortAudio's client when PortAudio asks to hear of the server's end, tells
// its listeners when that happens, answers success for the clean-up calls of a client
// whose server ended, and can wake PortAudio's waiting calls the way PortAudio's own
// notice of the end does.

#include <functional>
#include <string>
#include <vector>

namespace pa::jack {

// Whether a JACK server has ended under PortAudio's client (until PortAudio closes the
// client, at its termination).
bool serverLost();

// Listeners hear of a server's end once, on a JACK thread; they must be brief and must
// not call this layer. Removing one waits for a call in progress.
int addServerLostListener(std::function<void()> listener);
void removeServerLostListener(int id);

// Runs `call` (a PortAudio call that may wait for the JACK process thread) on the
// calling thread; while the server is lost, another thread meanwhile wakes PortAudio's
// waiting until the call has returned.
int whileWakingWaiters(const std::function<int()>& call);

// One connection of a port of the program: its own port and the other port, by name.
struct PortConnection {
  std::string own;
  std::string other;
  bool operator==(const PortConnection&) const = default;
};
// The connections of the program's ports on the server PortAudio is a client of (none
// without one, or when it ended).
std::vector<PortConnection> portConnections();
// Makes those of `connections` that are missing and whose ports exist; others stay.
void restorePortConnections(const std::vector<PortConnection>& connections);
// Names the program's ports after their channels ("in_0", "in_1", ..., "out_0", ...):
// PortAudio numbers the ports of each new stream on from the last, so a reopened
// stream would otherwise rename every port.
void numberPortsFromZero();

}  // namespace pa::jack
