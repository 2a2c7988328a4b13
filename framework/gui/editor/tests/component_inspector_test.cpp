/*
 * Drives the inspector panel through child controls looked up by name, and checks what reaches the
 * inspected component, the settings file and the desktop folder. The fixture redirects HOME and
 * XDG_CONFIG_HOME to a temporary folder before it starts JUCE, so the panels work with files of
 * their own. Slider and combo box edits are delivered synchronously, while button clicks are
 * posted as messages and take effect once pump() has run the message loop. The picking test needs
 * a real window and pointer and is skipped when the display can't be prepared.
 */
#include <gtest/gtest.h>

#include "framework/gui/editor/component_inspector.h"
#include "framework/gui/resources/sprite_images.h"
#include "framework/gui/widgets/sprite_look_and_feels.h"
#include "tests/support/temp_folder.h"
#include "tests/support/x11_atoms.h"

namespace {

using rk::ComponentInspectorPanel;

// Member order matters here. home is built first because both environment entries read its path,
// and gui comes last so that JUCE starts with the new environment already in place and shuts down
// before it goes away.
class ComponentInspectorTest : public ::testing::Test {
 protected:
  void pump(int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }
  testsupport::TempFolder home;
  testsupport::ScopedEnv homeEnv{"HOME", home.path().c_str()};
  testsupport::ScopedEnv desktopEnv{"XDG_CONFIG_HOME", (home / "config").c_str()};
  juce::ScopedJuceInitialiser_GUI gui;
};

// Answers every pop-up menu with a scripted item id.
class ScriptedPanel : public ComponentInspectorPanel {
 public:
  ScriptedPanel() : ComponentInspectorPanel("inspectorPanel") {}
  int nextChoice = 0;
  juce::StringArray lastMenu;

 protected:
  // Takes the place of the blocking pop-up: it records the top-level item texts, then hands back
  // nextChoice as if the user had picked that id.
  int showMenu(juce::PopupMenu& menu, juce::Component&) override {
    lastMenu.clear();
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();) lastMenu.add(it.getItem().text);
    return nextChoice;
  }
};

TEST_F(ComponentInspectorTest, panelLaysOutItsCellsWithTheSolver) {
  ComponentInspectorPanel panel("inspectorPanel");
  EXPECT_EQ(panel.getWidth(), 545);
  EXPECT_EQ(panel.getHeight(), 180);
  struct Cell {
    const char* path;
    juce::Rectangle<int> bounds;
  };
  // The expected bounds form a grid with 5-pixel gaps. Rows start at 5 and step by 25, so the last
  // one ends at 155 + 20 and the margin makes 180. Four 80-pixel columns start at 150, so a
  // full-width cell is 4 * 80 + 3 * 5 = 335 and a half-width one 80 + 5 + 80 = 165.
  const Cell cells[] = {
      {"nameCaption", {5, 5, 140, 20}},           {"nameDisplay", {150, 5, 335, 20}},
      {"copyNameButton", {490, 5, 50, 20}},       {"xSlider", {150, 30, 80, 20}},
      {"ySlider", {235, 30, 80, 20}},             {"widthSlider", {320, 30, 80, 20}},
      {"heightSlider", {405, 30, 80, 20}},        {"lafCombo", {150, 55, 335, 20}},
      {"anchorCombo", {150, 105, 165, 20}},       {"anchorPointDisplay", {320, 105, 165, 20}},
      {"copyAnchorButton", {490, 105, 50, 20}},   {"inspectChildButton", {150, 130, 165, 20}},
      {"inspectParentButton", {320, 130, 165, 20}}, {"utilitiesCaption", {5, 155, 140, 20}},
      {"snapshotButton", {150, 155, 335, 20}},
  };
  for (const Cell& c : cells) {
    juce::Component* w = panel.findComponent(c.path);
    // A fatal check, since the next line dereferences w.
    ASSERT_NE(w, nullptr) << c.path;
    EXPECT_EQ(w->getBounds(), c.bounds) << c.path;
  }
  // The font row: square arrows ending at the width column, the chooser before them.
  juce::Component* next = nullptr;
  juce::Component* previous = nullptr;
  juce::Component* chooser = nullptr;
  for (auto* child : panel.getChildren()) {
    if (child->getName() == "fontNextButton") next = child;
    if (child->getName() == "fontPreviousButton") previous = child;
    if (child->getName() == "fontButton") chooser = child;
  }
  ASSERT_TRUE(next && previous && chooser);
  // The font row has no gaps: the chooser covers 150 to 360, the arrows 360 to 380 and 380 to 400,
  // and 400 is also where widthSlider ends (320 + 80).
  EXPECT_EQ(next->getBounds(), juce::Rectangle<int>(380, 80, 20, 20));
  EXPECT_EQ(previous->getBounds(), juce::Rectangle<int>(360, 80, 20, 20));
  EXPECT_EQ(chooser->getBounds(), juce::Rectangle<int>(150, 80, 210, 20));
  EXPECT_EQ(panel.findComponent<juce::Label>("anchorCaption")->getText(), "SpriteFrames anchor:");
  EXPECT_EQ(panel.findComponent<juce::Label>("anchorCaption")->getJustificationType().getFlags(),
            juce::Justification::centredRight);
}

