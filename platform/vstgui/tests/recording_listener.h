#pragma once
// A control listener that records what the controls told it.
#include <vector>

#include "platform/vstgui/control.h"

struct RecordingListener : VSTGUI::CControlListener {
  std::vector<float> values;
  int begins = 0, ends = 0;
  void valueChanged(VSTGUI::CControl* c) override { values.push_back(c->getValue()); }
  void controlBeginEdit(VSTGUI::CControl*) override { ++begins; }
  void controlEndEdit(VSTGUI::CControl*) override { ++ends; }
};
