#pragma once
// The legacy parameter model with the legacy plain dialog, as the legacy restore uses them.

#include "framework/plugin/legacy/minimal_dialog.h"
#include "framework/plugin/legacy/parameter.h"
