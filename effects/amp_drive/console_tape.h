#pragma once
// Console and tape chain: a console channel, a tape machine, a mix-level gain and a
// console mix bus, with a meter of its own on the tape.

#include <cstdint>

#include "effects/amp_drive/console_emulator.h"
#include "effects/amp_drive/tape_machine.h"

class ConsoleTapeEffect : public DspTableEffect {
 public:
  DSP_ALIGNED_NEW
  static const DspParamDesc kParams[];
  enum Row : int32_t {
    kConsolePower = 0, kConsoleModel, kInputTrim, kMicPreOnOff, kMixLevel, kToleranceOnOff, kInstanceCount,
    kMeterInputVUPPM, kMeterOutputVUPPM, kTapePower, kRecLevel, kPlayBackLevel, kTapeSpeed, kBias, kWowFlutter,
    kMeterTapeVUPPM, kMeterTapeInOut, kMeterCalibration, kFondoScalaMeter, kOversampling, kRowCount
  };
  static constexpr int32_t kRows = kRowCount;

  ConsoleTapeEffect();

  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  int32_t getInfo(DspEffectInfo* info) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;
  float getValue(int32_t which) override;
  void elapse(int32_t milliseconds) override;
  void setPower(int32_t on) override;

  ConsoleEmulatorEffect inputConsole;
  ConsoleEmulatorEffect busConsole;
  TapeSimulator2Effect tape;
  LevelDetector tapeMeter;
  float meterValue = 0.01f;
  SmoothedGain mixGain{1.0f};
  int32_t channels = 2;
  int32_t consolePower = 1;
  int32_t consoleActive = 1;  // switch and the effect's power
  int32_t tapePower = 1;
  int32_t meterFromOutput = 0;
  int32_t oversampling = 0;
  AlignedBlock16 local[2];
};

DspEffect* createConsoleTapeEffect();
