/*
 * Checks the container's registry of named nodes together with the JUCE parent and child links,
 * which can differ from each other. The first tests cover paths, lookup and name order, and the
 * next ones cover who deletes a component on removal and destruction, using Tracked to log
 * deletions. The rest cover the setters that work by path, the paint delegate, the properties that
 * bind widgets to parameters, and the labels and editors built from styles. Each test builds its
 * own objects, so no state passes between them.
 */
#include <gtest/gtest.h>

#include "framework/gui/editor/component_container.h"
#include "framework/gui/editor/component_properties.h"
#include "framework/gui/widgets/hacked_text_editor.h"

namespace {

using rk::ComponentContainer;

// Counts its own deletions so tests see which components a container deleted.
struct Tracked : juce::Component {
  // The log is kept by reference, so the vector must outlive each component that writes to it.
  Tracked(const juce::String& name, std::vector<juce::String>& log) : juce::Component(name), log_(log) {}
  ~Tracked() override { log_.push_back(getName()); }
  std::vector<juce::String>& log_;
};

class ComponentContainerTest : public ::testing::Test {
 protected:
  // JUCE's GUI has to be initialised before components are made. As a fixture member this outlives
  // the locals of a test body, so they are destroyed while JUCE is still running.
  juce::ScopedJuceInitialiser_GUI gui;
};

TEST_F(ComponentContainerTest, pathsNameTheNodesFromTheRoot) {
  ComponentContainer c("panel", true, true);
  auto* buttons = new juce::Component("buttons");
  auto* ok = new juce::TextButton("ok");
  // The result is false when the component was registered; pathEdgeCases shows true for a refused
  // one.
  EXPECT_FALSE(c.addComponent(buttons, true));
  EXPECT_FALSE(c.addComponent(ok, true, "buttons"));
  EXPECT_EQ(ComponentContainer::getComponentPath(*buttons), "buttons");
  EXPECT_EQ(ComponentContainer::getComponentPath(*ok), "buttons/ok");
  EXPECT_EQ(ok->getParentComponent(), buttons);
  EXPECT_EQ(c.findComponent("buttons/ok"), ok);
  EXPECT_EQ(c.findComponent<juce::Button>("buttons/ok"), ok);
  EXPECT_EQ(c.findComponent<juce::Slider>("buttons/ok"), nullptr);
  // Starts as a non-null dummy, never dereferenced, so the nullptr check below proves that the
  // failed lookup cleared it.
  juce::Label* label = reinterpret_cast<juce::Label*>(1);
  EXPECT_FALSE(c.findComponent("buttons/ok", label));
  EXPECT_EQ(label, nullptr);
  EXPECT_EQ(c.findComponent(""), nullptr);
  // Lookup starts at the root and does not search deeper levels, so a nested component needs its
  // full path.
  EXPECT_EQ(c.findComponent("ok"), nullptr);
}

TEST_F(ComponentContainerTest, pathEdgeCases) {
  ComponentContainer c("panel", true, true);
  auto* slashed = new juce::Component("a/b");
  c.addComponent(slashed, true);
  EXPECT_EQ(ComponentContainer::getComponentPath(*slashed), "a/b");
  EXPECT_EQ(c.findComponent("a/b"), nullptr);  // the lookup walks two levels

  auto* first = new juce::Component("twin");
  // Refused registration: a JUCE child, still owned by the caller.
  auto second = std::make_unique<juce::Component>("twin");
  EXPECT_FALSE(c.addComponent(first, true));
  // A second sibling with the same name is refused and the first keeps the path. The unique_ptr is
  // declared after the container, so the refused component is destroyed first and detaches itself
  // from its parent.
  EXPECT_TRUE(c.addComponent(second.get(), true));
  EXPECT_EQ(second->getParentComponent(), &c);
  EXPECT_EQ(c.findComponent("twin"), first);

  // x//y looks for a child with an empty name under x.
  auto* x = new juce::Component("x");
  c.addComponent(x, true);
  auto* unnamed = new juce::Component();
  c.addComponent(unnamed, true, "x");
  auto* y = new juce::Component("y");
  // The empty-named node is only reachable through a path with an empty name in it.
  EXPECT_EQ(c.getRootNode().findChild("x/"), c.getRootNode().getChild("x")->getChild(""));
  // The node tree and the JUCE component tree are linked separately here, because addChild on a
  // node does not go through the container's addComponent.
  c.getRootNode().getChild("x")->getChild("")->addChild(y);
  unnamed->addChildComponent(y);
  EXPECT_EQ(c.findComponent("x//y"), y);
  EXPECT_EQ(ComponentContainer::getComponentPath(*y), "x//y");
}

TEST_F(ComponentContainerTest, findDescendantSearchesChildrenInNameOrder) {
  ComponentContainer c("panel", true, true);
  // Adding zeta first makes the test tell name order from insertion order.
  for (const char* name : {"zeta", "alpha"}) c.addComponent(new juce::Component(name), true);
  auto* inZeta = new juce::Component("slot");
  auto* inAlpha = new juce::Component("slot");
  c.addComponent(inZeta, true, "zeta");
  c.addComponent(inAlpha, true, "alpha");
  // Both branches hold a "slot", and the one under alpha wins because alpha is searched before
  // zeta.
  EXPECT_EQ(c.getRootNode().findDescendant("slot")->getComponent(), inAlpha);
  EXPECT_EQ(c.getRootNode().getChildNames().joinIntoString(","), "alpha,zeta");
  // Unlike findDescendant, findChild follows a path from its node, and the root has no direct
  // child called slot.
  EXPECT_EQ(c.getRootNode().findChild("slot"), nullptr);
}

TEST_F(ComponentContainerTest, removeHandsBackOrDeletes) {
  std::vector<juce::String> deleted;
  ComponentContainer c("panel", true, true);
  auto* group = new Tracked("group", deleted);
  auto* inner = new Tracked("inner", deleted);
  auto* loose = new Tracked("loose", deleted);
  c.addComponent(group, true);
  c.addComponent(inner, true, "group");
  c.addComponent(loose, true);

  // With both flags false the component comes back alive, detached from its parent and without a
  // path, and the test must delete it.
  juce::Component* back = c.removeComponent("loose", false, false);
  EXPECT_EQ(back, loose);
  EXPECT_EQ(loose->getParentComponent(), nullptr);
  EXPECT_TRUE(ComponentContainer::getComponentPath(*loose).isEmpty());
  EXPECT_EQ(c.removeComponent("nothing", true, true), nullptr);

  // With both flags true nothing is handed back, and the log shows that the child went before its
  // parent.
  EXPECT_EQ(c.removeComponent(group, true, true), nullptr);
  EXPECT_EQ(deleted, (std::vector<juce::String>{"inner", "group"}));
  EXPECT_EQ(c.findComponent("group"), nullptr);
  delete back;
}

TEST_F(ComponentContainerTest, destructionDeletesDeeperComponentsFirstOnlyWhenAsked) {
  std::vector<juce::String> deleted;
  {
    // The inner block ends the container's life before the check, while the log outside it
    // survives to be read.
    ComponentContainer c("panel", true, true);
    c.addComponent(new Tracked("a", deleted), true);
    c.addComponent(new Tracked("b", deleted), true);
    c.addComponent(new Tracked("b1", deleted), true, "b");
  }
  // The nested b1 goes before its parent b, and b goes before a, the reverse of the order in which
  // they were added.
  EXPECT_EQ(deleted, (std::vector<juce::String>{"b1", "b", "a"}));

  deleted.clear();
  auto* kept = new Tracked("kept", deleted);
  {
    ComponentContainer c("panel", false, false);
    c.addComponent(kept, true);
    // Detaches only the JUCE child, not the registered node, so the path is still "kept" after the
    // container has gone. The test owns the component and deletes it.
    c.removeChildComponent(kept);
  }
  EXPECT_TRUE(deleted.empty());
  EXPECT_EQ(ComponentContainer::getComponentPath(*kept), "kept");
  delete kept;
}

TEST_F(ComponentContainerTest, convenienceSetters) {
  ComponentContainer c("panel", true, true);
  auto* slider = new juce::Slider("s");
  slider->setRange(0.0, 1.0);
  c.addComponent(slider, true);
  auto* label = new juce::Label("l");
  c.addComponent(label, true);
  auto* button = new juce::ToggleButton("t");
  c.addComponent(button, false);

  c.setSliderNumSteps("s", 5);
  // Five states over the range 0 to 1 leave four gaps, so the interval is 1 / (5 - 1) = 0.25.
  EXPECT_DOUBLE_EQ(slider->getInterval(), 0.25);
  c.setSliderNumSteps("s", 1);  // one state: continuous, no division by zero
  EXPECT_DOUBLE_EQ(slider->getInterval(), 0.0);
  // Zero states are treated like one and also give a continuous slider.
  c.setSliderNumSteps("s", 0);
  EXPECT_DOUBLE_EQ(slider->getInterval(), 0.0);
  c.setSliderValue("s", 0.5, juce::dontSendNotification);
  EXPECT_DOUBLE_EQ(slider->getValue(), 0.5);
  c.setLabelText("l", "hi", juce::dontSendNotification);
  EXPECT_EQ(label->getText(), "hi");
  c.setButtonToggleState("t", true, juce::dontSendNotification);
  EXPECT_TRUE(button->getToggleState());
  c.setComponentVisible("t", true);
  EXPECT_TRUE(button->isVisible());
  c.setComponentEnabled("l", false);
  EXPECT_FALSE(label->isEnabled());
  c.setLabelText("s", "not a label", juce::dontSendNotification);  // wrong kind: ignored
  // An unknown path has to be ignored; there is nothing to assert beyond the call returning
  // normally.
  c.setSliderValue("missing", 1.0, juce::dontSendNotification);
}

TEST_F(ComponentContainerTest, paintDelegateTakesOverPainting) {
  struct Red : rk::PaintableWithDelegate::Delegate {
    void paint(juce::Component&, juce::Graphics& g) override { g.fillAll(juce::Colours::red); }
  } red;
  ComponentContainer c("panel", true, true);
  c.setSize(4, 4);
  // Without a delegate the container paints nothing, so the snapshot stays transparent; this is
  // the baseline for the red pixel below.
  juce::Image plain = c.createComponentSnapshot(c.getLocalBounds());
  EXPECT_EQ(plain.getPixelAt(1, 1).getAlpha(), 0);
  // The delegate is a plain pointer, and it is declared before the container so that it outlives
  // it.
  c.delegate = &red;
  juce::Image painted = c.createComponentSnapshot(c.getLocalBounds());
  EXPECT_EQ(painted.getPixelAt(1, 1).getARGB(), juce::Colours::red.getARGB());
}

TEST_F(ComponentContainerTest, propertiesBindWidgets) {
  juce::Component w;
  rk::ParameterAddress address;
  // Sets the name alone, to show that half an address is not accepted.
  w.getProperties().set("rk_parameterName", "gain");
  EXPECT_FALSE(rk::getComponentParameterAddress(address, w));  // the handle is missing
  rk::setComponentParameterAddress({7, "gain"}, w);
  ASSERT_TRUE(rk::getComponentParameterAddress(address, w));
  EXPECT_TRUE(address == rk::ParameterAddress(7, "gain"));

  juce::String type = "untouched";
  // A failed read leaves the output as it was, unlike findComponent with a label pointer, which
  // resets it to nullptr.
  EXPECT_FALSE(rk::getComponentControlType(type, w));
  EXPECT_EQ(type, "untouched");
  rk::setComponentControlType("slider", w);
  EXPECT_TRUE(rk::getComponentControlType(type, w));
  EXPECT_EQ(type, "slider");
  // The start value differs from the stored 3, so the check fails if the read does not write its
  // output.
  int index = -5;
  rk::setComponentRadioIndex(3, w);
  EXPECT_TRUE(rk::getComponentRadioIndex(index, w));
  EXPECT_EQ(index, 3);
  float value = 0;
  rk::setComponentEventValue(0.25f, w);
  EXPECT_TRUE(rk::getComponentEventValue(value, w));
  EXPECT_FLOAT_EQ(value, 0.25f);

  // The key joins type, handle and name with semicolons; a radio key has a fixed prefix in place
  // of the type and ends with the index.
  EXPECT_EQ(rk::makeControlKey("slider", {7, "gain"}), "slider;7;gain");
  EXPECT_EQ(rk::makeRadioKey({7, "mode"}, 2), "pRadio;7;mode;2");

  // A component without an id counts as -1, while a null component matches not even that. Once 12
  // is set, -1 no longer matches.
  EXPECT_TRUE(rk::hasModalId(&w, -1));
  EXPECT_FALSE(rk::hasModalId(nullptr, -1));
  rk::setModalId(w, 12);
  EXPECT_TRUE(rk::hasModalId(&w, 12));
  EXPECT_FALSE(rk::hasModalId(&w, -1));
}

TEST_F(ComponentContainerTest, labelsFromStyles) {
  rk::TextStyle style;
  // The overload without a text argument uses "cap" as the name only, so the label's text is
  // empty. The unique_ptr takes ownership of the returned label.
  std::unique_ptr<juce::Label> plain(rk::createLabel("cap", style));
  EXPECT_EQ(plain->getJustificationType().getFlags(), juce::Justification::centredLeft);
  // Both start as true so that the false results must come from the label.
  bool self = true, children = true;
  plain->getInterceptsMouseClicks(self, children);
  EXPECT_FALSE(self);
  EXPECT_FALSE(children);
  EXPECT_TRUE(plain->getText().isEmpty());

  style.justification = juce::Justification::centredRight;
  // Four different sides would reveal any that were swapped on the way to the label.
  style.border = juce::BorderSize<int>(1, 2, 3, 4);
  style.minimumHorizontalScale = 0.5f;
  style.colours[juce::Label::textColourId] = juce::Colours::blue;
  style.interceptsMouseClicks = true;
  std::unique_ptr<juce::Label> styled(rk::createLabel("cap", "Name:", style));
  EXPECT_EQ(styled->getText(), "Name:");
  EXPECT_EQ(styled->getJustificationType().getFlags(), juce::Justification::centredRight);
  EXPECT_EQ(styled->getBorderSize(), juce::BorderSize<int>(1, 2, 3, 4));
  EXPECT_FLOAT_EQ(styled->getMinimumHorizontalScale(), 0.5f);
  EXPECT_EQ(styled->findColour(juce::Label::textColourId), juce::Colours::blue);
  // Both variables are still false from the first label, so true can only come from this call.
  styled->getInterceptsMouseClicks(self, children);
  EXPECT_TRUE(self && children);
}

TEST_F(ComponentContainerTest, textEditorsFromStyles) {
  rk::TextEditorStyle style;
  style.passwordCharacter = '*';
  style.font = juce::Font(13.0f);
  style.border = juce::BorderSize<int>(2);
  style.colours[juce::TextEditor::textColourId] = juce::Colours::red;
  std::unique_ptr<juce::TextEditor> editor(rk::createTextEditor("field", style));
  // This test program is no host with special needs: the framework's own editor.
  EXPECT_NE(dynamic_cast<rk::HackedTextEditor1*>(editor.get()), nullptr);
  EXPECT_EQ(editor->getName(), "field");
  // The cast gives both sides the same character type for the comparison.
  EXPECT_EQ(editor->getPasswordCharacter(), static_cast<juce::juce_wchar>('*'));
  EXPECT_EQ(editor->getBorder(), juce::BorderSize<int>(2));
  EXPECT_EQ(editor->findColour(juce::TextEditor::textColourId), juce::Colours::red);
  EXPECT_FLOAT_EQ(editor->getFont().getHeight(), 13.0f);
}

}  // namespace
