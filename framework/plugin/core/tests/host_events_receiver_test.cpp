/*
 * Posts events from a std::thread that plays the audio thread and checks when, where and in what
 * order they arrive. Events from that thread wait until the message loop is pumped, while a post
 * on the message thread delivers before it returns. The last test expects the same of the
 * parameter and MIDI forwarders, and checks that the format and play head watchers report only
 * changes. The recording types turn each callback into a string, so one comparison covers both
 * content and order.
 */
#include <gtest/gtest.h>

#include <thread>

#include "framework/plugin/core/asap_forwarders.h"
#include "framework/plugin/core/host_events_receiver.h"
#include "framework/plugin/core/tests/test_product.h"

namespace {

using rk::HostEventsReceiver;

// Both vectors grow together, so entry i of onMessageThread tells where entry i of log was
// delivered.
struct Recorder : HostEventsReceiver::Delegate {
  std::vector<std::string> log;
  std::vector<bool> onMessageThread;
  void handleHostMidiMessage(const juce::MidiMessage& m) override {
    log.push_back("midi " + std::to_string(m.getNoteNumber()));
    onMessageThread.push_back(juce::MessageManager::existsAndIsCurrentThread());
  }
  void handleHostSetStateInformation(const juce::MemoryBlock& block) override {
    log.push_back("state " + block.toString().toStdString());
    onMessageThread.push_back(juce::MessageManager::existsAndIsCurrentThread());
  }
};

// An event that notes when it was queued and delivered, and whether it was deleted.
struct Marked : HostEventsReceiver::HostEvent {
  // Holds a reference to the log and a pointer to the flag, so both must outlive the event.
  // Callers create it with new and leave deleting it to the receiver.
  Marked(std::vector<std::string>& l, const char* n, bool* d = nullptr) : log(l), name(n), deleted(d) {}
  ~Marked() override {
    if (deleted != nullptr) *deleted = true;
  }
  void eventQueued(HostEventsReceiver::Delegate&) override { log.push_back(std::string("queued ") + name); }
  void deliver(HostEventsReceiver::Delegate&) override { log.push_back(std::string("delivered ") + name); }
  std::vector<std::string>& log;
  const char* name;
  bool* deleted;
};

// Gives the notes the sample positions 0, 1, 2 and so on, which keeps them in the order listed.
juce::MidiBuffer notes(std::initializer_list<int> numbers) {
  juce::MidiBuffer midi;
  int t = 0;
  for (int n : numbers) midi.addEvent(juce::MidiMessage::noteOn(1, n, 0.5f), t++);
  return midi;
}

TEST(HostEventsReceiver, eventsFromTheAudioThreadArriveOnTheMessageThreadInPostingOrder) {
  HostEventsReceiver receiver;
  Recorder delegate;
  receiver.delegate = &delegate;
  std::vector<bool> emptied;
  std::thread audio([&] {
    auto first = notes({60, 61});
    receiver.hostHasSentMidi(first);
    // Read straight after the call: the receiver has to empty the host's buffer at once, not upon
    // delivery.
    emptied.push_back(first.isEmpty());
    receiver.hostHasSetStateInformation("ab", 2);
    auto second = notes({62});
    receiver.hostHasSentMidi(second);
    juce::MidiBuffer none;
    receiver.hostHasSentMidi(none);  // nothing to carry: no event
  });
  // Joining first proves that the log is empty because nothing has pumped the message loop, not
  // because the thread is still busy. It also makes reading emptied free of a race.
  audio.join();
  EXPECT_EQ(emptied, std::vector<bool>{true});
  EXPECT_TRUE(delegate.log.empty());
  ASSERT_TRUE(coretest::pumpUntil([&] { return delegate.log.size() == 4; }));
  EXPECT_EQ(delegate.log, (std::vector<std::string>{"midi 60", "midi 61", "state ab", "midi 62"}));
  EXPECT_EQ(delegate.onMessageThread, std::vector<bool>(4, true));
}

TEST(HostEventsReceiver, postingOnTheMessageThreadDeliversEverythingWaitingBeforeItReturns) {
  HostEventsReceiver receiver;
  Recorder delegate;
  receiver.delegate = &delegate;
  std::vector<std::string> log;
  std::thread audio([&] { receiver.post(new Marked(log, "early")); });
  audio.join();
  receiver.post(new Marked(log, "late"));
  // Both queued notices come before either delivery, and the event that was already waiting is
  // delivered ahead of the one just posted.
  EXPECT_EQ(log, (std::vector<std::string>{"queued early", "queued late", "delivered early", "delivered late"}));
}

TEST(HostEventsReceiver, offlineTheAudioThreadDeliversItselfAndWithoutDelegateEventsAreOnlyDeleted) {
  juce::AudioProcessorGraph offlineProcessor;  // any processor will do
  offlineProcessor.setNonRealtime(true);
  HostEventsReceiver receiver;
  receiver.processor = &offlineProcessor;
  Recorder delegate;
  receiver.delegate = &delegate;
  std::thread audio([&] {
    auto midi = notes({70});
    receiver.hostHasSentMidi(midi);
  });
  audio.join();
  // Nothing was pumped, so the delivery must have happened on the audio thread itself, as the
  // recorded flag confirms.
  ASSERT_EQ(delegate.log.size(), 1u);
  EXPECT_FALSE(delegate.onMessageThread[0]);

  receiver.delegate = nullptr;
  std::vector<std::string> log;
  bool deleted = false;
  // Without a delegate neither eventQueued nor deliver may run, yet the event must be deleted
  // before post returns.
  receiver.post(new Marked(log, "orphan", &deleted));
  EXPECT_TRUE(deleted);
  EXPECT_TRUE(log.empty());
}

TEST(HostEventsReceiver, undeliveredEventsAreDeletedWithTheReceiver) {
  // Declared outside the receiver's scope because the event's destructor still writes to the flag
  // while the receiver is being destroyed.
  std::vector<std::string> log;
  bool deleted = false;
  {
    HostEventsReceiver receiver;
    std::thread audio([&] { receiver.post(new Marked(log, "pending", &deleted)); });
    audio.join();
  }
  EXPECT_TRUE(deleted);
  EXPECT_TRUE(log.empty());
}

// One object takes the callbacks of all four interfaces, so a single log shows their order
// relative to each other.
struct Forwarded : rk::AsapParameterForwarder::Target, rk::AsapMidiForwarder::Target,
                   rk::ProcessorFormatWatcher::Listener, rk::PlayHeadWatcher::Listener {
  std::vector<std::string> log;
  void parameterChanged(int index, float value) override {
    log.push_back("p" + std::to_string(index) + "=" + juce::String(value).toStdString());
  }
  void handleMidiMessage(const juce::MidiMessage& m) override { log.push_back("n" + std::to_string(m.getNoteNumber())); }
  void formatChanged(const juce::AudioProcessor&, bool layoutChanged) override {
    log.push_back(layoutChanged ? "layout" : "rate");
  }
  void formatChangedAsync() override { log.push_back("formatAsync"); }
  void positionChanged(double wholeNotes) override { log.push_back("pos " + juce::String(wholeNotes).toStdString()); }
  void tempoChanged(float bpm) override { log.push_back("bpm " + juce::String(bpm).toStdString()); }
  void positionChangedAsync() override { log.push_back("posAsync"); }
  void tempoChangedAsync() override { log.push_back("bpmAsync"); }
};

TEST(AsapForwarders, eachForwardsInOrderOnTheMessageThread) {
  Forwarded target;
  rk::AsapParameterForwarder parameters;
  parameters.post(1, 0.5f);  // no target yet: dropped
  parameters.setTarget(&target);
  std::thread audio([&] {
    parameters.post(2, 0.25f);
    parameters.post(3, 1.0f);
  });
  audio.join();
  // Waiting for exactly two entries also shows that the value posted before setTarget was not kept
  // for later.
  ASSERT_TRUE(coretest::pumpUntil([&] { return target.log.size() == 2; }));
  EXPECT_EQ(target.log, (std::vector<std::string>{"p2=0.25", "p3=1"}));

  target.log.clear();
  rk::AsapMidiForwarder midi;
  midi.setTarget(&target);
  midi.post(notes({50, 51}), 16);
  EXPECT_EQ(target.log, (std::vector<std::string>{"n50", "n51"}));

  target.log.clear();
  juce::AudioProcessorGraph watched;
  watched.setPlayConfigDetails(2, 2, 48000.0, 64);
  rk::ProcessorFormatWatcher format;
  format.setListener(&target);
  // The first check reports a layout change and no separate rate change. The second finds nothing
  // new and adds nothing, and the move to 44100 then counts as a rate change only.
  format.check(watched);
  format.check(watched);
  watched.setRateAndBufferSizeDetails(44100.0, 64);
  format.check(watched);
  EXPECT_EQ(target.log, (std::vector<std::string>{"layout", "formatAsync", "rate", "formatAsync"}));

  target.log.clear();
  coretest::FakePlayHead head;
  head.playing = true;
  // Two quarter notes are half a whole note, hence "pos 0.5" below.
  head.ppq = 2.0;
  head.bpm = 90.0;
  watched.setPlayHead(&head);
  rk::PlayHeadWatcher playHead;
  playHead.setListener(&target);
  playHead.check(watched);
  playHead.check(watched);
  // The direct callbacks come first, position before tempo; the async ones follow with tempo
  // before position. The repeated check adds no entry.
  EXPECT_EQ(target.log, (std::vector<std::string>{"pos 0.5", "bpm 90", "bpmAsync", "posAsync"}));
}

}  // namespace
