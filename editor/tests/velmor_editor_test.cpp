// The editor window built offscreen over the factory pack and a test pack: layout,
// meters for the channel counts, the shared background, a restore while closed, the
// host-thread hand-over, switching and the per-idle notices. Its pages (About, tuner,
// update check, alert) are tested in window_pages_test.cpp.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "editor/controls/filter_column_browser.h"
#include "editor/controls/preset_list_browser.h"
#include "editor/editor_settings.h"
#include "editor/tests/editor_window_fixture.h"
#include "platform/os/posix_file.h"
#include "editor/velmor_editor.h"
#include "platform/vstgui/knobs.h"
#include "platform/vstgui/option_menu.h"
#include "shell/dkh.h"
#include "shell/preset_entry.h"
#include "shell/support/registry.h"
#include "shell/tests/preset_plug_fixture.h"
#include "shell/velmor_plug.h"
#include "tests/support/thread_waits.h"

using namespace VSTGUI;
using editortest::EditorWindow;
using editortest::NoticeEditor;
using packtest::ArchiveNode;
using packtest::presetDocument;

namespace {

std::vector<int> pixel(COffscreenContext& c, CCoord x, CCoord y) {
  uint8_t p[4];
  c.getStoredPixel(x, y, p);
  return {p[2], p[1], p[0], p[3]};  // red, green, blue, alpha
}

// Pixels of the view's rectangle that change when the view is hidden: it draws there.
int pixelsDrawnBy(CFrame* frame, CView* view) {
  const CRect r = view->getViewSize();
  auto grab = [&] {
    frame->redraw(true);
    std::vector<std::vector<int>> pixels;
    for (CCoord y = r.top; y < r.bottom; ++y)
      for (CCoord x = r.left; x < r.right; ++x) pixels.push_back(pixel(frame->getBackBuffer(), x, y));
    return pixels;
  };
  const auto shown = grab();
  view->setVisible(false);
  const auto hidden = grab();
  view->setVisible(true);
  int n = 0;
  for (size_t i = 0; i < shown.size(); ++i) n += shown[i] != hidden[i];
  return n;
}

TEST_F(EditorWindow, opensOverTheFactoryPackWithTheDefaultColumnsTabsKnobsMetersAndMenus) {
  installPacks();
  VelmorPlug& p = make();
  NoticeEditor& e = open(p);
  ASSERT_TRUE(e.isBuilt());
  BrowserModel& m = e.model();
  // Every preset of both packs is listed; the default browser and filter columns.
  EXPECT_GT(m.shownPresets().size(), 10u);
  EXPECT_EQ(e.getNumRows(e.presetsList()), static_cast<int32_t>(m.shownPresets().size()));
  std::vector<std::pair<std::string, int>> columns;
  for (const BrowserColumn& c : m.browserColumns) columns.emplace_back(c.item->text, c.width);
  EXPECT_EQ(columns, (std::vector<std::pair<std::string, int>>{
                         {"Name", 157}, {"Preset Pack", 82}, {"Instrument", 82}, {"Type", 57}, {"Genre", 73}, {"FXs", 31}}));
  std::vector<std::string> filters;
  int filterWidth = 0;
  for (const FilterColumn& c : m.presetFilters.columns) {
    filters.push_back(c.item->text);
    filterWidth += c.width;
  }
  EXPECT_EQ(filters, (std::vector<std::string>{"Instrument Group", "Effect", "Type", "Genre", "Preset Pack"}));
  EXPECT_LE(filterWidth, BrowserModel::kFilterAreaWidth);
  EXPECT_EQ(e.getNumColumns(e.activeFilterBrowser()), 5);
  EXPECT_EQ(e.getColumnWidth(0, e.activeFilterBrowser()), m.presetFilters.columns[0].width);
  EXPECT_EQ(e.activeList(), e.presetsList());
  // The menus: main menu entries and its submenus; "Name" is never offered.
  COptionMenu* menu = e.mainMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->getNbEntries(), 12);
  EXPECT_EQ(menu->getEntry(0)->title, "About Velmor");
  EXPECT_EQ(menu->getEntry(6)->title, e.filtersShown() ? "Hide Preset Filters" : "Show Preset Filters");
  EXPECT_EQ(menu->getEntry(11)->title, "Report Latency to Host");
  COptionMenu* browserColumns = menu->getEntry(8)->submenu;
  ASSERT_NE(browserColumns, nullptr);
  for (int32_t i = 0; i < browserColumns->getNbEntries(); ++i) EXPECT_NE(browserColumns->getEntry(i)->title, "Name");
  EXPECT_EQ(menu->getEntry(9)->submenu->getNbEntries(), 5);
  // A stereo plug-in shows the stereo meters, hides the mono ones.
  EXPECT_TRUE(e.controlView(editorview::kInputMeterLeft)->isVisible());
  EXPECT_TRUE(e.controlView(editorview::kOutputMeterRight)->isVisible());
  EXPECT_FALSE(e.controlView(editorview::kInputMonoMeter)->isVisible());
  EXPECT_FALSE(e.controlView(editorview::kOutputMonoBackground)->isVisible());

