#pragma once
// The product's plug-in group: the maker, the product, the three effect types (mono,
// stereo, mono in / stereo out) with their process creator, and the custom view name.

#include "platform/rtas/effect_group.h"

constexpr OSType kMonoTypeId = rtasCode("mono");
constexpr OSType kStereoTypeId = rtasCode("ster");
constexpr OSType kMonoStereoTypeId = rtasCode("most");
constexpr const char* kVelmorPageTable = "MonoPageTables";
constexpr const char* kCustomViewName = "QNRWView";
// The library's values the group and its types are declared with.
constexpr int32_t kGroupCapability = 14;
constexpr int32_t kTypeSetting = 6;
constexpr int32_t kTypeCapability = 8;
constexpr int32_t kTypeLateCapabilities[] = {48, 55};

class CVelmorGroup : public CEffectGroupMIDI {
 public:
  CVelmorGroup();
  ~CVelmorGroup() override;
  void CreateEffectTypes() override;
  void Initialize() override;
};

// The factory the library's entry calls: the group, or none.
CEffectGroup* NewVelmorGroup();
// Process creators: creation flag 0 (every type's) and 1 (no type uses it).
CEffectProcess* NewVelmorProcess();
CEffectProcess* NewVelmorMixdownProcess();
