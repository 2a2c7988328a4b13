#pragma once
// The product's project file, version 2 ("V 2 2"): the transport, clicks, metronome,
// master section and main window, then for each effect of the rack its plug-in chunk,
// bypass switch and window. Its reader also reads version 1 files. Beside the format,
// the saved state that decides whether the project is modified, and the states that
// an open and New set up. The frame reaches all of it through `ProjectSession`.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "standalone/host/project_v1.h"

namespace host {

constexpr int kMaxProjectEffects = 5;

// The engine's and the main window's part of a project.
struct ProjectMaster {
  ProjectV1Settings transport;  // tempo, signature, beat length, clicks and their gains
  float metronomeVolume = 1.0f;
  bool metronomeOn = false;
  float masterVolume = 1.0f;
  bool mute = false;
  int x = 0, y = 0;  // main window's top left corner
};

// One effect of the rack: its plug-in's bank chunk, bypass switch and window (the
// position it has while open, else the one it had when it was last closed).
struct ProjectWindow {
  int x = 0, y = 0;
  bool shown = true;
};
struct ProjectEffect {
  std::string chunk;
  bool bypassed = false;
  ProjectWindow window;
};

struct ProjectState {
  ProjectMaster master;
  std::vector<ProjectEffect> effects;  // chain order, at most kMaxProjectEffects
};

// An effect as a file describes it (and as New creates it: nothing but shown).
struct ProjectFileEffect {
  std::optional<std::string> chunk;  // a complete chunk of the file
  bool bypassed = false;
  std::optional<int> x, y;
  bool shown = true;
};

// What the product frame gives and takes: the engine's settings, the rack's effects
// and, for an open or New, the rack rebuilt from a state. `restore` runs with the audio
// stream stopped and applies every value through the engine's and rack's own setters.
class ProjectSession {
 public:
  virtual ~ProjectSession() = default;
  virtual ProjectMaster master() const = 0;
  virtual int effectCount() const = 0;
  // Asks the instance for its chunk now (effGetChunk, bank).
  virtual std::string effectChunk(int slot) = 0;
  virtual bool effectBypassed(int slot) const = 0;
  virtual ProjectWindow effectWindow(int slot) const = 0;
  // Replaces the rack by one new instance per effect. Without a chunk an instance keeps
  // its own state; a window edge that is not given stays where the cascade puts it. An
  // instance that cannot be created is left out together with its record.
  virtual void restore(const ProjectMaster& master, const std::vector<ProjectFileEffect>& effects) = 0;
};

// Everything the session holds now, chunks fetched once.
ProjectState captureProject(ProjectSession& session);

// The whole file: lines 1 to 15 and a record per effect, chunk bytes unchanged and
// followed directly by the record's next line.
std::string composeProjectV2(const std::string& suffix, const ProjectState& state);

// What a file of version 2 or 1 sets; a key absent leaves its value to the caller.
struct ProjectFileContents {
  ProjectV1Contents transport;  // its `chunk` is not used here
  std::optional<float> metronomeVolume;
  bool metronomeOn = false;  // only a value of exactly "1" switches these on
  std::optional<float> masterVolume;
  bool mute = false;
  std::optional<int> x, y;
  std::vector<ProjectFileEffect> effects;
};

// Accepts a first word of the suffix + "V", a first version number above 0 and a
// second of 1 or 2. Nothing is reported in `out` unless the answer is Read. A sixth and
// later chunk is dropped and its lines apply to the fifth effect. A file without an
// effect record, or cut inside the chunk of its first, is refused; after a complete
// record a chunk the file holds less of than its count ends the file (counted as read).
ProjectReadStatus parseProject(std::string_view bytes, const std::string& suffix, ProjectFileContents& out);

// What an open sets up: the reset values (tempo 120, 4/4, beat length 1, metronome off,
// no mute, master gain 1), over them what the file holds; clicks, their gains and the
// metronome gain keep the current values unless the file sets them.
ProjectMaster openedProjectMaster(const ProjectMaster& current, const ProjectFileContents& contents);

// What New sets up: the reset values with the current clicks and gains, and one fresh
// effect with its window shown where the cascade puts it.
ProjectMaster newProjectMaster(const ProjectMaster& current);

// The state a project counts as saved in.
struct ProjectSnapshot {
  int count = 0;
  std::array<std::string, kMaxProjectEffects> chunks;
  std::array<bool, kMaxProjectEffects> bypassed{};
  double tempo = 0.0;
  int numerator = 0, denominator = 0;
  float beatLength = 0.0f;
  std::string firstBeatClickName, otherBeatClickName;
  float firstBeatVolume = 0.0f, otherBeatVolume = 0.0f, masterVolume = 0.0f;
  bool mute = false, metronomeOn = false;
};

ProjectSnapshot snapshotOf(const ProjectState& state);
void storeSavedState(ProjectSnapshot& snapshot, ProjectSession& session);
// The metronome gain, window positions and window visibility do not count; tempo
// within 0.0001 and beat length and gains within 0.000001 count as unchanged.
bool isModified(const ProjectSnapshot& snapshot, ProjectSession& session);

enum class ProjectWriteStatus { Written, CannotCreate, CannotWrite };
// Writes the session to `path` through a temporary file renamed over it when complete
// (over the file a link names, with that file's mode: see os::AtomicFile::Existing).
// The snapshot becomes the state written only when every byte reached the disk, so a
// failed write leaves the project modified and the old file intact.
ProjectWriteStatus writeProjectFile(const std::string& path, const std::string& suffix, ProjectSession& session,
                                    ProjectSnapshot& snapshot);

// Reads `bytes` into the session: refused files change nothing; an accepted one
// rebuilds the rack and counts as saved.
ProjectReadStatus readProjectInto(std::string_view bytes, const std::string& suffix, ProjectSession& session,
                                  ProjectSnapshot& snapshot);
// New: one fresh effect, reset transport, counts as saved.
void newProjectIn(ProjectSession& session, ProjectSnapshot& snapshot);

}  // namespace host
