#pragma once
// The count of effect-parameters and GUI objects alive in this module, for the unload
// query.

#include <atomic>

std::atomic<int>& aaxLiveObjects();
