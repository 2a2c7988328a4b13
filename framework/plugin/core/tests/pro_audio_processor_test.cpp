/*
 * Tests the host-facing side of ProAudioProcessor through a subclass that records the callbacks it
 * receives. Host parameter writes end in applyParameter, at once on the message thread or when
 * rendering offline, and otherwise through the message loop. MIDI takes another path: blocks are
 * queued with running time stamps and handed out by dispatchQueuedMidi. The remaining tests cover
 * state, flags and listeners. Tests that write from a second thread join it before they look at
 * the recorded vectors, which have no lock.
 */
#include <gtest/gtest.h>

#include <thread>

#include "framework/plugin/core/pro_audio_processor.h"
#include "framework/plugin/core/tests/test_product.h"

namespace {

using rk::ProAudioProcessor;

// One applyParameter call, with the thread it ran on, since the thread is part of what the tests
// check.
struct Applied {
  int index;
  float value;
  int source;
  bool onMessageThread;
};

class TestProcessor : public ProAudioProcessor {
 public:
  TestProcessor() : ProAudioProcessor("Tester", true, false) { addHostParameters({"one", "two", "three"}); }

  float getHostParameterDefaultValue(int index) override { return 0.1f * static_cast<float>(index); }
  void processQueuedMidiMessage(const juce::MidiMessage& message) override {
    midi.push_back(message);
    if (onMidi) onMidi(message);
  }
  void applyParameter(int index, float value, int source) override {
    applied.push_back({index, value, source, juce::MessageManager::existsAndIsCurrentThread()});
    // The flag stays set during the nested call, so this would recurse without end if
    // setParameterFromHost did not drop changes made from inside applyParameter.
    if (nestedWrite) setParameterFromHost(index, value + 1.0f, 7);
  }
  void parameterFlagChanged(int index) override { flagsChanged.push_back(index); }
  void writeState(juce::MemoryBlock& block, int source) override {
    block.append("st", 2);
    writtenSource = source;
  }
  void readState(const void* data, int size, int source) override {
    // Copies the bytes, so the test can compare them after the call that delivered them has
    // returned.
    states.emplace_back(static_cast<const char*>(data), static_cast<size_t>(size));
    readSource = source;
  }
  void prepareToPlay(double, int) override {}
  void releaseResources() override {}
  void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
  juce::AudioProcessorEditor* createEditor() override { return nullptr; }