  e.idle();
  CFrame* frame = e.getFrame();
  frame->redraw(true);
  COffscreenContext& image = frame->getBackBuffer();
  ASSERT_TRUE(image.savePng(::testing::TempDir() + "/editor.png"));
  // Tabs, knobs, meters, the main menu and an effect image draw at their places.
  // ("-None" has no Shape or Blend control: those knobs give way to their disabled
  // pictures.)
  EXPECT_FALSE(e.controlForTag(editortag::kShapeKnob)->isVisible());
  EXPECT_FALSE(e.controlForTag(editortag::kBlendKnob)->isVisible());
  for (int32_t tag : {editortag::kPresetsTab, editortag::kFavoritesTab, editortag::kLevelKnob, editortag::kInputKnob,
                      editortag::kMainMenu, editortag::kTuner})
    EXPECT_GT(pixelsDrawnBy(frame, e.controlForTag(tag)), 50) << "tag " << tag;
  for (int index : {editorview::kInputMeterLeft, editorview::kOutputMeterLeft, editorview::kEffectImages + 3})
    EXPECT_GT(pixelsDrawnBy(frame, e.controlView(index)), 20) << "view " << index;
  frame->redraw(true);
  // The lit Presets tab differs from the unlit Favorites tab at the same spot.
  EXPECT_NE(pixel(image, 150, 24), pixel(image, 215, 24));
  // Preset rows are drawn: the list area holds text pixels that differ from its first
  // pixel (the empty list would be one colour).
  const CRect list = e.presetsList()->getViewSize();
  CPoint origin(list.left, list.top);
  e.presetsList()->localToFrame(origin);
  int differing = 0;
  const auto first = pixel(image, origin.x + 10, origin.y + 40);
  for (CCoord y = origin.y + 20; y < origin.y + 120; ++y)
    for (CCoord x = origin.x + 4; x < origin.x + 150; ++x)
      if (pixel(image, x, y) != first) ++differing;
  EXPECT_GT(differing, 100);
  e.close();
}

TEST_F(EditorWindow, monoInputStereoOutputShowsTheMatchingMeters) {
  installPacks();
  VelmorPlug& p = make();
  VstSpeakerArrangement mono{}, stereo{};
  mono.numChannels = 1;
  mono.type = kSpeakerArrMono;
  stereo.numChannels = 2;
  stereo.type = kSpeakerArrStereo;
  p.setSpeakerArrangement(&mono, &stereo);
  ASSERT_EQ(p.getNumInputChannels(), 1);
  ASSERT_EQ(p.getNumOutputChannels(), 2);
  NoticeEditor& e = open(p);
  using namespace editorview;
  struct Row {
    int index;
    bool visible;
  };
  for (Row r : {Row{kInputMeterLeft, false}, Row{kInputMeterRight, false}, Row{kInputClipLeft, false},
                Row{kInputMonoBackground, true}, Row{kInputMonoMeter, true}, Row{kInputClipMono, true},
                Row{kOutputMeterLeft, true}, Row{kOutputMeterRight, true}, Row{kOutputClipLeft, true},
                Row{kOutputClipRight, true}, Row{kOutputMonoBackground, false}, Row{kOutputMonoMeter, false},
                Row{kOutputClipMono, false}})
    EXPECT_EQ(e.controlView(r.index)->isVisible(), r.visible) << "view " << r.index;
  e.close();
}

TEST_F(EditorWindow, editorsShareOneBackgroundPictureThatOutlivesTheFirst) {
  installPacks();
  VelmorPlug& a = make();
  CBitmap* shared = VelmorEditor::sharedBackground();
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->getWidth(), VelmorEditor::kDefaultWidth);
  const int before = VelmorEditor::sharedBackgroundUsers();
  auto second = std::make_unique<VelmorPlug>(&presettest::callback);
  second->setSampleRate(44100.0f);
  second->open();
  EXPECT_EQ(VelmorEditor::sharedBackground(), shared);
  EXPECT_EQ(VelmorEditor::sharedBackgroundUsers(), before + 1);
  NoticeEditor& e = open(a);
  EXPECT_EQ(e.getFrame()->getBackground(), shared);
  e.close();
  // The first plug-in (and its editor) goes; the second still draws the same picture.
  plugs.clear();
  EXPECT_EQ(VelmorEditor::sharedBackground(), shared);
  EXPECT_EQ(VelmorEditor::sharedBackgroundUsers(), before);
  NoticeEditor& f = *dynamic_cast<NoticeEditor*>(second->editorSeam());
  f.open(nullptr);
  EXPECT_EQ(f.getFrame()->getBackground(), shared);
  EXPECT_EQ(shared->getWidth(), VelmorEditor::kDefaultWidth);
  f.close();
  second.reset();
  EXPECT_EQ(VelmorEditor::sharedBackgroundUsers(), 0);
  EXPECT_EQ(VelmorEditor::sharedBackground(), nullptr);
}

