// Cost of the pitch and ensemble effects at 48 kHz stereo: one second of noise per
// iteration, reported as the share of one core ("core_percent"). Targets: the octave
// generator at most 10 %, the others at most 1.5 %.
#include <benchmark/benchmark.h>

#include "effects/mod_space/auto_wah.h"
#include "effects/mod_space/bench/effect_runner.h"
#include "effects/mod_space/dimension_chorus.h"
#include "effects/mod_space/octave_divider.h"
#include "effects/mod_space/poly_octave.h"
#include "effects/mod_space/string_ensemble.h"

namespace {
using modbench::runEffect;

void BM_Autowah(benchmark::State& state) {
  AutowahEffect fx;
  runEffect(state, fx, [](DspEffect& e) {
    e.setParameter(AutowahEffect::kDepth, 60, 0);
    e.setParameter(AutowahEffect::kSensitivity, 50, 0);
    e.setParameter(AutowahEffect::kMode, 1, 0);
  });
}
void BM_Octaver(benchmark::State& state) {
  OctaverEffect fx;
  runEffect(state, fx, [](DspEffect& e) { e.setParameter(OctaverEffect::kOct2, 0, 0); });
}
void BM_OctaverLevel(benchmark::State& state) {
  OctaverLevelEffect fx;
  runEffect(state, fx, [](DspEffect& e) { e.setParameter(OctaverLevelEffect::kOct1, 0, 0); });
}
// Every voice on: the most expensive setting.
void BM_PolyOctaveAllVoices(benchmark::State& state) {
  Pog2OctaveEffect fx;
  runEffect(state, fx, [](DspEffect& e) {
    for (int row = Pog2OctaveEffect::kDry; row <= Pog2OctaveEffect::kPlus2; ++row) e.setParameter(row, 7, 0);
    e.setParameter(Pog2OctaveEffect::kDetune, 3, 0);
  });
}
// One voice (+1 octave) with the dry: the usual setting.
void BM_PolyOctaveOneVoice(benchmark::State& state) {
  Pog2OctaveEffect fx;
  runEffect(state, fx, [](DspEffect& e) { e.setParameter(Pog2OctaveEffect::kPlus1, 7, 0); });
}
// The catalog's defaults: every voice silent, so the bands rest.
void BM_PolyOctaveVoicesOff(benchmark::State& state) {
  Pog2OctaveEffect fx;
  runEffect(state, fx, [](DspEffect&) {});
}
void BM_StringEnsemble(benchmark::State& state) {
  SolinaEnsembleEffect fx;
  runEffect(state, fx, [](DspEffect& e) { e.setParameter(SolinaEnsembleEffect::kModDepth, 75, 0); });
}
void BM_DimensionChorus(benchmark::State& state) {
  DimensionDEffect fx;
  runEffect(state, fx, [](DspEffect& e) { e.setParameter(1, 1, 0); });
}
BENCHMARK(BM_Autowah)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Octaver)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OctaverLevel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PolyOctaveAllVoices)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PolyOctaveOneVoice)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PolyOctaveVoicesOff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StringEnsemble)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DimensionChorus)->Unit(benchmark::kMillisecond);
}  // namespace
