// A call in offline mode must answer at once (target: no more than 1 ms).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "framework/plugin/rpc/castrell_server.h"

static void BM_OfflineCall(benchmark::State& state) {
  // Nothing listens on port 1: the first ping fails at once and the process goes offline.
  ::setenv("VELMOR_CASTRELL_HOST", "127.0.0.1:1", 1);
  rk::CastrellServer::resetConnectionState();
  rk::CastrellServer::checkConnection(false);
  if (rk::CastrellServer::connectionState() != rk::CastrellServer::kNetworkProblem) {
    state.SkipWithError("the process did not go offline");
    return;
  }
  rk::CastrellServer server(rk::CastrellServer::castrellEndpoint());
  juce::StringPairArray params;
  params.set("i", "7");
  for (auto _ : state) {
    juce::var value;
    benchmark::DoNotOptimize(server.call("chve", params, value, 15000));
  }
}
BENCHMARK(BM_OfflineCall)->Unit(benchmark::kMicrosecond);
