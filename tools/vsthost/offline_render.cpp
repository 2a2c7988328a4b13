/*
 * Describes a hosted plug-in as text and plays a signal held in memory through it. The report
 * mixes fields read straight from the effect structure with texts asked of the plug-in, so it
 * shows the state at the moment of the call. For a render, makeSine or a wave file supplies the
 * channels, which renderThrough cuts into blocks, hands to process and joins again. The functions
 * keep nothing between calls, and the caller starts the plug-in first, with the signal's rate and
 * the same block length.
 */
#include "tools/vsthost/offline_render.h"

#include <cmath>
#include <cstdio>
#include <sstream>

std::string uniqueIdText(VstInt32 id) {
  const uint32_t u = static_cast<uint32_t>(id);
  // The highest byte comes first: 0x566D5470 gives V, m, T, p and prints as 'VmTp' (1450005616).
  char text[5] = {static_cast<char>(u >> 24), static_cast<char>(u >> 16), static_cast<char>(u >> 8),
                  static_cast<char>(u), 0};
  for (int i = 0; i < 4; ++i) {
    // One unprintable byte turns the whole id into a plain number. A byte above 127 is caught
    // whether char is signed (below 32) or not (above 126).
    if (text[i] < 32 || text[i] > 126) return std::to_string(id);
  }
  return std::string("'") + text + "' (" + std::to_string(id) + ")";
}

std::string describePlugin(VstHostedPlugin& plugin, const std::string& entryName) {
  AEffect* e = plugin.effect();
  std::ostringstream out;
  out << "entry: " << entryName << "\n";
  out << "unique id: " << uniqueIdText(e->uniqueID) << "\n";
  out << "effect name: " << plugin.effectName() << "\n";
  out << "vendor: " << plugin.vendorString() << "\n";
  out << "product: " << plugin.productString() << "\n";
  out << "vendor version: " << plugin.vendorVersion() << "\n";
  out << "vst version: " << plugin.vstVersion() << "\n";
  out << "plug-in version: " << e->version << "\n";
  out << "inputs: " << e->numInputs << "\n";
  out << "outputs: " << e->numOutputs << "\n";
  out << "programs: " << e->numPrograms << "\n";
  out << "initial delay: " << e->initialDelay << "\n";
  // std::hex sticks to the stream, so without std::dec the parameter count and indices after it
  // would be printed in hex.
  out << "flags: 0x" << std::hex << e->flags << std::dec << "\n";
  out << "parameters: " << e->numParams << "\n";
  for (VstInt32 i = 0; i < e->numParams; ++i) {
    out << "  " << i << ": " << plugin.parameterName(i) << " = " << plugin.parameterDisplay(i);
    const std::string label = plugin.parameterLabel(i);
    if (!label.empty()) out << " " << label;
    out << "\n";
  }
  return out.str();
}

WavData renderThrough(VstHostedPlugin& plugin, const WavData& input, int blockSize) {
  AEffect* e = plugin.effect();
  const int ins = e->numInputs > 0 ? e->numInputs : 0;
  const int outs = e->numOutputs > 0 ? e->numOutputs : 0;
  const size_t frames = input.frames();
  const size_t block = static_cast<size_t>(blockSize > 0 ? blockSize : 512);
  std::vector<std::vector<float>> inBuffers(static_cast<size_t>(ins), std::vector<float>(block));
  std::vector<std::vector<float>> outBuffers(static_cast<size_t>(outs), std::vector<float>(block));
  // The extra null entry keeps the pointer array from being empty, so process gets a real array
  // even from a plug-in without inputs.
  std::vector<float*> inPointers(static_cast<size_t>(ins) + 1, nullptr);
  std::vector<float*> outPointers(static_cast<size_t>(outs) + 1, nullptr);
  for (int c = 0; c < ins; ++c) inPointers[c] = inBuffers[c].data();
  for (int c = 0; c < outs; ++c) outPointers[c] = outBuffers[c].data();

  WavData result;
  result.sampleRate = input.sampleRate;
  result.channels.assign(static_cast<size_t>(outs), std::vector<float>(frames));
  for (size_t start = 0; start < frames; start += block) {
    // The last block may be short: 4410 frames in blocks of 512 make eight full ones and one of
    // 314. Older samples stay in the buffers beyond n, but process is told n.
    const size_t n = frames - start < block ? frames - start : block;
    for (int c = 0; c < ins; ++c) {
      for (size_t f = 0; f < n; ++f) {
        inBuffers[c][f] = input.channels.empty() ? 0.0f : input.channels[c % input.channels.size()][start + f];
      }
    }
    plugin.process(inPointers.data(), outPointers.data(), static_cast<VstInt32>(n));
    // Output is stored at the input's own position, so the plug-in's delay stays in the result and
    // a tail beyond the last input frame is not rendered.
    for (int c = 0; c < outs; ++c) {
      for (size_t f = 0; f < n; ++f) result.channels[c][start + f] = outBuffers[c][f];
    }
  }
  return result;
}

WavData makeSine(double sampleRate, double frequency, double peak, double seconds, int channels) {
  WavData data;
  data.sampleRate = sampleRate;
  // Adding 0.5 rounds to the nearest frame, so a product just under 4410 does not lose one.
  const size_t frames = static_cast<size_t>(seconds * sampleRate + 0.5);
  data.channels.assign(static_cast<size_t>(channels > 0 ? channels : 1), std::vector<float>(frames));
  for (size_t f = 0; f < frames; ++f) {
    // The phase is worked out from the frame number instead of being summed up, so rounding errors
    // do not grow with the length.
    const float v = static_cast<float>(peak * std::sin(2.0 * M_PI * frequency * static_cast<double>(f) / sampleRate));
    for (auto& channel : data.channels) channel[f] = v;
  }
  return data;
}
