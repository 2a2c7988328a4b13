#pragma once
// What the command-line host does with a loaded plug-in: describe it, and run a signal
// through it block by block.

#include <string>

#include "platform/vst/vst_host.h"
#include "tools/vsthost/wav_file.h"

// The identity report: entry, unique id, texts, version, pins and parameters.
std::string describePlugin(VstHostedPlugin& plugin, const std::string& entryName);

// A unique id as its four characters when they are printable, else as a number.
std::string uniqueIdText(VstInt32 id);

// Plays `input` through the started plug-in in blocks of `blockSize` frames. Input
// channel c of the plug-in takes channel c % n of the signal (silence without a
// signal); the result has the plug-in's output count and the input's length.
WavData renderThrough(VstHostedPlugin& plugin, const WavData& input, int blockSize);

// A sine of the given frequency and peak on `channels` channels.
WavData makeSine(double sampleRate, double frequency, double peak, double seconds, int channels);
