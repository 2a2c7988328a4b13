#pragma once
// The packed audio codec is part of the DSP toolbox; this name stays for the engine's users.
#include "dsp/compressed_audio.h"
