#pragma once
// A list-box model that forwards to a delegate, passing itself so one delegate can
// serve several lists, and that adds what JUCE's model lacks: a second left click on
// the row clicked last, reported only when no double-click follows it.

#include <juce_gui_basics/juce_gui_basics.h>

namespace rk {

class ListBoxModelProxy : public juce::ListBoxModel, private juce::Timer {
 public:
  class Delegate {
   public:
    virtual ~Delegate() = default;
    virtual int getNumRows(ListBoxModelProxy* proxy) = 0;
    virtual void paintListBoxItem(ListBoxModelProxy* proxy, int row, juce::Graphics& g, int width, int height,
                                  bool selected) = 0;
    virtual void selectedRowsChanged(ListBoxModelProxy*, int /*lastRowSelected*/) {}
    virtual void backgroundClicked(ListBoxModelProxy*, const juce::MouseEvent&) {}
    virtual void listBoxItemClicked(ListBoxModelProxy*, int /*row*/, const juce::MouseEvent&) {}
    virtual void listBoxItemClickedAgain(ListBoxModelProxy*, int /*row*/) {}
    virtual void listBoxItemDoubleClicked(ListBoxModelProxy*, int /*row*/, const juce::MouseEvent&) {}
    virtual void deleteKeyPressed(ListBoxModelProxy*, int /*lastRowSelected*/) {}
    virtual void returnKeyPressed(ListBoxModelProxy*, int /*lastRowSelected*/) {}
    virtual juce::var getDragSourceDescription(ListBoxModelProxy*, const juce::SparseSet<int>&) { return {}; }
    virtual juce::String getTooltipForRow(ListBoxModelProxy*, int /*row*/) { return {}; }
  };

  ListBoxModelProxy() = default;
  ~ListBoxModelProxy() override;

  // Not owned; set once before the proxy is switched on.
  void setDelegate(Delegate* delegate) { delegate_ = delegate; }
  Delegate* getDelegate() const { return delegate_; }
  // Off, nothing but the row count and painting reaches the delegate (owners switch it on
  // when built and off before tearing down).
  void setActive(bool active);
  bool isActive() const { return active_; }
  int getLastClickedRow() const { return lastClickedRow_; }
  // Whether a second click is waiting to be reported.
  bool isWaitingForSecondClick() const { return isTimerRunning(); }
  // The wait after a second click: the double-click time-out plus 100 ms.
  static int getSecondClickInterval();

  int getNumRows() override;
  void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
  void listBoxItemClicked(int row, const juce::MouseEvent& e) override;
  void listBoxItemDoubleClicked(int row, const juce::MouseEvent& e) override;
  void backgroundClicked(const juce::MouseEvent& e) override;
  void selectedRowsChanged(int lastRowSelected) override;
  void deleteKeyPressed(int lastRowSelected) override;
  void returnKeyPressed(int lastRowSelected) override;
  void listWasScrolled() override;
  juce::var getDragSourceDescription(const juce::SparseSet<int>& rows) override;
  juce::String getTooltipForRow(int row) override;

  // The time-out of the second-click wait (public so tests need not sleep).
  void timerCallback() override;

 private:
  void cancelSecondClick();
  bool isValidRow(int row);

  Delegate* delegate_ = nullptr;
  bool active_ = false;
  int lastClickedRow_ = -1;
};

}  // namespace rk
