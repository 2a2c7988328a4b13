// The editor object: creation, the window's open, build and close order, the shared
// background picture, the window's views, and the plug-in's calls from the host's
// threads.
#include "editor/velmor_editor.h"

#include <cmath>
#include <mutex>
#include <new>

#include "editor/controls/filter_column_browser.h"
#include "editor/controls/id_menu.h"
#include "editor/controls/preset_list_browser.h"
#include "editor/controls/text_display.h"
#include "editor/editor_settings.h"
#include "editor/tuner_page.h"
#include "platform/vstgui/buttons.h"
#include "platform/vstgui/knobs.h"
#include "platform/vstgui/option_menu.h"
#include "platform/vstgui/param_display.h"
#include "shell/preset_entry.h"
#include "shell/preset_library.h"
#include "shell/velmor_plug.h"
#include "editor/embedded_skin.h"

using namespace VSTGUI;

namespace {

// The background picture every editor of the process draws, made by the first editor.
std::mutex backgroundLock;
// Both variables are read and changed only under backgroundLock. The first editor's reference
// comes from creating the picture and each later editor adds one with remember(), so the picture
// lives as long as an editor holds it, and the user count says when this pointer must be cleared.
CBitmap* backgroundPicture = nullptr;
int backgroundUsers = 0;

// A picture looked up by name, released when it goes out of scope (the views it is
// given to keep their own count).
class Picture {
 public:
  // A new CBitmap starts with one reference, which belongs to this object. The destructor gives it
  // back, so a view that is to keep the picture must have added its own reference by then.
  explicit Picture(const char* name) : bitmap_(new CBitmap(CResourceDescription(name))) {}
  ~Picture() { bitmap_->forget(); }
  // Copying is ruled out because two objects would hold one reference and forget() would run twice
  // for it.
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  operator CBitmap*() const { return bitmap_; }
  CCoord w() const { return bitmap_->getWidth(); }
  CCoord h() const { return bitmap_->getHeight(); }

 private:
  CBitmap* bitmap_;
};

// The caller owns the returned reference and must hand it back, here through release(). Used for
// pictures that outlive the block that loads them.
CBitmap* keep(const char* name) { return new CBitmap(CResourceDescription(name)); }

// Takes the pointer by reference so that it is cleared along with the reference. A null pointer is
// accepted, so a second call on the same member does nothing.
void release(CBitmap*& bitmap) {
  if (bitmap) bitmap->forget();
  bitmap = nullptr;
}

// The effect-group images in group order: picture, place, layer.
struct EffectImagePlace {
  const char* picture;
  CCoord x, y;
  // Layer 0 pictures are added to the frame first and layer 1 pictures after them, so a layer 1
  // picture is drawn over a layer 0 one where they overlap.
  int layer;
};
// The position in this table is the effect's index: buildEffectImages stores the view at
// kEffectImages plus that index and shortens some hit areas by index, such as 12 for
// amplifier.png. Moving a row shifts those meanings even though the picture stays in place.
constexpr EffectImagePlace kEffectImages[editorview::kEffectImageCount] = {
    {"reverb.png", 625, 113, 1},         {"eq.png", 648, 124, 0},
    {"castrell.png", 641, 46, 0},        {"delay.png", 528, 57, 0},
    {"gate.png", 560, 105, 1},           {"transient.png", 552, 189, 1},
    {"exciter.png", 639, 198, 0},        {"stereo_enhancer.png", 539, 124, 0},
    {"compressor.png", 531, 198, 0},     {"de-esser.png", 669, 180, 1},
    {"tape.png", 596, 333, 1},           {"rotary_speaker.png", 528, 294, 0},
    {"amplifier.png", 678, 252, 1},      {"cabinet.png", 667, 282, 0},
    {"wah.png", 522, 401, 1},            {"phaser.png", 554, 418, 1},
    {"distortion.png", 580, 416, 1},     {"octaver.png", 607, 419, 1},
    {"chorus.png", 631, 421, 1},         {"flanger.png", 668, 421, 1},
    {"tremolo.png", 717, 424, 1},        {"vibrato.png", 690, 417, 1},
    {"sampler.png", 534, 162, 1},
};

CFontDesc* narrowFont12() {
  return sharedFont("Capacity Narrow", 12);
}

}  // namespace

// ---------------------------------------------------------------------------- object

VelmorEditor::VelmorEditor(VelmorPlug* plug) : EditorBase35(plug, 0), browserState_(presetLibrary()) {
  // NAN marks a slot with no value waiting. Zero could not serve, since it is a value a knob can
  // really have.
  for (auto& k : pendingKnob_) k.store(NAN);
  // Comes before the first picture is looked up by name, because the background is loaded a few
  // lines below.
  registerVelmorSkin();
  {
    // Editors may be made and destroyed on different threads, so testing the pointer, taking the
    // reference and counting the user happen under one lock. Otherwise two editors could both find
    // no picture and each load one.
    std::lock_guard<std::mutex> hold(backgroundLock);
    if (!backgroundPicture) {
      backgroundPicture = new CBitmap(CResourceDescription("Background.png"));
    } else {
      backgroundPicture->remember();
    }
    ++backgroundUsers;
    background_ = backgroundPicture;
  }
  // The window takes its size from the picture. When the picture did not load, its width and
  // height say nothing useful, so the fixed default size is used instead.
  if (background_->isLoaded()) {
    setRect(static_cast<int32_t>(background_->getWidth()), static_cast<int32_t>(background_->getHeight()));
    setBackground(background_);
  } else {
    setRect(kDefaultWidth, kDefaultHeight);
  }
  loadKnobModeSetting();
  model().setListener(this);
  // A first value only: the host may open the window on another thread than the one that made the
  // editor, so createFrame and buildView store the id again.
  uiThread_.store(std::this_thread::get_id());
}