TEST_F(EditorWindow, aRestoreWithTheWindowClosedShowsItsTabSearchAndSelectionsWhenOpened) {
  installPacks();
  VelmorPlug& p = make();
  const std::string state =
      "V 1\nPreset \"TST\" \"Kick\"\nFilters { \nSearchText \"k\"\nPresetsFilter \"Genre\" \"Rock\"\n}\n"
      "ActiveBrowser 1\n";
  p.setChunk(const_cast<char*>(state.c_str()), static_cast<VstInt32>(state.size() + 1));
  NoticeEditor& e = open(p);
  EXPECT_EQ(e.activeBrowser(), 1);
  EXPECT_EQ(e.activeList(), e.favoritesList());
  EXPECT_EQ(e.model().searchText(), "k");
  EXPECT_EQ(std::string(static_cast<CTextEdit*>(e.controlForTag(editortag::kSearchField))->getText()), "k");
  EXPECT_EQ(e.model().presetFilters.selections, 1);
  EXPECT_FALSE(e.controlForTag(editortag::kFavoritesTab)->getMouseEnabled());
  EXPECT_EQ(e.controlForTag(editortag::kFavoritesTab)->getValue(), 1.0f);
  EXPECT_TRUE(e.controlForTag(editortag::kClearSearch)->isVisible());
  // Closed and opened again: the same tab and search.
  e.close();
  e.open(nullptr);
  EXPECT_EQ(e.activeBrowser(), 1);
  EXPECT_EQ(e.model().searchText(), "k");
  // Back on the Presets tab, the selection narrows the list to the Rock kick.
  e.showPresetsTab();
  const auto& shown = e.model().shownPresets();
  EXPECT_LT(shown.size(), e.model().allEntries().size());
  EXPECT_TRUE(std::any_of(shown.begin(), shown.end(),
                          [](const PresetEntry* p) { return p->displayName == "Kick" && p->pack->id == "TST"; }));
  EXPECT_TRUE(std::none_of(shown.begin(), shown.end(),
                           [](const PresetEntry* p) { return p->displayName == "Pad"; }));
  e.close();
}

// Favourite selections restored while the window is closed filter the Favorites tab once
// it opens (they need the favourites to select in) and stay in the saved state.
TEST_F(EditorWindow, favoriteSelectionsRestoredWhileClosedFilterTheOpenedWindowAndAreSavedAgain) {
  installPacks();
  VelmorPlug& p = make();
  NoticeEditor& e = open(p);
  for (const char* name : {"Kick", "Pad"}) {
    e.switchToPreset(entry("TST", name));
    e.addCurrentToFavorites();
  }
  e.close();
  const std::string block = "Filters { \nFavFilter \"Genre\" \"Rock\"\n}\nActiveBrowser 1\n";
  const std::string state = "V 1\nPreset \"TST\" \"Kick\"\n" + block;
  p.setChunk(const_cast<char*>(state.c_str()), static_cast<VstInt32>(state.size() + 1));
  auto savedBlock = [&p] {
    void* data = nullptr;
    const VstInt32 size = p.getChunk(&data);
    const std::string chunk = size > 0 && data ? std::string(static_cast<const char*>(data)) : std::string();
    const size_t from = chunk.find("Filters { \n");
    return from == std::string::npos ? std::string("(none)") : chunk.substr(from);
  };
  e.open(nullptr);
  EXPECT_EQ(e.activeBrowser(), 1);
  EXPECT_EQ(e.model().favoriteFilters.selections, 1);
  ASSERT_EQ(e.model().shownFavorites().size(), 1u) << "the Rock favourite only";
  EXPECT_EQ(VelmorEditor::favoriteName(*e.model().shownFavorites()[0]), "Kick");
  EXPECT_EQ(static_cast<CHoverKickButtonWithCount*>(e.controlForTag(editortag::kFilterCount))->getCount(), 1u)
      << "the clear-filters badge counts it";
  EXPECT_EQ(savedBlock(), block);
  e.close();
  EXPECT_EQ(savedBlock(), block) << "saved with the window closed again";
}

TEST_F(EditorWindow, knobValuesFromAHostThreadReachTheKnobAtTheNextIdle) {
  installPacks();
  VelmorPlug& p = make();
  NoticeEditor& e = open(p);
  CControl* input = e.controlForTag(editortag::kInputKnob);
  CControl* level = e.controlForTag(editortag::kLevelKnob);
  const float levelBefore = level->getValue();
  std::thread host([&] {
    p.setParameter(3, 0.125f);
    p.setParameter(2, 0.875f);
  });
  host.join();
  EXPECT_EQ(level->getValue(), levelBefore) << "no view is touched on the host's thread";
  e.idle();
  EXPECT_EQ(input->getValue(), 0.125f);
  EXPECT_EQ(level->getValue(), 0.875f);
  e.close();
}

TEST_F(EditorWindow, knobFloaterTexts) {
  struct Case {
    int32_t tag;
    float value;
    const char* text;
  };
  for (Case c : {Case{editortag::kShapeKnob, 0.42f, "42%"}, Case{editortag::kBlendKnob, 1.0f, "100%"},
                 Case{editortag::kLevelKnob, 0.0f, "-INF dB"}, Case{editortag::kInputKnob, 0.0f, "-36.0 dB"},
                 Case{editortag::kLevelKnob, 1.0f, "12.0 dB"}, Case{editortag::kInputKnob, 1.0f, "12.0 dB"},
                 Case{editortag::kLevelKnob, 0.75f, "0.0 dB"}})
    EXPECT_EQ(VelmorEditor::knobValueText(c.tag, c.value), c.text) << c.tag << " " << c.value;
}

