#pragma once
// The plug-in's window: the preset and favourite browsers with their filter columns, the
// search field, the two tabs, the four trim knobs with the input lock, the level meters,
// the effect-group images and the menus. One editor exists per plug-in object, made in
// the plug-in's constructor through the shell's editor factory; the host opens and
// closes its window as often as it likes, and the editor keeps its column layout,
// filter state, active tab and current favourite between openings.
//
// Threads: everything runs on the host's user-interface thread except the calls the
// plug-in makes from the host's other threads (knob setters, preset display, state
// chunk, marks from other instances). Those only store single atomic words or a pending
// record (`EditorBrowserState`'s hand-over) that the next idle applies, so no host
// thread ever touches a view, a list or a label text.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "editor/browser_state.h"
#include "editor/controls/browser_listener.h"
#include "editor/controls/dlx_bitmap.h"
#include "editor/controls/editor_views.h"
#include "editor/editor_base.h"
#include "editor/velmor_frame.h"
#include "shell/velmor_plug.h"

class Favorite;
class PresetPack;
class PresetEntry;
class RawConfigFile;
class VelmorPlug;

namespace VSTGUI {
class BrowserHolder;
class CAnimKnob;
class CIdMenu;
class CKickButton;
class COnOffButton;
class COptionMenu;
class CTextDisplay;
class CTextDisplayTooltipView;
class CTextLabel;
class CVelmorSearchTextEdit;
class ColumnBrowser;
class EffectImageView;
class LSScrollbarDrawer;
class LevelIndicator;
class VelmorDataBrowser;
class VerticalDivider;
}  // namespace VSTGUI

// The editor's control tags. A knob's tag is its control's host parameter index.
namespace editortag {
constexpr int32_t kShapeKnob = VelmorPlug::kParamShape;
constexpr int32_t kBlendKnob = VelmorPlug::kParamBlend;
constexpr int32_t kLevelKnob = VelmorPlug::kParamLevel;
constexpr int32_t kInputKnob = VelmorPlug::kParamInput;
constexpr int32_t kSearchField = 4;
constexpr int32_t kClearSearch = 5;
constexpr int32_t kPresetsTab = 6;
constexpr int32_t kFavoritesTab = 7;
constexpr int32_t kShowFilters = 8;
constexpr int32_t kHideFilters = 9;
constexpr int32_t kFilterCount = 10;
constexpr int32_t kPreviousPreset = 11;
constexpr int32_t kNextPreset = 12;
constexpr int32_t kAddFavorite = 13;
constexpr int32_t kEditFavorite = 14;
constexpr int32_t kFavoritesPopup = 15;
constexpr int32_t kFilterColumnsMenu = 16;
constexpr int32_t kBrowserColumnsMenu = 17;
constexpr int32_t kMainMenu = 18;
constexpr int32_t kKnobModeMenu = 19;
constexpr int32_t kInputClipLeft = 21;
constexpr int32_t kInputClipRight = 22;
constexpr int32_t kOutputClipLeft = 23;
constexpr int32_t kOutputClipRight = 24;
constexpr int32_t kInputClipMono = 25;
constexpr int32_t kOutputClipMono = 26;
constexpr int32_t kInputLock = 27;
constexpr int32_t kDivider = 28;
constexpr int32_t kTuner = 30;
}  // namespace editortag

// Indices of `controlViews`.
namespace editorview {
constexpr int kEffectImages = 0;       // 0..22, one per effect category group
constexpr int kEffectImageCount = 23;
constexpr int kInputMeterLeft = 23;
constexpr int kInputMeterRight = 24;
constexpr int kOutputMeterLeft = 25;
constexpr int kOutputMeterRight = 26;
constexpr int kInputClipLeft = 27;     // tags 21, 22
constexpr int kInputClipRight = 28;
constexpr int kOutputClipLeft = 29;    // tags 23, 24
constexpr int kOutputClipRight = 30;
constexpr int kInputMonoBackground = 31;
constexpr int kOutputMonoBackground = 32;
constexpr int kInputMonoMeter = 33;
constexpr int kOutputMonoMeter = 34;
constexpr int kInputClipMono = 35;     // tags 25, 26
constexpr int kOutputClipMono = 36;
constexpr int kCount = 37;
}  // namespace editorview