TEST_F(ComponentInspectorTest, editsFollowTheInspectedComponent) {
  juce::Component parent("parent");
  parent.setBounds(0, 0, 400, 300);
  juce::Label target("target", "Hi");
  target.setBounds(10, 20, 100, 30);
  parent.addAndMakeVisible(target);
  juce::Component grandchild("inner");
  target.addAndMakeVisible(grandchild);

  // Declared after the components it inspects, so it is destroyed before them.
  ScriptedPanel panel;
  panel.setInspectedComponent(&target);
  EXPECT_EQ(panel.findComponent<juce::TextEditor>("nameDisplay")->getText(), "target");
  auto* x = panel.findComponent<juce::Slider>("xSlider");
  EXPECT_EQ(x->getValue(), 10.0);
  // The synchronous notification runs the slider's listeners before setValue returns, so the
  // target can be read on the next line without pumping messages.
  x->setValue(42.0, juce::sendNotificationSync);
  EXPECT_EQ(target.getX(), 42);
  panel.findComponent<juce::Slider>("heightSlider")->setValue(50000.0, juce::sendNotificationSync);
  EXPECT_EQ(target.getHeight(), 10000);  // the range stops at 10000
  target.setBounds(1, 2, 3, 4);          // a move from elsewhere is shown at once
  EXPECT_EQ(panel.findComponent<juce::Slider>("widthSlider")->getValue(), 3.0);

  EXPECT_TRUE(panel.findComponent("inspectChildButton")->isEnabled());
  // Item id 1 selects the only entry, because target has a single child.
  panel.nextChoice = 1;
  panel.findComponent<juce::Button>("inspectChildButton")->triggerClick();
  // triggerClick only posts a message; the menu and the change of component happen while the loop
  // runs.
  pump(50);
  EXPECT_EQ(panel.lastMenu, juce::StringArray("inner"));
  EXPECT_EQ(panel.getInspectedComponent(), &grandchild);
  // The inner component has no children of its own, so there is nothing further down to inspect.
  EXPECT_FALSE(panel.findComponent("inspectChildButton")->isEnabled());
  panel.findComponent<juce::Button>("inspectParentButton")->triggerClick();
  pump(50);
  EXPECT_EQ(panel.getInspectedComponent(), &target);

  // The font list depends on the machine, and index 1 exists only when at least two fonts are
  // listed.
  if (ComponentInspectorPanel::getNumListedFonts() > 1) {
    panel.chooseFont(1, 25.0f);
    EXPECT_EQ(target.getFont().getTypefaceName(), ComponentInspectorPanel::getListedFont(1).getTypefaceName());
    EXPECT_FLOAT_EQ(target.getFont().getHeight(), 25.0f);
  }

  {
    // The component dies at the end of this block while the panel still inspects it. The refresh
    // afterwards has to notice the deletion and show the placeholder text instead of reading the
    // dead object.
    juce::Component doomed("doomed");
    panel.setInspectedComponent(&doomed);
  }
  panel.refresh();
  EXPECT_EQ(panel.findComponent<juce::TextEditor>("nameDisplay")->getText(), "(component deleted!!!)");
}