// Turning any knob shows its value in a floater that lies wholly inside the window, clear
// of the knob (Shape and Blend sit too low for theirs to go below them).
TEST_F(EditorWindow, everyKnobsFloaterStaysInsideTheWindow) {
  installPacks();
  VelmorPlug& p = make();
  NoticeEditor& e = open(p);
  const CRect window = e.getFrame()->getViewSize();
  for (int32_t tag : {editortag::kShapeKnob, editortag::kBlendKnob, editortag::kLevelKnob, editortag::kInputKnob}) {
    CControl* knob = e.controlForTag(tag);
    ASSERT_NE(knob, nullptr) << tag;
    knob->setValue(0.5f);
    e.valueChanged(knob, tag, 0, 0, 0);
    ASSERT_NE(e.floater(), nullptr) << tag;
    const CRect f = e.floater()->getViewSize(), k = knob->getViewSize();
    EXPECT_GE(f.top, window.top) << tag;
    EXPECT_LE(f.bottom, window.bottom) << tag;
    EXPECT_TRUE(f.bottom <= k.top || f.top >= k.bottom) << tag << " floater " << f.top << ".." << f.bottom;
    e.hideFloater();
  }
  e.close();
}

TEST_F(EditorWindow, nextAndPreviousStopAtTheEndsAndStartFromTheEdges) {
  installPacks();
  VelmorPlug& p = make();
  NoticeEditor& e = open(p);
  VelmorDataBrowser* list = e.activeList();
  const int32_t n = static_cast<int32_t>(e.model().shownPresets().size());
  ASSERT_GT(n, 2);
  list->setSelectedRow(-1, false);
  EXPECT_EQ(e.nextSelectableRow(), 0);
  EXPECT_EQ(e.previousSelectableRow(), n - 1);
  list->setSelectedRow(n - 1, false);
  EXPECT_EQ(e.nextSelectableRow(), -1);
  list->setSelectedRow(0, false);
  EXPECT_EQ(e.previousSelectableRow(), -1);
  EXPECT_EQ(e.nextSelectableRow(), 1);
  e.close();
}

TEST_F(EditorWindow, aSwitchWithTheHostStoppedLoadsAtOnceWithoutAFade) {
  installPacks();
  VelmorPlug& p = make();
  p.resume();
  NoticeEditor& e = open(p);
  EXPECT_TRUE(e.isFadeOnSwitch()) << "right after the build";
  now += 401;
  e.idle();
  EXPECT_FALSE(e.isFadeOnSwitch()) << "no process call for more than 400 ms";
  PresetEntry* target = const_cast<PresetEntry*>(e.model().shownPresets()[1]);
  // A fade-out's wait sleeps up to 100 times; a load only stretches what runs.
  const long switches = testsupport::voluntarySwitches();
  e.switchToPreset(target);
  EXPECT_EQ(p.getCurrentPreset(), target);
  EXPECT_LT(testsupport::voluntarySwitches() - switches, 10) << "no wait for a fade-out";
  EXPECT_FALSE(p.isFadingIn());
  // A process call seen again: the next switch uses the hand-shake.
  float in[2][64] = {}, out[2][64] = {};
  float* ins[2] = {in[0], in[1]};
  float* outs[2] = {out[0], out[1]};
  p.processReplacing(ins, outs, 64);
  now += 20;
  e.idle();
  EXPECT_TRUE(e.isFadeOnSwitch());
  e.close();
}

TEST_F(EditorWindow, aMissingRestoredPresetGivesOneNoticeAtTheNextIdleOnly) {
  installPacks();
  VelmorPlug& p = make();
  NoticeEditor& e = open(p);
  const std::string state = "V 1\nPreset \"TST\" \"Gone\"\n";
  p.setChunk(const_cast<char*>(state.c_str()), static_cast<VstInt32>(state.size() + 1));
  e.idle();
  ASSERT_EQ(e.notices.size(), 1u);
  EXPECT_EQ(e.notices[0],
            "The preset \"Gone\" was not found. Settings will be preserved until a different preset is selected.");
  e.idle();
  EXPECT_EQ(e.notices.size(), 1u);
  e.close();
}

