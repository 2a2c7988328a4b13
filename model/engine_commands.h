#pragma once
// The numbers that cross the engine bridge: the commands of `engineCommand`, the value
// indices of its get and set commands and its meter indices. The shell and the bridge
// both use these names, so each number of the seam is written once. They are a stable
// interface: a state or a caller of the flat functions holds them as numbers.

namespace bridge {

// ---- engineCommand's commands (any other number does nothing and answers 0)
constexpr int kDestroy = 0;       // core may be null
constexpr int kReset = 1;
constexpr int kGetValue = 6;      // index: a value index below
constexpr int kSetValue = 7;      // index, value
constexpr int kLoadFile = 12;     // text: an absolute path; answers 1 when installed
constexpr int kLoadXml = 13;      // text: the document; answers 1 when installed
constexpr int kSaveFile = 14;     // text: an absolute path; answers 1 when written
constexpr int kSetTempo = 15;     // value: beats per minute
constexpr int kReadMeter = 16;    // index: a meter index below; answers dB, then clears the peak
constexpr int kLatency = 17;      // answers samples
constexpr int kSetTuner = 18;     // value: on (>= 0.5) or off
constexpr int kTunerPitch = 19;   // answers a MIDI note, or -1 for no pitch
constexpr int kSongPosition = 20; // value: whole notes

// ---- value indices of kGetValue and kSetValue
// 0..19: whether slot s of channel c (0 In, 1 Aux 1, 2 Aux 2, 3 Out) is bypassed, at
// c * kSlotsPerChannel + s.
constexpr int kSlotBypassFirst = 0;
constexpr int kSlotsPerChannel = 5;
constexpr int kSlotBypassCount = 4 * kSlotsPerChannel;
// 20..34: the strip of In, Aux 1 and Aux 2, at kStripFirst + c * kStripValues + one of
// the values below.
constexpr int kStripFirst = 20;
constexpr int kStripValues = 5;
constexpr int kStripVolume = 0, kStripPan = 1, kStripMute = 2, kStripSolo = 3, kStripPhase = 4;
constexpr int kStripChannels = 3;
// The Out channel's strip; its volume is the plug-in's Level control.
constexpr int kOutVolume = 35;
constexpr int kOutPan = 36;
constexpr int kOutBypass = 37;
// 38..46: the preset's cross-faders 0..8 (Shape drives cross-fader 0, Blend 1).
constexpr int kXfaderFirst = 38;
constexpr int kXfaderCount = 9;
constexpr int xfaderIndex(int xfader) { return kXfaderFirst + xfader; }
// The sends In to Aux 1 (0) and In to Aux 2 (1): level (normal value) and split point
// (user value).
constexpr int kSend0Level = 47, kSend0Split = 48, kSend1Level = 49, kSend1Split = 50;
// The global parameters "in_lev", "sidechain_on" and "sidechain_mix".
constexpr int kInputLevel = 51, kSideChainOn = 52, kSideChainMix = 53;

// ---- meter indices of kReadMeter: left, then right
constexpr int kMeterInputLeft = 0, kMeterInputRight = 1;
constexpr int kMeterOutputLeft = 2, kMeterOutputRight = 3;
constexpr int kMeterAux1Left = 4, kMeterAux1Right = 5;
constexpr int kMeterAux2Left = 6, kMeterAux2Right = 7;
// What kReadMeter answers for a peak below 0.0001.
constexpr float kSilentDb = -10000.0f;

}  // namespace bridge
