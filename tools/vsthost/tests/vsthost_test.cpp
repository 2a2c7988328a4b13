// The command-line host's pieces against real plug-in libraries: our pass-through test
// plug-in and third-party Debian plug-ins with either entry name.

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/vst/vst_host.h"
#include "tests/support/program_path.h"
#include "tools/vsthost/offline_render.h"
#include "tools/vsthost/wav_file.h"

// Handed to posix_spawn, so that the HOME and XDG values the tests set reach the vsthost they run.
extern char** environ;
// Leak checking of sanitised builds; third-party libraries keep allocations we cannot free.
extern "C" void __lsan_disable() __attribute__((weak));
// Being weak, both names may stay undefined in a build without leak checking. Their addresses are
// then null, which ForeignAllocations tests before calling.
extern "C" void __lsan_enable() __attribute__((weak));

namespace {

// What the build made, beside this program.
const std::string kVsthost = testsupport::programPath(VELMOR_VSTHOST);
const std::string kPlugin = testsupport::programPath(VELMOR_PLUGIN);
const std::string kTestPlug = testsupport::programPath(VELMOR_TEST_PLUG);
// The preset test copies this pack into a pack folder of its own, so it does not depend on what is
// installed.
const std::string kFactoryPack = testsupport::programPath(VELMOR_FACTORY_PACK_FILE);

// The order of the members matters: plugin is destroyed before library, so the effect is gone
// before the code it runs from is released.
struct Loaded {
  std::unique_ptr<VstLibrary> library;
  std::unique_ptr<VstHostedPlugin> plugin;
};

// Returns a value, so it cannot use the ASSERT macros; it records the failure and leaves plugin
// null, which the callers check before going on.
Loaded load(const std::string& path) {
  Loaded l;
  std::string error;
  l.library = VstLibrary::load(path, &error);
  if (!l.library) {
    ADD_FAILURE() << error;
    return l;
  }
  l.plugin = std::make_unique<VstHostedPlugin>();
  if (!l.plugin->create(l.library->entry(), &error)) {
    ADD_FAILURE() << error;
    // A plug-in that could not be created looks to the caller the same as a library that did not
    // load.
    l.plugin.reset();
  }
  return l;
}

// Skips the first `from` samples, so a plug-in's settling at the start does not count. `from` must
// be below the length, or the division has nothing to divide by.
double rmsOf(const std::vector<float>& x, size_t from) {
  double sum = 0.0;
  for (size_t i = from; i < x.size(); ++i) sum += static_cast<double>(x[i]) * x[i];
  return std::sqrt(sum / static_cast<double>(x.size() - from));
}

// Asked before any level is measured, since a single NaN would spread through the sum in rmsOf.
bool allFinite(const WavData& d) {
  for (const auto& c : d.channels) {
    for (float v : c) {
      if (!std::isfinite(v)) return false;
    }
  }
  return true;
}

// Runs a program with an argument vector (no shell) and gathers its standard output.
int runProgram(const std::vector<std::string>& args, std::string& output) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only standard output goes into the pipe. What vsthost prints to stderr lands in the test's own
  // log and is not part of output.
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  std::vector<char*> argv;
  // posix_spawn wants writable pointers, hence the cast. They point into args, which outlives the
  // call, and the list has to end with a null.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // The first argument is taken as a path, without a search through PATH, which is why nm is given
  // in full.
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to give up its writing end, or read would never report the end of the output
  // and the loop below would hang.
  close(pipeFds[1]);
  if (spawned != 0) {
    close(pipeFds[0]);
    return -1;
  }
  // The pipe is emptied before waitpid: a child that writes more than the pipe holds would
  // otherwise block while the parent waits for it. Text is appended, so a reused string keeps what
  // earlier runs printed.
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipeFds[0], buffer, sizeof(buffer))) > 0) output.append(buffer, static_cast<size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal gives -1, so a crash cannot be mistaken for one of the host's own
  // exit codes 0, 1 and 2.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool exists(const char* path) { return access(path, R_OK) == 0; }

// Leak checking is off while an object of this type lives. The third-party tests declare it before
// Loaded, so it is destroyed after it and covers the unloading as well.
struct ForeignAllocations {
  ForeignAllocations() {
    if (__lsan_disable) __lsan_disable();
  }
  ~ForeignAllocations() {
    if (__lsan_enable) __lsan_enable();
  }
};

// The dynamic symbols a library defines; a GNU unique symbol is reported as a failure,
// since it pins the library in memory.
std::set<std::string> exportedNames(const std::string& library) {
  std::string symbols;
  // If nm fails, the set stays empty and the caller's comparison fails too.
  EXPECT_EQ(runProgram({"/usr/bin/nm", "-D", "--defined-only", library}, symbols), 0);
  std::set<std::string> names;
  char address[64], kind[8], name[256];
  for (size_t pos = 0; pos < symbols.size();) {
    const size_t end = symbols.find('\n', pos);
    // On a last line without a line break end is npos; the count is then huge and substr stops at
    // the end of the text.
    const std::string line = symbols.substr(pos, end - pos);
    pos = end == std::string::npos ? symbols.size() : end + 1;
    // A line reads as address, kind and name. Each width is one less than its buffer, which leaves
    // room for the closing zero.
    if (std::sscanf(line.c_str(), "%63s %7s %255s", address, kind, name) == 3) {
      names.insert(name);
      EXPECT_STRNE(kind, "u") << name << " is a unique symbol, which pins the library";
    }
  }
  return names;
}

}  // namespace