TEST_F(EditorWindow, clickingAPresetRowInTheWindowLoadsIt) {
  installPacks();
  VelmorPlug& p = make();
  NoticeEditor& e = open(p);
  VelmorDataBrowser* list = e.activeList();
  e.idle();
  const CRect cell = list->getCellBounds(2, 0);
  CPoint where((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
  list->getDataView()->localToFrame(where);
  const PresetEntry* row2 = e.model().shownPresets()[2];
  CPoint down = where;
  e.getFrame()->onMouseDown(down, kLButton);
  CPoint up = where;
  e.getFrame()->onMouseUp(up, kLButton);
  EXPECT_EQ(p.getCurrentPreset(), row2);
  e.close();
}

// Drags the divider from its place by `to - from` pixels, releasing at the end.
void dragDivider(VelmorEditor& e, CCoord from, std::initializer_list<CCoord> moves) {
  auto* divider = e.controlForTag(editortag::kDivider);
  CPoint at(200, from);
  divider->onMouseDown(at, kLButton);
  CCoord last = from;
  for (CCoord y : moves) {
    CPoint p(200, y);
    divider->onMouseMoved(p, kLButton);
    last = y;
  }
  CPoint end(200, last);
  divider->onMouseUp(end, 0);
}

TEST_F(EditorWindow, theDividerHidesTheFiltersAboveItsLimitAndClampsTheAreaWhenShownAgain) {
  installPacks();
  VelmorPlug& p = make();
  NoticeEditor& e = open(p);
  ASSERT_TRUE(e.filtersShown());
  const int height = filterAreaHeight();
  const CCoord top = VelmorEditor::kAreaTop + height;
  // Released above y = 37: hidden, the height kept, the shown flag saved.
  dragDivider(e, top + 2, {top - 50, 32});
  EXPECT_FALSE(e.filtersShown());
  EXPECT_EQ(filterAreaHeight(), height);
  EXPECT_FALSE(readFiltersShown());
  EXPECT_TRUE(e.controlForTag(editortag::kShowFilters)->isVisible());
  EXPECT_FALSE(e.controlForTag(editortag::kHideFilters)->isVisible());
  EXPECT_EQ(e.presetsList()->getParentView()->getViewSize().top, VelmorEditor::kAreaTop);
  // Hidden, then down to 300 in one drag: shown with the area clamped to 242 pixels.
  e.toggleFiltersShown();
  ASSERT_TRUE(e.filtersShown());
  dragDivider(e, top + 2, {30, 302});
  EXPECT_TRUE(e.filtersShown());
  EXPECT_EQ(filterAreaHeight(), 242);
  EXPECT_EQ(readFiltersHeight(), 242);
  EXPECT_EQ(e.presetsList()->getParentView()->getViewSize().top, 280 + VelmorEditor::kDividerHeight);
  e.close();
}

TEST_F(EditorWindow, anotherEditorsDividerMovesThisFilterAreaAtItsNextIdle) {
  installPacks();
  VelmorPlug& a = make();
  VelmorPlug& b = make();
  NoticeEditor& ea = open(a);
  NoticeEditor& eb = open(b);
  const CCoord top = VelmorEditor::kAreaTop + filterAreaHeight();
  dragDivider(ea, top + 2, {top + 42});
  const int moved = filterAreaHeight();
  EXPECT_EQ(moved, static_cast<int>(top + 40 - VelmorEditor::kAreaTop));
  EXPECT_NE(eb.presetsList()->getParentView()->getViewSize().top, VelmorEditor::kAreaTop + moved + 5);
  eb.idle();
  EXPECT_EQ(eb.presetsList()->getParentView()->getViewSize().top, VelmorEditor::kAreaTop + moved + 5);
  ea.close();
  eb.close();
}

TEST_F(EditorWindow, theMainMenuIsPreparedAsItOpensAndTheKnobModeChoiceIsSaved) {
  installPacks();
  VelmorPlug& p = make();
  NoticeEditor& e = open(p);
  COptionMenu* menu = e.mainMenu();
  e.controlEditGesture(true, menu, editortag::kMainMenu, 0, 0, 0);
  EXPECT_EQ(menu->getEntry(6)->title, "Hide Preset Filters");
  EXPECT_EQ(menu->getEntry(11)->checked, p.getReportLatency());
  // Choosing entry 6 hides the filters; the title follows at the next opening.
  menu->choose(6);
  EXPECT_FALSE(e.filtersShown());
  e.controlEditGesture(true, menu, editortag::kMainMenu, 0, 0, 0);
  EXPECT_EQ(menu->getEntry(6)->title, "Show Preset Filters");
  // "Linear" (entry 2) of the knob mode submenu: mode 2, saved as "2".
  COptionMenu* knobMode = menu->getEntry(9)->submenu;
  knobMode->choose(2);
  EXPECT_EQ(VelmorEditor::userKnobMode(), 2);
  EXPECT_EQ(readRegistryString(1, "KnobMode").value_or(""), "2");
  knobMode->choose(0);
  EXPECT_EQ(VelmorEditor::userKnobMode(), -1);
  EXPECT_FALSE(readRegistryString(1, "KnobMode").has_value());
  e.close();
}

// A new process has no filter-area height yet, so its first window takes the stored one.
TEST_F(EditorWindow, theFirstWindowOfAProcessTakesTheStoredFilterHeight) {
  installPacks();
  EXPECT_EQ(filterAreaHeight(), kNoFiltersHeightYet);
  writeFiltersHeight(24);
  VelmorPlug& p = make();
  NoticeEditor& e = open(p);
  EXPECT_EQ(filterAreaHeight(), 24);
  EXPECT_EQ(e.presetsList()->getParentView()->getViewSize().top, VelmorEditor::kAreaTop + 24 + VelmorEditor::kDividerHeight);
  e.close();
}

// Each column added from the menu is scrolled into view in the active list, and both
// tabs' lists are laid out for the new set of columns.
TEST_F(EditorWindow, anAddedBrowserColumnIsScrolledIntoViewAndBothListsTakeIt) {
  installPacks();
  VelmorPlug& p = make();
  NoticeEditor& e = open(p);
  auto* menu = dynamic_cast<COptionMenu*>(e.controlForTag(editortag::kBrowserColumnsMenu));
  ASSERT_NE(menu, nullptr);
  VelmorDataBrowser* list = e.presetsList();
  ASSERT_EQ(e.activeList(), list);
  int added = 0;
  for (int32_t i = 0; i < menu->getNbEntries(); ++i) {
    const BrowserColumnItem* item = e.model().findBrowserColumnItemByName(menu->getEntry(i)->title);
    if (e.model().indexOfBrowserColumn(item) >= 0) continue;
    menu->choose(i);
    ++added;
    const int32_t last = static_cast<int32_t>(e.model().browserColumns.size()) - 1;
    ASSERT_EQ(e.model().browserColumns[static_cast<size_t>(last)].item, item);
    const CRect cell = list->getCellBounds(0, last);
    EXPECT_GE(cell.left, 0) << item->text;
    EXPECT_LE(cell.right, list->getViewSize().width()) << item->text;
    EXPECT_EQ(e.favoritesList()->getContainerSize().width(), list->getContainerSize().width()) << item->text;
  }
  ASSERT_GT(added, 0);
  EXPECT_GT(list->getScrollOffset().x, 0);  // the columns outgrew the list: it scrolled
  e.close();
}

// A press on the menu button prepares the menu before it shows: after the filters were
// hidden elsewhere, entry 6 offers to show them.
TEST_F(EditorWindow, thePressedMainMenuShowsItsPreparedEntries) {
  installPacks();
  VelmorPlug& p = make();
  NoticeEditor& e = open(p);
  ASSERT_TRUE(e.filtersShown());
  e.toggleFiltersShown();  // what the hide-filters button does
  std::string entry6;
  COptionMenu::setChooser([&](COptionMenu& menu) {
    if (&menu == e.mainMenu()) entry6 = menu.getEntry(6)->title;
    return -1;
  });
  CPoint button(722, 20);
  e.getFrame()->onMouseDown(button, kLButton);
  COptionMenu::setChooser(nullptr);
  EXPECT_EQ(entry6, "Show Preset Filters");
  e.close();
}

// The list header's context menu marks each column entry by whether that column shows
// (the menu has no "Name" entry, so marks must not come by the model's item index).
TEST_F(EditorWindow, theHeaderColumnMenuMarksTheShownColumns) {
  installPacks();
  VelmorPlug& p = make();
  NoticeEditor& e = open(p);
  BrowserModel& model = e.browserState().model();
  std::vector<std::pair<std::string, bool>> seen;
  COptionMenu::setChooser([&](COptionMenu& menu) {
    for (int32_t i = 0; i < menu.getNbEntries(); ++i) seen.emplace_back(menu.getEntry(i)->title, menu.showsCheck(i));
    return -1;
  });
  e.onHeaderMouseDown(CPoint(30, 5), kRButton, 0, e.presetsList());
  COptionMenu::setChooser(nullptr);
  ASSERT_FALSE(seen.empty());
  int shown = 0;
  for (const auto& [title, checked] : seen) {
    const bool inList = model.indexOfBrowserColumn(model.findBrowserColumnItemByName(title)) >= 0;
    EXPECT_EQ(checked, inList) << title;
    shown += inList;
    EXPECT_NE(title, "Name");
  }
  EXPECT_GT(shown, 0);
  EXPECT_LT(shown, static_cast<int>(seen.size()));  // some shown, some not: marks can be told apart
  e.close();
}

TEST_F(EditorWindow, aClickOnALitClipLampPutsOutThePair) {
  installPacks();
  VelmorPlug& p = make();
  NoticeEditor& e = open(p);
  auto* left = dynamic_cast<CControl*>(e.controlView(editorview::kInputClipLeft));
  auto* right = dynamic_cast<CControl*>(e.controlView(editorview::kInputClipRight));
  left->setValue(1.0f);
  right->setValue(1.0f);
  left->setMouseEnabled(true);
  e.valueChanged(left, editortag::kInputClipLeft, 0, 0, 0);
  EXPECT_EQ(left->getValue(), 0.0f);
  EXPECT_EQ(right->getValue(), 0.0f);
  EXPECT_FALSE(left->getMouseEnabled());
  e.close();
}

TEST_F(EditorWindow, clickingTheActiveTabLeavesItActive) {
  installPacks();
  VelmorPlug& p = make();
  NoticeEditor& e = open(p);
  CControl* presets = e.controlForTag(editortag::kPresetsTab);
  presets->setValue(0.0f);
  e.valueChanged(presets, editortag::kPresetsTab, 0, 0, 0);
  EXPECT_EQ(presets->getValue(), 1.0f);
  EXPECT_EQ(e.activeBrowser(), 0);
  CControl* favorites = e.controlForTag(editortag::kFavoritesTab);
  favorites->setValue(1.0f);
  e.valueChanged(favorites, editortag::kFavoritesTab, 0, 0, 0);
  EXPECT_EQ(e.activeBrowser(), 1);
  EXPECT_EQ(e.activeList(), e.favoritesList());
  EXPECT_EQ(e.getActiveBrowser(), 1) << "the tab a saved state names";
  e.close();
}

TEST_F(EditorWindow, deletingTheCurrentFavoritePicksTheOneMatchingTheKnobsAndRenamingToTheSameNameWritesNothing) {
  installPacks();
  VelmorPlug& p = make();
  NoticeEditor& e = open(p);
  PresetEntry* kick = entry("TST", "Kick");
  ASSERT_NE(kick, nullptr);
  e.switchToPreset(kick);
  p.setParameter(2, 0.3f);
  e.addCurrentToFavorites();  // "Kick" at Level 0.3
  Favorite* low = e.currentFavorite();
  ASSERT_NE(low, nullptr);
  p.setParameter(2, 0.9f);
  e.addCurrentToFavorites();  // a second one at Level 0.9, the current one
  Favorite* high = e.currentFavorite();
  ASSERT_NE(high, low);
  ASSERT_EQ(e.favorites().size(), 2u);
  // Back at Level 0.3: deleting the current favourite makes the matching one current.
  p.setParameter(2, 0.3f);
  e.deleteFavorite(high);
  ASSERT_EQ(e.favorites().size(), 1u);
  EXPECT_EQ(e.currentFavorite(), low);
  EXPECT_EQ(e.findCurrentFavorite(""), low);

  const std::string file = Dkh::folders().WriteablePath + "/favorites.xml";
  ASSERT_EQ(::unlink(file.c_str()), 0) << file;
  e.renameFavorite(low, VelmorEditor::favoriteName(*low));
  struct stat st;
  EXPECT_NE(::stat(file.c_str(), &st), 0) << "a rename to the same name rewrote the file";
  e.renameFavorite(low, "Low Kick");
  EXPECT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(VelmorEditor::favoriteName(*e.currentFavorite()), "Low Kick");
  e.close();
}

// A favourite added where it cannot be saved (its folder gone here; a read-only folder or
// a full disk alike) is not shown as saved: the window says so, and the list goes back to
// what the file has.
TEST_F(EditorWindow, aFavoriteThatCannotBeSavedIsReportedAndTheListShowsTheFile) {
  installPacks();
  VelmorPlug& p = make();
  NoticeEditor& e = open(p);
  e.switchToPreset(entry("TST", "Kick"));
  e.addCurrentToFavorites();
  ASSERT_EQ(e.favorites().size(), 1u);
  const size_t before = e.notices.size();
  const std::string folder = Dkh::folders().WriteablePath;
  ASSERT_EQ(::rename(folder.c_str(), (folder + ".away").c_str()), 0);
  p.setParameter(2, 0.9f);
  e.addCurrentToFavorites();
  ASSERT_EQ(::rename((folder + ".away").c_str(), folder.c_str()), 0);
  ASSERT_EQ(e.notices.size(), before + 1);
  EXPECT_NE(e.notices.back().find("could not be saved"), std::string::npos) << e.notices.back();
  e.idle();
  EXPECT_EQ(e.favorites().size(), 1u) << "the list is what the file holds";
  e.close();
}

TEST_F(EditorWindow, theFavoritesPopupOffersSaveAndRenameOnlyOnASelectedFavoriteRow) {
  installPacks();
  VelmorPlug& p = make();
  NoticeEditor& e = open(p);
  e.switchToPreset(entry("TST", "Kick"));
  e.addCurrentToFavorites();
  ASSERT_NE(e.currentFavorite(), nullptr);
  std::vector<std::vector<std::string>> seen;
  std::vector<bool> saveEnabled;
  COptionMenu::setChooser([&](COptionMenu& menu) {
    std::vector<std::string> titles;
    for (int32_t i = 0; i < menu.getNbEntries(); ++i) {
      titles.push_back(menu.getEntry(i)->separator ? "-" : menu.getEntry(i)->title);
      if (menu.getEntry(i)->title == "Save Changes to Favorite") saveEnabled.push_back(menu.getEntry(i)->enabled);
    }
    seen.push_back(titles);
    return -1;
  });
  CControl* edit = e.controlForTag(editortag::kEditFavorite);
  edit->setValue(1.0f);
  e.valueChanged(edit, editortag::kEditFavorite, 0, 0, 0);
  EXPECT_EQ(edit->getValue(), 0.0f);
  e.showFavoritesTab();
  ASSERT_GE(e.favoritesList()->getSelectedRow(), 0);
  edit->setValue(1.0f);
  e.valueChanged(edit, editortag::kEditFavorite, 0, 0, 0);
  p.setParameter(2, 0.2f);
  edit->setValue(1.0f);
  e.valueChanged(edit, editortag::kEditFavorite, 0, 0, 0);
  COptionMenu::setChooser(nullptr);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], (std::vector<std::string>{"Add as New Favorite"}));
  EXPECT_EQ(seen[1], (std::vector<std::string>{"Save Changes to Favorite", "Add as New Favorite", "Rename Favorite", "-",
                                               "Delete Favorite"}));
  EXPECT_EQ(saveEnabled, (std::vector<bool>{false, true})) << "disabled while the knobs equal the favourite's";
  e.close();
}

