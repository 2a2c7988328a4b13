// The editor window's favourites, meters, preset display and browser answers, built
// offscreen over a test pack: every favourite operation and the file it rewrites, the
// reload after another instance wrote it, the context menus through a scripted choice,
// the drawing of cells and headers probed pixel by pixel, sorting and column moves.
#include <gtest/gtest.h>

#include <png.h>

#include <cmath>

#include "editor/controls/filter_column_browser.h"
#include "editor/controls/id_menu.h"
#include "editor/controls/preset_list_browser.h"
#include "editor/favorites.h"
#include "editor/velmor_editor.h"
#include "platform/vstgui/option_menu.h"
#include "shell/preset_document_reader.h"
#include "shell/preset_entry.h"
#include "shell/tests/preset_plug_fixture.h"
#include "shell/velmor_plug.h"
#include "tests/support/temp_folder.h"

using namespace VSTGUI;
using packtest::ArchiveNode;
using packtest::presetDocument;
using Strings = std::vector<std::string>;

namespace {

// An editor that can be opened without a window: open(nullptr) gives it just a frame, so being
// open is judged by the frame, and alerts are dropped because nobody could dismiss them.
class TestEditor : public VelmorEditor {
 public:
  using VelmorEditor::VelmorEditor;
  bool isOpen() override { return getFrame() != nullptr; }
  void showAlertText(const char*) override {}
};
// Hands the new editor to the caller as the seam type; open() below casts it back to TestEditor,
// so this factory must be set before a plug makes its editor.
VelmorEditorSeam* makeTestEditor(VelmorPlug* plug) { return new TestEditor(plug); }

// What the scripted pop-up saw, and the entry it chose (by id; none: -1).
struct MenuScript {
  struct Entry {
    int32_t id;
    std::string title;
    bool enabled;
  };
  std::vector<Entry> seen;
  // An id, not a position. It stays in force for later pop-ups until a test changes it.
  int32_t choose = -1;
  int popups = 0;
};

// The stored bytes run blue, green, red, alpha, so they are turned round here to compare with
// colours written the usual way.
std::vector<int> pixel(COffscreenContext& c, CCoord x, CCoord y) {
  uint8_t p[4];
  c.getStoredPixel(x, y, p);
  return {p[2], p[1], p[0]};  // red, green, blue
}

class EditorBehaviour : public presettest::PresetPlugTest {
 protected:
  // The pack has to be written before make(), and its make-up matters to the tests: two Rock
  // presets and one Pop for the filters, and effects in Kick alone for the effect images.
  EditorBehaviour() {
    installVelmorEditor();
    setVelmorEditorFactory(&makeTestEditor);
    packtest::PackContent content;
    content.presets = {
        ArchiveNode::file("Kick", presetDocument({{"Instrument", "Kick"}, {"Genre", "Rock"}},
                                                 "<effect id=\"TA_HARBECK_COMPR\"/><effect id=\"TA_HARBECK_EQ2\"/>"
                                                 "<effect id=\"TA_HARBECK_LIMITER\"/>")),
        ArchiveNode::file("Pad", presetDocument({{"Instrument", "Synth"}, {"Genre", "Pop"}})),
        ArchiveNode::file("Snare", presetDocument({{"Instrument", "Snare"}, {"Genre", "Rock"}}))};
    folder.write("test.hrfs", packtest::packSpec(content));
    // Takes the place of the real pop-up. It notes the entries as the menu shows them and returns
    // the index of the chosen id, or -1 for none.
    COptionMenu::setChooser([this](COptionMenu& menu) {
      ++script.popups;
      script.seen.clear();
      auto* ids = dynamic_cast<CIdMenu*>(&menu);
      int32_t chosen = -1;
      for (int32_t i = 0; i < menu.getNbEntries(); ++i) {
        const CMenuItem* item = menu.getEntry(i);
        // Menus with ids of their own answer with those, others with the position; a separator
        // gets the fixed id, so it can be checked in its place.
        const int32_t id = item->separator ? CIdMenu::kSeparatorId : ids ? ids->getLastId(i) : i;
        script.seen.push_back({id, item->title, item->enabled});
        if (id == script.choose) chosen = i;
      }
      return chosen;
    });
  }
  // The chooser is set for the class as a whole and captures this fixture, so it must go before
  // the fixture does.
  ~EditorBehaviour() override { COptionMenu::setChooser(nullptr); }

