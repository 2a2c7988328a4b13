/*
 * Converts the browser's settings between stored text and the model. The `read` functions fetch a
 * text and hand it to a parser, and the `load` functions fall back to the model's defaults when
 * that fails. A column parser that fails leaves its list empty, never half filled. The height of
 * the filter area is also kept in one process-wide value, and the state of the settings menu is
 * put together from the model and the modes passed in.
 */
#include "editor/editor_settings.h"

#include <algorithm>
#include <atomic>
#include <climits>

#include "editor/browser_model.h"
#include "shell/support/registry.h"

namespace {

constexpr int kUserOnly = 1;

// A decimal integer (optional sign, at least one digit, nothing else), saturated.
std::optional<long long> parseDecimal(const std::string& text) {
  // A lone sign or an empty text leaves no digit at `i` and is refused.
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) i = 1;
  if (i >= text.size()) return std::nullopt;
  long long value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    // Capping at 2147483648 after each digit keeps the next multiplication far from overflowing,
    // however long the text is. Callers then clamp or reject the large value.
    value = std::min<long long>(value * 10 + (text[i] - '0'), static_cast<long long>(INT_MAX) + 1);
  }
  return negative ? -value : value;
}

bool isFlag(char c) { return c == '0' || c == '1'; }

std::optional<std::string> readSetting(const char* name) { return readRegistryString(kUserOnly, name, kEditorSettingsKey); }
void writeSetting(const char* name, const std::string& value) {
  writeRegistryString(kUserOnly, name, value.c_str(), kEditorSettingsKey);  // a failed write is ignored
}

// Atomic, so editors on different threads can read and store it without a data race. It holds
// kNoFiltersHeightYet until a height is first set.
std::atomic<int> processFilterAreaHeight{kNoFiltersHeightYet};

}  // namespace

// Each entry is name, width, sort flag and descending flag, as in "Name,200,1,0;". Any malformed
// entry or unknown name rejects the whole text. An empty text succeeds and yields just the Name
// column.
bool parseBrowserColumns(const std::string& text, BrowserModel& model) {
  model.clearBrowserColumns();
  int sortIndex = -1;
  size_t at = 0;
  auto fail = [&model] {
    model.clearBrowserColumns();
    return false;
  };
  while (at < text.size()) {
    const size_t nameEnd = text.find(',', at);
    if (nameEnd == std::string::npos || nameEnd + 1 >= text.size()) return fail();
    const std::string name = text.substr(at, nameEnd - at);
    const size_t widthEnd = text.find(',', nameEnd + 1);
    if (widthEnd == std::string::npos) return fail();
    const std::optional<long long> width = parseDecimal(text.substr(nameEnd + 1, widthEnd - nameEnd - 1));
    const size_t flags = widthEnd + 1;
    // The length test comes before the flags are indexed. In "Name,200,1,0;" `flags` is 9, and 9 +
    // 4 equals the size of 13, so the entry just fits.
    if (!width || flags + 4 > text.size() || !isFlag(text[flags]) || text[flags + 1] != ',' ||
        !isFlag(text[flags + 2]) || text[flags + 3] != ';')
      return fail();
    const BrowserColumnItem* item = model.findBrowserColumnItemByName(name);
    if (!item) return fail();
    // Moved on before the repeat test, since its `continue` would otherwise read the same entry
    // forever.
    at = flags + 4;
    if (model.indexOfBrowserColumn(item) >= 0) continue;  // a repeated column keeps its first place
    const int clamped = static_cast<int>(std::clamp<long long>(*width, kMinBrowserColumnWidth, kMaxBrowserColumnWidth));
    model.browserColumns.push_back({clamped, item, text[flags + 2] == '1'});
    // If several columns carry the sort flag, the last one wins. A repeated entry never gets here,
    // so its flag is ignored.
    if (text[flags] == '1') sortIndex = static_cast<int>(model.browserColumns.size()) - 1;
  }
  const BrowserColumnItem* nameItem = model.findBrowserColumnItemByName("Name");
  const int nameIndex = model.indexOfBrowserColumn(nameItem);
  // The Name column must be present. Inserting it in front moves the others up by one, so a sort
  // index of 1 becomes 2, and the unset -1 becomes 0, which sorts by Name.
  if (nameIndex < 0) {
    model.browserColumns.insert(model.browserColumns.begin(), {BrowserModel::kNameColumnWidth, nameItem, false});
    ++sortIndex;
  } else if (sortIndex < 0) {
    sortIndex = nameIndex;
  }
  model.sortColumn = sortIndex;
  return true;
}

// Writes the form that `parseBrowserColumns` reads, with the sort flag set only for the column at
// `sortColumn`.
std::string formatBrowserColumns(const BrowserModel& model) {
  std::string text;
  for (size_t i = 0; i < model.browserColumns.size(); ++i) {
    const BrowserColumn& c = model.browserColumns[i];
    text += c.item->text + "," + std::to_string(c.width) + "," + (static_cast<int>(i) == model.sortColumn ? "1" : "0") +
            "," + (c.descending ? "1" : "0") + ";";
  }
  return text;
}