  std::vector<Applied> applied;
  std::vector<juce::MidiMessage> midi;
  std::function<void(const juce::MidiMessage&)> onMidi;
  std::vector<int> flagsChanged;
  std::vector<std::string> states;
  int writtenSource = -1, readSource = -1;
  bool nestedWrite = false;
};

// The index must lie within the three parameters registered by the constructor; the pointer is
// dereferenced unchecked.
juce::AudioProcessorParameter& hostParameter(TestProcessor& p, int index) { return *p.getParameters()[index]; }

TEST(ProAudioProcessor, aHostWriteOnTheMessageThreadAppliesAtOnceAndElsewhereLater) {
  TestProcessor p;
  EXPECT_EQ(p.getName(), "Tester");
  EXPECT_FLOAT_EQ(hostParameter(p, 2).getDefaultValue(), 0.2f);
  hostParameter(p, 1).setValue(0.75f);
  ASSERT_EQ(p.applied.size(), 1u);
  EXPECT_EQ(p.applied[0].source, ProAudioProcessor::kSourceHost);
  EXPECT_FLOAT_EQ(hostParameter(p, 1).getValue(), 0.75f);

  std::thread host([&] { hostParameter(p, 0).setValue(0.5f); });
  host.join();
  // The host thread has finished, yet nothing was applied: the message loop has not run since, and
  // pumpUntil below is what lets the change through.
  EXPECT_EQ(p.applied.size(), 1u) << "waits for the message thread";
  ASSERT_TRUE(coretest::pumpUntil([&] { return p.applied.size() == 2; }));
  EXPECT_TRUE(p.applied[1].onMessageThread);
  EXPECT_EQ(p.applied[1].index, 0);
}

TEST(ProAudioProcessor, offlineAHostWriteAppliesOnTheHostsThread) {
  TestProcessor p;
  p.setNonRealtime(true);
  bool appliedBeforeReturn = false;
  std::thread worker([&] {
    hostParameter(p, 2).setValue(0.25f);
    // Read on the worker right after setValue, so a delivery that came later through the message
    // loop could not pass for an immediate one.
    appliedBeforeReturn = p.applied.size() == 1;
  });
  worker.join();
  EXPECT_TRUE(appliedBeforeReturn);
  EXPECT_FALSE(p.applied[0].onMessageThread);
}

// Stands in for the host and notes which parameter changes it is told about.
struct HostSide : juce::AudioProcessorParameter::Listener {
  std::vector<std::pair<int, float>> heard;
  void parameterValueChanged(int index, float value) override { heard.emplace_back(index, value); }
  void parameterGestureChanged(int, bool) override {}
};

TEST(ProAudioProcessor, nestedChangesAreDroppedAndOnlyNonHostChangesAreEchoed) {
  TestProcessor p;
  HostSide host;
  for (auto* parameter : p.getParameters()) parameter->addListener(&host);
  p.nestedWrite = true;
  // Source 3 is not the host, so the host hears of this change: index 1 with 0.5.
  p.setParameterFromHost(1, 0.5f, 3);
  ASSERT_EQ(p.applied.size(), 1u) << "the nested write from applyParameter is dropped";
  EXPECT_EQ(host.heard, (std::vector<std::pair<int, float>>{{1, 0.5f}}));
  p.nestedWrite = false;
  p.setParameterFromHost(0, 0.25f, ProAudioProcessor::kSourceHost);
  EXPECT_EQ(host.heard.size(), 1u) << "the host is not told its own change";
  p.setParameterFromHost(9, 0.25f, 3);  // beyond the parameters: applied, told to nobody
  EXPECT_EQ(p.applied.size(), 3u);
  // The listener is destroyed before the processor, so it has to be taken off the parameters
  // first.
  for (auto* parameter : p.getParameters()) parameter->removeListener(&host);
}

TEST(ProAudioProcessor, hostStateIsCopiedQueuedAndWrittenWithTheHostSource) {
  TestProcessor p;
  p.setStateInformation("abc", 0);
  // A state of size 0 is ignored, even with a valid pointer.
  EXPECT_TRUE(p.states.empty());
  p.setStateInformation("abc", 3);
  EXPECT_EQ(p.states, std::vector<std::string>{"abc"});
  EXPECT_EQ(p.readSource, ProAudioProcessor::kSourceHost);
  juce::MemoryBlock block;
  p.getStateInformation(block);
  EXPECT_EQ(block.getSize(), 2u);
  EXPECT_EQ(p.writtenSource, ProAudioProcessor::kSourceHost);
}

TEST(ProAudioProcessor, queuedMidiBlocksKeepTheirTimingUntilDispatched) {
  TestProcessor p;
  juce::MidiBuffer block;
  block.addEvent(juce::MidiMessage::noteOn(1, 60, 0.5f), 0);
  block.addEvent(juce::MidiMessage::noteOff(1, 60), 255);
  block.addEvent(juce::MidiMessage::noteOff(1, 61), 256);  // beyond the block: left out
  p.queueMidiBuffer(block, 256);
  p.queueMidiBuffer(block, 256);
  p.dispatchQueuedMidi();
  std::vector<double> times;
  for (const auto& m : p.midi) times.push_back(m.getTimeStamp());
  // The second block starts where the first one's 256 samples end, so its events at 0 and 255
  // become 256 and 511. The event at 256 lies outside 0..255 and appears in neither block.
  EXPECT_EQ(times, (std::vector<double>{0, 255, 256, 511}));
  p.midi.clear();
  p.queueMidiBuffer(block, 256);
  // A single message takes the time at which the queued audio ends, here 256, and so sorts after
  // the whole block.
  p.queueMidiMessage(juce::MidiMessage::controllerEvent(1, 1, 5));
  p.dispatchQueuedMidi();
  ASSERT_EQ(p.midi.size(), 3u);
  EXPECT_EQ(p.midi[0].getTimeStamp(), 0.0) << "a new queue starts at 0";
  EXPECT_EQ(p.midi[2].getTimeStamp(), 256.0);
}

// Delivery paces itself a millisecond a message, but never while holding the queue's
// lock: the audio thread can queue the next block meanwhile.
TEST(ProAudioProcessor, theAudioThreadQueuesMidiWhileADeliveryIsUnderWay) {
  TestProcessor p;
  juce::MidiBuffer block;
  for (int i = 0; i < 20; ++i) block.addEvent(juce::MidiMessage::noteOn(1, 40 + i, 0.5f), i);
  p.queueMidiBuffer(block, 64);
  std::atomic<bool> queued{false};
  std::thread audio;
  p.onMidi = [&](const juce::MidiMessage&) {
    // The first message starts the thread. It stays joinable until the join below, so the other 19
    // messages return here.
    if (audio.joinable()) return;
    audio = std::thread([&] {
      p.queueMidiBuffer(block, 64);
      queued = true;
    });
    // Only a thread held off by the delivery takes longer than its start-up.
    const auto end = juce::Time::getMillisecondCounter() + 10000;
    while (!queued && juce::Time::getMillisecondCounter() < end) juce::Thread::sleep(1);
    EXPECT_TRUE(queued.load()) << "the audio thread waited for the delivery";
  };
  const auto start = juce::Time::getMillisecondCounterHiRes();
  p.dispatchQueuedMidi();
  // Joined before the vector is inspected and before the second dispatch, so the thread has surely
  // finished queueing.
  audio.join();
  EXPECT_GE(juce::Time::getMillisecondCounterHiRes() - start, 20.0) << "paced";
  // The block queued during the delivery is not part of it: this dispatch hands out the 20
  // messages it began with.
  EXPECT_EQ(p.midi.size(), 20u);
  // After the join the thread is no longer joinable, so the callback would start a new one on the
  // next dispatch.
  p.onMidi = nullptr;
  p.dispatchQueuedMidi();
  EXPECT_EQ(p.midi.size(), 40u) << "the block queued meanwhile follows";
}

TEST(ProAudioProcessor, flagsListenersAndTheProgramAnswers) {
  TestProcessor p;
  p.setParameterFlag(1, true);
  p.setParameterFlag(1, true);
  p.setParameterFlag(7, true);
  // The repeated write is no change and index 7 is beyond the parameters, so a single notice
  // remains.
  EXPECT_EQ(p.flagsChanged, std::vector<int>{1});
  EXPECT_TRUE(p.getParameterFlag(1));
  EXPECT_FALSE(p.getParameterFlag(0));

  // Notes its id and the code as one number: id 2 with code 5 gives 205. With a processor in
  // remove, it also unregisters itself during the callback, so the notification loop must cope
  // with a list that shrinks under it.
  struct Recorder : ProAudioProcessor::Listener {
    Recorder(std::vector<int>* o, int i, ProAudioProcessor* r = nullptr) : order(o), id(i), remove(r) {}
    std::vector<int>* order;
    int id;
    ProAudioProcessor* remove;
    void processorNotification(ProAudioProcessor&, int code) override {
      order->push_back(id * 100 + code);
      if (remove != nullptr) remove->removeListener(this);
    }
  };
  std::vector<int> order;
  Recorder a(&order, 1), b(&order, 2, &p);
  p.addListener(&a);
  p.addListener(&b);
  // A null listener must not be called by the notifications below.
  p.addListener(nullptr);
  p.notifyListeners(5);
  p.notifyListeners(6);
  EXPECT_EQ(order, (std::vector<int>{205, 105, 106})) << "last registered first; b removed itself";
  EXPECT_EQ(p.getNumPrograms(), 1);
  EXPECT_EQ(p.getTailLengthSeconds(), 0.0);
  EXPECT_TRUE(p.acceptsMidi());
  p.setCustomText("x");
  EXPECT_EQ(p.getCustomText(), "x");
}

}  // namespace
