/*
 * Chooses between delivering inside the caller's own call and queuing for later.
 */
#include "framework/plugin/core/asap_updater.h"

namespace rk {

bool AsapUpdater::callerIsMessageThread() {
  return juce::MessageManager::existsAndIsCurrentThread() ||
         juce::MessageManager::existsAndIsLockedByCurrentThread();
}

void AsapUpdater::triggerAsapUpdate() {
  if (callerIsMessageThread() || (processor != nullptr && processor->isNonRealtime())) {
    // The direct run covers what a queued update would deliver, so that one is withdrawn.
    cancelPendingUpdate();
    handleAsyncUpdate();
    return;
  }
  triggerAsyncUpdate();
}

}  // namespace rk
