#pragma once
// The product's project operations on its rack: what a project file and the saved state
// read from the engine, the effect slots and the windows, and how an open or New
// rebuilds the rack. The frame offers its rack through `ProjectRack`; the engine is
// silent while the rack is rebuilt, and the audio stream (with its device connections)
// runs on.

#include <string>
#include <vector>

#include "standalone/host/project_v2.h"

class AudioHost;
class TarnWorkThread;
class tarnhost;
class VelmorChannelStrip;
struct AEffect;

namespace velmor {

// The frame's side: its engine, channel strip, slots and windows, and the rack
// operations an open and New are made of.
class ProjectRack {
 public:
  virtual ~ProjectRack() = default;
  virtual tarnhost* engine() = 0;
  virtual VelmorChannelStrip* channelStrip() = 0;
  virtual int slotCount() const = 0;
  virtual AEffect* slotEffect(int slot) const = 0;
  virtual bool slotBypassed(int slot) const = 0;
  // Its window's place while the window exists, else where it was when last closed;
  // `shown` while the slot has a window (a hidden new one too).
  virtual host::ProjectWindow slotWindow(int slot) const = 0;
  virtual void framePosition(int& x, int& y) const = 0;
  // Moves the main window (size unchanged) and keeps it on a screen.
  virtual void moveFrame(int x, int y) = 0;

  // Every slot out of the channel strip, the Window menu and the engine, instances
  // closed and windows gone.
  virtual void removeAllSlots() = 0;
  // The cascade of new effect windows starts again at its first place.
  virtual void resetCascade() = 0;
  // A new instance in a new last slot, in the strip, the Window menu and the engine,
  // with its window placed by the cascade and hidden; false when none can be created.
  virtual bool appendSlot() = 0;
  // Moves the slot's window and keeps it on a screen.
  virtual void moveSlotWindow(int slot, int x, int y) = 0;
  // Closes the slot's window without forcing (it keeps its place in the slot).
  virtual void closeSlotWindow(int slot) = 0;
  virtual void setBypass(int slot, bool bypassed) = 0;
  virtual void showEffect(int slot) = 0;
  virtual void enableAddEffect(bool enabled) = 0;
  virtual void updateTitle() = 0;
  virtual void showRack() = 0;
};

// Takes the engine's process delegate from the audio host while it lives, and gives it
// back at its end (also when the rack's rebuilding throws). The stream keeps running,
// so the device keeps the program's connections (a stopped JACK stream drops them), and
// plays silence: without a delegate the host's callback clears every device channel and
// copies none of the engine's buffers, which still hold the last block.
class AudioSuspension {
 public:
  explicit AudioSuspension(AudioHost* audio);
  ~AudioSuspension();
  AudioSuspension(const AudioSuspension&) = delete;
  AudioSuspension& operator=(const AudioSuspension&) = delete;
  bool silenced() const { return audio_ != nullptr; }

 private:
  AudioHost* audio_ = nullptr;  // set only when this took the delegate
  TarnWorkThread* work_ = nullptr;
};

// The project session of the product frame over its rack. `restore` rebuilds the rack
// with the engine of `audio` (when given) silenced.
class RackProjectSession : public host::ProjectSession {
 public:
  RackProjectSession(ProjectRack& rack, AudioHost* audio) : rack_(rack), audio_(audio) {}

  host::ProjectMaster master() const override;
  int effectCount() const override;
  std::string effectChunk(int slot) override;
  bool effectBypassed(int slot) const override;
  host::ProjectWindow effectWindow(int slot) const override;
  void restore(const host::ProjectMaster& master, const std::vector<host::ProjectFileEffect>& effects) override;

 private:
  void applyMaster(const host::ProjectMaster& master);
  void updateChannelStrip();

  ProjectRack& rack_;
  AudioHost* audio_;
};

// The instance's bank chunk (effGetChunk, index 0) as bytes; empty when it has none.
std::string bankChunk(AEffect* effect);

}  // namespace velmor