TEST_F(EditorWindow, noNoticeWhileAPageIsShownAndTheNextAfterItCloses) {
  installPacks();
  VelmorPlug& p = make();
  NoticeEditor& e = open(p);
  struct Page : ModalPage {
    CView* createView(const CRect& rect, CFrame*, CControlListener*) override { return new CView(rect); }
    int32_t valueChanged(CControl*) override { return 1; }
  };
  e.showModalPage(new Page);
  const std::string state = "V 1\nPreset \"TST\" \"Gone\"\n";
  p.setChunk(const_cast<char*>(state.c_str()), static_cast<VstInt32>(state.size() + 1));
  e.idle();
  e.idle();
  EXPECT_TRUE(e.notices.empty());
  e.closeModalPage();
  e.idle();
  EXPECT_EQ(e.notices.size(), 1u);
  e.close();
}

TEST_F(EditorWindow, theViewsWaitUntilThePluginIsInitialised) {
  installPacks();
  VelmorPlug& p = make();
  NoticeEditor& e = editorOf(p);
  e.open(nullptr);
  EXPECT_FALSE(e.isBuilt()) << "only the frame while the plug-in is not initialised";
  EXPECT_NE(e.getFrame(), nullptr);
  p.resume();
  p.requestRefresh();
  EXPECT_TRUE(e.isBuilt());
  EXPECT_NE(e.activeList(), nullptr);
  e.close();
}