VelmorEditor::~VelmorEditor() {
  // An open window is closed while this object's bitmaps, scroll bar drawers and favorites still
  // exist, since the views use them until they are gone.
  if (getFrame()) close();
  // The model must not keep a pointer to a listener that is about to be gone.
  model().setListener(nullptr);
  setBackground(nullptr);
  {
    std::lock_guard<std::mutex> hold(backgroundLock);
    // With two editors, the first to go takes the count from 2 to 1 and the shared pointer stays;
    // the second takes it to 0 and clears the pointer, so a later editor loads the picture afresh.
    // Clearing the pointer and dropping the reference share one lock, so no new editor can pick up
    // a picture that is being released.
    if (background_ == backgroundPicture && --backgroundUsers == 0) backgroundPicture = nullptr;
    background_->forget();
    background_ = nullptr;
  }
  // These seven are loaded once and kept from one window to the next. The level knob and favorite
  // animation pictures are not listed because closeWindow releases them each time.
  for (CBitmap** b : {&sortArrowUp_, &sortArrowDown_, &browserTop_, &browserBottom_, &filterCountBg_, &filterCountHover_,
                      &filterCountPressed_})
    release(*b);
  favorites_.clear();
}

// Hands out the pointer without adding a reference, so the caller must not forget() it and may
// count on it only while some editor exists. Null when there is none.
CBitmap* VelmorEditor::sharedBackground() {
  std::lock_guard<std::mutex> hold(backgroundLock);
  return backgroundPicture;
}

int VelmorEditor::sharedBackgroundUsers() {
  std::lock_guard<std::mutex> hold(backgroundLock);
  return backgroundUsers;
}

void VelmorEditor::plugOpened() {
  editorFont(9, true)->setExtra(0.7f);  // the shared bold 9-point font's property
  // The column menus' items and the default filter columns come with the browser state;
  // a plug-in opened again re-reads the stored filter choice.
  if (!viewBuiltOnce_ && model().presetFilters.columns.empty()) loadFilterColumns(model());
}

void VelmorEditor::createFrame(void* parent) {
  EditorBase35::createFrame(parent);
  // The thread that creates the frame is taken as the user interface thread. updatePresetInfo and
  // refreshTunerPage compare against it to choose between acting at once and leaving a mark.
  uiThread_.store(std::this_thread::get_id());
}

// ---------------------------------------------------------------------------- the build

void VelmorEditor::buildView() {
  CFrame* frame = getFrame();
  if (!frame) return;
  uiThread_.store(std::this_thread::get_id());
  VelmorPlug* p = velmorPlug();

  updateCheckPending_ = false;
  // The knobs are built with the plug-in's values; what the host set while the window
  // was closed is in them already.
  for (auto& k : pendingKnob_) k.store(NAN);
  meterTickSet_ = false;  // the meters' fall starts from the first update
  browserState_.setWindowBuilt(false);  // drops marks that arrived while closed
  p->ensurePresetLoaded();
  for (int channel = 0; channel < 2; ++channel) {
    p->readInputPeak(channel);
    p->readOutputPeak(channel);
  }
  // The stored filter settings are read for the first window only; later windows keep what the
  // members hold. The height is read only while the current one is below the minimum, so a usable
  // height set earlier wins over the stored one.
  if (!viewBuiltOnce_) {
    filtersShown_ = readFiltersShown();
    if (filterAreaHeight() < kMinFiltersHeight) setFilterAreaHeight(readFiltersHeight());
  }
  // Needed at each build because closeWindow clears the browser columns, and buildMenus lists
  // them.
  loadBrowserColumns(model());
  buildMenus();
  frame->setBackground(background_);
  frame->enableTooltips(true);
  loadKeptBitmaps();

  // The entries, a restore that waited while the window was closed, and its tab.
  activeBrowser_ = browserState_.handoff().activeBrowser();
  model().setActiveBrowser(activeBrowser_);
  browserState_.update();
  activeBrowser_ = model().activeBrowser();

  buildBrowsers();
  buildHeaderControls();
  buildMeters();
  buildKnobsAndTexts();
  buildEffectImages();
  buildMainMenu();
  buildFavoriteButtons();

  loadFavorites();
  // Runs after the favorites are loaded and before the filter columns are rebuilt, so that the
  // rebuild finds the restored selections and can keep them.
  browserState_.handoff().applyHeldFavoriteSelections(model());
  if (activeBrowser_ == 0) model().sortPresets(true);
  browserState_.rebuildFilterColumnsKeepingSelections();
  // The favorites have just been loaded, so an earlier mark asking for a reload is already met.
  favoritesDirty_.store(false);
  // Set only now that the lists are filled. The flag went down at the start of the build and goes
  // down again first thing in closeWindow, so it covers just the time in which the views are
  // complete.
  browserState_.setWindowBuilt(true);

  noPresetsPending_ = presetLibrary().packData.noPackOpened;
  lastProcessTime_ = getIdleTicks();
  lastProcessCount_ = p->getProcessCalls();
  fadeOnSwitch_ = true;
  finishBuild();
  // This file never resets it, so the steps meant for the first window are skipped at every later
  // opening.
  viewBuiltOnce_ = true;
  // Run once right away, so the new window does not wait for the next periodic call to take in
  // what the host left pending.
  periodicUpdate();
  // The lists have their sizes only now: the loaded row is brought into view here.
  if (activeList_) activeList_->makeRowVisible(activeList_->getSelectedRow());
}