// Whole sets are compared, so an extra exported symbol fails just as a missing entry does.
TEST(TestPlugin, exportsExactlyItsTwoEntries) {
  EXPECT_EQ(exportedNames(kTestPlug), (std::set<std::string>{"VSTPluginMain", "main"}));
}

TEST(VelmorPlugin, exportsExactlyItsTwoEntries) {
  EXPECT_EQ(exportedNames(kPlugin), (std::set<std::string>{"VSTPluginMain", "main"}));
}

TEST(VelmorPlugin, loadsWithItsIdentityAndPassesAudioUnchangedWithoutAPreset) {
  // The plug-in makes its folders under the XDG locations: keep them out of the real home.
  char home[] = "/tmp/velmor-home-XXXXXX";
  // mkdtemp replaces the X's in place, so the name has to be a writable array.
  ASSERT_NE(mkdtemp(home), nullptr);
  setenv("HOME", home, 1);
  // With these unset the folders fall back to places under HOME, which the check for
  // .config/Harbeck/Velmor at the end relies on.
  for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_DIRS"}) unsetenv(v);
  // Hosts unload a library after scanning it and load it again to use it.
  for (int round = 0; round < 2; ++round) {
    Loaded l;
    {
      // Tables the engine builds while the library loads live as long as its mapping
      // (they are not freed at unload); what the plug-in allocates afterwards is checked.
      ForeignAllocations loadTime;
      std::string error;
      l.library = VstLibrary::load(kPlugin, &error);
      ASSERT_TRUE(l.library) << error;
    }
    // Created after the guard's scope has closed, so from here on the plug-in's allocations are
    // checked for leaks.
    l.plugin = std::make_unique<VstHostedPlugin>();
    std::string error;
    ASSERT_TRUE(l.plugin->create(l.library->entry(), &error)) << error;
    VstHostedPlugin& p = *l.plugin;
    EXPECT_EQ(l.library->entryName(), "VSTPluginMain");
    EXPECT_EQ(p.effect()->uniqueID, vstFourCC("vlor"));
    EXPECT_EQ(p.effectName(), "Velmor");
    EXPECT_EQ(p.vendorString(), "Harbeck");
    EXPECT_EQ(p.productString(), "Velmor");
    EXPECT_EQ(p.vendorVersion(), 2140);
    EXPECT_EQ(p.vstVersion(), 2400);
    EXPECT_EQ(p.canDo("bypass"), 1);
    EXPECT_EQ(p.dispatch(effGetPlugCategory), kPlugCategEffect);
    const char* names[] = {"Shape1", "Shape2", "Output", "Input"};
    ASSERT_EQ(p.effect()->numParams, 4);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(p.parameterName(i), names[i]);
      EXPECT_EQ(p.parameterLabel(i), "");
    }
    p.start(48000.0, 512);
    // A quarter second is 12000 frames: 23 full blocks and one of 224, so a short block is
    // covered. 997 shares no factor with 48000, so the wave does not repeat within that length and
    // a shifted output would show.
    const WavData in = makeSine(48000.0, 997.0, 0.5, 0.25, 2);
    // Parameter 3 is Input. Without a preset, moving it must leave the samples exactly equal, not
    // just close.
    for (float input : {0.75f, 1.0f}) {
      p.effect()->setParameter(p.effect(), 3, input);
      const WavData out = renderThrough(p, in, 512);
      ASSERT_EQ(out.channels.size(), 2u);
      EXPECT_EQ(out.channels[0], in.channels[0]) << "round " << round << " Input " << input << ": the empty engine is not used";
      EXPECT_EQ(out.channels[1], in.channels[1]) << "Input " << input;
    }
    // At the end of the round the plug-in and then its library are released, so the second round
    // starts from a new load.
    p.stop();
  }
  EXPECT_TRUE(std::filesystem::is_directory(std::string(home) + "/.config/Harbeck/Velmor"));
  std::filesystem::remove_all(home);
}

