// Cost per 16-sample frame at 48 kHz stereo of the console, the tape machine (with and
// without its 4x curve), the chain, the solid-state amps and the Tweed Deluxe. One core's
// share is time per frame x 3000 frames per second.
#include <benchmark/benchmark.h>

#include "effects/amp_drive/bench/noise_frames.h"
#include "effects/amp_drive/console_emulator.h"
#include "effects/amp_drive/console_tape.h"
#include "effects/amp_drive/solid_state_amp.h"
#include "effects/amp_drive/tape_machine.h"
#include "effects/amp_drive/tweed_amp.h"

namespace {

void runFrames(benchmark::State& state, DspEffect& fx) {
  fx.setSampleRate(48000.0f, 2, 2);
  fx.reset();
  ampbench::processNoiseFrames(state, fx);
}

void BM_ConsoleEmulator(benchmark::State& state) {
  ConsoleEmulatorEffect fx;
  fx.setParameter(0, static_cast<float>(state.range(0)), 0);
  runFrames(state, fx);
}
BENCHMARK(BM_ConsoleEmulator)->Arg(0)->Arg(1)->Arg(2);

void BM_TapeMachine(benchmark::State& state) {
  TapeSimulator2Effect fx;
  fx.setParameter(9, static_cast<float>(state.range(0)), 0);
  fx.setParameter(4, 5.0f, 0);
  fx.setParameter(6, 50.0f, 0);
  runFrames(state, fx);
}
BENCHMARK(BM_TapeMachine)->Arg(0)->Arg(1);

void BM_ConsoleTape(benchmark::State& state) {
  ConsoleTapeEffect fx;
  fx.setParameter(19, 1.0f, 0);
  runFrames(state, fx);
}
BENCHMARK(BM_ConsoleTape);

void BM_SolidStateAmp(benchmark::State& state) {
  LabSeries5AmpEffect fx(static_cast<int32_t>(state.range(0)));
  fx.setParameter(8, 1.0f, 0);
  fx.setParameter(5, 8.0f, 0);
  runFrames(state, fx);
}
BENCHMARK(BM_SolidStateAmp)->Arg(0)->Arg(1);

void BM_TweedDeluxe(benchmark::State& state) {
  TweedDeluxeAmpEffect fx;
  fx.setParameter(7, 8.0f, 0);
  runFrames(state, fx);
}
BENCHMARK(BM_TweedDeluxe);

}  // namespace