void VelmorEditor::buildMenus() {
  CFrame* frame = getFrame();
  // The empty rectangle gives these menus no place of their own in the window. The two column
  // menus must exist before buildMainMenu, which hangs them into the main menu as submenus.
  favoritesPopup_ = new CIdMenu(CRect(), this, editortag::kFavoritesPopup, nullptr, nullptr, 0);
  frame->addView(favoritesPopup_);
  filterColumnsMenu_ = new COptionMenu(CRect(), this, editortag::kFilterColumnsMenu, nullptr, nullptr, 1025);
  for (const BrowserColumnItem& item : model().filterColumnItems()) filterColumnsMenu_->addEntry(item.text.c_str());
  frame->addView(filterColumnsMenu_);
  browserColumnsMenu_ = new COptionMenu(CRect(), this, editortag::kBrowserColumnsMenu, nullptr, nullptr, 1025);
  for (const BrowserColumnItem& item : model().browserColumnItems())
    if (item.kind != browserkind::kName) browserColumnsMenu_->addEntry(item.text.c_str());
  frame->addView(browserColumnsMenu_);
}

void VelmorEditor::loadKeptBitmaps() {
  // The three drawers are made together, so testing one is enough. They survive closeWindow, and
  // the scroll bars get bare pointers to them, so they must not be destroyed while a window is
  // open.
  if (!verticalDrawer_) {
    verticalDrawer_ = std::make_unique<LSScrollbarDrawer>(CResourceDescription("VertScrollbarBg.png"),
                                                          CResourceDescription("VertScrollbar.png"), 0, 0, 0);
    verticalDrawer_->setThumbOffset(1);
    horizontalDrawer_ = std::make_unique<LSScrollbarDrawer>(CResourceDescription("HorizScrollbarBg.png"),
                                                            CResourceDescription("HorizScrollbar.png"), 0, 0, 0);
    horizontalDrawer_->setThumbOffset(1);
    Picture thumb("InfoScrollbar.png");
    infoDrawer_ = std::make_unique<LSScrollbarDrawer>(nullptr, thumb, 4, 4, 0);
  }
  // One pointer stands for all seven pictures, which are loaded together here and released
  // together in the destructor.
  if (!sortArrowUp_) {
    sortArrowUp_ = keep("SortArrowUp.png");
    sortArrowDown_ = keep("SortArrowDown.png");
    browserTop_ = keep("BrowserTop.png");
    browserBottom_ = keep("BrowserBottom.png");
    filterCountBg_ = keep("FilterCountBg.png");
    filterCountHover_ = keep("FilterCountHover.png");
    filterCountPressed_ = keep("FilterCountPressed.png");
  }
  // Unlike the pictures above, these four are loaded without a test at each build and released in
  // closeWindow. Each build therefore needs a closeWindow before the next, or the earlier
  // references are lost.
  levelKnobBitmap_ = keep("LevelKnob.png");
  levelKnobDisabledBitmap_ = keep("LevelKnobDisabled.png");
  addFavoriteAnimBitmap_ = keep("AddFavoriteButtonAddAnim.png");
  editFavoriteAnimBitmap_ = keep("EditFavoriteButtonAddAnim.png");
}

void VelmorEditor::buildBrowsers() {
  CFrame* frame = getFrame();
  const CCoord h = filterAreaHeight();
  // With the filters shown, the list starts below the filter area and the divider; with them
  // hidden, it takes that space too. A filter height of 100 puts its top at kAreaTop +
  // kDividerHeight + 100 instead of kAreaTop.
  const CCoord top = filtersShown_ ? kAreaTop + kDividerHeight + h : kAreaTop;
  const CRect filterRect(kAreaLeft, kAreaTop, kAreaRight, kAreaTop + h);
  // The filter browsers of both tabs are built whichever tab is active, and only the visibility
  // differs. The browser's rectangle starts at 0, 0 and is 4 smaller than its holder in each
  // direction; makeList follows the same scheme.
  auto makeFilterHolder = [&](ColumnBrowser*& browser, BrowserHolder*& holder, bool tabShown) {
    const CRect inner(0, 0, filterRect.width() - 4, filterRect.height() - 4);
    browser = new ColumnBrowser(inner, frame, this, 712, 8);
    browser->setScrollbarStyle(verticalDrawer_.get(), 0, 1, 10);
    holder = new BrowserHolder(browser, filterRect, frame, nullptr, browserTop_, browserBottom_);
    holder->setVisible(filtersShown_ && tabShown);
    frame->addView(holder);
  };
  makeFilterHolder(presetFilterBrowser_, presetFilterHolder_, activeBrowser_ == 0);
  makeFilterHolder(favoriteFilterBrowser_, favoriteFilterHolder_, activeBrowser_ != 0);
  activeFilterBrowser_ = activeBrowser_ ? favoriteFilterBrowser_ : presetFilterBrowser_;

  {
    Picture resizer("BrowserResizer.png");
    divider_ = new VerticalDivider(CRect(kAreaLeft, kAreaTop + h, kAreaRight, kAreaTop + h + kDividerHeight), this,
                                   editortag::kDivider, resizer);
    divider_->setVisible(filtersShown_);
    frame->addView(divider_);
  }

  const CRect listRect(kAreaLeft, top, kAreaRight, kListBottom);
  auto makeList = [&](VelmorDataBrowser*& list, BrowserHolder*& holder, bool shown) {
    const CRect inner(0, 0, listRect.width() - 4, listRect.height() - 4);
    list = new VelmorDataBrowser(inner, frame, this, 1004, 8);
    // Either scroll bar may be missing and is then skipped. The insets are mirrored, so that the
    // gap of 1 lies at the same end of both bars.
    for (CScrollbar* bar : {list->getVerticalScrollbar(), list->getHorizontalScrollbar()}) {
      if (!bar) continue;
      const bool vertical = bar == list->getVerticalScrollbar();
      bar->setDrawer(vertical ? static_cast<IScrollbarDrawer*>(verticalDrawer_.get()) : horizontalDrawer_.get());
      if (vertical)
        bar->setScrollerInsets(0, 1);
      else
        bar->setScrollerInsets(1, 0);
      bar->setMinimumScrollerLength(10);
    }
    holder = new BrowserHolder(list, listRect, frame, nullptr, browserTop_, browserBottom_);
    holder->setVisible(shown);
    frame->addView(holder);
  };
  makeList(presetsList_, presetsHolder_, activeBrowser_ == 0);
  clearFavorites();
  makeList(favoritesList_, favoritesHolder_, activeBrowser_ != 0);
  // The active pointers are shortcuts to one of the two browsers, not owners. They must change
  // together with activeBrowser_, or actions would go to the hidden tab.
  activeList_ = activeBrowser_ ? favoritesList_ : presetsList_;
}

