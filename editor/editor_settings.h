#pragma once
// The editor's layout choices kept in the user's registry store from one use to the
// next: the list columns with their widths and sort order, the filter columns, the
// filter area's height and whether it is shown; and the settings menu's state when it
// opens. The stored texts are outside input: anything malformed gives the default.

#include <optional>
#include <string>
#include <vector>

class BrowserModel;

constexpr const char* kEditorSettingsKey = "SOFTWARE/Harbeck/Velmor2";
constexpr int kDefaultFiltersHeight = 130;
constexpr int kMinFiltersHeight = 24;
// The process-wide height before the first window of the process read FiltersHeight.
constexpr int kNoFiltersHeightYet = 0;
constexpr int kMaxFiltersHeight = 242;
constexpr int kMinBrowserColumnWidth = 22;
constexpr int kMaxBrowserColumnWidth = 500;

// ---- the value texts
// "Name,157,1,0;Genre,90,0,1;": text, width, sort column flag, descending flag. False
// (and no columns) when any item is malformed or names no column.
bool parseBrowserColumns(const std::string& text, BrowserModel& model);
std::string formatBrowserColumns(const BrowserModel& model);
// "Genre;Type;": the filter columns of both sets. False (and none) on any bad item.
bool parseFilterColumns(const std::string& text, BrowserModel& model);
std::string formatFilterColumns(const BrowserModel& model);
int parseFiltersHeight(const std::optional<std::string>& text);
bool parseFiltersShown(const std::optional<std::string>& text);

// ---- the registry store (the user's root only)
bool readBrowserColumns(BrowserModel& model);
void writeBrowserColumns(const BrowserModel& model);
bool readFilterColumns(BrowserModel& model);
void writeFilterColumns(const BrowserModel& model);
// The stored choice, else the defaults.
void loadBrowserColumns(BrowserModel& model);
void loadFilterColumns(BrowserModel& model);
int readFiltersHeight();
void writeFiltersHeight(int height);
bool readFiltersShown();
void writeFiltersShown(bool shown);

// The filter area's height, one for the process; every editor lays out against it.
int filterAreaHeight();
void setFilterAreaHeight(int height);

// Flips the shown flag and stores it; answers the new flag.
bool toggleFiltersShown(bool& shown);

// The settings menu as it opens.
struct SettingsMenuState {
  std::string filtersEntryText;          // entry 6
  std::vector<bool> filterColumnChecks;  // per "Preset Filter Columns" item
  std::vector<bool> browserColumnChecks; // per "Browser Columns" item
  std::string knobDefaultText;           // Knob Mode entry 0
  int knobModeEntry = 0;                 // the Knob Mode submenu's current entry
  bool reportLatencyChecked = false;     // entry 11
};
// `knobMode` is the chosen mode (-1 default, 0 circular, 1 relative circular, 2 linear),
// `defaultKnobMode` the mode that "Default" stands for.
SettingsMenuState prepareSettingsMenu(const BrowserModel& model, bool filtersShown, int knobMode,
                                      int defaultKnobMode, bool reportLatency);