TEST_F(ComponentInspectorTest, anchorChoiceAndSharedStateOutliveOnePanel) {
  {
    // Two panels are alive at once, so the font list has to survive until both are gone; the count
    // is read again after the block.
    ComponentInspectorPanel first("inspectorPanel");
    ComponentInspectorPanel second("inspectorPanel");
    juce::Component target("t");
    first.setInspectedComponent(&target);
    auto* anchors = first.findComponent<juce::ComboBox>("anchorCombo");
    // The temporary home holds no saved choice yet, so the first entry is selected.
    EXPECT_EQ(anchors->getSelectedItemIndex(), 0);
    anchors->setSelectedId(36, juce::sendNotificationSync);  // "centred"
    EXPECT_GT(ComponentInspectorPanel::getNumListedFonts(), 0);
    // target was declared after both panels and is therefore destroyed before them; first lets go
    // of it while it still exists.
    first.setInspectedComponent(nullptr);
  }
  EXPECT_EQ(ComponentInspectorPanel::getNumListedFonts(), 0);  // the last panel released the list
  const juce::File settings(juce::String(home / ".ComponentInspector"));
  ASSERT_TRUE(settings.existsAsFile());
  EXPECT_TRUE(settings.loadFileAsString().contains("anchor_index"));
  // A new panel has to pick the saved choice up from the file. Index 4 is the list position of the
  // entry whose id is 36.
  ComponentInspectorPanel reopened("inspectorPanel");
  EXPECT_EQ(reopened.findComponent<juce::ComboBox>("anchorCombo")->getSelectedItemIndex(), 4);
  EXPECT_EQ(reopened.findComponent<juce::ComboBox>("anchorCombo")->getText(), "centred");
}

TEST_F(ComponentInspectorTest, spriteAnchorsComeFromTheHitRectangle) {
  rk::SpriteImages images(1);
  // The anchor is measured inside this rectangle and not inside the whole 40 x 40 component.
  images.setHitRectangle({4, 6, 20, 10});
  rk::SpriteLookAndFeel sprite(images);
  juce::Component knob("knob");
  knob.setBounds(100, 200, 40, 40);
  knob.setLookAndFeel(&sprite);
  ComponentInspectorPanel panel("inspectorPanel");
  panel.setInspectedComponent(&knob);
  auto* anchors = panel.findComponent<juce::ComboBox>("anchorCombo");
  auto* point = panel.findComponent<juce::TextEditor>("anchorPointDisplay");
  struct Case {
    int id;
    const char* text;
  };
  // The ids are juce::Justification flags. With the knob at (100, 200), id 9 (left and top) gives
  // 100 + 4 and 200 + 6, id 36 (centred) adds half of 20 x 10 for (114, 211), id 18 (right and
  // bottom) adds all of it, and id 12 (top centre) adds half the width only.
  for (const Case& c : {Case{9, "(104, 206)"}, Case{36, "(114, 211)"}, Case{18, "(124, 216)"}, Case{12, "(114, 206)"}}) {
    anchors->setSelectedId(c.id, juce::sendNotificationSync);
    EXPECT_EQ(point->getText(), c.text) << c.id;
  }
  // Without the sprite look there is no hit rectangle to measure from, so the display has to
  // become empty and not keep the last point.
  knob.setLookAndFeel(nullptr);
  panel.refresh();
  EXPECT_TRUE(point->getText().isEmpty());
}

TEST_F(ComponentInspectorTest, snapshotsNeverOverwrite) {
  juce::Component target("t");
  target.setSize(10, 10);
  ComponentInspectorPanel panel("inspectorPanel");
  panel.setInspectedComponent(&target);
  auto* snap = panel.findComponent<juce::Button>("snapshotButton");
  snap->triggerClick();
  // Lets the first click finish before the second is posted, so the second one meets an existing
  // file and must choose another name.
  pump(20);
  snap->triggerClick();
  pump(20);
  const juce::File desktop = juce::File::getSpecialLocation(juce::File::userDesktopDirectory);
  // Confirms that the redirected environment took effect; the count below then covers only this
  // test's snapshots.
  EXPECT_TRUE(desktop.isAChildOf(juce::File(juce::String(home.path()))));
  EXPECT_EQ(desktop.getNumberOfChildFiles(juce::File::findFiles, "juce_snapshot*.png"), 2);
}