void VelmorEditor::buildHeaderControls() {
  CFrame* frame = getFrame();
  {
    Picture tab("TabPresets.png");
    // The picture holds the off and on states one above the other, so the button is half as high
    // as the picture: a picture 40 high gives a button from 18 to 38.
    presetsTab_ = new COnOffButton(CRect(130, 18, 130 + tab.w(), 18 + tab.h() / 2), this, editortag::kPresetsTab, tab);
    frame->addView(presetsTab_);
  }
  {
    Picture tab("TabFavorites.png");
    favoritesTab_ =
        new COnOffButton(CRect(195, 18, 195 + tab.w(), 18 + tab.h() / 2), this, editortag::kFavoritesTab, tab);
    frame->addView(favoritesTab_);
  }
  presetsTab_->setValue(activeBrowser_ == 0 ? 1.0f : 0.0f);
  // The button of the active tab takes no mouse, so a click cannot switch it off and leave no tab
  // selected. The other button stays clickable.
  presetsTab_->setMouseEnabled(activeBrowser_ != 0);
  favoritesTab_->setValue(activeBrowser_ != 0 ? 1.0f : 0.0f);
  favoritesTab_->setMouseEnabled(activeBrowser_ == 0);
  {
    Picture show("ShowFiltersButton.png");
    // The show and hide buttons share this rectangle and exactly one of them is visible. It is
    // measured from the show picture, so the hide picture has to have the same size.
    const CRect r(284, 10, 284 + show.w(), 10 + show.h() / 2);
    showFiltersButton_ = new CKickButton(r, this, editortag::kShowFilters, show);
    showFiltersButton_->setVisible(!filtersShown_);
    showFiltersButton_->setTooltipText("Show preset filters");
    frame->addView(showFiltersButton_);
    Picture hide("HideFiltersButton.png");
    hideFiltersButton_ = new CKickButton(r, this, editortag::kHideFilters, hide);
    hideFiltersButton_->setVisible(filtersShown_);
    hideFiltersButton_->setTooltipText("Hide preset filters");
    frame->addView(hideFiltersButton_);
  }
  {
    Picture count("TotalFilterCountHoverButton.png");
    // This picture stacks three states instead of two, so one state is a third of its height.
    const CCoord h3 = count.h() / 3;
    filterCountButton_ = new CHoverKickButtonWithCount(CRect(308, 10, 308 + count.w(), 10 + h3), this,
                                                       editortag::kFilterCount, count, narrowFont12(),
                                                       MakeCColor(64, 45, 9), CRect(2, 0, count.w(), h3 - 1));
    // A negative count is raised to 0 before the cast, because -1 as an unsigned 64-bit number
    // would be shown as 18446744073709551615.
    filterCountButton_->setCount(static_cast<uint64_t>(std::max(0, model().activeFilters().selections)));
    filterCountButton_->setTooltipText("Clear preset filters");
    frame->addView(filterCountButton_);
  }
  auto stepButton = [&](const char* name, const char* disabledName, CCoord y, CCoord disabledY, int32_t tag,
                        CKickButton*& button, CView*& disabled) {
    Picture b(name);
    button = new CKickButton(CRect(125, y, 125 + b.w(), y + b.h() / 2), this, tag, b);
    frame->addView(button);
    Picture d(disabledName);
    disabled = new CView(CRect(128, disabledY, 128 + d.w(), disabledY + d.h()));
    disabled->setBackground(d);
    disabled->setMouseEnabled(false);
    disabled->setVisible(false);
    frame->addView(disabled);
  };
  stepButton("PrevPresetButton.png", "PrevPresetButtonDisabled.png", 346, 347, editortag::kPreviousPreset,
             previousButton_, previousDisabled_);
  stepButton("NextPresetButton.png", "NextPresetButtonDisabled.png", 358, 358, editortag::kNextPreset, nextButton_,
             nextDisabled_);

  // The search text lives in the model, so a new window shows what was typed before the last one
  // closed. The placeholder is visible when it is empty and the clear button when it is not, never
  // both.
  const std::string& search = model().searchText();
  {
    Picture placeholder("SearchFieldInactive.png");
    searchPlaceholder_ = new CView(CRect(330, 11, 330 + placeholder.w(), 11 + placeholder.h()));
    searchPlaceholder_->setBackground(placeholder);
    searchPlaceholder_->setMouseEnabled(false);
    searchPlaceholder_->setVisible(search.empty());
    frame->addView(searchPlaceholder_);
  }
  searchField_ = new CVelmorSearchTextEdit(this, CRect(332, 13, 491, 27), this, editortag::kSearchField,
                                           search.c_str(), nullptr, 0x4000);
  searchField_->setFont(editorFont(11));
  searchField_->setFontColor(MakeCColor(58, 46, 20));
  searchField_->setTxtFace(kNormalFace);
  searchField_->setBackColor(MakeCColor(253, 191, 62, 0));
  searchField_->setAntialias(true);
  searchField_->setHoriAlign(kLeftText);
  searchField_->setTransparency(true);
  frame->addView(searchField_);
  renamePending_ = false;
  {
    Picture clear("ClearSearchButton.png");
    clearSearchButton_ =
        new CKickButton(CRect(499, 15, 499 + clear.w(), 15 + clear.h() / 2), this, editortag::kClearSearch, clear);
    clearSearchButton_->setTooltipText("Clear search text");
    clearSearchButton_->setVisible(!search.empty());
    frame->addView(clearSearchButton_);
  }
}