namespace {

TEST(TestPlugin, identityAndBitExactPassThrough) {
  Loaded l = load(kTestPlug);
  ASSERT_TRUE(l.plugin);
  VstHostedPlugin& p = *l.plugin;
  EXPECT_EQ(l.library->entryName(), "VSTPluginMain");
  EXPECT_EQ(p.effect()->uniqueID, vstFourCC("VmTp"));
  EXPECT_EQ(p.effectName(), "Velmor Test Pass");
  EXPECT_EQ(p.vendorString(), "Harbeck");
  EXPECT_EQ(p.productString(), "Velmor Test Pass");
  EXPECT_EQ(p.effect()->numInputs, 2);
  EXPECT_EQ(p.effect()->numOutputs, 2);
  const char* names[] = {"Shape1", "Shape2", "Output", "Input"};
  // An ASSERT, since the loop below should not ask for parameters that are not there.
  ASSERT_EQ(p.effect()->numParams, 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(p.parameterName(i), names[i]);

  p.start(48000.0, 512);
  const WavData in = makeSine(48000.0, 997.0, 0.5, 0.25, 2);
  const WavData out = renderThrough(p, in, 512);
  ASSERT_EQ(out.channels.size(), 2u);
  // Exact comparison is right here because processAudio copies the samples without arithmetic.
  EXPECT_EQ(out.channels[0], in.channels[0]);
  EXPECT_EQ(out.channels[1], in.channels[1]);

  AEffect* e = p.effect();
  // A known value goes in first, so that an ignored NaN can be told from a stored one.
  // PassThroughPlug::setParameter itself stores whatever it gets for a valid index, so ignoring
  // NaN and limiting 7 to 1 are the work of the layer in front of it.
  e->setParameter(e, 2, 0.1f);
  e->setParameter(e, 2, NAN);
  EXPECT_FLOAT_EQ(e->getParameter(e, 2), 0.1f) << "NaN from the host is ignored";
  e->setParameter(e, 2, 7.0f);
  EXPECT_FLOAT_EQ(e->getParameter(e, 2), 1.0f);
  EXPECT_EQ(p.parameterDisplay(2), "1.000000");
}

TEST(ThirdPartyPlugins, lspEqualiserPassesASineAtUnityWithItsBandsOff) {
  // A missing third-party package skips the test instead of failing it.
  if (!exists(VELMOR_LSP_PLUGIN)) GTEST_SKIP() << "lsp-plugins-vst is not installed";
  ForeignAllocations foreign;
  Loaded l = load(VELMOR_LSP_PLUGIN);
  ASSERT_TRUE(l.plugin);
  EXPECT_EQ(l.library->entryName(), "VSTPluginMain");
  VstHostedPlugin& p = *l.plugin;
  EXPECT_NE(p.effectName().find("Equalizer"), std::string::npos) << p.effectName();
  EXPECT_EQ(p.effect()->numInputs, 2);
  EXPECT_GT(p.effect()->numParams, 16);
  p.start(48000.0, 512);
  const WavData in = makeSine(48000.0, 1000.0, 0.5, 0.5, 2);
  const WavData out = renderThrough(p, in, 512);
  ASSERT_TRUE(allFinite(out));
  for (size_t c = 0; c < 2; ++c) {
    // The level is taken after 4800 frames, the first 0.1 s. A tolerance of 0.1 dB allows a ratio
    // of about 0.989 to 1.012 between output and input.
    const double gainDb = 20.0 * std::log10(rmsOf(out.channels[c], 4800) / rmsOf(in.channels[c], 4800));
    EXPECT_NEAR(gainDb, 0.0, 0.1) << "channel " << c;
  }
}

TEST(ThirdPartyPlugins, reverbWithOnlyTheOldEntryNameLoadsAndProcesses) {
  if (!exists(VELMOR_MAIN_ONLY_PLUGIN)) GTEST_SKIP() << "dragonfly-reverb-vst is not installed";
  ForeignAllocations foreign;
  Loaded l = load(VELMOR_MAIN_ONLY_PLUGIN);
  ASSERT_TRUE(l.plugin);
  // The entry name shows that loading fell back to the older name, which the test plug-in above
  // does not exercise.
  EXPECT_EQ(l.library->entryName(), "main");
  VstHostedPlugin& p = *l.plugin;
  EXPECT_FALSE(p.effectName().empty());
  p.start(44100.0, 256);
  const WavData out = renderThrough(p, makeSine(44100.0, 440.0, 0.5, 1.0, 2), 256);
  ASSERT_TRUE(allFinite(out));
  // Measured over the second half of the second. The input's level is about 0.35, so 0.001 tells
  // sound from silence and says nothing about the reverb's gain.
  EXPECT_GT(rmsOf(out.channels[0], 22050), 1e-3) << "the reverb passes sound";
}

TEST(CommandLineHost, printsIdentityAndWritesTheProcessedWave) {
  char folder[] = "/tmp/vsthost-test-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string inPath = std::string(folder) + "/in.wav";
  const std::string outPath = std::string(folder) + "/out.wav";
  WavData in = makeSine(44100.0, 440.0, 0.25, 0.1, 2);
  // The right channel differs in pitch and level, so swapped or doubled channels would fail the
  // comparison below.
  in.channels[1] = makeSine(44100.0, 880.0, 0.125, 0.1, 1).channels[0];
  std::string error;
  ASSERT_TRUE(writeWav(inPath, in, &error)) << error;

  std::string output;
  // Parameter 1 is changed and parameter 3 is not, so the report must show 0.300000 for one and
  // the default 0.750000 for the other.
  ASSERT_EQ(runProgram({kVsthost, kTestPlug, "--in", inPath, "--out", outPath, "--param", "1=0.3"},
                       output),
            0)
      << output;
  for (const char* line : {"unique id: 'VmTp'", "effect name: Velmor Test Pass", "vendor: Harbeck", "inputs: 2",
                           "outputs: 2", "parameters: 4", "1: Shape2 = 0.300000", "3: Input = 0.750000"}) {
    EXPECT_NE(output.find(line), std::string::npos) << line << " missing in:\n" << output;
  }
  WavData out;
  ASSERT_TRUE(readWav(outPath, out, &error)) << error;
  EXPECT_EQ(out.sampleRate, 44100.0);
  EXPECT_EQ(out.channels, in.channels) << "float wave through a pass-through is exact";

  std::string ignored;
  EXPECT_NE(runProgram({kVsthost, "/nonexistent.so"}, ignored), 0);
  // rmdir removes just an empty folder, so the files go first.
  unlink(inPath.c_str());
  unlink(outPath.c_str());
  rmdir(folder);
}

TEST(CommandLineHost, helpAndARenderThroughAFactoryPreset) {
  std::string help;
  ASSERT_EQ(runProgram({kVsthost, "--help"}, help), 0) << "help is no plug-in to load";
  for (const char* line : {"usage: vsthost PLUGIN.so", "--chunk FILE", "--preset PACK PATH"})
    EXPECT_NE(help.find(line), std::string::npos) << line << " missing in:\n" << help;

  // The factory pack in the pack folder of a home of the test's own.
  char home[] = "/tmp/vsthost-preset-XXXXXX";
  ASSERT_NE(mkdtemp(home), nullptr);
  const std::string data = std::string(home) + "/data";
  // The pack has to lie here before vsthost runs, because both the option check and the plug-in
  // look among the installed packs.
  std::filesystem::create_directories(data + "/Harbeck/Velmor/Presets");
  std::filesystem::copy_file(kFactoryPack, data + "/Harbeck/Velmor/Presets/Core.hrfs");
  setenv("HOME", home, 1);
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (std::string(home) + "/config").c_str(), 1);
  const std::string inPath = std::string(home) + "/drums.wav", outPath = std::string(home) + "/out.wav";
  WavData in = makeSine(44100.0, 60.0, 0.5, 0.5, 2);
  std::string error;
  ASSERT_TRUE(writeWav(inPath, in, &error)) << error;

  std::string output;
  ASSERT_EQ(runProgram({kVsthost, kPlugin, "--preset", "Core", "Drums/Kick Punch", "--in", inPath, "--out",
                        outPath},
                       output),
            0)
      << output;
  EXPECT_NE(output.find("preset: \"Core\" \"Drums/Kick Punch\""), std::string::npos) << output;
  // Starts at -1 so that a line without a number fails the comparison with 16 as well.
  int latency = -1;
  const size_t at = output.find("latency: ");
  ASSERT_NE(at, std::string::npos) << output;
  EXPECT_EQ(std::sscanf(output.c_str() + at, "latency: %d samples", &latency), 1);
  EXPECT_GE(latency, 16) << "the engine frame at least";
  WavData out;
  ASSERT_TRUE(readWav(outPath, out, &error)) << error;
  // Guards against a run that names the preset but passes the sound through untouched.
  EXPECT_NE(out.channels, in.channels) << "the preset's effects change the sound";

  // A parameter given with a preset is set after it: the preset's own value (0.5) does not
  // undo it, whichever comes first on the command line.
  for (const std::vector<std::string>& order :
       {std::vector<std::string>{"--param", "0=0.2", "--preset", "Core", "Drums/Kick Punch"},
        std::vector<std::string>{"--preset", "Core", "Drums/Kick Punch", "--param", "0=0.2"}}) {
    // There is no --out, so these runs print the report without rendering. Both orders agree
    // because parsing just collects the options and the parameters are applied after the chunk.
    std::vector<std::string> args = {kVsthost, kPlugin};
    args.insert(args.end(), order.begin(), order.end());
    std::string withParam;
    ASSERT_EQ(runProgram(args, withParam), 0) << withParam;
    EXPECT_NE(withParam.find("0: Shape1 = 0.200000"), std::string::npos) << withParam;
  }

  // The same line from a chunk file.
  const std::string chunkPath = std::string(home) + "/state.txt";
  // With --chunk no preset is checked by the host, so the name printed below comes from the state
  // the plug-in reports back.
  std::ofstream(chunkPath) << "Preset \"Core\" \"Drums/Snare Crack\"\n";
  std::string fromChunk;
  ASSERT_EQ(runProgram({kVsthost, kPlugin, "--chunk", chunkPath}, fromChunk), 0) << fromChunk;
  EXPECT_NE(fromChunk.find("preset: \"Core\" \"Drums/Snare Crack\""), std::string::npos) << fromChunk;

  std::string refused;
  // Refused while the options are read, with 2 for a badly formed option; the unreadable file
  // below gives 1.
  EXPECT_EQ(runProgram({kVsthost, kPlugin, "--preset", "Core", "Drums/\"Kick"}, refused), 2)
      << "a quote cannot be written into the state line";
  EXPECT_EQ(runProgram({kVsthost, kPlugin, "--chunk", std::string(home) + "/missing.txt"}, refused), 1);

  // A preset that is not installed is no pass-through render under its name.
  for (const auto& [pack, path] : {std::pair<const char*, const char*>{"Core", "Drums/No Such Preset"},
                                   std::pair<const char*, const char*>{"No Such Pack", "Drums/Kick Punch"}}) {
    std::string missing;
    // The two pairs reach the two refusals in turn: a known pack without that preset, and an
    // unknown pack.
    EXPECT_EQ(runProgram({kVsthost, kPlugin, "--preset", pack, path, "--out", outPath + ".missing"},
                         missing),
              1)
        << pack << " / " << path << ":\n" << missing;
    // The refusal comes before the plug-in is loaded and its reason goes to stderr, so neither a
    // preset line nor a wave may appear.
    EXPECT_EQ(missing.find("preset:"), std::string::npos) << missing;
    EXPECT_FALSE(std::filesystem::exists(outPath + ".missing"));
  }
  std::filesystem::remove_all(home);
}

TEST(WavFile, readsPcmFormatsAndRejectsBrokenFiles) {
  char folder[] = "/tmp/wav-test-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/t.wav";
  auto writeBytes = [&](const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  };
  // Writes the lowest byte first, as wave files store numbers: le(22050, 4) gives the bytes 22 56
  // 00 00 in hex.
  auto le = [](uint32_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
  };
  // 16-bit mono PCM, 3 frames: 0.5, -1, 0 (with a trailing odd chunk after the data).
  const std::string samples = le(16384, 2) + le(0x8000, 2) + le(0, 2);
  // The fields agree with each other: one channel of 2 bytes at 22050 Hz makes 44100 bytes a
  // second.
  const std::string fmt = "fmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(22050, 4) + le(44100, 4) + le(2, 2) + le(16, 2);
  // The junk chunk states a length of 1 but is followed by a padding byte, since RIFF chunks start
  // at even positions.
  const std::string body = "WAVE" + fmt + "data" + le(6, 4) + samples + "junk" + le(1, 4) + "x" + std::string(1, 0);
  writeBytes("RIFF" + le(static_cast<uint32_t>(body.size()), 4) + body);
  WavData d;
  std::string error;
  ASSERT_TRUE(readWav(path, d, &error)) << error;
  EXPECT_EQ(d.sampleRate, 22050.0);
  ASSERT_EQ(d.channels.size(), 1u);
  EXPECT_EQ(d.channels[0], (std::vector<float>{0.5f, -1.0f, 0.0f}));

  // These cases break the header in different places. The last one announces a format chunk of
  // almost 4 GB with nothing behind it, so the reader must not take the stated length as given.
  struct Broken {
    std::string bytes;
    const char* why;
  } broken[] = {
      {"RIFX0000WAVE", "not RIFF"},
      {"RIFF" + le(4, 4) + "WAVE", "no format"},
      {"RIFF" + le(30, 4) + "WAVE" + fmt, "no data"},
      {"RIFF" + le(40, 4) + "WAVE" + "fmt " + le(16, 4) + le(1, 2) + le(0, 2) + le(22050, 4) + le(0, 4) + le(0, 2) +
           le(16, 2) + "data" + le(0, 4),
       "zero channels"},
      {"RIFF" + le(40, 4) + "WAVE" + "fmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(22050, 4) + le(0, 4) + le(1, 2) +
           le(8, 2) + "data" + le(0, 4),
       "8-bit"},
      {"RIFF" + le(40, 4) + "WAVE" + "fmt " + le(0xFFFFFFF0u, 4), "format chunk cut off"},
  };
  for (const Broken& b : broken) {
    writeBytes(b.bytes);
    // Cleared before each case, so a text found afterwards was written by this call and not by an
    // earlier one.
    error.clear();
    EXPECT_FALSE(readWav(path, d, &error)) << b.why;
    EXPECT_FALSE(error.empty()) << b.why;
  }
  EXPECT_FALSE(readWav(std::string(folder) + "/missing.wav", d, &error));
  unlink(path.c_str());
  rmdir(folder);
}

}  // namespace
