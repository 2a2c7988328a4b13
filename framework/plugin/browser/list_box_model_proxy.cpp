/*
 * Passes list-box events on to the delegate and times repeated clicks. A left click on the row
 * clicked last starts a one-shot wait. A double-click, selection change, key press, scroll or drag
 * ends that wait; if none comes, timerCallback reports the click.
 */
#include "framework/plugin/browser/list_box_model_proxy.h"

namespace rk {

ListBoxModelProxy::~ListBoxModelProxy() { stopTimer(); }

int ListBoxModelProxy::getSecondClickInterval() { return juce::MouseEvent::getDoubleClickTimeout() + 100; }

void ListBoxModelProxy::setActive(bool active) {
  // Without this, switching off and on again within the wait would still report the old click.
  if (active != active_) cancelSecondClick();
  active_ = active;
}

void ListBoxModelProxy::cancelSecondClick() {
  stopTimer();
  lastClickedRow_ = -1;
}

bool ListBoxModelProxy::isValidRow(int row) {
  // Unsigned, so that -1 fails as well.
  return static_cast<unsigned>(row) < static_cast<unsigned>(getNumRows());
}

int ListBoxModelProxy::getNumRows() { return delegate_ != nullptr ? delegate_->getNumRows(this) : 0; }

void ListBoxModelProxy::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) {
  if (delegate_ != nullptr && isValidRow(row)) delegate_->paintListBoxItem(this, row, g, width, height, selected);
}

void ListBoxModelProxy::listBoxItemClicked(int row, const juce::MouseEvent& e) {
  if (!active_) return;
  if (delegate_ != nullptr) delegate_->listBoxItemClicked(this, row, e);
  // Another button breaks the sequence. A wait already running then finds row -1 in timerCallback
  // and reports nothing.
  if (!e.mods.isLeftButtonDown()) {
    lastClickedRow_ = -1;
    return;
  }
  // JUCE reports a changed selection before the click, which resets lastClickedRow_, so the click
  // that selects a row does not count as its second. Clicks on rows 4 and 4 start the wait, clicks
  // on 4 and 5 do not.
  if (row == lastClickedRow_) startTimer(getSecondClickInterval());
  lastClickedRow_ = row;
}

void ListBoxModelProxy::listBoxItemDoubleClicked(int row, const juce::MouseEvent& e) {
  // The second press of the pair has already come through listBoxItemClicked and may have started
  // the wait.
  stopTimer();
  lastClickedRow_ = row;
  if (active_ && delegate_ != nullptr) delegate_->listBoxItemDoubleClicked(this, row, e);
}

void ListBoxModelProxy::backgroundClicked(const juce::MouseEvent& e) {
  cancelSecondClick();
  if (active_ && delegate_ != nullptr) delegate_->backgroundClicked(this, e);
}

void ListBoxModelProxy::selectedRowsChanged(int lastRowSelected) {
  cancelSecondClick();
  if (active_ && delegate_ != nullptr) delegate_->selectedRowsChanged(this, lastRowSelected);
}

void ListBoxModelProxy::deleteKeyPressed(int lastRowSelected) {
  cancelSecondClick();
  if (active_ && delegate_ != nullptr) delegate_->deleteKeyPressed(this, lastRowSelected);
}

void ListBoxModelProxy::returnKeyPressed(int lastRowSelected) {
  cancelSecondClick();
  if (active_ && delegate_ != nullptr) delegate_->returnKeyPressed(this, lastRowSelected);
}

void ListBoxModelProxy::listWasScrolled() { cancelSecondClick(); }

juce::var ListBoxModelProxy::getDragSourceDescription(const juce::SparseSet<int>& rows) {
  cancelSecondClick();
  if (active_ && delegate_ != nullptr) return delegate_->getDragSourceDescription(this, rows);
  return {};
}

juce::String ListBoxModelProxy::getTooltipForRow(int row) {
  if (active_ && delegate_ != nullptr) return delegate_->getTooltipForRow(this, row);
  return {};
}

void ListBoxModelProxy::timerCallback() {
  // A juce::Timer repeats until stopped. Stopping it first makes the wait one-shot, even if the
  // delegate opens a modal editor that keeps the message loop running.
  stopTimer();
  if (!active_ || delegate_ == nullptr) return;
  if (isValidRow(lastClickedRow_)) delegate_->listBoxItemClickedAgain(this, lastClickedRow_);
}

}  // namespace rk