void VelmorEditor::buildMeters() {
  CFrame* frame = getFrame();
  // Mono and stereo meters are both built, and the channel count picks what is visible: 2 or more
  // shows the stereo set, 1 the mono set. With 0 channels only the mono background and the glass
  // remain.
  const int32_t inputs = velmorPlug()->getNumInputChannels();
  const int32_t outputs = velmorPlug()->getNumOutputChannels();
  // Also files the view in controlViews_ under its index, where other methods find it. Views are
  // drawn in the order they are added, so the order of the blocks below is also the stacking
  // order.
  auto add = [&](int index, CView* view, bool visible) {
    view->setVisible(visible);
    controlViews_[index] = view;
    frame->addView(view);
  };
  {
    Picture stereo("LevelMeterStereo.png");
    // The picture stacks its steps in strips 18 high, so its height gives their number: 540 would
    // make 30 steps. The mono picture is divided the same way by 23.
    const int32_t frames = static_cast<int32_t>(stereo.h() / 18);
    auto meter = [&](CCoord x, CCoord y) { return new LevelIndicator(CRect(x, y, x + stereo.w(), y + 18), stereo, -60, 0, frames, 18); };
    add(editorview::kInputMeterLeft, meter(17, 338), inputs > 1);
    add(editorview::kInputMeterRight, meter(17, 343), inputs > 1);
    add(editorview::kOutputMeterLeft, meter(431, 338), outputs > 1);
    add(editorview::kOutputMeterRight, meter(431, 343), outputs > 1);
  }
  auto lamp = [&](const Picture& picture, CCoord x, CCoord y, int32_t tag) {
    auto* button = new COnOffButton(CRect(x, y, x + picture.w(), y + picture.h() / 2), this, tag, picture);
    button->setMouseEnabled(false);
    return button;
  };
  {
    Picture clip("LevelClipIndicatorStereo.png");
    CView* v = lamp(clip, 80, 343, editortag::kInputClipLeft);
    // The left lamp's hit area is widened to take in the meter and the rows of both channels, so
    // the right lamp gets none of its own.
    v->setMouseableArea(CRect(23, 344, 87, 355));
    add(editorview::kInputClipLeft, v, inputs > 1);
    add(editorview::kInputClipRight, lamp(clip, 80, 348, editortag::kInputClipRight), inputs > 1);
    v = lamp(clip, 494, 343, editortag::kOutputClipLeft);
    v->setMouseableArea(CRect(437, 344, 501, 355));
    add(editorview::kOutputClipLeft, v, outputs > 1);
    add(editorview::kOutputClipRight, lamp(clip, 494, 348, editortag::kOutputClipRight), outputs > 1);
  }
  {
    Picture bg("LevelMeterMonoBg.png");
    // Added before the mono meters so that they are drawn on top of it. The test is below 2 rather
    // than equal to 1, so the place is filled when there are no channels as well.
    for (auto [index, x, n] : {std::tuple{editorview::kInputMonoBackground, 24, inputs},
                               std::tuple{editorview::kOutputMonoBackground, 438, outputs}}) {
      auto* view = new CView(CRect(x, 345, x + bg.w(), 345 + bg.h()));
      view->setBackground(bg);
      view->setMouseEnabled(false);
      add(index, view, n < 2);
    }
  }
  {
    Picture mono("LevelMeterMono.png");
    const int32_t frames = static_cast<int32_t>(mono.h() / 23);
    add(editorview::kInputMonoMeter, new LevelIndicator(CRect(17, 338, 17 + mono.w(), 361), mono, -60, 0, frames, 23),
        inputs == 1);
    add(editorview::kOutputMonoMeter,
        new LevelIndicator(CRect(431, 338, 431 + mono.w(), 361), mono, -60, 0, frames, 23), outputs == 1);
  }
  {
    Picture clip("LevelClipIndicatorMono.png");
    CView* v = lamp(clip, 80, 343, editortag::kInputClipMono);
    v->setMouseableArea(CRect(23, 344, 87, 355));
    add(editorview::kInputClipMono, v, inputs == 1);
    v = lamp(clip, 494, 343, editortag::kOutputClipMono);
    v->setMouseableArea(CRect(437, 344, 501, 355));
    add(editorview::kOutputClipMono, v, outputs == 1);
  }
  {
    // Added last so that it covers whichever meter is visible. The mouse is off so that it does
    // not catch events meant for the views beneath.
    Picture glass("LevelMeterGlass.png");
    for (CCoord x : {23, 437}) {
      auto* view = new CView(CRect(x, 344, x + glass.w(), 344 + glass.h()));
      view->setBackground(glass);
      view->setMouseEnabled(false);
      frame->addView(view);
    }
  }
}

