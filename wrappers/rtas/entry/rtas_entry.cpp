// The library's exported entry: the host's DAE in, the product's plug-in group out.

#include "wrappers/rtas/velmor_group.h"

extern "C" __attribute__((visibility("default"))) ComponentResult RTASPlugInEntry(IDaeHost* dae, CEffectGroup** group) {
  return rtasLibraryEntry(&NewVelmorGroup, dae, group, reinterpret_cast<const void*>(&RTASPlugInEntry));
}