class VelmorEditor : public EditorBase35,
                     public VSTGUI::IVelmorDataBrowser,
                     public VSTGUI::IColumnBrowser,
                     public VSTGUI::ISearchPlaceholder,
                     public VSTGUI::CVelmorFrame::FocusOwner,
                     public BrowserModelListener {
 public:
  // Layout constants of the window.
  static constexpr int32_t kDefaultWidth = 740;
  static constexpr int32_t kDefaultHeight = 460;
  static constexpr int32_t kAreaLeft = 10;
  static constexpr int32_t kAreaRight = 511;
  static constexpr int32_t kAreaTop = 38;
  static constexpr int32_t kListBottom = 322;
  static constexpr int32_t kDividerHeight = 5;
  static constexpr int32_t kDividerMin = 62;
  static constexpr int32_t kDividerMax = 280;
  // Audio counts as running while the process-call counter moved within this time.
  static constexpr uint32_t kAudioActiveMs = 400;
  static constexpr const char* kVersionLabel = "v2.1.4 (64-bit)";
  static constexpr const char* kSupportPage = "https://www.velmor-audio.com/support/";

  explicit VelmorEditor(VelmorPlug* plug);
  ~VelmorEditor() override;

  VelmorPlug* velmorPlug() const { return plug(); }

  // ---------------------------------------------------------------- object and lifecycle
  void plugOpened() override;
  void createFrame(void* parent) override;
  void buildView() override;
  void closeWindow() override;
  void afterOpen() override;
  void periodicUpdate() override;
  void valueChanged(VSTGUI::CControl* control, int32_t id, int32_t a, int32_t b, int32_t c) override;
  // The begin-edit handler: knobs show their value at the press; the main menu is
  // prepared just before it opens.
  void controlEditGesture(bool begin, VSTGUI::CControl* control, int32_t id, int32_t a, int32_t b,
                          int32_t c) override;
  using EditorBase35::valueChanged;

  // The shared background picture of every editor of the process (tests).
  static VSTGUI::CBitmap* sharedBackground();
  static int sharedBackgroundUsers();

  // ---------------------------------------------------------------- the plug-in's calls
  // Host threads: the values wait in single atomic words for the next idle.
  void setShapeKnob(float value) override;
  void setBlendKnob(float value) override;
  void setLevelKnob(float value) override;
  void setInputKnob(float value) override;
  // Any thread: on the user-interface thread it shows at once (`showPresetInfo`), from
  // another thread it is done at the next idle.
  void updatePresetInfo() override;
  void markBrowserDirty() override;
  void markFavoritesDirty() override;
  void markFiltersDirty() override;
  void setPresetNotFound() override;
  // After a state restore: the tuner page, when shown, shows the restored reference (from
  // a host thread at the next idle).
  void refreshTunerPage() override;
  int readFiltersChunk(RawConfigFile& file) override;
  void writeFiltersChunk(std::ostream& stream) override;
  void setActiveBrowser(bool favorites) override;
  int getActiveBrowser() const override;

  // ---------------------------------------------------------------- control dispatch
  void refreshSelectedRow();
  bool focusActiveBrowser() override;
  void hideSearchPlaceholder() override;
  void updateSearchPlaceholder() override;
  // The prepared main menu's state (entry 6 title, the submenus' checks, knob mode,
  // latency), also the begin-edit reaction of tag 18.
  void prepareSettingsMenu();
  void updateKnobModeMenu();
  // Marks the browser-column menu's entries by the model's columns (the menu leaves out "Name").
  void checkBrowserColumnsMenu(const std::vector<bool>& columnShown);
  void toggleFiltersShown();
  void setReportLatency(bool on);
  // Floater text of a knob value: "42%", "-INF dB", "-36.0 dB".
  static std::string knobValueText(int32_t tag, float value);

  // ---------------------------------------------------------------- tabs and lists
  void showPresetsTab();
  void showFavoritesTab();
  void selectCurrentPresetRow(bool makeVisible);
  void selectCurrentFavoriteRow(bool makeVisible);
  // Re-query after the model changed the active list or filter columns.
  void refreshActiveList(bool full);
  void clearFilterSelections();

  // ---------------------------------------------------------------- switching
  void switchToPreset(PresetEntry* entry);
  void switchToFavorite(Favorite* favorite);
  int32_t nextSelectableRow();
  int32_t previousSelectableRow();
  Favorite* findCurrentFavorite(const std::string& name);
  void deleteFavorite(Favorite* favorite);
  void renameFavorite(Favorite* favorite, const std::string& name);
  bool hasUsableCurrentPreset() const;
  void clearFavorites();
  // Runs `change` inside the fade hand-shake while audio runs, else directly.
  void withSwitchFade(const std::function<void()>& change);
  void switchWithoutGesture(const std::function<void()>& load);
  // The favourite's shown name: its own, else its preset's.
  static const std::string& favoriteName(const Favorite& favorite);

  // ---------------------------------------------------------------- periodic update
  // True while the process-call counter moved within the last 400 ms.
  bool isFadeOnSwitch() const { return fadeOnSwitch_; }

  // ---------------------------------------------------------------- state for tests
  EditorBrowserState& browserState() { return browserState_; }
  BrowserModel& model() { return browserState_.model(); }
  int activeBrowser() const { return activeBrowser_; }
  bool filtersShown() const { return filtersShown_; }
  VSTGUI::CView* controlView(int index) const { return controlViews_[index]; }
  VSTGUI::VelmorDataBrowser* activeList() const { return activeList_; }
  VSTGUI::VelmorDataBrowser* presetsList() const { return presetsList_; }
  VSTGUI::VelmorDataBrowser* favoritesList() const { return favoritesList_; }
  VSTGUI::ColumnBrowser* activeFilterBrowser() const { return activeFilterBrowser_; }
  VSTGUI::COptionMenu* mainMenu() const { return mainMenu_; }
  VSTGUI::CIdMenu* favoritesPopup() const { return favoritesPopup_; }
  Favorite* currentFavorite() const { return currentFavorite_; }
  const std::vector<std::unique_ptr<Favorite>>& favorites() const { return favorites_; }
  // The view of a tag that has one (knobs, buttons, menus, search field, divider).
  VSTGUI::CControl* controlForTag(int32_t tag) const;
  VSTGUI::CTextLabel* presetNameLabel() const { return presetNameLabel_; }

 protected:
  // The notices of the periodic update go through the base's alert (printf-style).
  bool isUserInterfaceThread() const;

 private:
  // ---- window build steps
  void buildMenus();
  void loadKeptBitmaps();
  void buildBrowsers();
  void buildHeaderControls();
  void buildMeters();
  void buildKnobsAndTexts();
  void buildEffectImages();
  void buildMainMenu();
  void buildFavoriteButtons();
  // Places the filter holders, divider and list holders for a divider top `y`.
  void layoutFilterArea(VSTGUI::CCoord dividerTop, bool shown);
  void dragDivider();
  void searchTextChanged(const std::string& text);
  void clearSearch();
  void popUpFavoritesMenu();
  void onMainMenu(int32_t index);
  void onKnobMode(int32_t index);
  void onKnob(VSTGUI::CControl* control, int32_t tag);
  void onClipLamp(int32_t tag);
  void onInputLock(bool on);
  void trackAudioActivity();
  void applyPendingFromHost();
  void syncModelFavorites();
  void switchTab(int tab);
  void showFilterViews();
  void handoffPublish();

  // ---- BrowserModelListener: the views re-query, settings are saved
  void listChanged(bool rowsChanged) override;
  void filterBrowserChanged() override;
  void filterCountChanged(int count) override;
  void filterColumnsChanged() override;
  void browserColumnsChanged() override;

  // ---- the editor's state, kept while the window is closed
  EditorBrowserState browserState_;
  int activeBrowser_ = 0;
  bool filtersShown_ = true;
  bool viewBuiltOnce_ = false;
  bool renamePending_ = false;
  bool updateCheckPending_ = false;
  std::atomic<bool> favoritesDirty_{false};
  std::atomic<bool> presetNotFoundPending_{false};
  bool noPresetsPending_ = false;
  std::vector<std::unique_ptr<Favorite>> favorites_;  // sorted
  Favorite* currentFavorite_ = nullptr;
  std::string currentFavoriteName_;
  int32_t lastProcessCount_ = 0;
  uint32_t lastProcessTime_ = 0;
  bool fadeOnSwitch_ = false;
  std::atomic<std::thread::id> uiThread_{};  // read by host threads

  // Host-thread hand-over: one word per knob (NaN when nothing waits) and the preset
  // display's request.
  std::atomic<float> pendingKnob_[4];
  std::atomic<bool> presetInfoPending_{false};
  std::atomic<bool> tunerRefreshPending_{false};

  // ---- views of the open window (owned by the frame)
  VSTGUI::CView* controlViews_[editorview::kCount] = {};
  VSTGUI::BrowserHolder* presetFilterHolder_ = nullptr;
  VSTGUI::BrowserHolder* favoriteFilterHolder_ = nullptr;
  VSTGUI::ColumnBrowser* presetFilterBrowser_ = nullptr;
  VSTGUI::ColumnBrowser* favoriteFilterBrowser_ = nullptr;
  VSTGUI::ColumnBrowser* activeFilterBrowser_ = nullptr;
  VSTGUI::VerticalDivider* divider_ = nullptr;
  VSTGUI::BrowserHolder* presetsHolder_ = nullptr;
  VSTGUI::BrowserHolder* favoritesHolder_ = nullptr;
  VSTGUI::VelmorDataBrowser* presetsList_ = nullptr;
  VSTGUI::VelmorDataBrowser* favoritesList_ = nullptr;
  VSTGUI::VelmorDataBrowser* activeList_ = nullptr;
  VSTGUI::COnOffButton* presetsTab_ = nullptr;
  VSTGUI::COnOffButton* favoritesTab_ = nullptr;
  VSTGUI::CKickButton* showFiltersButton_ = nullptr;
  VSTGUI::CKickButton* hideFiltersButton_ = nullptr;
  VSTGUI::CHoverKickButtonWithCount* filterCountButton_ = nullptr;
  VSTGUI::CKickButton* previousButton_ = nullptr;
  VSTGUI::CView* previousDisabled_ = nullptr;
  VSTGUI::CKickButton* nextButton_ = nullptr;
  VSTGUI::CView* nextDisabled_ = nullptr;
  VSTGUI::CView* searchPlaceholder_ = nullptr;
  VSTGUI::CVelmorSearchTextEdit* searchField_ = nullptr;
  VSTGUI::CKickButton* clearSearchButton_ = nullptr;
  VSTGUI::CTextLabel* versionLabel_ = nullptr;
  VSTGUI::CTextLabel* presetNameLabel_ = nullptr;
  VSTGUI::CTextDisplay* shapeText_ = nullptr;
  VSTGUI::CTextDisplay* blendText_ = nullptr;
  VSTGUI::CTextDisplayTooltipView* shapeTextTooltip_ = nullptr;
  VSTGUI::CTextDisplayTooltipView* blendTextTooltip_ = nullptr;
  VSTGUI::CView* shapeTextDisabled_ = nullptr;
  VSTGUI::CView* blendTextDisabled_ = nullptr;
  VSTGUI::CView* shapeKnobDisabled_ = nullptr;
  VSTGUI::CView* blendKnobDisabled_ = nullptr;
  VSTGUI::CAnimKnob* shapeKnob_ = nullptr;
  VSTGUI::CAnimKnob* blendKnob_ = nullptr;
  VSTGUI::CAnimKnob* inputKnob_ = nullptr;
  VSTGUI::CAnimKnob* levelKnob_ = nullptr;
  VSTGUI::COnOffButton* inputLockButton_ = nullptr;
  VSTGUI::CViewContainer* packImage_ = nullptr;
  VSTGUI::COptionMenu* mainMenu_ = nullptr;
  VSTGUI::CKickButton* addFavoriteButton_ = nullptr;
  VSTGUI::CViewContainer* addFavoriteAnim_ = nullptr;
  VSTGUI::COnOffButton* editFavoriteButton_ = nullptr;
  VSTGUI::CViewContainer* favoriteAddedAnim_ = nullptr;
  VSTGUI::CKickButton* tunerButton_ = nullptr;

  // ---- menus (owned by the frame while the window is open)
  VSTGUI::CIdMenu* favoritesPopup_ = nullptr;
  VSTGUI::COptionMenu* filterColumnsMenu_ = nullptr;
  VSTGUI::COptionMenu* browserColumnsMenu_ = nullptr;
  VSTGUI::COptionMenu* knobModeMenu_ = nullptr;

  // ---- pictures and drawers kept from the first opening to the editor's end
  VSTGUI::CBitmap* sortArrowUp_ = nullptr;
  VSTGUI::CBitmap* sortArrowDown_ = nullptr;
  VSTGUI::CBitmap* browserTop_ = nullptr;
  VSTGUI::CBitmap* browserBottom_ = nullptr;
  VSTGUI::CBitmap* filterCountBg_ = nullptr;
  VSTGUI::CBitmap* filterCountHover_ = nullptr;
  VSTGUI::CBitmap* filterCountPressed_ = nullptr;
  std::unique_ptr<VSTGUI::LSScrollbarDrawer> verticalDrawer_;
  std::unique_ptr<VSTGUI::LSScrollbarDrawer> horizontalDrawer_;
  std::unique_ptr<VSTGUI::LSScrollbarDrawer> infoDrawer_;
  // Loaded by every opening, released at its close.
  VSTGUI::CBitmap* levelKnobBitmap_ = nullptr;
  VSTGUI::CBitmap* levelKnobDisabledBitmap_ = nullptr;
  VSTGUI::CBitmap* addFavoriteAnimBitmap_ = nullptr;
  VSTGUI::CBitmap* editFavoriteAnimBitmap_ = nullptr;
  // This editor's reference to the shared background.
  VSTGUI::CBitmap* background_ = nullptr;

 public:
  // ==================================================================================
  // Controls, meters, preset display, favourites, browser answers
  // (defined in velmor_editor_displays.cpp, velmor_editor_browser.cpp, velmor_editor_favorites.cpp)
  // ==================================================================================

  // ---- preset display and live controls
  // The preset display of the user-interface thread (what `updatePresetInfo` runs).
  void showPresetInfo();
  void markActiveSelectionDirty();
  // Meters and clip lamps from the peaks the audio thread left since the last update;
  // each peak is taken and cleared in one exchange. `now` is the idle's tick count.
  void updateMeters();
  void updateMeters(uint32_t now);
  void resetClipLamps();
  void updateKnobStates();
  void updateEffectImages();
  void syncSelectionToCurrentPreset();
  void updateFavoriteButtons();
  void updatePrevNextButtons();
  void startFavoriteAnimation();
  void startFavoriteAnimation(uint32_t now);
  void stepFavoriteAnimation();
  void stepFavoriteAnimation(uint32_t now);
  int favoriteAnimationStep() const { return animationCounter_; }
  void showNotice(const char* format, ...) __attribute__((format(printf, 2, 3)));
  const std::string& effectImageTooltip(int group) const { return effectTooltips_[group]; }

  // ---- favourites
  // Reads the favourites file (or the legacy/demo ones) into `favorites_` in the sort
  // column's order (`unsorted`: by name); without `unsorted` it also finds the current
  // favourite again by `currentFavoriteName_` and refreshes a shown favourites list.
  void loadFavorites(bool unsorted = false);
  // Replaces the favourites file; on success the other instances reload it.
  bool writeFavorites();
  Favorite* insertFavoriteSorted(std::unique_ptr<Favorite> favorite);
  // A new favourite without its own name, made unique and inserted.
  Favorite* createFavorite(PresetEntry* preset, float level, float blend, float shape, float input);
  void addCurrentToFavorites();
  void addFavoriteAsNew();
  void saveChangesToFavorite();
  void beginFavoriteRename();
  // The favourites' files; the folder is the plug-in base's writable folder.
  class FavoritesFile& favoritesFile();

  // ---- answers to the two browsers (IVelmorDataBrowser)
  int32_t getNumRows(VSTGUI::VelmorDataBrowser* browser) override;
  int32_t getNumColumns(VSTGUI::VelmorDataBrowser* browser) override;
  bool getColumnDescription(int32_t column, int32_t& minWidth, int32_t& maxWidth,
                            VSTGUI::VelmorDataBrowser* browser) override;
  int32_t getColumnWidth(int32_t column, VSTGUI::VelmorDataBrowser* browser) override;
  void setColumnWidth(int32_t column, int32_t& width, VSTGUI::VelmorDataBrowser* browser) override;
  void columnResizeEnded(int32_t column, VSTGUI::VelmorDataBrowser* browser) override;
  int32_t getHeaderHeight(VSTGUI::VelmorDataBrowser* browser) override;
  int32_t getRowHeight(VSTGUI::VelmorDataBrowser* browser) override;
  bool getLineWidthAndColor(int32_t& width, VSTGUI::CColor& color, VSTGUI::VelmorDataBrowser* browser) override;
  void drawHeader(VSTGUI::CDrawContext* context, const VSTGUI::CRect& rect, int32_t column,
                  VSTGUI::VelmorDataBrowser* browser) override;
  void drawCell(VSTGUI::CDrawContext* context, const VSTGUI::CRect& rect, int32_t row, int32_t column,
                VSTGUI::VelmorDataBrowser* browser) override;
  VSTGUI::CMouseEventResult onCellMouseDown(const VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons,
                                            int32_t row, int32_t column, VSTGUI::VelmorDataBrowser* browser) override;
  VSTGUI::CMouseEventResult onCellMouseMoved(const VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons,
                                             int32_t row, int32_t column, VSTGUI::VelmorDataBrowser* browser) override;
  VSTGUI::CMouseEventResult onCellMouseUp(const VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons,
                                          int32_t row, int32_t column, VSTGUI::VelmorDataBrowser* browser) override;
  VSTGUI::CMouseEventResult onHeaderMouseDown(const VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons,
                                              int32_t column, VSTGUI::VelmorDataBrowser* browser) override;
  VSTGUI::CMouseEventResult onHeaderMouseUp(const VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons,
                                            int32_t column, VSTGUI::VelmorDataBrowser* browser) override;
  int32_t onKeyDown(const VstKeyCode& keyCode, VSTGUI::VelmorDataBrowser* browser) override;
  void selectionChanged(VSTGUI::VelmorDataBrowser* browser) override;
  void cellTextChanged(int32_t row, int32_t column, const char* text, VSTGUI::VelmorDataBrowser* browser) override;
  void setupCellTextEdit(int32_t row, int32_t column, VSTGUI::CTextEdit* textEdit,
                         VSTGUI::VelmorDataBrowser* browser) override;
  void columnMoved(int32_t from, int32_t to, VSTGUI::VelmorDataBrowser* browser) override;
  // ---- (IColumnBrowser)
  int32_t getNumRows(int32_t column, VSTGUI::ColumnBrowser* browser) override;
  int32_t getNumColumns(VSTGUI::ColumnBrowser* browser) override;
  bool getColumnDescription(int32_t column, int32_t& minWidth, int32_t& maxWidth,
                            VSTGUI::ColumnBrowser* browser) override;
  int32_t getColumnWidth(int32_t column, VSTGUI::ColumnBrowser* browser) override;
  int32_t getHeaderHeight(VSTGUI::ColumnBrowser* browser) override;
  int32_t getRowHeight(VSTGUI::ColumnBrowser* browser) override;
  bool getLineWidthAndColor(int32_t& width, VSTGUI::CColor& color, VSTGUI::ColumnBrowser* browser) override;
  void drawHeader(VSTGUI::CDrawContext* context, const VSTGUI::CRect& rect, int32_t column,
                  VSTGUI::ColumnBrowser* browser) override;
  void drawCell(VSTGUI::CDrawContext* context, const VSTGUI::CRect& rect, int32_t row, int32_t column,
                VSTGUI::ColumnBrowser* browser) override;
  VSTGUI::CMouseEventResult onCellMouseDown(const VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons,
                                            int32_t row, int32_t column, VSTGUI::ColumnBrowser* browser) override;
  VSTGUI::CMouseEventResult onHeaderMouseDown(const VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons,
                                              int32_t column, VSTGUI::ColumnBrowser* browser) override;
  VSTGUI::CMouseEventResult onHeaderMouseMoved(const VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons,
                                               int32_t column, VSTGUI::ColumnBrowser* browser) override;
  VSTGUI::CMouseEventResult onHeaderMouseUp(const VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons,
                                            int32_t column, VSTGUI::ColumnBrowser* browser) override;
  bool moveColumn(int32_t from, int32_t to, VSTGUI::ColumnBrowser* browser) override;
  // Context menus of both browsers pop up here (scriptable in tests through the menu).
  void popUpContextMenu(VSTGUI::COptionMenu* menu, const VSTGUI::CPoint& where);
  // The menu the browsers' context clicks fill: the favourites popup of tag 15.
  VSTGUI::CIdMenu* contextMenu() const { return favoritesPopup_; }
  // The choice of a filter value's context menu (5 all, 6 none, 7 only the clicked value)
  // for the column and row it was opened on; ignored when no such menu is waiting. The
  // control dispatch hands it the ids 5 to 7 of tag 15 when the pop-up is not modal.
  void filterMenuChosen(int32_t id);
  void applyFilterMenuChoice(int32_t column, int32_t row, int32_t id);
  int32_t renamingRow() const { return renamingRow_; }
  int32_t filterBadgeHoverColumn() const { return filterBadgeHoverColumn_; }
  int32_t filterBadgePressedColumn() const { return filterBadgePressedColumn_; }

 private:
  // ---- helpers of the answers
  void drawListCell(VSTGUI::CDrawContext* context, const VSTGUI::CRect& rect, int32_t row, int32_t column,
                    VSTGUI::VelmorDataBrowser* browser);
  void drawListHeader(VSTGUI::CDrawContext* context, const VSTGUI::CRect& rect, int32_t column,
                      VSTGUI::VelmorDataBrowser* browser);
  void drawFilterCell(VSTGUI::CDrawContext* context, const VSTGUI::CRect& rect, int32_t row, int32_t column);
  void drawFilterHeader(VSTGUI::CDrawContext* context, const VSTGUI::CRect& rect, int32_t column,
                        VSTGUI::ColumnBrowser* browser);
  // The header's fill, its three bottom lines and the column line at its right edge
  // (not for the filler cell).
  void drawHeaderFrame(VSTGUI::CDrawContext* context, const VSTGUI::CRect& rect, const VSTGUI::CColor& fill,
                       bool filler);
  bool hitBadge(const VSTGUI::CPoint& where, int32_t column);
  void filtersChangedAfterClick(int32_t column, bool rebuildAll, int32_t showValue);
  void updateMeterPair(int channels, bool input, uint32_t now);
  void updateMeter(int meterIndex, int lampIndex, int resetLampIndex, float peak, uint32_t now);
  void showCurrentPackImage();
  // A favourite of the plug-in's current preset and values, made current and saved.
  void addFavoriteFromPlugin(const char* name);
  void setLampOff(int index);

  // ---- the window's own state
  std::shared_ptr<class FavoritesFile> favoritesFile_;
  bool meterTickSet_ = false;
  uint32_t meterTick_ = 0;
  int animationCounter_ = -1;
  uint32_t animationNextStep_ = 0;
  std::string effectTooltips_[editorview::kEffectImageCount];
  std::string shapeTooltip_;
  std::string blendTooltip_;
  VSTGUI::CBitmap* shownPackImage_ = nullptr;
  // The pictures of the packs this window showed, decoded when first shown.
  std::map<const PresetPack*, CDLXBitmapRef> packPictures_;
  int32_t resizingColumn_ = -1;
  int32_t renamingRow_ = -1;
  int32_t filterBadgeHoverColumn_ = -1;
  int32_t filterBadgePressedColumn_ = -1;
  int32_t filterMenuColumn_ = -1;  // the filter value menu waiting for its choice
  int32_t filterMenuRow_ = -1;
};

// Registers the embedded skin and fonts and makes every new plug-in object get this
// editor through the shell's editor factory.
void installVelmorEditor();