void VelmorEditor::buildKnobsAndTexts() {
  CFrame* frame = getFrame();
  versionLabel_ = new CTextLabel(CRect(580, 15, 704, 26), kVersionLabel);
  versionLabel_->setFont(editorFont(9));
  versionLabel_->setFontColor(MakeCColor(233, 233, 233));
  versionLabel_->setHoriAlign(kRightText);
  versionLabel_->setTransparency(true);
  frame->addView(versionLabel_);
  presetNameLabel_ = new CTextLabel(CRect(170, 352, 351, 364), "");
  presetNameLabel_->setFont(editorFont(11));
  presetNameLabel_->setFontColor(MakeCColor(56, 47, 40));
  presetNameLabel_->setHoriAlign(kCenterText);
  presetNameLabel_->setTransparency(true);
  frame->addView(presetNameLabel_);

  LabelStyle line;
  line.font = editorFont(9);
  line.face = kNormalFace;
  line.align = kLeftText;
  line.transparency = 1;
  line.fontColor = MakeCColor(24, 20, 16);
  // The picture is loaded here only to learn its width. The text gets a bar 2 wider than that, so
  // a picture 6 wide gives 8.
  const CCoord scrollbarWidth = CBitmap(CResourceDescription("InfoScrollbar.png")).getWidth() + 2;
  auto text = [&](CCoord left, CCoord right, CTextDisplay*& display, CTextDisplayTooltipView*& tooltip) {
    display = new CTextDisplay(CRect(left, 394, right, 424), frame, line, 10, 10, scrollbarWidth, 1);
    if (CScrollbar* bar = display->getVerticalScrollbar()) {
      bar->setDrawer(infoDrawer_.get());
      bar->setScrollerInsets(0, 2);
    }
    frame->addView(display);
    tooltip = new CTextDisplayTooltipView(display);
    frame->addView(tooltip);
  };
  text(42, 145, shapeText_, shapeTextTooltip_);
  text(378, 481, blendText_, blendTextTooltip_);
  auto disabledBg = [&](const char* name, CCoord x) {
    Picture p(name);
    auto* view = new CView(CRect(x, 383, x + p.w(), 383 + p.h()));
    view->setBackground(p);
    frame->addView(view);
    return view;
  };
  // Added after the text displays, so a visible one lies over its text.
  shapeTextDisabled_ = disabledBg("Shape1TextDisabledBg.png", 30);
  blendTextDisabled_ = disabledBg("Shape2TextDisabledBg.png", 366);

  Picture shapeDisabled("ShapeKnobDisabled.png");
  Picture shape("ShapeKnob.png");
  // The disabled picture and the live knob share one place. The hit area is drawn in from the
  // knob's edges so that its corners do not react: for the knob at 149 it runs from 160 to 230
  // across.
  auto macro = [&](CCoord x, int32_t tag, CView*& disabled, CAnimKnob*& knob) {
    disabled = new CView(CRect(x, 360, x + shapeDisabled.w(), 452));
    disabled->setBackground(shapeDisabled);
    disabled->setTransparency(true);
    disabled->setMouseEnabled(false);
    disabled->setVisible(false);
    frame->addView(disabled);
    knob = new CAnimKnob(CRect(x, 360, x + shape.w(), 452), this, tag, shape);
    knob->setTransparency(true);
    knob->setMouseableArea(CRect(x + 11, 372, x + 81, 441));
    frame->addView(knob);
  };
  macro(149, editortag::kShapeKnob, shapeKnobDisabled_, shapeKnob_);
  macro(282, editortag::kBlendKnob, blendKnobDisabled_, blendKnob_);

  auto level = [&](CCoord x, int32_t tag) {
    auto* knob = new CAnimKnob(CRect(x, 343, x + levelKnobBitmap_->getWidth(), 369), this, tag, levelKnobBitmap_);
    knob->setTransparency(true);
    // One wheel step moves the knob by a 48th of its range, so 48 steps go from one end to the
    // other.
    knob->setWheelInc(1.0f / 48.0f);
    frame->addView(knob);
    return knob;
  };
  inputKnob_ = level(91, editortag::kInputKnob);
  levelKnob_ = level(405, editortag::kLevelKnob);
  VelmorPlug* p = velmorPlug();
  // Values come straight from the plug-in, which is why buildView could empty the pending slots
  // beforehand. A value the host sends after that waits in its slot for applyPendingFromHost.
  shapeKnob_->setValue(p->getParameter(VelmorPlug::kParamShape));
  blendKnob_->setValue(p->getParameter(VelmorPlug::kParamBlend));
  levelKnob_->setValue(p->getParameter(VelmorPlug::kParamLevel));
  inputKnob_->setValue(p->getParameter(VelmorPlug::kParamInput));

  Picture lock("LockButton.png");
  inputLockButton_ = new COnOffButton(CRect(55, 353, 55 + lock.w(), 353 + lock.h() / 2), this, editortag::kInputLock, lock);
  inputLockButton_->setMouseableArea(CRect(67, 359, 79, 371));
  inputLockButton_->setTooltipText("Lock/unlock input level");
  inputLockButton_->setValue(p->getInputLock() ? 1.0f : 0.0f);
  frame->addView(inputLockButton_);

  packImage_ = new CViewContainer(CRect(584, 235, 662, 306), frame);
  packImage_->setMouseEnabled(false);
  // A pack without a picture leaves its place to the background.
  packImage_->setTransparency(true);
  frame->addView(packImage_);
}

void VelmorEditor::buildEffectImages() {
  CFrame* frame = getFrame();
  // Goes through the table once per layer, so the drawing order follows the layers while each view
  // is still stored under its table index.
  for (int layer = 0; layer < 2; ++layer) {
    for (int i = 0; i < editorview::kEffectImageCount; ++i) {
      const EffectImagePlace& place = kEffectImages[i];
      if (place.layer != layer) continue;
      Picture p(place.picture);
      auto* view = new EffectImageView(CRect(place.x, place.y, place.x + p.w(), place.y + p.h() / 2), p);
      view->setMouseEnabled(false);
      controlViews_[editorview::kEffectImages + i] = view;
      frame->addView(view);
    }
  }
  // Shorter hit areas where a neighbouring picture overlaps.
  for (auto [index, cut] : {std::pair{12, 9}, std::pair{0, 3}, std::pair{9, 2}, std::pair{5, 3}}) {
    CView* view = controlViews_[index];
    CRect area = view->getViewSize();
    area.bottom -= cut;
    view->setMouseableArea(area);
  }
}