bool parseFilterColumns(const std::string& text, BrowserModel& model) {
  model.clearFilterColumns();
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find(';', at);
    // Every name must end with a semicolon; a last name without one counts as unknown and rejects
    // the text. An empty text is valid and means no filter columns.
    const BrowserColumnItem* item =
        end == std::string::npos ? nullptr : model.findFilterColumnItemByName(text.substr(at, end - at));
    if (!item) {
      model.clearFilterColumns();
      return false;
    }
    if (model.indexOfPresetFilterColumn(item) < 0) model.appendFilterColumn(item);
    at = end + 1;
  }
  // Widths are not stored, so they are laid out once all the columns are known.
  model.layoutFilterColumnWidths();
  return true;
}

std::string formatFilterColumns(const BrowserModel& model) {
  std::string text;
  for (const FilterColumn& c : model.presetFilters.columns) text += c.item->text + ";";
  return text;
}

int parseFiltersHeight(const std::optional<std::string>& text) {
  if (!text) return kDefaultFiltersHeight;
  const std::optional<long long> h = parseDecimal(*text);
  // A height out of range is replaced by the default, not moved to the nearest limit.
  return h && *h >= kMinFiltersHeight && *h <= kMaxFiltersHeight ? static_cast<int>(*h) : kDefaultFiltersHeight;
}

// Only text starting with '0' hides the filters; a missing or empty setting shows them.
bool parseFiltersShown(const std::optional<std::string>& text) { return !text || text->empty() || (*text)[0] != '0'; }

bool readBrowserColumns(BrowserModel& model) {
  // Cleared here too, because the parser does not run when the setting is missing.
  model.clearBrowserColumns();
  const std::optional<std::string> text = readSetting("BrowserColumns");
  return text && parseBrowserColumns(*text, model);
}

void writeBrowserColumns(const BrowserModel& model) { writeSetting("BrowserColumns", formatBrowserColumns(model)); }

bool readFilterColumns(BrowserModel& model) {
  model.clearFilterColumns();
  const std::optional<std::string> text = readSetting("FilterColumns");
  return text && parseFilterColumns(*text, model);
}

void writeFilterColumns(const BrowserModel& model) { writeSetting("FilterColumns", formatFilterColumns(model)); }

void loadBrowserColumns(BrowserModel& model) {
  if (!readBrowserColumns(model)) model.setDefaultBrowserColumns();
}

void loadFilterColumns(BrowserModel& model) {
  if (!readFilterColumns(model)) model.setDefaultFilterColumns();
}

int readFiltersHeight() {
  const int h = parseFiltersHeight(readSetting("FiltersHeight"));
  // The height read is also made the process-wide one, which `writeFiltersHeight` does not touch.
  setFilterAreaHeight(h);
  return h;
}

void writeFiltersHeight(int height) { writeSetting("FiltersHeight", std::to_string(height)); }

bool readFiltersShown() { return parseFiltersShown(readSetting("FiltersShown")); }

void writeFiltersShown(bool shown) { writeSetting("FiltersShown", shown ? "1" : "0"); }

int filterAreaHeight() { return processFilterAreaHeight.load(); }
void setFilterAreaHeight(int height) { processFilterAreaHeight.store(height); }

// Flips the caller's flag, stores it at once and returns the new value.
bool toggleFiltersShown(bool& shown) {
  shown = !shown;
  writeFiltersShown(shown);
  return shown;
}

SettingsMenuState prepareSettingsMenu(const BrowserModel& model, bool filtersShown, int knobMode, int defaultKnobMode,
                                      bool reportLatency) {
  SettingsMenuState s;
  s.filtersEntryText = filtersShown ? "Hide Preset Filters" : "Show Preset Filters";
  // Checks are added in the order of the model's item lists, one per item, so a check's index is
  // also its item's index.
  for (const BrowserColumnItem& item : model.filterColumnItems())
    s.filterColumnChecks.push_back(model.indexOfPresetFilterColumn(&item) >= 0);
  for (const BrowserColumnItem& item : model.browserColumnItems())
    s.browserColumnChecks.push_back(model.indexOfBrowserColumn(&item) >= 0);
  s.knobDefaultText = defaultKnobMode == 2   ? "Default (Linear)"
                      : defaultKnobMode == 1 ? "Default (Relative Circular)"
                                             : "Default (Circular)";
  // Modes 0, 1 and 2 map to entries 3, 4 and 2; any other value, such as the unset -1, gives entry
  // 0.
  s.knobModeEntry = knobMode == 0 ? 3 : knobMode == 1 ? 4 : knobMode == 2 ? 2 : 0;
  s.reportLatencyChecked = reportLatency;
  return s;
}
