#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

#include "framework/gui/widgets/hit_area.h"

namespace rk {

// A text button whose mouse hits are restricted like the sprite widgets', and which can
// be built from a settings record.
class RichTextButton : public juce::TextButton, public SettableHitArea {
 public:
  struct Settings {
    bool clickTogglesState = false;
    juce::LookAndFeel* lookAndFeel = nullptr;  // shared, never owned
    int radioGroupId = 0;
    std::map<int, juce::Colour> colours;
    juce::NamedValueSet properties;
  };

  RichTextButton(const juce::String& name, const juce::String& text);
  RichTextButton(const juce::String& name, const Settings& settings);

  // The caller owns the result.
  static RichTextButton* create(const juce::String& name, const Settings& settings);

  bool hitTest(int x, int y) override;
};

}  // namespace rk