void VelmorEditor::buildMainMenu() {
  CFrame* frame = getFrame();
  Picture button("MenuButton.png");
  Picture pressed("MenuButtonClick.png");
  mainMenu_ = new COptionMenu(CRect(712, 10, 712 + button.w(), 10 + button.h()), this, editortag::kMainMenu, button,
                              pressed, 3073);
  // Separators count as entries, so the first is 0 and "Operation Manual" is 2. Code that goes by
  // index has to change with any entry inserted or removed here.
  mainMenu_->addEntry("About Velmor");
  mainMenu_->addSeparator();
  mainMenu_->addEntry("Operation Manual");
  mainMenu_->addEntry("Online Support");
  mainMenu_->addEntry("Check for Updates");
  mainMenu_->addSeparator();
  // Added without a text; it holds index 6, so the submenus after it start at 7.
  mainMenu_->addEntry("");
  mainMenu_->addSubmenu(filterColumnsMenu_, "Preset Filter Columns");
  mainMenu_->addSubmenu(browserColumnsMenu_, "Browser Columns");
  // Not added to the frame, unlike the two column menus. Once the creating reference is dropped
  // below, the main menu alone keeps it alive, and knobModeMenu_ is a bare pointer that is valid
  // only as long as that menu. Its separator takes index 1, so "Linear" is entry 2.
  knobModeMenu_ = new COptionMenu(CRect(), this, editortag::kKnobModeMenu, nullptr, nullptr, 1024);
  knobModeMenu_->addEntry("Default");
  knobModeMenu_->addSeparator();
  knobModeMenu_->addEntry("Linear");
  knobModeMenu_->addEntry("Circular");
  knobModeMenu_->addEntry("Relative Circular");
  mainMenu_->addSubmenu(knobModeMenu_, "Knob Mode");
  knobModeMenu_->forget();  // the main menu holds it
  mainMenu_->addSeparator();
  mainMenu_->addEntry("Report Latency to Host", -1, !velmorPlug()->isHostVelmor());
  frame->addView(mainMenu_);
}

void VelmorEditor::buildFavoriteButtons() {
  CFrame* frame = getFrame();
  {
    Picture add("AddFavoriteButton.png");
    const CRect r(347, 343, 347 + add.w(), 343 + add.h() / 2);
    addFavoriteButton_ = new CKickButton(r, this, editortag::kAddFavorite, add);
    addFavoriteButton_->setTooltipText("Add current preset to Favorites");
    addFavoriteButton_->setMouseableArea(CRect(360, 347, 396, 370));
    frame->addView(addFavoriteButton_);
    // Lies exactly over the button and takes no mouse, so clicks still reach the button below. It
    // stays hidden until the animation is wanted.
    addFavoriteAnim_ = new CViewContainer(r, frame, addFavoriteAnimBitmap_);
    addFavoriteAnim_->setMouseEnabled(false);
    addFavoriteAnim_->setVisible(false);
    frame->addView(addFavoriteAnim_);
  }
  {
    Picture edit("EditFavoriteButton.png");
    editFavoriteButton_ =
        new COnOffButton(CRect(357, 347, 357 + edit.w(), 347 + edit.h() / 2), this, editortag::kEditFavorite, edit);
    // The same hit area as the add button's, since the two buttons occupy one place in the window.
    editFavoriteButton_->setMouseableArea(CRect(360, 347, 396, 370));
    frame->addView(editFavoriteButton_);
  }
  {
    Picture anim("AddFavAnim.png");
    // The picture stacks twelve steps, and the view is as high as one of them.
    favoriteAddedAnim_ = new CViewContainer(CRect(198, 16, 198 + anim.w(), 16 + anim.h() / 12), frame, anim);
    favoriteAddedAnim_->setMouseEnabled(false);
    favoriteAddedAnim_->setVisible(false);
    frame->addView(favoriteAddedAnim_);
  }
  {
    Picture tuner("Tuner-Btn.png");
    tunerButton_ = new CKickButton(CRect(530, 11, 530 + tuner.w(), 11 + tuner.h() / 2), this, editortag::kTuner, tuner);
    frame->addView(tunerButton_);
  }
}

void VelmorEditor::afterOpen() {
  showPresetInfo();
  // The preset info has just been shown, so a mark left before the window opened would only repeat
  // the work.
  presetInfoPending_.store(false);
  switchTab(activeBrowser_);
  prepareSettingsMenu();
}

// ---------------------------------------------------------------------------- closing

void VelmorEditor::closeWindow() {
  browserState_.setWindowBuilt(false);
  if (CFrame* frame = getFrame()) frame->enableTooltips(false);
  // The name is copied before clearFavorites, because currentFavorite_ cannot be relied on once
  // the favorites are gone.
  currentFavoriteName_ = currentFavorite_ ? favoriteName(*currentFavorite_) : std::string();
  clearFavorites();
  model().clearBrowserColumns();  // read again by the next build
  // Gives back only the editor's own references. Views that still use these pictures hold theirs
  // until the base class closes the window below.
  release(levelKnobBitmap_);
  release(levelKnobDisabledBitmap_);
  release(addFavoriteAnimBitmap_);
  release(editFavoriteAnimBitmap_);
  // The displays' memory of what the closing window showed.
  for (std::string& tip : effectTooltips_) tip.clear();
  shownPackImage_ = nullptr;
  packPictures_.clear();
  meterTickSet_ = false;
  animationCounter_ = -1;
  activeList_ = nullptr;
  EditorBase35::closeWindow();
  // The views died with the frame's children.
  for (CView*& v : controlViews_) v = nullptr;
  presetFilterHolder_ = favoriteFilterHolder_ = presetsHolder_ = favoritesHolder_ = nullptr;
  presetFilterBrowser_ = favoriteFilterBrowser_ = activeFilterBrowser_ = nullptr;
  presetsList_ = favoritesList_ = nullptr;
  divider_ = nullptr;
  presetsTab_ = favoritesTab_ = nullptr;
  showFiltersButton_ = hideFiltersButton_ = previousButton_ = nextButton_ = clearSearchButton_ = nullptr;
  addFavoriteButton_ = tunerButton_ = nullptr;
  filterCountButton_ = nullptr;
  previousDisabled_ = nextDisabled_ = searchPlaceholder_ = nullptr;
  searchField_ = nullptr;
  versionLabel_ = presetNameLabel_ = nullptr;
  shapeText_ = blendText_ = nullptr;
  shapeTextTooltip_ = blendTextTooltip_ = nullptr;
  shapeTextDisabled_ = blendTextDisabled_ = shapeKnobDisabled_ = blendKnobDisabled_ = nullptr;
  shapeKnob_ = blendKnob_ = inputKnob_ = levelKnob_ = nullptr;
  inputLockButton_ = editFavoriteButton_ = nullptr;
  packImage_ = addFavoriteAnim_ = favoriteAddedAnim_ = nullptr;
  mainMenu_ = nullptr;
  favoritesPopup_ = nullptr;
  filterColumnsMenu_ = browserColumnsMenu_ = knobModeMenu_ = nullptr;
}