  TestEditor& open(VelmorPlug& p) {
    auto& e = *dynamic_cast<TestEditor*>(p.editorSeam());
    // Set before open, so that the favourites are read from and written to the test's own folder.
    e.favoritesFile().setFolder(favourites.path());
    p.resume();
    e.open(nullptr);
    // Reads now afresh at each call, so a test moves the editor's time by changing the field.
    e.getFrame()->setTickSource([this] { return now; });
    return e;
  }
  PresetEntry* preset(const std::string& name) { return entry("TST", name); }
  void load(VelmorPlug& p, const std::string& name) { p.loadPreset(preset(name), true); }
  std::string file() const { return testsupport::readFileText(favourites / "favorites.xml"); }
  static Strings names(const VelmorEditor& e) {
    Strings out;
    for (const auto& f : e.favorites()) out.push_back(VelmorEditor::favoriteName(*f));
    return out;
  }
  // A click in the middle of a cell of a list, through the frame.
  static void clickCell(VelmorEditor& e, VelmorDataBrowser* list, int32_t row, CButtonState buttons) {
    const CRect cell = list->getCellBounds(row, 0);
    CPoint where((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
    // Cell bounds are relative to the data view, while the frame's mouse calls take frame
    // coordinates.
    list->getDataView()->localToFrame(where);
    // Two copies, because the mouse calls take the point by reference and may change it.
    CPoint down = where, up = where;
    e.getFrame()->onMouseDown(down, buttons);
    e.getFrame()->onMouseUp(up, buttons);
  }

  testsupport::TempFolder favourites;
  MenuScript script;
  uint32_t now = 1000;
};

// Lines end in CR LF; some tests compare the whole text, so line ends and attribute order count
// too.
constexpr const char* kHead = "<VelmorFavorites format=\"2\">\r\n";
constexpr const char* kTail = "</VelmorFavorites>\r\n";

// The name attribute is left out when the favourite still goes by its preset's name. Paths, values
// and names go in unescaped.
std::string line(const std::string& path, const std::string& values, const std::string& name = "") {
  return "<favorite qpk=\"TST\" path=\"" + path + "\" " + values + (name.empty() ? "" : " name=\"" + name + "\"") +
         " />\r\n";
}

TEST_F(EditorBehaviour, everyFavouriteOperationRewritesTheFile) {
  VelmorPlug& p = make();
  TestEditor& e = open(p);
  load(p, "Kick");
  for (int i = 0; i < 3; ++i) e.addCurrentToFavorites();
  EXPECT_EQ(names(e), (Strings{"Kick", "Kick 2", "Kick 3"}));
  EXPECT_EQ(VelmorEditor::favoriteName(*e.currentFavorite()), "Kick 3");
  const std::string values = "shape=\"0.5\" blend=\"0.5\" level=\"0.75\" input=\"0.75\"";
  EXPECT_EQ(file(), kHead + line("Kick", values) + line("Kick", values, "Kick 2") + line("Kick", values, "Kick 3") + kTail);

  // Save changes: the current favourite takes the knobs.
  p.setParameter(2, 0.25f);
  e.saveChangesToFavorite();
  EXPECT_NE(file().find(line("Kick", "shape=\"0.5\" blend=\"0.5\" level=\"0.25\" input=\"0.75\"", "Kick 3")),
            std::string::npos);

  // Add as new: the current favourite's name made unique.
  e.addFavoriteAsNew();
  // The number is replaced and not added to: from "Kick 3" comes "Kick 4", not "Kick 3 2".
  EXPECT_EQ(VelmorEditor::favoriteName(*e.currentFavorite()), "Kick 4");
  // Rename (not made unique) and delete.
  e.renameFavorite(e.currentFavorite(), "A & \"B\"");
  // The & and the quotation marks have to be escaped, or the attribute would end early.
  EXPECT_NE(file().find("name=\"A &amp; &quot;B&quot;\""), std::string::npos);
  // Stands first although it was added last: the list goes by name.
  EXPECT_EQ(names(e).front(), "A & \"B\"");
  while (!e.favorites().empty()) e.deleteFavorite(e.favorites().front().get());
  // An empty list still leaves a well-formed file with head and tail; the file isn't deleted.
  EXPECT_EQ(file(), std::string(kHead) + kTail);
  e.close();
}

TEST_F(EditorBehaviour, anotherInstancesWriteReloadsAtTheNextIdle) {
  VelmorPlug& a = make();
  VelmorPlug& b = make();
  // Both editors use the same folder, so what eb writes is what ea finds.
  TestEditor& ea = open(a);
  TestEditor& eb = open(b);
  load(a, "Pad");
  load(b, "Pad");
  eb.addCurrentToFavorites();
  EXPECT_EQ(names(eb), Strings{"Pad"});
  EXPECT_TRUE(names(ea).empty()) << "not before its idle";
  now += 50;
  ea.idle();
  EXPECT_EQ(names(ea), Strings{"Pad"});
  // ea has loaded the same preset, "Pad", so the new entry becomes its current favourite without
  // being chosen.
  EXPECT_EQ(ea.currentFavorite(), ea.favorites().front().get()) << "found again for its preset";
  ea.close();
  eb.close();
}

TEST_F(EditorBehaviour, legacyFileLoadsUntilTheFirstChange) {
  // The old format is plain lines under a first line: pack id, preset name, shape, blend, level,
  // name. It has no input value, so 0.75 is filled in on loading.
  testsupport::writeFileText(favourites / "favorites", "Velmor\nTST\nSnare\n0.1\n0.2\n0.3\nOld one\n");
  VelmorPlug& p = make();
  TestEditor& e = open(p);
  ASSERT_EQ(names(e), Strings{"Old one"});
  EXPECT_FLOAT_EQ(e.favorites()[0]->input, 0.75f);
  load(p, "Kick");
  e.addCurrentToFavorites();
  // The first change writes the whole list, old entries included, to favorites.xml in the new
  // format.
  EXPECT_NE(file().find(line("Snare", "shape=\"0.1\" blend=\"0.2\" level=\"0.3\" input=\"0.75\"", "Old one")),
            std::string::npos);
  e.close();
}

TEST_F(EditorBehaviour, presetAndFavouriteContextMenus) {
  VelmorPlug& p = make();
  TestEditor& e = open(p);
  e.idle();
  // A right click on a preset row selects and loads it and offers to add it.
  script.choose = 0;
  clickCell(e, e.presetsList(), 1, kRButton);
  ASSERT_EQ(script.popups, 1);
  ASSERT_EQ(script.seen.size(), 1u);
  EXPECT_EQ(script.seen[0].id, 0);
  EXPECT_EQ(script.seen[0].title, "Add to Favorites");
  const PresetEntry* row1 = e.model().shownPresets()[1];
  EXPECT_EQ(p.getCurrentPreset(), row1);
  ASSERT_EQ(e.favorites().size(), 1u) << "the choice runs through the control dispatch";
  EXPECT_EQ(e.favorites()[0]->preset, row1);
  // With a favourite current the same entry reads differently.
  script.choose = -1;
  clickCell(e, e.presetsList(), 1, kRButton);
  EXPECT_EQ(script.seen[0].title, "Add as New Favorite");

  // The favourites list: save (disabled while unchanged), add, rename, separator, delete.
  e.showFavoritesTab();
  e.idle();
  ASSERT_EQ(e.activeList(), e.favoritesList());
  script.choose = 4;
  // The double-click flag is set together with the right button, and the menu must still open.
  clickCell(e, e.favoritesList(), 0, kRButton | kDoubleClick);
  const std::vector<std::pair<int32_t, std::string>> expected = {{3, "Save Changes to Favorite"},
                                                                 {1, "Add as New Favorite"},
                                                                 {4, "Rename Favorite"},
                                                                 {CIdMenu::kSeparatorId, ""},
                                                                 {2, "Delete Favorite"}};
  ASSERT_EQ(script.seen.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(script.seen[i].id, expected[i].first) << i;
    if (expected[i].first != CIdMenu::kSeparatorId) {
      EXPECT_EQ(script.seen[i].title, expected[i].second) << i;
    }
  }
  EXPECT_FALSE(script.seen[0].enabled);
  // Rename starts after the pop-up: the edit lies on the row, which draws white.
  EXPECT_TRUE(e.favoritesList()->isEditing());
  EXPECT_EQ(e.renamingRow(), 0);
  e.cellTextChanged(0, 0, "Renamed", e.favoritesList());
  EXPECT_EQ(e.renamingRow(), -1);
  EXPECT_EQ(names(e), Strings{"Renamed"});
  EXPECT_NE(file().find("name=\"Renamed\""), std::string::npos);

  // A changed knob enables "Save Changes"; choosing delete empties the file.
  p.setParameter(2, 0.1f);
  script.choose = 2;
  clickCell(e, e.favoritesList(), 0, kRButton);
  // The entries were noted before the delete ran, so this is the menu as it stood with the
  // favourite still there.
  EXPECT_TRUE(script.seen[0].enabled);
  EXPECT_TRUE(e.favorites().empty());
  EXPECT_EQ(file(), std::string(kHead) + kTail);
  e.close();
}

TEST_F(EditorBehaviour, filterValueContextMenu) {
  VelmorPlug& p = make();
  TestEditor& e = open(p);
  e.idle();
  FilterSet& set = e.model().activeFilters();
  // Found by text, because the test doesn't rely on the place of Genre among the columns or of its
  // values.
  int genre = -1;
  for (size_t i = 0; i < set.columns.size(); ++i)
    if (set.columns[i].item->text == "Genre") genre = static_cast<int>(i);
  ASSERT_GE(genre, 0);
  FilterColumn& c = set.columns[static_cast<size_t>(genre)];
  int rock = -1, pop = -1;
  for (size_t i = 0; i < c.values.size(); ++i) {
    if (c.valueText(c.values[i]) == "Rock") rock = static_cast<int>(i);
    if (c.valueText(c.values[i]) == "Pop") pop = static_cast<int>(i);
  }
  ASSERT_GE(rock, 0);
  ASSERT_GE(pop, 0);
  ColumnBrowser* filters = e.activeFilterBrowser();
  // No selection yet: "Select None" disabled.
  script.choose = -1;
  // The row comes before the column in this call: rock is the row and genre the column.
  e.onCellMouseDown(CPoint(1, 1), kRButton, rock, genre, filters);
  ASSERT_EQ(script.seen.size(), 3u);
  EXPECT_EQ(script.seen[0].id, 6);
  EXPECT_EQ(script.seen[0].title, "Select None");
  EXPECT_FALSE(script.seen[0].enabled);
  EXPECT_EQ(script.seen[1].id, 5);
  EXPECT_EQ(script.seen[1].title, "Select All");
  EXPECT_EQ(script.seen[2].id, 7);
  EXPECT_EQ(script.seen[2].title, "Select Only \"Rock\"");
  EXPECT_EQ(c.selectedCount, 0) << "nothing chosen, nothing changed";

  // Pop selected, then "Select Only Rock": exactly Rock.
  e.onCellMouseDown(CPoint(1, 1), kLButton, pop, genre, filters);
  ASSERT_EQ(set.selections, 1);
  // Selecting may rebuild and reorder the values, so the column is fetched anew and Rock's row is
  // looked up again; the old index could mean another value.
  FilterColumn& again = e.model().activeFilters().columns[static_cast<size_t>(genre)];
  int rockNow = -1;
  for (size_t i = 0; i < again.values.size(); ++i)
    if (again.valueText(again.values[i]) == "Rock") rockNow = static_cast<int>(i);
  ASSERT_GE(rockNow, 0);
  script.choose = 7;
  e.onCellMouseDown(CPoint(1, 1), kRButton, rockNow, genre, filters);
  Strings selected;
  for (const FilterValue& v : again.values)
    if (v.selected) selected.push_back(again.valueText(v));
  EXPECT_EQ(selected, Strings{"Rock"});
  // One selection in all, so choosing Rock also dropped Pop; the shown presets are then the two
  // Rock ones.
  EXPECT_EQ(e.model().activeFilters().selections, 1);
  Strings shownNames;
  for (const PresetEntry* shown : e.model().shownPresets()) shownNames.push_back(shown->displayName);
  EXPECT_EQ(shownNames, (Strings{"Kick", "Snare"}));
  e.close();
}

TEST_F(EditorBehaviour, cellsAndHeadersDrawTheirColours) {
  VelmorPlug& p = make();
  TestEditor& e = open(p);
  e.idle();
  VelmorDataBrowser* list = e.presetsList();
  list->setSelectedRow(1, false);
  COffscreenContext c(400, 20);
  const CRect cell(0, 0, 100, 16);
  // Fill colours of even, odd and selected rows, probed at the cell's right end (no text).
  struct Case {
    int32_t row;
    std::vector<int> color;
  };
  // Row 1 is odd too, but the selection colour wins, so row 3 is used for the plain odd colour.
  for (const Case& k : {Case{0, {57, 57, 57}}, Case{1, {191, 185, 169}}, Case{3, {69, 69, 69}}}) {
    e.drawCell(&c, cell, k.row, 0, list);
    EXPECT_EQ(pixel(c, 98, 8), k.color) << k.row;
  }
  // The name is drawn in the cell colour somewhere along the row.
  e.drawCell(&c, cell, 0, 0, list);
  // The place of the glyphs depends on the font, so any pixel in the scanned area that differs
  // from the fill counts.
  bool ink = false;
  for (CCoord x = 3; x < 60 && !ink; ++x)
    for (CCoord y = 2; y < 14 && !ink; ++y) ink = pixel(c, x, y) != std::vector<int>{57, 57, 57};
  EXPECT_TRUE(ink);
  // Beyond the rows only the fill.
  e.drawCell(&c, cell, 1000, 0, list);
  EXPECT_EQ(pixel(c, 10, 8), (std::vector<int>{57, 57, 57}));

  // Header of the sort column (Name): fill, the three lines, the column line.
  const CRect header(0, 0, 100, 17);
  e.drawHeader(&c, header, 0, list);
  EXPECT_EQ(pixel(c, 50, 2), (std::vector<int>{46, 46, 46}));
  EXPECT_EQ(pixel(c, 50, 14), (std::vector<int>{6, 6, 6}));
  EXPECT_EQ(pixel(c, 50, 15), (std::vector<int>{85, 85, 85}));
  EXPECT_EQ(pixel(c, 50, 16), (std::vector<int>{6, 6, 6}));
  // The header's rectangle ends at 100, so this pixel lies just past its last column: the column
  // line is drawn on the right edge itself.
  EXPECT_EQ(pixel(c, 100, 5), (std::vector<int>{12, 12, 12}));
  EXPECT_EQ(pixel(c, 100, 15), (std::vector<int>{85, 85, 85})) << "the lines reach under the column line";
  // The sort arrow sits 3 pixels in from the right, 5 down.
  bool arrow = false;
  for (CCoord x = 80; x < 97 && !arrow; ++x)
    for (CCoord y = 5; y < 13 && !arrow; ++y) arrow = pixel(c, x, y) != std::vector<int>{46, 46, 46};
  EXPECT_TRUE(arrow);
  // Another column, unsorted.
  e.drawHeader(&c, CRect(200, 0, 300, 17), 1, list);
  EXPECT_EQ(pixel(c, 290, 2), (std::vector<int>{31, 31, 31}));

  // A filter column with a selection shows its count badge at the header's right end.
  ColumnBrowser* filters = e.activeFilterBrowser();
  FilterSet& set = e.model().activeFilters();
  ASSERT_FALSE(set.columns.empty());
  COffscreenContext h(200, 17);
  e.drawHeader(&h, CRect(0, 0, 120, 17), 0, filters);
  // The same pixel is read before and after the selection, so the difference must come from the
  // badge.
  EXPECT_EQ(pixel(h, 110, 6), (std::vector<int>{31, 31, 31}));
  e.onCellMouseDown(CPoint(1, 1), kLButton, 0, 0, filters);
  ASSERT_EQ(set.columns[0].selectedCount, 1);
  e.drawHeader(&h, CRect(0, 0, 120, 17), 0, filters);
  EXPECT_NE(pixel(h, 110, 6), (std::vector<int>{31, 31, 31}));
  // Filter cells: selected values in the selection colour.
  COffscreenContext fc(120, 16);
  e.drawCell(&fc, CRect(0, 0, 120, 16), 0, 0, filters);
  EXPECT_EQ(pixel(fc, 118, 8), (std::vector<int>{191, 185, 169}));
  e.drawCell(&fc, CRect(0, 0, 120, 16), 500, 0, filters);
  EXPECT_EQ(pixel(fc, 118, 8), (std::vector<int>{57, 57, 57}));
  e.close();
}

TEST_F(EditorBehaviour, countBadgeClearsItsColumnOnlyWhenReleasedOnIt) {
  VelmorPlug& p = make();
  TestEditor& e = open(p);
  e.idle();
  ColumnBrowser* filters = e.activeFilterBrowser();
  FilterSet& set = e.model().activeFilters();
  e.onCellMouseDown(CPoint(1, 1), kLButton, 0, 0, filters);
  ASSERT_EQ(set.columns[0].selectedCount, 1);
  // The badge lies at the right end of the column's header, 2 pixels down.
  const CRect header = filters->getHeader()->getViewSize();
  // Five pixels in from the column's right end and five down falls within the badge.
  const CPoint onBadge(header.left + set.columns[0].width - 5, header.top + 5);
  const CPoint away(header.left + 3, header.top + 5);
  EXPECT_EQ(e.onHeaderMouseDown(away, kLButton, 0, filters), kMouseEventNotHandled) << "a drag may start";
  EXPECT_EQ(e.onHeaderMouseMoved(onBadge, 0, 0, filters), kMouseEventHandled);
  EXPECT_EQ(e.filterBadgeHoverColumn(), 0);
  EXPECT_EQ(e.onHeaderMouseDown(onBadge, kLButton, 0, filters), kMouseEventHandled);
  EXPECT_EQ(e.filterBadgePressedColumn(), 0);
  // A press on the badge is remembered until the release, which clears the column only if it falls
  // on the badge too; either way the press ends.
  e.onHeaderMouseUp(away, kLButton, 0, filters);
  EXPECT_EQ(e.filterBadgePressedColumn(), -1);
  EXPECT_EQ(set.columns[0].selectedCount, 1) << "released elsewhere: nothing cleared";
  e.onHeaderMouseDown(onBadge, kLButton, 0, filters);
  e.onHeaderMouseUp(onBadge, kLButton, 0, filters);
  EXPECT_EQ(e.model().activeFilters().columns[0].selectedCount, 0);
  EXPECT_EQ(e.model().activeFilters().selections, 0);
  e.close();
}

TEST_F(EditorBehaviour, headerClicksSortAndColumnMovesKeepTheSortColumn) {
  VelmorPlug& p = make();
  TestEditor& e = open(p);
  e.idle();
  BrowserModel& m = e.model();
  // Other packs may be in the list as well, so just the presets of TST are compared.
  auto shownNames = [&] {
    Strings out;
    for (const PresetEntry* s : m.shownPresets())
      if (s->pack && s->pack->id == "TST") out.push_back(s->displayName);
    return out;
  };
  EXPECT_EQ(shownNames(), (Strings{"Kick", "Pad", "Snare"}));
  // A left click on the sort column's header flips its direction.
  EXPECT_EQ(e.onHeaderMouseUp(CPoint(), kLButton, 0, e.presetsList()), kMouseEventHandled);
  EXPECT_TRUE(m.browserColumns[0].descending);
  EXPECT_EQ(shownNames(), (Strings{"Snare", "Pad", "Kick"}));
  // Columns: moving the sort column keeps it sorted; moving one from before it to after
  // it keeps the same column sorted.
  ASSERT_GE(m.browserColumns.size(), 3u);
  const BrowserColumnItem* sorted = m.browserColumns[0].item;
  e.columnMoved(0, 2, e.presetsList());
  EXPECT_EQ(m.sortColumn, 2);
  EXPECT_EQ(m.browserColumns[2].item, sorted);
  // The sorted column is at 2 now. Taking column 0 out and putting it in at 2 moves the sorted one
  // to 1; moving 2 to 0 afterwards pushes it back to 2.
  e.columnMoved(0, 2, e.presetsList());
  EXPECT_EQ(m.browserColumns[static_cast<size_t>(m.sortColumn)].item, sorted);
  e.columnMoved(2, 0, e.presetsList());
  EXPECT_EQ(m.browserColumns[static_cast<size_t>(m.sortColumn)].item, sorted);
  // Cursor keys on the hidden browser do nothing.
  VstKeyCode down{0, 14, 0};
  // 1 takes the key though the hidden list doesn't move; -1 tells the caller that the key was not
  // used.
  EXPECT_EQ(e.onKeyDown(down, e.favoritesList()), 1);
  VstKeyCode other{0, 3, 0};
  EXPECT_EQ(e.onKeyDown(other, e.presetsList()), -1);
  e.close();
}

TEST_F(EditorBehaviour, metersClipLampsAndEffectImages) {
  VelmorPlug& p = make();
  TestEditor& e = open(p);
  load(p, "Kick");
  auto* meter = dynamic_cast<LevelIndicator*>(e.controlView(editorview::kInputMeterLeft));
  auto* lamp = dynamic_cast<CControl*>(e.controlView(editorview::kInputClipLeft));
  auto* lampRight = dynamic_cast<CControl*>(e.controlView(editorview::kInputClipRight));
  ASSERT_NE(meter, nullptr);
  ASSERT_NE(lamp, nullptr);
  float in[2][64], out[2][64];
  float* ins[2] = {in[0], in[1]};
  float* outs[2] = {out[0], out[1]};
  // Fills one block of 64 samples with a constant level for each side, so the peak is known
  // exactly.
  auto play = [&](float left, float right) {
    for (int i = 0; i < 64; ++i) {
      in[0][i] = left;
      in[1][i] = right;
    }
    p.processReplacing(ins, outs, 64);
  };
  // Sets the meters' time before any sound, so that the falls below are measured from a known
  // start.
  e.updateMeters(now);
  play(0.1f, 1.5f);
  e.updateMeters(now += 10);
  // 20 * log10(0.1) = -20 dB. The right side at 1.5 lies above full scale, 1.0, and sets the clip.
  EXPECT_NEAR(meter->getValue(), -20.0f, 0.01f);
  EXPECT_EQ(lamp->getValue(), 0.0f);
  EXPECT_EQ(lampRight->getValue(), 1.0f) << "a clip on the right lights the right lamp";
  EXPECT_TRUE(lamp->getMouseEnabled()) << "and the left lamp takes the reset click";
  // 100 ms of silence: 12 dB lower; the peaks were consumed.
  e.updateMeters(now += 100);
  // The fall is 12 dB in 100 ms, that is 120 dB a second: -20 - 12 = -32. If the peak weren't
  // consumed, the meter would go back to -20.
  EXPECT_NEAR(meter->getValue(), -32.0f, 0.01f);
  // Another 500 ms at that rate takes off up to 60 dB, which brings the meter to the first frame
  // of its strip.
  e.updateMeters(now += 500);
  EXPECT_EQ(meter->getFrameOffset(), 0);
  EXPECT_EQ(lampRight->getValue(), 1.0f) << "lamps stay lit until reset";
  e.resetClipLamps();
  EXPECT_EQ(lampRight->getValue(), 0.0f);

  // Kick: compressor and limiter share a group, the EQ has its own.
  const int dynamics = getCategoryGroup(6);
  const int eq = getCategoryGroup(2);
  auto* dynamicsImage = dynamic_cast<EffectImageView*>(e.controlView(editorview::kEffectImages + dynamics));
  ASSERT_NE(dynamicsImage, nullptr);
  EXPECT_TRUE(dynamicsImage->isActive());
  EXPECT_TRUE(dynamicsImage->getMouseEnabled());
  EXPECT_STREQ(dynamicsImage->getTooltipText(), "Compressor, Limiter");
  EXPECT_STREQ(e.controlView(editorview::kEffectImages + eq)->getTooltipText(), "EQ");
  load(p, "Pad");
  EXPECT_FALSE(dynamicsImage->isActive());
  EXPECT_EQ(dynamicsImage->getTooltipText(), nullptr);
  e.close();
}

TEST_F(EditorBehaviour, favouriteAddedAnimationHidesTheButtonsForFourSteps) {
  VelmorPlug& p = make();
  TestEditor& e = open(p);
  load(p, "Pad");
  e.startFavoriteAnimation(now);
  EXPECT_EQ(e.favoriteAnimationStep(), 0);
  CControl* add = e.controlForTag(editortag::kAddFavorite);
  ASSERT_NE(add, nullptr);
  EXPECT_FALSE(add->isVisible());
  e.stepFavoriteAnimation(now + 89);
  EXPECT_EQ(e.favoriteAnimationStep(), 0) << "not before 90 ms";
  uint32_t t = now;
  // The calls come exactly 90 ms apart, so one call makes one step.
  for (int step = 1; step <= 4; ++step) e.stepFavoriteAnimation(t += 90);
  EXPECT_EQ(e.favoriteAnimationStep(), 4);
  EXPECT_TRUE(add->isVisible()) << "no favourite is current: the add button shows again";
  // Eight more steps end it: after the twelfth the step falls back to -1, which means not running.
  for (int step = 5; step <= 12; ++step) e.stepFavoriteAnimation(t += 90);
  EXPECT_EQ(e.favoriteAnimationStep(), -1);
  e.close();
}

// A pack with a picture shows it in the pack area; a pack without one leaves the area to
// the background (no black square).
TEST_F(EditorBehaviour, packAreaShowsThePacksPictureOrTheBackground) {
  // Three bytes a pixel without padding: 78 * 71 * 3 = 16614 bytes.
  std::vector<uint8_t> red(78 * 71 * 3);
  for (size_t i = 0; i < red.size(); i += 3) red[i] = 230, red[i + 1] = 20, red[i + 2] = 20;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = 78;
  image.height = 71;
  image.format = PNG_FORMAT_RGB;
  // The first call has no buffer and just gives the size; the second writes the picture into a
  // string of that size. A row stride of 0 means tightly packed rows.
  png_alloc_size_t size = 0;
  ASSERT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, red.data(), 0, nullptr));
  std::string bytes(size, '\0');
  ASSERT_TRUE(png_image_write_to_memory(&image, bytes.data(), &size, 0, red.data(), 0, nullptr));
  packtest::PackContent pictured;
  pictured.id = "PIC";
  pictured.name = "Pictured";
  pictured.presets = {ArchiveNode::file("Lead", presetDocument({{"Instrument", "Synth"}}))};
  pictured.extra = {ArchiveNode::file("image2.png", bytes)};
  folder.write("pictured.hrfs", packtest::packSpec(pictured));
  VelmorPlug& p = make();
  TestEditor& e = open(p);
  const auto packPixel = [&] {
    // Forces a whole redraw into the back buffer; without it the pixel could still be that of the
    // former preset.
    e.getFrame()->redraw(true);
    uint8_t bgra[4];
    e.getFrame()->getBackBuffer().getStoredPixel(620, 270, bgra);
    return std::vector<int>{bgra[2], bgra[1], bgra[0]};
  };
  p.loadPreset(entry("PIC", "Lead"), true);
  const std::vector<int> shown = packPixel();
  // The picture is 230, 20, 20, so green and blue add up to 40; the bounds leave a little room for
  // the drawing.
  EXPECT_GT(shown[0], 220);
  EXPECT_LT(shown[1] + shown[2], 50);
  load(p, "Kick");
  const std::vector<int> bare = packPixel();
  EXPECT_GT(bare[0] + bare[1] + bare[2], 60) << "the background's panel, not black";
  EXPECT_LT(bare[0], 100);
  e.close();
}

}  // namespace