TEST_F(EditorWindow, aStateRestoredOnAHostThreadShowsItsPresetNameAtTheNextIdle) {
  installPacks();
  VelmorPlug& p = make();
  NoticeEditor& e = open(p);
  const std::string before = e.presetNameLabel()->getText();
  std::thread host([&] {
    const std::string state = "V 1\nPreset \"TST\" \"Kick\"\n";
    p.setChunk(const_cast<char*>(state.c_str()), static_cast<VstInt32>(state.size() + 1));
  });
  host.join();
  EXPECT_EQ(std::string(e.presetNameLabel()->getText()), before) << "no label is written on the host's thread";
  e.idle();
  EXPECT_EQ(std::string(e.presetNameLabel()->getText()), "Kick");
  e.close();
}

TEST_F(EditorWindow, whileAudioRunsASwitchTakesTheNewPresetWithNoFadeLeftPending) {
  installPacks();
  VelmorPlug& p = make();
  NoticeEditor& e = open(p);
  std::atomic<bool> running{true};
  std::atomic<int> blocks{0};
  std::thread audio([&] {
    float in[2][256] = {}, out[2][256] = {};
    float* ins[2] = {in[0], in[1]};
    float* outs[2] = {out[0], out[1]};
    while (running.load()) {
      p.processReplacing(ins, outs, 256);
      blocks.fetch_add(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  // Stops the audio thread on every way out, a failed assertion's included.
  struct Join {
    std::atomic<bool>& running;
    std::thread& thread;
    ~Join() {
      running.store(false);
      if (thread.joinable()) thread.join();
    }
  } join{running, audio};
  // A loaded machine may start the thread late: wait until it plays, not for a set time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (blocks.load() < 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_GE(blocks.load(), 2) << "the audio thread never played";
  now += 50;
  e.idle();
  ASSERT_TRUE(e.isFadeOnSwitch());
  PresetEntry* target = entry("TST", "Pad");
  const long switches = testsupport::voluntarySwitches();
  e.switchToPreset(target);
  const long waits = testsupport::voluntarySwitches() - switches;
  EXPECT_EQ(p.getCurrentPreset(), target);
  EXPECT_FALSE(p.isFadingOut()) << "the audio thread ran the fade-out before the load";
  // The new preset is built beside the playing one and the audio thread crosses over, so
  // the window waits for no fade: it never polls the audio (each poll sleeps), and meets
  // the audio thread at a lock a few times at the most.
  EXPECT_LT(waits, 20) << "the switch polled the audio thread";
  running.store(false);
  audio.join();
  e.close();
}

TEST_F(EditorWindow, twoPackVersionNoticesComeOnePerIdle) {
  installPacks();
  for (const char* id : {"NEW1", "NEW2"}) {
    packtest::PackContent content;
    content.id = id;
    content.name = std::string("Pack ") + id;
    content.required = "9.0.0";
    folder.write(std::string(id) + ".hrfs", packtest::packSpec(content));
  }
  VelmorPlug& p = make();
  NoticeEditor& e = open(p);
  // The build's own run showed the first one.
  ASSERT_EQ(e.notices.size(), 1u);
  EXPECT_NE(e.notices[0].find("requires Velmor 9.0.0 or higher."), std::string::npos) << e.notices[0];
  e.idle();
  ASSERT_EQ(e.notices.size(), 2u);
  EXPECT_NE(e.notices[0], e.notices[1]);
  e.idle();
  EXPECT_EQ(e.notices.size(), 2u);
  e.close();
}

TEST_F(EditorWindow, reopeningShowsTheSameTabAndFindsTheCurrentFavoriteAgainByName) {
  installPacks();
  VelmorPlug& p = make();
  NoticeEditor& e = open(p);
  e.switchToPreset(entry("TST", "Kick"));
  e.addCurrentToFavorites();
  e.renameFavorite(e.currentFavorite(), "My Kick");
  e.showFavoritesTab();
  e.close();
  EXPECT_EQ(e.currentFavorite(), nullptr) << "the favourites are freed while closed";
  e.open(nullptr);
  EXPECT_EQ(e.activeBrowser(), 1);
  ASSERT_NE(e.currentFavorite(), nullptr);
  EXPECT_EQ(VelmorEditor::favoriteName(*e.currentFavorite()), "My Kick");
  EXPECT_EQ(e.favoritesList()->getSelectedRow(), 0);
  e.close();
}

}  // namespace