TEST_F(ComponentInspectorTest, bakedFontNamesAreLegalFileNames) {
  EXPECT_EQ(ComponentInspectorPanel::bakedFontFileName("DejaVu Sans", "Bold"), "DejaVu Sans Bold.bin");
  // A slash would turn the name into a path, and a colon or an asterisk is refused by some file
  // systems.
  const juce::String odd = ComponentInspectorPanel::bakedFontFileName("../../etc/x", "a:b*");
  EXPECT_FALSE(odd.containsChar('/'));
  EXPECT_FALSE(odd.containsChar(':'));
  EXPECT_FALSE(odd.containsChar('*'));
}

TEST_F(ComponentInspectorTest, pickingOpensAWindowOnTheInnermostComponent) {
  if (!velmor::test::prepareX11ForJuceWindows()) GTEST_SKIP() << "needs a display";
  // Nested offsets place the knob at 100 + 50 + 20 = 170 on both axes, so its centre is (190, 190)
  // if the window stays where it was put. That point also lies within group and editor, which
  // makes the innermost component the only right answer.
  juce::Component editor("editor");
  editor.setBounds(100, 100, 300, 200);
  juce::Component group("group");
  group.setBounds(50, 50, 150, 100);
  juce::Component knob("knob");
  knob.setBounds(20, 20, 40, 40);
  group.addAndMakeVisible(knob);
  editor.addAndMakeVisible(group);
  rk::DraggableComponentInspector pick;
  pick.setBounds(0, 0, 20, 20);
  editor.addAndMakeVisible(pick);
  editor.addToDesktop(0);
  editor.setVisible(true);
  pump(200);

  // The press is a hand-made event sent straight to the handler; the position of the real pointer
  // decides what is picked.
  pick.mouseDown(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0, 0, 0, 0, 0, &pick,
                                  &pick, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false));
  EXPECT_TRUE(pick.isPicking());
  // The X server reports the pointer's arrival asynchronously: wait until JUCE sees it.
  auto mouse = juce::Desktop::getInstance().getMainMouseSource();
  // Tries for at most 60 * 50 ms = 3 seconds and stops as soon as JUCE reports the knob.
  for (int i = 0; i < 60 && mouse.getComponentUnderMouse() != &knob; ++i) {
    // The target alternates by one pixel, so every attempt is a real movement and not a repeat of
    // the same position.
    const auto target = knob.getScreenBounds().getCentre() + juce::Point<int>(i % 2, 0);
    velmor::test::movePointerTo(target.x, target.y);
    pump(50);
  }
  ASSERT_EQ(mouse.getComponentUnderMouse(), &knob);
  pick.mouseUp(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0, 0, 0, 0, 0, &pick,
                                &pick, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false));
  EXPECT_FALSE(pick.isPicking());
  rk::ComponentInspectorWindow* window = nullptr;
  // The window is not returned to the caller, so it is looked up among the desktop's top-level
  // components by type.
  for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
    if (auto* w = dynamic_cast<rk::ComponentInspectorWindow*>(juce::Desktop::getInstance().getComponent(i))) window = w;
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->getName(), "Component Inspector");
  auto* panel = dynamic_cast<ComponentInspectorPanel*>(window->getContentComponent());
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->getInspectedComponent(), &knob);
  // The window opens flush with the knob's right edge: 170 + 40 = 210 for the position above.
  EXPECT_EQ(window->getScreenPosition().x, knob.getScreenX() + knob.getWidth());
  // The safe pointer turns null when the window is deleted. Closing has to delete it at once, as
  // no messages are pumped in between, and window must not be used after that.
  juce::Component::SafePointer<rk::ComponentInspectorWindow> alive(window);
  window->closeButtonPressed();
  EXPECT_EQ(alive.getComponent(), nullptr);
}

}  // namespace
