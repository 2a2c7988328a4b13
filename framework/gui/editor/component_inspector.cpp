/*
 * Lets the user drag from a small picker onto a component and opens a floating panel that shows
 * and edits it. The picker creates the panel and its window, and setInspectedComponent makes the
 * panel listen to the target. refresh() copies the target's state into the widgets, while the
 * widget callbacks write back to the target, whose move and resize notices lead to refresh()
 * again. Widgets are updated without notification, which keeps that circle from feeding itself.
 * The font list and settings file are shared, built with the first panel and dropped with the
 * last.
 */
#include "framework/gui/editor/component_inspector.h"

#include "framework/gui/editor/component_properties.h"
#include "framework/gui/lookandfeel/snow_white_theme.h"
#include "framework/gui/resources/scaled_image.h"
#include "framework/gui/resources/stuff_repository.h"
#include "framework/gui/util/linear_system.h"
#include "framework/gui/widgets/sprite_look_and_feels.h"

namespace rk {
namespace {

// The embedded flag marks fonts from the repository as opposed to installed ones; the font menu
// gives them a submenu of their own.
struct ListedFont {
  juce::Font font;
  bool embedded;
};

// Shared by every panel of the process; message thread only.
struct InspectorShared {
  int instances = 0;
  std::vector<ListedFont> fonts;
  // Exists only while at least one panel does.
  std::unique_ptr<juce::PropertiesFile> settings;
  // Not owned, and kept when the last panel closes, so the next first panel can use it again.
  StuffRepository* repository = nullptr;
};

InspectorShared& shared() {
  static InspectorShared s;
  return s;
}

// The position in this list is the font index used by the whole panel: by the menu, by the
// previous and next buttons and by getListedFont. Repository fonts come first, then one entry for
// each style of each installed family.
void buildSharedState() {
  InspectorShared& s = shared();
  s.fonts.clear();
  if (s.repository != nullptr)
    for (const auto& name : s.repository->getTypefaceNames())
      if (auto typeface = s.repository->getTypeface(name)) s.fonts.push_back({juce::Font(typeface), true});
  // The height of 20 is only a starting value, as chooseFont applies the wanted height to the
  // entry it takes.
  for (const auto& name : juce::Font::findAllTypefaceNames())
    for (const auto& style : juce::Font::findAllTypefaceStyles(name))
      s.fonts.push_back({juce::Font(name, style, 20.0f), false});
  juce::PropertiesFile::Options options;
  options.storageFormat = juce::PropertiesFile::storeAsXML;
  // Zero makes JUCE write the file as soon as a value changes, so the stored anchor does not
  // depend on an orderly exit.
  options.millisecondsBeforeSaving = 0;
  s.settings = std::make_unique<juce::PropertiesFile>(getUserHomeFolder().getChildFile(".ComponentInspector"), options);
}

juce::String fontText(const juce::Font& font) { return font.getTypefaceName() + " (" + font.getTypefaceStyle() + ")"; }

constexpr const char* kAnchorIndexKey = "anchor_index";

struct AnchorItem {
  const char* name;
  int id;
};
// The ids are juce::Justification flags added together, such as topLeft = 1 + 8 and bottomRight =
// 2 + 16, and refresh() takes them apart again. The names are pasted after "Justification::" by
// the copy button, so they must match JUCE's. The settings file stores the index, so changing the
// order changes what a saved choice means.
constexpr AnchorItem kAnchors[] = {{"topLeft", 9},     {"centredTop", 12},    {"topRight", 10},
                                   {"centredLeft", 33}, {"centred", 36},       {"centredRight", 34},
                                   {"bottomLeft", 17},  {"centredBottom", 20}, {"bottomRight", 18}};

// Also the base for the font height slider, which narrows the range. The text box leaves 40 pixels
// for the two buttons, so an 80-pixel cell has 40 for text. The lower limit is negative because a
// component may lie left of or above its parent's origin.
ProSlider::Settings boundsSliderSettings(juce::Rectangle<int> cell) {
  ProSlider::Settings settings;
  settings.sliderStyle = juce::Slider::IncDecButtons;
  settings.incDecButtonsMode = juce::Slider::incDecButtonsDraggable_Vertical;
  settings.dragSensitivity = 5000;
  settings.textBoxPosition = juce::Slider::TextBoxLeft;
  settings.textBoxWidth = cell.getWidth() - 40;
  settings.textBoxHeight = cell.getHeight();
  settings.minimum = -10000.0;
  settings.maximum = 10000.0;
  settings.interval = 1.0;
  return settings;
}

}  // namespace

void DraggableComponentInspector::paint(juce::Graphics& g) {
  g.setColour(juce::Colour(0xff00ffff));
  if (picking)
    g.fillAll();
  else
    g.drawRect(getLocalBounds(), 1);
}

// JUCE keeps sending a drag to the component where the press began, so mouseUp arrives here even
// when the button is released over another window.
void DraggableComponentInspector::mouseDown(const juce::MouseEvent&) {
  picking = true;
  setMouseCursor(juce::MouseCursor::CrosshairCursor);
  repaint();
}

void DraggableComponentInspector::mouseUp(const juce::MouseEvent&) {
  if (picking) {
    // Null when the button is released over something that is not a JUCE component of this
    // process; then no window opens.
    if (juce::Component* target = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse()) {
      auto* panel = new ComponentInspectorPanel("inspectorPanel");
      panel->setInspectedComponent(target);
      auto* window = new ComponentInspectorWindow("Component Inspector");
      // The window takes ownership of the panel, and the second argument fits the window to the
      // size the panel gave itself in its constructor. The window in turn is freed by its close
      // button.
      window->setContentOwned(panel, true);
      const auto screen = target->getScreenBounds();
      // Places the window's left edge at the target's right edge, level with its top, so the
      // target stays visible.
      window->setTopLeftPosition(screen.getX() + target->getWidth(), screen.getY());
      window->setVisible(true);
    }
  }
  setMouseCursor(juce::MouseCursor::ParentCursor);
  picking = false;
  repaint();
}

ComponentInspectorWindow::ComponentInspectorWindow(const juce::String& title)
    : juce::DocumentWindow(title, juce::Colour(0xfff1f0ed), juce::DocumentWindow::closeButton, true) {
  setUsingNativeTitleBar(true);
  setLookAndFeel(&SnowWhiteTheme::getShared());
  setAlwaysOnTop(true);
}

ComponentInspectorWindow::~ComponentInspectorWindow() {
  // The panel is destroyed first, while the window is still whole and its look and feel is still
  // set.
  clearContentComponent();
  // JUCE expects a component to let go of a custom look and feel before it is destroyed.
  setLookAndFeel(nullptr);
}

// The window must have been created with new, as mouseUp does, and must not be touched after this
// call. Its content panel goes with it.
void ComponentInspectorWindow::closeButtonPressed() { delete this; }

InspectorItem::InspectorItem() = default;

InspectorItem::~InspectorItem() {
  // Destroying a JUCE component also takes it out of its parent. These widgets are not in the
  // panel's node tree, so no other clean-up applies to them.
  fontHeightSlider.reset();
  fontWriteButton.reset();
  fontNextButton.reset();
  fontPreviousButton.reset();
  fontButton.reset();
  fontCaption.reset();
}

// Set this before the first panel opens, because typefaces are read when the shared list is built.
// Look-and-feel names are read anew by each panel's constructor.
void ComponentInspectorPanel::setStuffRepository(StuffRepository* repository) { shared().repository = repository; }

StuffRepository* ComponentInspectorPanel::getStuffRepository() { return shared().repository; }

// The two true flags make the container detach and delete registered widgets, so those created
// with new below and passed to addComponent need no owner here.
ComponentInspectorPanel::ComponentInspectorPanel(const juce::String& componentName)
    : ComponentContainer(componentName, true, true) {
  // The count is tested before it is raised, so only the first of the open panels builds the
  // shared state.
  if (shared().instances++ == 0) buildSharedState();

  // The layout is stated as relations between edges and becomes numbers in solve(). Until then the
  // rectangles hold nothing to read.
  LinearSystem system("inspector");
  using Rect = LayoutRect;
  auto rect = [&](const char* name) { return Rect(system, name); };
  Rect captions[] = {rect("nameCaption"),   rect("boundsCaption"),       rect("lafCaption"),
                     rect("fontCaption"),   rect("anchorCaption"),       rect("inspectOtherCaption"),
                     rect("utilitiesCaption")};
  Rect& nameCaption = captions[0];
  nameCaption.left = 5;
  nameCaption.top = 5;
  nameCaption.right = nameCaption.left + 140;
  nameCaption.bottom = nameCaption.top + 20;
  // The index in captions is the row number used by the code below. Each row starts 5 under the
  // one before, so the tops are 5, 30, 55 and so on to 155, with captions from x = 5 to 145.
  for (int i = 1; i < 7; ++i) {
    captions[i].left = captions[i - 1].left;
    captions[i].right = captions[i - 1].right;
    captions[i].top = captions[i - 1].bottom + 5;
    captions[i].bottom = captions[i].top + nameCaption.height();
  }
  auto inRow = [&](Rect& cell, int row) {
    cell.top = captions[row].top;
    cell.bottom = captions[row].bottom;
  };
  Rect boundsX = rect("boundsX"), boundsY = rect("boundsY"), boundsW = rect("boundsW"), boundsH = rect("boundsH");
  Rect* boundsCells[] = {&boundsX, &boundsY, &boundsW, &boundsH};
  // The first cell sets the width of 80 and the others follow it. They span 150 to 230, 235 to
  // 315, 320 to 400 and 405 to 485, and other rows borrow these edges as columns.
  for (int i = 0; i < 4; ++i) {
    inRow(*boundsCells[i], 1);
    if (i == 0) {
      boundsX.left = captions[1].right + 5;
      boundsX.right = boundsX.left + 80;
    } else {
      boundsCells[i]->left = boundsCells[i - 1]->right + 5;
      boundsCells[i]->right = boundsCells[i]->left + boundsX.width();
    }
  }
  // A cell spanning from its caption to a column's right edge.
  auto field = [&](const char* name, int row, const LinearSystem::Expression& right) {
    Rect cell = rect(name);
    inRow(cell, row);
    cell.left = captions[row].right + 5;
    cell.right = right;
    return cell;
  };
  // A cell in the columns of the bounds row.
  auto column = [&](const char* name, int row, const Rect& from, const Rect& to) {
    Rect cell = rect(name);
    inRow(cell, row);
    cell.left = from.left;
    cell.right = to.right;
    return cell;
  };
  Rect nameDisplay = field("nameDisplay", 0, boundsH.right);
  Rect lafCombo = field("lafCombo", 2, boundsH.right);
  Rect fontNext = rect("fontNext");
  inRow(fontNext, 3);
  // Two relations on the same edge, not a value overwritten: the first pins the right edge at 400,
  // the second then determines left as 400 - 20 = 380, which makes a square button.
  fontNext.right = boundsW.right;
  fontNext.right = fontNext.left + fontNext.height();
  Rect fontPrevious = rect("fontPrevious");
  inRow(fontPrevious, 3);
  // Same scheme, one square further left: from 360 to 380. The font button fills what remains
  // between the caption and 360.
  fontPrevious.right = fontNext.left;
  fontPrevious.right = fontPrevious.left + fontPrevious.height();
  Rect fontButtonCell = field("fontButton", 3, fontPrevious.left);
  Rect fontSize = column("fontSize", 3, boundsH, boundsH);
  Rect anchorCombo = field("anchorCombo", 4, boundsY.right);
  Rect anchorPoint = column("anchorPoint", 4, boundsW, boundsH);
  Rect inspectChild = field("inspectChildButton", 5, boundsY.right);
  Rect inspectParent = column("inspectParentButton", 5, boundsW, boundsH);
  Rect snapshot = field("snapshot", 6, boundsH.right);
  // The array index is again the row, so these buttons belong to rows 0 to 4 and the last two rows
  // have none.
  Rect copies[] = {rect("nameCopy"), rect("boundsCopy"), rect("lafCopy"), rect("fontSerialize"), rect("anchorCopy")};
  for (int i = 0; i < 5; ++i) {
    inRow(copies[i], i);
    copies[i].left = boundsH.right + 5;
    if (i == 0)
      copies[0].right = copies[0].left + 50;
    else
      copies[i].right = copies[i].left + copies[0].width();
  }
  // Taken from the outermost edges plus a margin of 5, which gives 545 by 180.
  LayoutPoint size(system, "size");
  size.x = copies[4].right + 5;
  size.y = captions[6].bottom + 5;
  // Has to come after the last relation and before the first setBounds below, which turns a cell
  // into pixels.
  system.solve();

  TextStyle captionStyle;
  captionStyle.justification = juce::Justification::centredRight;
  auto caption = [&](const char* name, const char* text, const Rect& cell) {
    juce::Label* label = createLabel(name, text, captionStyle);
    label->setBounds(cell);
    addComponent(label, true);
  };
  // The name serves twice: it is the path under which findComponent finds the button and the text
  // that buttonClicked compares. Renaming a button means changing both places.
  auto button = [&](const char* name, const char* text, const Rect& cell) {
    auto* b = new juce::TextButton(name);
    b->setButtonText(text);
    b->setBounds(cell);
    b->addListener(this);
    addComponent(b, true);
    return b;
  };
  auto display = [&](const char* name, const Rect& cell) {
    auto* editor = new juce::TextEditor(name);
    editor->setReadOnly(true);
    editor->setBounds(cell);
    addComponent(editor, true);
    return editor;
  };
  auto boundsSlider = [&](const char* name, const Rect& cell) {
    const juce::Rectangle<int> r = cell;
    auto* slider = new ProSlider(name, boundsSliderSettings(r));
    slider->setBounds(r);
    slider->addListener(this);
    addComponent(slider, true);
  };

  caption("nameCaption", "Name:", captions[0]);
  display("nameDisplay", nameDisplay);
  button("copyNameButton", "Copy", copies[0]);
  caption("boundsCaption", "Bounds:", captions[1]);
  boundsSlider("xSlider", boundsX);
  boundsSlider("ySlider", boundsY);
  boundsSlider("widthSlider", boundsW);
  boundsSlider("heightSlider", boundsH);
  button("copyBoundsButton", "Copy", copies[1]);
  caption("lafCaption", "Look & Feel:", captions[2]);
  auto* laf = new juce::ComboBox("lafCombo");
  // Without a repository the box simply stays empty.
  if (StuffRepository* repository = shared().repository) {
    // Ids start at 1 because a ComboBox uses 0 for no selection. They are not read back, since
    // comboBoxChanged looks the entry up by its text.
    int id = 1;
    for (const auto& name : repository->getLookAndFeelNames()) laf->addItem(name, id++);
  }
  laf->setBounds(lafCombo);
  laf->addListener(this);
  addComponent(laf, true);
  button("copyLafButton", "Copy", copies[2]);

  // The font widgets are owned by fontGroup, so they are added as plain JUCE children and not
  // through addComponent. Registered, they would be deleted by the container as well.
  fontGroup.fontCaption.reset(createLabel("fontCaption", "Font:", captionStyle));
  fontGroup.fontCaption->setBounds(captions[3]);
  auto groupButton = [&](std::unique_ptr<juce::TextButton>& slot, const char* name, const char* text,
                         const Rect& cell) {
    slot = std::make_unique<juce::TextButton>(name);
    slot->setButtonText(text);
    slot->setBounds(cell);
    slot->addListener(this);
    addAndMakeVisible(*slot);
  };
  addAndMakeVisible(*fontGroup.fontCaption);
  groupButton(fontGroup.fontButton, "fontButton", "(click to choose a font)", fontButtonCell);
  groupButton(fontGroup.fontPreviousButton, "fontPreviousButton", "<", fontPrevious);
  groupButton(fontGroup.fontNextButton, "fontNextButton", ">", fontNext);
  {
    const juce::Rectangle<int> r = fontSize;
    ProSlider::Settings settings = boundsSliderSettings(r);
    // Half-point steps between 2 and 100 replace the whole-pixel range meant for bounds.
    settings.minimum = 2.0;
    settings.maximum = 100.0;
    settings.interval = 0.5;
    fontGroup.fontHeightSlider = std::make_unique<ProSlider>("fontHeightSlider", settings);
    fontGroup.fontHeightSlider->setBounds(r);
    fontGroup.fontHeightSlider->addListener(this);
    addAndMakeVisible(*fontGroup.fontHeightSlider);
  }
  groupButton(fontGroup.fontWriteButton, "Write", "Write", copies[3]);

  caption("anchorCaption", "SpriteFrames anchor:", captions[4]);
  auto* anchors = new juce::ComboBox("anchorCombo");
  for (const auto& a : kAnchors) anchors->addItem(a.name, a.id);
  // Restored silently and before the listener is added, so opening a panel does not write the
  // setting back. The default of 0 is topLeft.
  anchors->setSelectedItemIndex(shared().settings->getIntValue(kAnchorIndexKey, 0), juce::dontSendNotification);
  anchors->setBounds(anchorCombo);
  anchors->addListener(this);
  addComponent(anchors, true);
  juce::TextEditor* point = display("anchorPointDisplay", anchorPoint);
  // Shows in half-transparent text whenever refresh() clears the field, which it does for a
  // component without a sprite look and feel.
  point->setTextToShowWhenEmpty("(N/A)", point->findColour(juce::TextEditor::textColourId).withMultipliedAlpha(0.5f));
  button("copyAnchorButton", "Copy", copies[4]);
  caption("inspectOtherCaption", "Inspect other:", captions[5]);
  button("inspectChildButton", "Child Component", inspectChild);
  button("inspectParentButton", "Parent Component", inspectParent);
  caption("utilitiesCaption", "Utilities:", captions[6]);
  button("snapshotButton", "Take snapshot", snapshot);

  setSize(juce::roundToInt(size.x.getValue()), juce::roundToInt(size.y.getValue()));
}

ComponentInspectorPanel::~ComponentInspectorPanel() {
  // Stops listening so that the target does not call a destroyed panel. This also runs refresh(),
  // which needs the registered widgets, so it has to happen here and not after the base class has
  // released them.
  setInspectedComponent(nullptr);
  InspectorShared& s = shared();
  // Dropping fonts and settings with the last panel means they do not wait for the static object's
  // destruction at process exit.
  if (--s.instances == 0) {
    s.fonts.clear();
    s.settings.reset();
  }
}

int ComponentInspectorPanel::getNumListedFonts() { return static_cast<int>(shared().fonts.size()); }

juce::Font ComponentInspectorPanel::getListedFont(int index) {
  const auto& fonts = shared().fonts;
  // An index outside the list, including the -1 that stands for no font, gives a default font.
  return index >= 0 && index < static_cast<int>(fonts.size()) ? fonts[static_cast<size_t>(index)].font : juce::Font();
}

juce::String ComponentInspectorPanel::bakedFontFileName(const juce::String& typefaceName, const juce::String& style) {
  // Characters that are not allowed in file names are dropped. The family "Sans" with style "Bold"
  // becomes "Sans Bold.bin".
  return juce::File::createLegalFileName(typefaceName + " " + style + ".bin");
}

void ComponentInspectorPanel::setInspectedComponent(juce::Component* component) {
  // The holder reads null once its component has been deleted, so there may be no one left to
  // unregister from.
  if (juce::Component* previous = inspected.getComponent()) previous->removeComponentListener(this);
  inspected = component;
  if (component != nullptr) component->addComponentListener(this);
  // Tells refresh() to look for the new target's own font and not to keep the previous target's
  // choice.
  fontGroup.fontIndex = -1;
  refresh();
}

// Runs both when the program moves the target and when the panel's own sliders do, so the numbers
// and the anchor point stay current during a drag.
void ComponentInspectorPanel::componentMovedOrResized(juce::Component&, bool, bool) { refresh(); }

void ComponentInspectorPanel::refresh() {
  auto* name = findComponent<juce::TextEditor>("nameDisplay");
  auto* point = findComponent<juce::TextEditor>("anchorPointDisplay");
  juce::Component* c = inspected.getComponent();
  if (c == nullptr) {
    // The other widgets keep their last values. The callbacks return at once while there is no
    // target, so those values cannot be applied.
    name->setText("(component deleted!!!)", false);
    return;
  }
  name->setText(c->getName(), false);
  // Sent without notification here and below; otherwise sliderValueChanged would set the bounds
  // again in answer to every refresh.
  setSliderValue("xSlider", c->getX(), juce::dontSendNotification);
  setSliderValue("ySlider", c->getY(), juce::dontSendNotification);
  setSliderValue("widthSlider", c->getWidth(), juce::dontSendNotification);
  setSliderValue("heightSlider", c->getHeight(), juce::dontSendNotification);
  // The anchor point exists only for sprite-drawn components, as it is measured on the hit
  // rectangle of their images.
  if (auto* sprite = dynamic_cast<SpriteLookAndFeel*>(&c->getLookAndFeel())) {
    const int j = findComponent<juce::ComboBox>("anchorCombo")->getSelectedId();
    const juce::Rectangle<int> r = sprite->getImages().getHitRectangle();
    int x = 0, y = 0;
    // 0x47 keeps the horizontal flags and 0x38 the vertical ones. For bottomRight, 18 & 0x47 is 2
    // (right) and 18 & 0x38 is 16 (bottom). With a hit rectangle at (10, 4) sized 30 by 20 and a
    // component at (100, 50), the field shows (140, 74).
    switch (j & 0x47) {
      case juce::Justification::left: x = r.getX(); break;
      case juce::Justification::right: x = r.getRight(); break;
      case juce::Justification::horizontallyCentred: x = r.getX() + r.getWidth() / 2; break;
      default: break;
    }
    switch (j & 0x38) {
      case juce::Justification::top: y = r.getY(); break;
      case juce::Justification::bottom: y = r.getBottom(); break;
      case juce::Justification::verticallyCentred: y = r.getY() + r.getHeight() / 2; break;
      default: break;
    }
    point->setText(juce::String::formatted("(%d, %d)", c->getX() + x, c->getY() + y), false);
  } else {
    point->clear();
  }
  // Searches only while no font is set, so a font the user has chosen survives refreshes caused by
  // a move. The match is by family and style; the height comes from the label, as list entries
  // carry a nominal one. Without a match the index stays -1.
  if (fontGroup.fontIndex < 0)
    if (auto* label = dynamic_cast<juce::Label*>(c)) {
      const juce::Font font = label->getFont();
      const auto& fonts = shared().fonts;
      for (size_t i = 0; i < fonts.size(); ++i)
        if (fonts[i].font.getTypefaceName() == font.getTypefaceName() &&
            fonts[i].font.getTypefaceStyle() == font.getTypefaceStyle()) {
          fontGroup.fontIndex = static_cast<int>(i);
          fontGroup.fontHeight = font.getHeight();
          break;
        }
    }
  setComponentEnabled("inspectChildButton", c->getNumChildComponents() > 0);
  setComponentEnabled("inspectParentButton", c->getParentComponent() != nullptr);
  const bool fontValid = fontGroup.fontIndex >= 0 && fontGroup.fontIndex < getNumListedFonts();
  // The casts give the list one element type, since the group mixes buttons and a slider.
  for (juce::Component* w : {static_cast<juce::Component*>(fontGroup.fontButton.get()),
                             static_cast<juce::Component*>(fontGroup.fontPreviousButton.get()),
                             static_cast<juce::Component*>(fontGroup.fontNextButton.get()),
                             static_cast<juce::Component*>(fontGroup.fontWriteButton.get()),
                             static_cast<juce::Component*>(fontGroup.fontHeightSlider.get())})
    w->setEnabled(fontValid);
  fontGroup.fontButton->setButtonText(fontValid ? fontText(getListedFont(fontGroup.fontIndex))
                                                : juce::String("(click to choose a font)"));
  fontGroup.fontHeightSlider->setValue(fontGroup.fontHeight, juce::dontSendNotification);
}

void ComponentInspectorPanel::chooseFont(int index, float height) {
  // Stored before refresh() runs, so that it shows this choice and does not search for the label's
  // font again. On a target that is not a label the choice is only recorded.
  fontGroup.fontIndex = index;
  fontGroup.fontHeight = height;
  if (auto* label = dynamic_cast<juce::Label*>(inspected.getComponent()))
    label->setFont(getListedFont(index).withHeight(height));
  refresh();
}

void ComponentInspectorPanel::sliderValueChanged(juce::Slider* slider) {
  juce::Component* c = inspected.getComponent();
  if (c == nullptr) return;
  // Cuts off the fraction, which suits whole-pixel bounds. The font branch reads the slider again,
  // because a height of 12.5 would otherwise become 12.
  const int v = static_cast<int>(slider->getValue());
  const juce::String name = slider->getName();
  // Each edit keeps the other coordinate as the component has it now. The font slider is told
  // apart by pointer, as it belongs to fontGroup and not to the named widgets.
  if (name == "xSlider")
    c->setTopLeftPosition(v, c->getY());
  else if (name == "ySlider")
    c->setTopLeftPosition(c->getX(), v);
  else if (name == "widthSlider")
    c->setSize(v, c->getHeight());
  else if (name == "heightSlider")
    c->setSize(c->getWidth(), v);
  else if (slider == fontGroup.fontHeightSlider.get())
    chooseFont(fontGroup.fontIndex, static_cast<float>(slider->getValue()));
}

void ComponentInspectorPanel::comboBoxChanged(juce::ComboBox* box) {
  juce::Component* c = inspected.getComponent();
  if (c == nullptr) return;
  if (box->getName() == "lafCombo") {
    const juce::String text = box->getText();
    // JUCE does not take ownership of a look and feel, so the repository's object has to outlive
    // its use by the component.
    if (text.isNotEmpty() && shared().repository != nullptr)
      if (juce::LookAndFeel* laf = shared().repository->getLookAndFeel(text)) c->setLookAndFeel(laf);
  } else if (box->getName() == "anchorCombo") {
    // Remembers the choice for later panels as well; refresh() then works out the anchor point for
    // the new corner.
    shared().settings->setValue(kAnchorIndexKey, box->getSelectedItemIndex());
    refresh();
  }
}

int ComponentInspectorPanel::showMenu(juce::PopupMenu& menu, juce::Component& target) {
  // Blocks until the menu closes and gives the chosen item's id, or 0 when it is dismissed. That
  // is why the menus below number their items from 1.
  return menu.showAt(&target);
}

void ComponentInspectorPanel::buttonClicked(juce::Button* b) {
  juce::Component* c = inspected.getComponent();
  // Without a target no button does anything, the copy buttons included.
  if (c == nullptr) return;
  const juce::String name = b->getName();
  if (name == "copyNameButton") {
    juce::SystemClipboard::copyTextToClipboard(c->getName());
  } else if (name == "copyBoundsButton") {
    juce::SystemClipboard::copyTextToClipboard(juce::String::formatted("(%d, %d, %d, %d)", c->getX(), c->getY(),
                                                                       c->getWidth(), c->getHeight()));
  } else if (name == "copyLafButton") {
    const juce::String text = findComponent<juce::ComboBox>("lafCombo")->getText();
    if (text.isNotEmpty()) juce::SystemClipboard::copyTextToClipboard(text);
  } else if (name == "copyAnchorButton") {
    // Builds a fragment of source code to paste, for example getComponentBoundsWithAnchor
    // (Justification::topLeft, Point <int> (12, 30)).
    juce::SystemClipboard::copyTextToClipboard("getComponentBoundsWithAnchor (Justification::" +
                                               findComponent<juce::ComboBox>("anchorCombo")->getText() +
                                               ", Point <int> " +
                                               findComponent<juce::TextEditor>("anchorPointDisplay")->getText() + ")");
  } else if (name == "inspectChildButton") {
    juce::PopupMenu menu;
    for (int i = 0; i < c->getNumChildComponents(); ++i) menu.addItem(i + 1, c->getChildComponent(i)->getName());
    const int chosen = showMenu(menu, *b);
    // The count is read again because the message loop ran while the menu was open and the
    // children may have changed.
    if (chosen > 0 && chosen <= c->getNumChildComponents()) setInspectedComponent(c->getChildComponent(chosen - 1));
  } else if (name == "inspectParentButton") {
    if (juce::Component* parent = c->getParentComponent()) setInspectedComponent(parent);
  } else if (b == fontGroup.fontButton.get()) {
    juce::PopupMenu embedded, digits;
    juce::PopupMenu letters[26];
    const auto& fonts = shared().fonts;
    for (size_t i = 0; i < fonts.size(); ++i) {
      const juce::Font& f = fonts[i].font;
      // One numbering runs through all the submenus: the list index plus one. The entry at index 7
      // has id 8 wherever it is shown, and chooseFont gets 7 back.
      const int id = static_cast<int>(i) + 1;
      const bool ticked = static_cast<int>(i) == fontGroup.fontIndex;
      if (fonts[i].embedded) {
        embedded.addItem(id, fontText(f), true, ticked);
        continue;
      }
      // Upper-cased so that families sort into the 26 letter menus regardless of case. Names
      // starting with a digit, a symbol or a letter outside A to Z go to the "0-#" menu.
      const juce::juce_wchar first = f.getTypefaceName().toUpperCase()[0];
      if (first >= 'A' && first <= 'Z')
        letters[first - 'A'].addItem(id, fontText(f), true, ticked);
      else
        digits.addItem(id, fontText(f), true, ticked);
    }
    juce::PopupMenu menu;
    menu.addSubMenu("Embedded", embedded);
    menu.addSubMenu("0-#", digits);
    for (int k = 0; k < 26; ++k) menu.addSubMenu(juce::String::charToString(static_cast<juce::juce_wchar>('A' + k)), letters[k]);
    const int chosen = showMenu(menu, *b);
    if (chosen > 0) chooseFont(chosen - 1, fontGroup.fontHeight);
  } else if (b == fontGroup.fontPreviousButton.get() || b == fontGroup.fontNextButton.get()) {
    // Steps through the list and stops at its ends without wrapping: with 3 fonts, next at index 2
    // would give 3 and is ignored. The height is kept.
    const int next = fontGroup.fontIndex + (b == fontGroup.fontNextButton.get() ? 1 : -1);
    if (next >= 0 && next < getNumListedFonts()) chooseFont(next, fontGroup.fontHeight);
  } else if (b == fontGroup.fontWriteButton.get()) {
    writeFont();
  } else if (name == "snapshotButton") {
    takeSnapshot();
  }
}

// Outside a developer build the body is empty, so the button has no effect.
void ComponentInspectorPanel::writeFont() {
#if VELMOR_DEVELOPER_BUILD
  // A developer's tool: it writes files named from the system's font list, so only in a
  // developer build, and only under a legal file name.
  if (fontGroup.fontIndex < 0 || fontGroup.fontIndex >= getNumListedFonts()) return;
  const juce::Font font = getListedFont(fontGroup.fontIndex);
  const juce::File file = juce::File::getSpecialLocation(juce::File::userDesktopDirectory)
                              .getChildFile(bakedFontFileName(font.getTypefaceName(), font.getTypefaceStyle()));
  // Holding Alt shows the new file in the system's file browser, but only after the bake has
  // succeeded.
  if (bakeDefaultTypeface(font.getTypefaceName(), font.getTypefaceStyle(), 0, file) &&
      juce::ModifierKeys::getCurrentModifiers().isAltDown())
    file.revealToUser();
#endif
}

void ComponentInspectorPanel::takeSnapshot() {
  juce::Component* c = inspected.getComponent();
  if (c == nullptr) return;
  // Renders at the display's pixel density, so a 200 by 100 component on a display with factor 2
  // gives a 400 by 200 image.
  const float scale = static_cast<float>(ScaledImage::getDisplayScaleFactor());
  const juce::Image image = c->createComponentSnapshot(c->getLocalBounds(), true, scale);
  const juce::File desktop = juce::File::getSpecialLocation(juce::File::userDesktopDirectory);
  desktop.createDirectory();
  // Picks an unused name by adding a number where needed, so earlier snapshots are not
  // overwritten.
  const juce::File file = desktop.getNonexistentChildFile("juce_snapshot", ".png");
  if (writePngFile(image, file) && juce::ModifierKeys::getCurrentModifiers().isAltDown()) file.revealToUser();
}

}  // namespace rk
