#pragma once
// A developer tool for laying out skinned editors at run time: a pick button that,
// dragged over any component and released, opens an inspector window beside it. The
// panel shows and edits the component's name, bounds, look-and-feel and label font,
// computes sprite anchor points, copies ready-to-paste text and takes PNG snapshots.

#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/gui/editor/component_container.h"
#include "framework/gui/widgets/pro_slider.h"

namespace rk {

class StuffRepository;

class DraggableComponentInspector : public juce::Component {
 public:
  DraggableComponentInspector() = default;
  void paint(juce::Graphics& g) override;
  void mouseDown(const juce::MouseEvent& e) override;
  void mouseUp(const juce::MouseEvent& e) override;
  bool isPicking() const { return picking; }

 private:
  bool picking = false;
};

class ComponentInspectorWindow : public juce::DocumentWindow {
 public:
  explicit ComponentInspectorWindow(const juce::String& title);
  ~ComponentInspectorWindow() override;
  void closeButtonPressed() override;
};

// The font chooser of the panel.
struct InspectorItem {
  InspectorItem();
  ~InspectorItem();

  juce::int32 fontIndex = -1;
  float fontHeight = 10.0f;
  std::unique_ptr<juce::Label> fontCaption;
  std::unique_ptr<juce::TextButton> fontButton;
  std::unique_ptr<juce::TextButton> fontPreviousButton;
  std::unique_ptr<juce::TextButton> fontNextButton;
  std::unique_ptr<juce::TextButton> fontWriteButton;
  std::unique_ptr<ProSlider> fontHeightSlider;
};

class ComponentInspectorPanel : public ComponentContainer,
                                public juce::ComponentListener,
                                public juce::Slider::Listener,
                                public juce::ComboBox::Listener,
                                public juce::Button::Listener {
 public:
  explicit ComponentInspectorPanel(const juce::String& componentName);
  ~ComponentInspectorPanel() override;

  // The process's resource repository, whose typefaces and look-and-feels the panel
  // offers; the product sets it once at start-up. Null offers none.
  static void setStuffRepository(StuffRepository* repository);
  static StuffRepository* getStuffRepository();

  void setInspectedComponent(juce::Component* component);
  juce::Component* getInspectedComponent() const { return inspected.getComponent(); }
  void refresh();

  void componentMovedOrResized(juce::Component&, bool wasMoved, bool wasResized) override;
  void sliderValueChanged(juce::Slider* slider) override;
  void comboBoxChanged(juce::ComboBox* box) override;
  void buttonClicked(juce::Button* button) override;

  // Picks a font of the shared list for a label under inspection.
  void chooseFont(int index, float height);
  int getFontIndex() const { return fontGroup.fontIndex; }
  static int getNumListedFonts();
  static juce::Font getListedFont(int index);

  // The file name a baked font gets: "<typeface> <style>.bin", made legal.
  static juce::String bakedFontFileName(const juce::String& typefaceName, const juce::String& style);

 protected:
  // Shows a pop-up menu at a button and answers the chosen item id (0: none). Tests
  // script the choice here.
  virtual int showMenu(juce::PopupMenu& menu, juce::Component& target);

 private:
  void writeFont();
  void takeSnapshot();

  juce::Component::SafePointer<juce::Component> inspected;
  InspectorItem fontGroup;
};

}  // namespace rk
