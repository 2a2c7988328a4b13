/*
 * Makes a decorator look that leaves operations unanswered into a type that tests can create, by
 * passing each override straight on to a LookAndFeel_V2 held as a member. Arguments and results go
 * through unchanged, and no state is kept besides that member. Operations without an override
 * here, among them drawButtonBackground, drawRotarySlider and drawLinearSlider, stay with
 * HighlightLookAndFeel, so a test sees its behaviour there and plain V2 behaviour elsewhere. The
 * forwarders do not depend on one another or on any order of calls.
 */
#pragma once
// A complete look-and-feel over rk::HighlightLookAndFeel for the tests: every operation
// the decorator leaves open is answered by a JUCE V2 look.

#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/gui/widgets/highlight_look_and_feel.h"

namespace widgets_test {

using namespace juce;

// Takes the constructors of HighlightLookAndFeel, so it is created with the same arguments. The
// override keyword turns a changed JUCE signature into a compile error, and a pure virtual
// operation left without a forwarder keeps the struct abstract, so tests creating it stop
// compiling. Parameters are named by position; where neighbours share a type, swapping them still
// compiles, so keep the order when editing.
struct CompleteHighlight : rk::HighlightLookAndFeel {
  using rk::HighlightLookAndFeel::HighlightLookAndFeel;
  // A separate object, not a base class: when V2 code calls another look-and-feel operation on
  // itself, it reaches V2's version, not the override here or in HighlightLookAndFeel. It also has
  // its own colour table, so a setColour() on this struct is not seen by V2 code that calls
  // findColour() on itself. As a member it is destroyed before the HighlightLookAndFeel part.
  LookAndFeel_V2 base;