// ---------------------------------------------------------------------------- host threads

void VelmorEditor::setShapeKnob(float value) { pendingKnob_[0].store(value); }
// The knob setters only store into an atomic slot and touch no view, so they may be called from a
// thread of the host. A newer value replaces one still waiting: 0.2 followed by 0.7 moves the knob
// once, to 0.7.
void VelmorEditor::setBlendKnob(float value) { pendingKnob_[1].store(value); }
void VelmorEditor::setLevelKnob(float value) { pendingKnob_[2].store(value); }
void VelmorEditor::setInputKnob(float value) { pendingKnob_[3].store(value); }

// Acts at once only on the user interface thread with the window built. In all other cases it
// leaves a mark that applyPendingFromHost picks up.
void VelmorEditor::updatePresetInfo() {
  if (isUserInterfaceThread() && isBuilt()) {
    // Cleared before showing, so a mark set by another thread while the info is being drawn stays
    // for the next update.
    presetInfoPending_.store(false);
    showPresetInfo();
  } else {
    presetInfoPending_.store(true);
  }
}

void VelmorEditor::refreshTunerPage() {
  if (!isUserInterfaceThread()) {
    tunerRefreshPending_.store(true);
    return;
  }
  // Cleared before the test for a window, so a request that arrives while none is built is dropped
  // and does not wait for the next one. The cast gives null when another page, or no page, is
  // open, and then nothing happens.
  tunerRefreshPending_.store(false);
  if (!isBuilt()) return;
  if (auto* tuner = dynamic_cast<VelmorTunerDialog*>(currentPage())) tuner->refreshFrequencyText();
}

void VelmorEditor::markBrowserDirty() { browserState_.markBrowserDirty(); }
void VelmorEditor::markFavoritesDirty() { favoritesDirty_.store(true); }
void VelmorEditor::markFiltersDirty() { browserState_.markFiltersDirty(); }

void VelmorEditor::setPresetNotFound() {
  // Without an opened pack no preset can be found, so the message is held back; buildView sets
  // noPresetsPending_ for that case instead.
  if (!presetLibrary().packData.noPackOpened) presetNotFoundPending_.store(true);
}

int VelmorEditor::readFiltersChunk(RawConfigFile& file) { return browserState_.handoff().readFiltersChunk(file); }
void VelmorEditor::writeFiltersChunk(std::ostream& stream) { browserState_.handoff().writeFiltersChunk(stream); }
// Changes the handed-over state, not activeBrowser_, so it works without a window. buildView reads
// it from there when the next window is built.
void VelmorEditor::setActiveBrowser(bool favorites) { browserState_.handoff().setActiveBrowser(favorites ? 1 : 0); }
int VelmorEditor::getActiveBrowser() const { return browserState_.handoff().activeBrowser(); }

// uiThread_ is atomic because host threads read it here while createFrame or buildView may be
// storing a new id.
bool VelmorEditor::isUserInterfaceThread() const { return std::this_thread::get_id() == uiThread_.load(); }

void VelmorEditor::applyPendingFromHost() {
  // The order must match the slots the setters write: 0 shape, 1 blend, 2 level, 3 input.
  CAnimKnob* knobs[4] = {shapeKnob_, blendKnob_, levelKnob_, inputKnob_};
  bool changed = false;
  for (int i = 0; i < 4; ++i) {
    // Takes the value and empties the slot in one step, so a value the host stores at the same
    // moment is either taken now or left for the next update, not overwritten. If the knob does
    // not exist the value is dropped, and the next build reads the plug-in's own.
    const float value = pendingKnob_[i].exchange(NAN);
    if (std::isnan(value) || !knobs[i]) continue;
    knobs[i]->setValue(value);
    knobs[i]->invalid();
    changed = true;
  }
  if (changed) markActiveSelectionDirty();
  if (presetInfoPending_.exchange(false)) showPresetInfo();
  // Only looked at here, because refreshTunerPage clears the mark itself.
  if (tunerRefreshPending_.load()) refreshTunerPage();
  if (browserState_.update()) {
    // A restore or another instance's column change: the window follows the model.
    if (model().activeBrowser() != activeBrowser_) {
      model().activeBrowser() ? showFavoritesTab() : showPresetsTab();
    }
    // The field is written only when its text differs from the model's, so one that already agrees
    // is neither reset nor redrawn.
    if (searchField_ && searchField_->getText() != model().searchText()) {
      searchField_->setText(model().searchText().c_str());
      searchField_->invalid();
      updateSearchPlaceholder();
      if (clearSearchButton_) {
        clearSearchButton_->setVisible(!model().searchText().empty());
        clearSearchButton_->invalid();
      }
    }
    listChanged(true);
    filterBrowserChanged();
    filterCountChanged(model().activeFilters().selections);
  }
}

// ---------------------------------------------------------------------------- factory

namespace {
// When memory for the object runs out the result is null instead of an exception, so whoever calls
// the factory has to expect null.
VelmorEditorSeam* createEditor(VelmorPlug* plug) { return new (std::nothrow) VelmorEditor(plug); }
}  // namespace

void installVelmorEditor() {
  // The constructor registers the skin as well, so registering has to tolerate being repeated.
  registerVelmorSkin();
  setVelmorEditorFactory(&createEditor);
}
