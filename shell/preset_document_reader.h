#pragma once
// Reads one mix preset document for the preset browser, without building the mix
// model: which effect types sit in the 4 x 5 slots and whether they do something, which
// aux sends are active, what the two preset controls (0 = Shape, 1 = Blend) move and
// how they are labelled, and the preset's tags. From these it derives the effect
// description, the effect categories and the texts that tell what Shape and Blend move.
//
// Channels: 0 In, 1 Aux 1, 2 Aux 2, 3 Out. Sends: 0 In to Aux 1, 1 In to Aux 2,
// 2 Aux 1 to Aux 2. Type codes here are the browser's own (0..88), not the engine's.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace XML {
class Node;
}

// Browser effect-type codes with a meaning of their own in the rules.
namespace presettype {
constexpr int kNone = 0;
constexpr int kEq = 2;
constexpr int kLpfHpf = 3;
constexpr int kLpf = 4;
constexpr int kHpf = 5;
constexpr int kPunchBox = 45;
constexpr int kPunchBoxEq = 46;
constexpr int kMatchingEq = 52;
constexpr int kMatchingEqMode1 = 53;
constexpr int kMidSideLpfHpf = 54;
constexpr int kMidSideLpf = 55;
constexpr int kMidSideHpf = 56;
constexpr int kMidSideEq = 57;
constexpr int kLastKnown = 87;
constexpr int kUnknown = 88;
}  // namespace presettype

// The name of a type code ("" for none or out of range), its category group (23 is no
// category) and the name of a category group ("" out of range).
const char* getEffectTypeName(int type);
int getCategoryGroup(int type);
const char* getCategoryName(int group);
constexpr int kCategoryGroupCount = 23;
constexpr int kNoCategoryGroup = 23;

class CastrellPresetParser {
 public:
  static constexpr int kChannels = 4;
  static constexpr int kSlots = 5;
  static constexpr int kSends = 3;
  static constexpr int kNoSplit = 1000;
  static constexpr int kNewestFormat = 6;

  // Filter flag bits of type 3 and 54 slots.
  enum : int32_t {
    kLpfOn = 0x01,
    kLpfBelowTop = 0x02,
    kLpfSwitchMoved = 0x04,
    kLpfFreqMoved = 0x08,
    kHpfOn = 0x10,
    kHpfAboveBottom = 0x20,
    kHpfSwitchMoved = 0x40,
    kHpfFreqMoved = 0x80,
    kPowerOff = 0x100,
  };
  // Target kinds beyond the slot numbers 0..4.
  enum : int { kKindPan = 6, kKindVolume = 7, kKindSend0 = 8, kKindSend1 = 9, kKindSend2 = 10, kKindPhase = 11 };

  struct Slot {
    int32_t type = 0;
    int32_t flags = 0;
  };
  struct ControlTarget {
    int channel = 0;
    int kind = 0;
    std::string parameter;
  };
  struct Tag {
    std::string name;
    std::string value;
  };

  CastrellPresetParser(const char* text, size_t size);
  virtual ~CastrellPresetParser() = default;

  bool channelCounts(int channel) const;
  std::vector<int> listCategories() const;
  std::string effectDescription() const;
  bool hasShape() const { return !controlTargets[0].empty(); }
  std::string shapeDescription() const { return controlDescription(0); }
  bool hasBlend() const;
  std::string blendDescription() const;
  const std::string& controlLabel(int index) const { return controlLabels[index & 1]; }
  const std::vector<Tag>& tags() const { return tags_; }
  std::string controlDescription(int control) const;
  std::string parameterLabel(const ControlTarget& target) const;

  static bool lowPassActive(int32_t flags) { return (flags & 0x0A) && (flags & 0x05); }
  static bool highPassActive(int32_t flags) { return (flags & 0xA0) && (flags & 0x50); }

  bool isPreset = false;
  int32_t documentVersion = 1;
  Slot slots[kChannels][kSlots];
  bool auxCrossfaderPresent = false;
  bool auxCrossfaderEnabled = false;
  bool sendActive[kSends] = {};
  int32_t sendSplit[kSends] = {kNoSplit, kNoSplit, kNoSplit};
  std::vector<ControlTarget> controlTargets[2];
  std::string controlLabels[2];
  int32_t crossfaderCount = 0;

 private:
  void readGlobal(const XML::Node& global);
  void readTags(const XML::Node& list);
  void readAuxSend(const XML::Node& send, int ordinal);
  void readChannels(const XML::Node& channels);
  void readEffect(const XML::Node& effect, int channel, int slot);
  void readControl(const XML::Node& element, bool auxCrossfader);
  bool readTarget(const XML::Node& target, ControlTarget& out);
  void addTarget(int control, const ControlTarget& target);
  // The codes a slot adds to the category walk: types 3 and 54 as their active halves.
  void slotCodes(const Slot& slot, std::vector<int>& out) const;
  std::string channelDescription(int channel) const;

  std::vector<Tag> tags_;
};