  // V2 takes 0.6 of the button height, at most 15: a height of 20 gives a font height of 12.
  Font getTextButtonFont(TextButton& a0, int a1) override { return base.getTextButtonFont(a0, a1); }
  // V2 asks itself for the font, so changing getTextButtonFont above does not change the text
  // drawn here.
  void drawButtonText(Graphics& a0, TextButton& a1, bool a2, bool a3) override { base.drawButtonText(a0, a1, a2, a3); }
  // Text width in V2's own button font, plus the button height as room at the sides.
  int getTextButtonWidthToFitText(TextButton& a0, int a1) override { return base.getTextButtonWidthToFitText(a0, a1); }
  // The tick box inside is drawn by V2's own drawTickBox, not through the forwarder below.
  void drawToggleButton(Graphics& a0, ToggleButton& a1, bool a2, bool a3) override { base.drawToggleButton(a0, a1, a2, a3); }
  // Resizes the button passed in rather than returning a width.
  void changeToggleButtonWidthToFitText(ToggleButton& a0) override { base.changeToggleButtonWidthToFitText(a0); }
  // The four flags are, in order, ticked, enabled, highlighted and down; the compiler would not
  // notice a swap.
  void drawTickBox(Graphics& a0, Component& a1, float a2, float a3, float a4, float a5, bool a6, bool a7, bool a8, bool a9) override { base.drawTickBox(a0, a1, a2, a3, a4, a5, a6, a7, a8, a9); }
  void drawDrawableButton(Graphics& a0, DrawableButton& a1, bool a2, bool a3) override { base.drawDrawableButton(a0, a1, a2, a3); }
  // Returns a newly allocated window that the caller must delete or hand to an owner.
  AlertWindow* createAlertWindow(const String& a0, const String& a1, const String& a2, const String& a3, const String& a4, MessageBoxIconType a5, int a6, Component* a7) override { return base.createAlertWindow(a0, a1, a2, a3, a4, a5, a6, a7); }
  void drawAlertBox(Graphics& a0, AlertWindow& a1, const Rectangle<int>& a2, TextLayout& a3) override { base.drawAlertBox(a0, a1, a2, a3); }
  int getAlertBoxWindowFlags() override { return base.getAlertBoxWindowFlags(); }
  // Answers one width per button, in the order of the array, measured with V2's own alert button
  // height and text button width.
  Array<int> getWidthsForTextButtons(AlertWindow& a0, const Array<TextButton* >& a1) override { return base.getWidthsForTextButtons(a0, a1); }
  int getAlertWindowButtonHeight() override { return base.getAlertWindowButtonHeight(); }
  Font getAlertWindowTitleFont() override { return base.getAlertWindowTitleFont(); }
  Font getAlertWindowMessageFont() override { return base.getAlertWindowMessageFont(); }
  Font getAlertWindowFont() override { return base.getAlertWindowFont(); }
  // The double is the progress. From 0 up to but not including 1, V2 fills that share of the bar;
  // other values, 1 among them, draw the moving busy pattern.
  void drawProgressBar(Graphics& a0, ProgressBar& a1, int a2, int a3, double a4, const String& a5) override { base.drawProgressBar(a0, a1, a2, a3, a4, a5); }
  void drawSpinningWaitAnimation(Graphics& a0, const Colour& a1, int a2, int a3, int a4, int a5) override { base.drawSpinningWaitAnimation(a0, a1, a2, a3, a4, a5); }
  bool isProgressBarOpaque(ProgressBar& a0) override { return base.isProgressBarOpaque(a0); }
  bool areScrollbarButtonsVisible() override { return base.areScrollbarButtonsVisible(); }
  void drawScrollbarButton(Graphics& a0, ScrollBar& a1, int a2, int a3, int a4, bool a5, bool a6, bool a7) override { base.drawScrollbarButton(a0, a1, a2, a3, a4, a5, a6, a7); }
  void drawScrollbar(Graphics& a0, ScrollBar& a1, int a2, int a3, int a4, int a5, bool a6, int a7, int a8, bool a9, bool a10) override { base.drawScrollbar(a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10); }
  // V2 answers null here, meaning no effect; getSliderEffect below does the same.
  ImageEffectFilter* getScrollbarEffect() override { return base.getScrollbarEffect(); }
  // Twice the shorter side of the bar: 16 by 200 gives 32.
  int getMinimumScrollbarThumbSize(ScrollBar& a0) override { return base.getMinimumScrollbarThumbSize(a0); }
  int getDefaultScrollbarWidth() override { return base.getDefaultScrollbarWidth(); }
  int getScrollbarButtonSize(ScrollBar& a0) override { return base.getScrollbarButtonSize(a0); }
  Path getTickShape(float a0) override { return base.getTickShape(a0); }
  Path getCrossShape(float a0) override { return base.getCrossShape(a0); }
  void drawTreeviewPlusMinusBox(Graphics& a0, const Rectangle<float>& a1, Colour a2, bool a3, bool a4) override { base.drawTreeviewPlusMinusBox(a0, a1, a2, a3, a4); }
  bool areLinesDrawnForTreeView(TreeView& a0) override { return base.areLinesDrawnForTreeView(a0); }
  int getTreeViewIndentSize(TreeView& a0) override { return base.getTreeViewIndentSize(a0); }
  void fillTextEditorBackground(Graphics& a0, int a1, int a2, TextEditor& a3) override { base.fillTextEditorBackground(a0, a1, a2, a3); }
  void drawTextEditorOutline(Graphics& a0, int a1, int a2, TextEditor& a3) override { base.drawTextEditorOutline(a0, a1, a2, a3); }
  // The new caret belongs to the caller, usually the text editor that asked for it.
  CaretComponent* createCaretComponent(Component* a0) override { return base.createCaretComponent(a0); }
  // V2 builds the drawable on first use and keeps it. The pointer must not be deleted and is valid
  // only as long as this struct; the document image below follows the same rule.
  const Drawable* getDefaultFolderImage() override { return base.getDefaultFolderImage(); }
  const Drawable* getDefaultDocumentFileImage() override { return base.getDefaultDocumentFileImage(); }
  AttributedString createFileChooserHeaderText(const String& a0, const String& a1) override { return base.createFileChooserHeaderText(a0, a1); }
  // The icon pointer may be null; V2 then draws its own default folder or document image.
  void drawFileBrowserRow(Graphics& a0, int a1, int a2, const File& a3, const String& a4, Image* a5, const String& a6, const String& a7, bool a8, bool a9, int a10, DirectoryContentsDisplayComponent& a11) override { base.drawFileBrowserRow(a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11); }
  // The new button belongs to the caller.
  Button* createFileBrowserGoUpButton() override { return base.createFileBrowserGoUpButton(); }
  // The preview component may be null, when the browser has none.
  void layoutFileBrowserComponent(FileBrowserComponent& a0, DirectoryContentsDisplayComponent* a1, FilePreviewComponent* a2, ComboBox* a3, TextEditor* a4, Button* a5) override { base.layoutFileBrowserComponent(a0, a1, a2, a3, a4, a5); }
  void drawBubble(Graphics& a0, BubbleComponent& a1, const Point<float>& a2, const Rectangle<float>& a3) override { base.drawBubble(a0, a1, a2, a3); }
  void drawLasso(Graphics& a0, Component& a1) override { base.drawLasso(a0, a1); }
  // V2 looks up the background colour on itself, so this uses the colours of the member, not those
  // set on this struct.
  void drawPopupMenuBackground(Graphics& a0, int a1, int a2) override { base.drawPopupMenuBackground(a0, a1, a2); }
  // V2 answers this by calling its own plain form. JUCE menus ask for the form with options, so
  // changing just the plain override above would not show in a menu.
  void drawPopupMenuBackgroundWithOptions(Graphics& a0, int a1, int a2, const PopupMenu::Options& a3) override { base.drawPopupMenuBackgroundWithOptions(a0, a1, a2, a3); }
  // The last two pointers, icon and text colour, may be null: no icon, and the look's own text
  // colour.
  void drawPopupMenuItem(Graphics& a0, const Rectangle<int>& a1, bool a2, bool a3, bool a4, bool a5, bool a6, const String& a7, const String& a8, const Drawable* a9, const Colour* a10) override { base.drawPopupMenuItem(a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10); }
  // V2 unpacks the item into the arguments of its own plain form; an unset item colour becomes a
  // null pointer there.
  void drawPopupMenuItemWithOptions(Graphics& a0, const Rectangle<int>& a1, bool a2, const PopupMenu::Item& a3, const PopupMenu::Options& a4) override { base.drawPopupMenuItemWithOptions(a0, a1, a2, a3, a4); }
  void drawPopupMenuSectionHeader(Graphics& a0, const Rectangle<int>& a1, const String& a2) override { base.drawPopupMenuSectionHeader(a0, a1, a2); }
  void drawPopupMenuSectionHeaderWithOptions(Graphics& a0, const Rectangle<int>& a1, const String& a2, const PopupMenu::Options& a3) override { base.drawPopupMenuSectionHeaderWithOptions(a0, a1, a2, a3); }
  Font getPopupMenuFont() override { return base.getPopupMenuFont(); }
  void drawPopupMenuUpDownArrow(Graphics& a0, int a1, int a2, bool a3) override { base.drawPopupMenuUpDownArrow(a0, a1, a2, a3); }
  void drawPopupMenuUpDownArrowWithOptions(Graphics& a0, int a1, int a2, bool a3, const PopupMenu::Options& a4) override { base.drawPopupMenuUpDownArrowWithOptions(a0, a1, a2, a3, a4); }
  // The two int references are outputs, the ideal width and height; the int before them is the
  // standard item height.
  void getIdealPopupMenuItemSize(const String& a0, bool a1, int a2, int& a3, int& a4) override { base.getIdealPopupMenuItemSize(a0, a1, a2, a3, a4); }
  void getIdealPopupMenuItemSizeWithOptions(const String& a0, bool a1, int a2, int& a3, int& a4, const PopupMenu::Options& a5) override { base.getIdealPopupMenuItemSizeWithOptions(a0, a1, a2, a3, a4, a5); }
  int getMenuWindowFlags() override { return base.getMenuWindowFlags(); }
  void preparePopupMenuWindow(Component& a0) override { base.preparePopupMenuWindow(a0); }
  void drawMenuBarBackground(Graphics& a0, int a1, int a2, bool a3, MenuBarComponent& a4) override { base.drawMenuBarBackground(a0, a1, a2, a3, a4); }
  int getMenuBarItemWidth(MenuBarComponent& a0, int a1, const String& a2) override { return base.getMenuBarItemWidth(a0, a1, a2); }
  Font getMenuBarFont(MenuBarComponent& a0, int a1, const String& a2) override { return base.getMenuBarFont(a0, a1, a2); }
  int getDefaultMenuBarHeight() override { return base.getDefaultMenuBarHeight(); }
  void drawMenuBarItem(Graphics& a0, int a1, int a2, int a3, const String& a4, bool a5, bool a6, bool a7, MenuBarComponent& a8) override { base.drawMenuBarItem(a0, a1, a2, a3, a4, a5, a6, a7, a8); }
  // The result is not owned by the caller. Null means the menu has no parent component and opens
  // in a desktop window of its own.
  Component* getParentComponentForMenuOptions(const PopupMenu::Options& a0) override { return base.getParentComponentForMenuOptions(a0); }
  bool shouldPopupMenuScaleWithTargetComponent(const PopupMenu::Options& a0) override { return base.shouldPopupMenuScaleWithTargetComponent(a0); }
  int getPopupMenuBorderSize() override { return base.getPopupMenuBorderSize(); }
  // Ignores the options and answers V2's own plain border size.
  int getPopupMenuBorderSizeWithOptions(const PopupMenu::Options& a0) override { return base.getPopupMenuBorderSizeWithOptions(a0); }
  void drawPopupMenuColumnSeparatorWithOptions(Graphics& a0, const Rectangle<int>& a1, const PopupMenu::Options& a2) override { base.drawPopupMenuColumnSeparatorWithOptions(a0, a1, a2); }
  int getPopupMenuColumnSeparatorWidthWithOptions(const PopupMenu::Options& a0) override { return base.getPopupMenuColumnSeparatorWidthWithOptions(a0); }
  void drawComboBox(Graphics& a0, int a1, int a2, bool a3, int a4, int a5, int a6, int a7, ComboBox& a8) override { base.drawComboBox(a0, a1, a2, a3, a4, a5, a6, a7, a8); }
  Font getComboBoxFont(ComboBox& a0) override { return base.getComboBoxFont(a0); }
  // The new label belongs to the combo box that asked for it.
  Label* createComboBoxTextBox(ComboBox& a0) override { return base.createComboBoxTextBox(a0); }
  void positionComboBoxText(ComboBox& a0, Label& a1) override { base.positionComboBoxText(a0, a1); }
  // Starts the menu at least as wide as the box, with the selected item in view.
  PopupMenu::Options getOptionsForComboBoxPopupMenu(ComboBox& a0, Label& a1) override { return base.getOptionsForComboBoxPopupMenu(a0, a1); }
  void drawComboBoxTextWhenNothingSelected(Graphics& a0, ComboBox& a1, Label& a2) override { base.drawComboBoxTextWhenNothingSelected(a0, a1, a2); }
  Font getLabelFont(Label& a0) override { return base.getLabelFont(a0); }
  BorderSize<int> getLabelBorderSize(Label& a0) override { return base.getLabelBorderSize(a0); }
  // V2's background and thumb steps are forwarded separately, while the whole drawLinearSlider
  // remains with HighlightLookAndFeel.
  void drawLinearSliderBackground(Graphics& a0, int a1, int a2, int a3, int a4, float a5, float a6, float a7, const Slider::SliderStyle a8, Slider& a9) override { base.drawLinearSliderBackground(a0, a1, a2, a3, a4, a5, a6, a7, a8, a9); }
  void drawLinearSliderThumb(Graphics& a0, int a1, int a2, int a3, int a4, float a5, float a6, float a7, const Slider::SliderStyle a8, Slider& a9) override { base.drawLinearSliderThumb(a0, a1, a2, a3, a4, a5, a6, a7, a8, a9); }
  // The flag is true for the increment button, false for the decrement one. The slider takes
  // ownership of the new button, as it does of the text box below.
  Button* createSliderButton(Slider& a0, bool a1) override { return base.createSliderButton(a0, a1); }
  Label* createSliderTextBox(Slider& a0) override { return base.createSliderTextBox(a0); }
  ImageEffectFilter* getSliderEffect(Slider& a0) override { return base.getSliderEffect(a0); }
  Font getSliderPopupFont(Slider& a0) override { return base.getSliderPopupFont(a0); }
  int getSliderPopupPlacement(Slider& a0) override { return base.getSliderPopupPlacement(a0); }
  // Returned by value: one rectangle for the slider and one for its text box.
  Slider::SliderLayout getSliderLayout(Slider& a0) override { return base.getSliderLayout(a0); }
  // The point is the mouse position and the rectangle the area the tip must stay in; V2 moves the
  // result inside that area.
  Rectangle<int> getTooltipBounds(const String& a0, Point<int> a1, Rectangle<int> a2) override { return base.getTooltipBounds(a0, a1, a2); }
  void drawTooltip(Graphics& a0, const String& a1, int a2, int a3) override { base.drawTooltip(a0, a1, a2, a3); }
  Button* createFilenameComponentBrowseButton(const String& a0) override { return base.createFilenameComponentBrowseButton(a0); }
  void layoutFilenameComponent(FilenameComponent& a0, ComboBox* a1, Button* a2) override { base.layoutFilenameComponent(a0, a1, a2); }
  void drawConcertinaPanelHeader(Graphics& a0, const Rectangle<int>& a1, bool a2, bool a3, ConcertinaPanel& a4, Component& a5) override { base.drawConcertinaPanelHeader(a0, a1, a2, a3, a4, a5); }
  void drawCornerResizer(Graphics& a0, int a1, int a2, bool a3, bool a4) override { base.drawCornerResizer(a0, a1, a2, a3, a4); }
  void drawResizableFrame(Graphics& a0, int a1, int a2, const BorderSize<int>& a3) override { base.drawResizableFrame(a0, a1, a2, a3); }
  void fillResizableWindowBackground(Graphics& a0, int a1, int a2, const BorderSize<int>& a3, ResizableWindow& a4) override { base.fillResizableWindowBackground(a0, a1, a2, a3, a4); }
  void drawResizableWindowBorder(Graphics& a0, int a1, int a2, const BorderSize<int>& a3, ResizableWindow& a4) override { base.drawResizableWindowBorder(a0, a1, a2, a3, a4); }
  // The window comes before the Graphics here, unlike in most drawing calls above. The icon
  // pointer may be null.
  void drawDocumentWindowTitleBar(DocumentWindow& a0, Graphics& a1, int a2, int a3, int a4, int a5, const Image* a6, bool a7) override { base.drawDocumentWindowTitleBar(a0, a1, a2, a3, a4, a5, a6, a7); }
  // The int is one of DocumentWindow's title bar button constants. The window owns the new button.
  Button* createDocumentWindowButton(int a0) override { return base.createDocumentWindowButton(a0); }
  // Any of the three button pointers may be null, when the window lacks that button.
  void positionDocumentWindowButtons(DocumentWindow& a0, int a1, int a2, int a3, int a4, Button* a5, Button* a6, Button* a7, bool a8) override { base.positionDocumentWindowButtons(a0, a1, a2, a3, a4, a5, a6, a7, a8); }
  // Ownership is in the return type here and in the next method, unlike in the create methods that
  // return raw pointers.
  std::unique_ptr<DropShadower> createDropShadowerForComponent(Component& a0) override { return base.createDropShadowerForComponent(a0); }
  std::unique_ptr<FocusOutline> createFocusOutlineForComponent(Component& a0) override { return base.createFocusOutlineForComponent(a0); }
  void drawStretchableLayoutResizerBar(Graphics& a0, int a1, int a2, bool a3, bool a4, bool a5) override { base.drawStretchableLayoutResizerBar(a0, a1, a2, a3, a4, a5); }
  void drawGroupComponentOutline(Graphics& a0, int a1, int a2, const String& a3, const Justification& a4, GroupComponent& a5) override { base.drawGroupComponentOutline(a0, a1, a2, a3, a4, a5); }
  int getTabButtonSpaceAroundImage() override { return base.getTabButtonSpaceAroundImage(); }
  int getTabButtonOverlap(int a0) override { return base.getTabButtonOverlap(a0); }
  // V2 keeps the width between 2 and 8 times the tab depth: at depth 30 the result lies from 60 to
  // 240.
  int getTabButtonBestWidth(TabBarButton& a0, int a1) override { return base.getTabButtonBestWidth(a0, a1); }
  // The rectangle reference is both input and output: V2 cuts the room for the extra component out
  // of the text area and returns the part it cut.
  Rectangle<int> getTabButtonExtraComponentBounds(const TabBarButton& a0, Rectangle<int>& a1, Component& a2) override { return base.getTabButtonExtraComponentBounds(a0, a1, a2); }
  // V2 builds the shape, fills it and writes the text through its own methods, so changing those
  // forwarders does not alter a tab drawn here.
  void drawTabButton(TabBarButton& a0, Graphics& a1, bool a2, bool a3) override { base.drawTabButton(a0, a1, a2, a3); }
  Font getTabButtonFont(TabBarButton& a0, float a1) override { return base.getTabButtonFont(a0, a1); }
  void drawTabButtonText(TabBarButton& a0, Graphics& a1, bool a2, bool a3) override { base.drawTabButtonText(a0, a1, a2, a3); }
  void drawTabbedButtonBarBackground(TabbedButtonBar& a0, Graphics& a1) override { base.drawTabbedButtonBarBackground(a0, a1); }
  void drawTabAreaBehindFrontButton(TabbedButtonBar& a0, Graphics& a1, int a2, int a3) override { base.drawTabAreaBehindFrontButton(a0, a1, a2, a3); }
  // The path is the output, filled with the outline of the tab.
  void createTabButtonShape(TabBarButton& a0, Path& a1, bool a2, bool a3) override { base.createTabButtonShape(a0, a1, a2, a3); }
  void fillTabButtonShape(TabBarButton& a0, Graphics& a1, const Path& a2, bool a3, bool a4) override { base.fillTabButtonShape(a0, a1, a2, a3, a4); }
  // The new button belongs to the caller, here the tab bar.
  Button* createTabBarExtrasButton() override { return base.createTabBarExtrasButton(); }
  void drawImageButton(Graphics& a0, Image* a1, int a2, int a3, int a4, int a5, const Colour& a6, float a7, ImageButton& a8) override { base.drawImageButton(a0, a1, a2, a3, a4, a5, a6, a7, a8); }
  void drawTableHeaderBackground(Graphics& a0, TableHeaderComponent& a1) override { base.drawTableHeaderBackground(a0, a1); }
  void drawTableHeaderColumn(Graphics& a0, TableHeaderComponent& a1, const String& a2, int a3, int a4, int a5, bool a6, bool a7, int a8) override { base.drawTableHeaderColumn(a0, a1, a2, a3, a4, a5, a6, a7, a8); }
  void paintToolbarBackground(Graphics& a0, int a1, int a2, Toolbar& a3) override { base.paintToolbarBackground(a0, a1, a2, a3); }
  // The new button belongs to the toolbar.
  Button* createToolbarMissingItemsButton(Toolbar& a0) override { return base.createToolbarMissingItemsButton(a0); }
  void paintToolbarButtonBackground(Graphics& a0, int a1, int a2, bool a3, bool a4, ToolbarItemComponent& a5) override { base.paintToolbarButtonBackground(a0, a1, a2, a3, a4, a5); }
  void paintToolbarButtonLabel(Graphics& a0, int a1, int a2, int a3, int a4, const String& a5, ToolbarItemComponent& a6) override { base.paintToolbarButtonLabel(a0, a1, a2, a3, a4, a5, a6); }
  void drawPropertyPanelSectionHeader(Graphics& a0, const String& a1, bool a2, int a3, int a4) override { base.drawPropertyPanelSectionHeader(a0, a1, a2, a3, a4); }
  void drawPropertyComponentBackground(Graphics& a0, int a1, int a2, PropertyComponent& a3) override { base.drawPropertyComponentBackground(a0, a1, a2, a3); }
  void drawPropertyComponentLabel(Graphics& a0, int a1, int a2, PropertyComponent& a3) override { base.drawPropertyComponentLabel(a0, a1, a2, a3); }
  // The label keeps the left third of a narrow row: at a width of 300 the content starts at 100.
  Rectangle<int> getPropertyComponentContentPosition(PropertyComponent& a0) override { return base.getPropertyComponentContentPosition(a0); }
  int getPropertyPanelSectionHeaderHeight(const String& a0) override { return base.getPropertyPanelSectionHeaderHeight(a0); }
  // The image is a cache kept by the caller: V2 renders the background into it when it is null and
  // reuses it on later draws.
  void drawCallOutBoxBackground(CallOutBox& a0, Graphics& a1, const Path& a2, Image& a3) override { base.drawCallOutBoxBackground(a0, a1, a2, a3); }
  int getCallOutBoxBorderSize(const CallOutBox& a0) override { return base.getCallOutBoxBorderSize(a0); }
  float getCallOutBoxCornerSize(const CallOutBox& a0) override { return base.getCallOutBoxCornerSize(a0); }
  // V2 shows seven blocks and lights the rounded share: a level of 0.3 gives 2.1, so 2 blocks.
  void drawLevelMeter(Graphics& a0, int a1, int a2, float a3) override { base.drawLevelMeter(a0, a1, a2, a3); }
  void drawKeymapChangeButton(Graphics& a0, int a1, int a2, Button& a3, const String& a4) override { base.drawKeymapChangeButton(a0, a1, a2, a3, a4); }
  Font getSidePanelTitleFont(SidePanel& a0) override { return base.getSidePanelTitleFont(a0); }
  // Depends on the side the panel sits on: right-aligned for a panel on the left, left-aligned
  // otherwise.
  Justification getSidePanelTitleJustification(SidePanel& a0) override { return base.getSidePanelTitleJustification(a0); }
  // V2 takes its own cross shape at the height of the panel's title bar, so changing getCrossShape
  // above does not alter it.
  Path getSidePanelDismissButtonShape(SidePanel& a0) override { return base.getSidePanelDismissButtonShape(a0); }
};

}  // namespace widgets_test
