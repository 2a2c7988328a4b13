/*
 * Moves a project between a live session, an in-memory state and the text of a project file, and
 * tells whether the session has drifted from what was last saved. Saving captures the session,
 * composes the text and commits it, then derives the snapshot from that same state. Opening parses
 * into a staging object, merges it over the reset values, restores the session and only then takes
 * the snapshot from it. A refused file or failed write returns before the snapshot is touched, so
 * the earlier saved state still stands.
 */
#include "standalone/host/project_v2.h"

#include <cmath>
#include <sstream>

#include "platform/os/posix_file.h"
#include "standalone/host/project_format.h"

namespace host {

ProjectState captureProject(ProjectSession& session) {
  ProjectState state;
  state.master = session.master();
  const int count = session.effectCount();
  // The cap keeps the state within the five-slot arrays that snapshotOf fills without a bounds
  // check of its own.
  for (int i = 0; i < count && i < kMaxProjectEffects; ++i) {
    ProjectEffect effect;
    effect.chunk = session.effectChunk(i);
    effect.bypassed = session.effectBypassed(i);
    effect.window = session.effectWindow(i);
    state.effects.push_back(std::move(effect));
  }
  return state;
}

std::string composeProjectV2(const std::string& suffix, const ProjectState& state) {
  std::ostringstream out;
  const ProjectMaster& m = state.master;
  composeProjectSettings(out, suffix, "2 2", m.transport);
  out << "metronomeVol " << m.metronomeVolume << "\n";
  out << "metronome " << (m.metronomeOn ? 1 : 0) << "\n";
  out << "masterVolume " << m.masterVolume << "\n";
  out << "mute " << (m.mute ? 1 : 0) << "\n";
  out << "posX " << m.x << "\n";
  out << "posY " << m.y << "\n";
  std::string text = out.str();
  // Each record has to start with its chunk: the reader gives posX and posY to the main window
  // until it has met a first chunk, and to the latest effect after that.
  for (const ProjectEffect& e : state.effects) {
    appendProjectV1Chunk(text, e.chunk);
    text += "bypass " + std::to_string(e.bypassed ? 1 : 0) + "\n";
    text += "posX " + std::to_string(e.window.x) + "\n";
    text += "posY " + std::to_string(e.window.y) + "\n";
    text += "show " + std::to_string(e.window.shown ? 1 : 0) + "\n";
  }
  return text;
}

ProjectReadStatus parseProject(std::string_view bytes, const std::string& suffix, ProjectFileContents& out) {
  ProjectWordReader words(bytes);
  ProjectFileContents staged;
  std::string key, value;
  bool tooLong = false;
  if (!words.next(key, tooLong) || tooLong || key != suffix + "V") return ProjectReadStatus::WrongSuffix;
  // Only the second number selects the format. The first merely has to be positive, so "7 2"
  // passes while "2 3" is refused.
  if (!words.next(key, tooLong) || tooLong || projectInteger(key) <= 0) return ProjectReadStatus::WrongVersion;
  if (!words.next(key, tooLong) || tooLong) return ProjectReadStatus::WrongVersion;
  const long long version = projectInteger(key);
  if (version != 1 && version != 2) return ProjectReadStatus::WrongVersion;
  // A record's lines after the fifth chunk belong to the fifth effect.
  ProjectFileEffect* last = nullptr;
  // Counts every size record, even those past the fifth, so it can exceed the number of effects
  // kept.
  int records = 0;
  while (words.next(key, tooLong)) {
    if (tooLong) return ProjectReadStatus::WordTooLong;
    // A key without its value is a file cut short: read up to there.
    if (!words.next(value, tooLong)) break;
    if (tooLong) return ProjectReadStatus::WordTooLong;
    // Transport keys are tried first. A key that no branch below knows either is skipped together
    // with its value.
    const ProjectSettingKey setting = readProjectSetting(key, value, staged.transport);
    if (setting == ProjectSettingKey::Taken) continue;
    if (key == "metronomeVol" || key == "masterVolume") {
      const float gain = static_cast<float>(projectDouble(value));
      // An unusable gain leaves the optional as it was, so without another usable value for that
      // key the caller's own is kept.
      if (projectGainUsable(gain)) (key == "metronomeVol" ? staged.metronomeVolume : staged.masterVolume) = gain;
    } else if (key == "metronome") {
      if (value == "1") staged.metronomeOn = true;
    } else if (key == "mute") {
      if (value == "1") staged.mute = true;
    } else if (key == "size") {
      std::string_view chunk;
      const ProjectChunkRecord record = readProjectChunk(words, value, chunk);
      // A file cut inside its first record holds nothing whole to open.
      if (record == ProjectChunkRecord::End && records == 0) return ProjectReadStatus::CutInRecord;
      ++records;
      const bool created = staged.effects.size() < static_cast<size_t>(kMaxProjectEffects);
      if (created) staged.effects.emplace_back();
      // Fetched anew for each record because emplace_back may move the elements. For a sixth chunk
      // nothing was added, and back() is still the fifth effect.
      last = &staged.effects.back();
      // With one whole record and a second cut short, the second effect has already been added
      // without a chunk, and the file is still answered with Read.
      if (record == ProjectChunkRecord::End) break;
      if (record == ProjectChunkRecord::Chunk && created) last->chunk = std::string(chunk);
    } else if (key == "posX" || key == "posY") {
      const int v = projectInt(value);
      if (last) {
        (key == "posX" ? last->x : last->y) = v;
      } else {
        (key == "posX" ? staged.x : staged.y) = v;
      }
    } else if (key == "show") {
      if (value == "0" && last) last->shown = false;
    } else if (key == "bypass") {
      if (value == "1" && last) last->bypassed = true;
    }
  }
  if (records == 0) return ProjectReadStatus::NoEffect;
  // The only write to the caller's object, so every refusal above leaves it unchanged.
  out = std::move(staged);
  return ProjectReadStatus::Read;
}

namespace {

// The values an open and New start from; clicks and gains are the caller's.
ProjectMaster resetMaster(const ProjectMaster& current) {
  // What is not copied below keeps its default: metronome off, no mute and master volume 1,
  // whatever the session has now.
  ProjectMaster m;
  m.transport.click1 = current.transport.click1;
  m.transport.click2 = current.transport.click2;
  m.transport.click1Vol = current.transport.click1Vol;
  m.transport.click2Vol = current.transport.click2Vol;
  m.metronomeVolume = current.metronomeVolume;
  m.x = current.x;
  m.y = current.y;
  return m;
}

template <typename T>
void setIf(T& target, const std::optional<T>& value) {
  if (value) target = *value;
}

}  // namespace

ProjectMaster openedProjectMaster(const ProjectMaster& current, const ProjectFileContents& c) {
  ProjectMaster m = resetMaster(current);
  ProjectV1Settings& t = m.transport;
  setIf(t.tempo, c.transport.tempo);
  setIf(t.timeSigNum, c.transport.timeSigNum);
  setIf(t.timeSigDenum, c.transport.timeSigDenum);
  setIf(t.clickDelta, c.transport.clickDelta);
  setIf(t.click1, c.transport.click1);
  setIf(t.click2, c.transport.click2);
  setIf(t.click1Vol, c.transport.click1Vol);
  setIf(t.click2Vol, c.transport.click2Vol);
  setIf(m.metronomeVolume, c.metronomeVolume);
  // Plain flags, not optionals: a file that lacks the key switches a running metronome off, and
  // mute likewise.
  m.metronomeOn = c.metronomeOn;
  setIf(m.masterVolume, c.masterVolume);
  m.mute = c.mute;
  setIf(m.x, c.x);
  setIf(m.y, c.y);
  return m;
}

ProjectMaster newProjectMaster(const ProjectMaster& current) { return resetMaster(current); }

// Needs at most kMaxProjectEffects effects, which captureProject ensures. Slots past the count
// stay empty and unbypassed.
ProjectSnapshot snapshotOf(const ProjectState& state) {
  ProjectSnapshot s;
  s.count = static_cast<int>(state.effects.size());
  for (int i = 0; i < s.count; ++i) {
    s.chunks[static_cast<size_t>(i)] = state.effects[static_cast<size_t>(i)].chunk;
    s.bypassed[static_cast<size_t>(i)] = state.effects[static_cast<size_t>(i)].bypassed;
  }
  const ProjectMaster& m = state.master;
  s.tempo = m.transport.tempo;
  s.numerator = m.transport.timeSigNum;
  s.denominator = m.transport.timeSigDenum;
  s.beatLength = m.transport.clickDelta;
  s.firstBeatClickName = m.transport.click1;
  s.otherBeatClickName = m.transport.click2;
  s.firstBeatVolume = m.transport.click1Vol;
  s.otherBeatVolume = m.transport.click2Vol;
  s.masterVolume = m.masterVolume;
  s.mute = m.mute;
  s.metronomeOn = m.metronomeOn;
  return s;
}

// Fetches every chunk again from the session. After a restore this records what the rack really
// ended up with, which can be fewer effects than the file listed.
void storeSavedState(ProjectSnapshot& snapshot, ProjectSession& session) {
  snapshot = snapshotOf(captureProject(session));
}

// Compares the cheap values first and leaves the chunks to the end, since each one has to be
// requested from its plug-in.
bool isModified(const ProjectSnapshot& s, ProjectSession& session) {
  const int count = session.effectCount();
  if (count != s.count) return true;
  const ProjectMaster m = session.master();
  const ProjectV1Settings& t = m.transport;
  if (m.metronomeOn != s.metronomeOn || m.mute != s.mute || t.timeSigNum != s.numerator ||
      t.timeSigDenum != s.denominator)
    return true;
  // Written as a negated "within" test so that a NaN, for which every comparison is false, counts
  // as modified. A saved 120 against 120.00005 is unchanged, against 120.01 modified.
  if (!(std::fabs(s.tempo - t.tempo) <= 0.0001)) return true;
  const auto moved = [](float saved, float now) { return !(std::fabs(saved - now) <= 0.000001f); };
  if (moved(s.beatLength, t.clickDelta) || moved(s.firstBeatVolume, t.click1Vol) ||
      moved(s.otherBeatVolume, t.click2Vol) || moved(s.masterVolume, m.masterVolume))
    return true;
  if (t.click1 != s.firstBeatClickName || t.click2 != s.otherBeatClickName) return true;
  for (int i = 0; i < count && i < kMaxProjectEffects; ++i) {
    if (session.effectBypassed(i) != s.bypassed[static_cast<size_t>(i)]) return true;
    if (session.effectChunk(i) != s.chunks[static_cast<size_t>(i)]) return true;
  }
  return false;
}

ProjectWriteStatus writeProjectFile(const std::string& path, const std::string& suffix, ProjectSession& session,
                                    ProjectSnapshot& snapshot) {
  // The old file stays until the new one is complete on disk; the file (its mode, and a
  // link to it) stays what it was.
  os::AtomicFile file;
  // Done before the capture, so a path that cannot be created is reported without asking any
  // plug-in for its chunk.
  if (!file.create(path, 0666, os::AtomicFile::Existing::Keep)) return ProjectWriteStatus::CannotCreate;
  // The bytes written are the ones the saved state is made of, fetched once.
  const ProjectState state = captureProject(session);
  const std::string text = composeProjectV2(suffix, state);
  if (!file.write(text.data(), text.size()) || !file.commit()) return ProjectWriteStatus::CannotWrite;
  // Built from the captured state; storeSavedState would request the chunks a second time, and
  // they might differ from the bytes written.
  snapshot = snapshotOf(state);
  return ProjectWriteStatus::Written;
}

ProjectReadStatus readProjectInto(std::string_view bytes, const std::string& suffix, ProjectSession& session,
                                  ProjectSnapshot& snapshot) {
  ProjectFileContents contents;
  const ProjectReadStatus status = parseProject(bytes, suffix, contents);
  if (status != ProjectReadStatus::Read) return status;
  // The current master is read before restore replaces it, because the clicks, gains and window
  // position the file omits come from there.
  session.restore(openedProjectMaster(session.master(), contents), contents.effects);
  storeSavedState(snapshot, session);
  return ProjectReadStatus::Read;
}

void newProjectIn(ProjectSession& session, ProjectSnapshot& snapshot) {
  // The single default entry has no chunk, so the new instance starts in its own state.
  session.restore(newProjectMaster(session.master()), {ProjectFileEffect{}});
  storeSavedState(snapshot, session);
}

}  // namespace host
