/*
 * Shows a list of plug-in folders and lets the user replace the first or remove later ones.
 * entries_ holds the paths and count_ says how many of its slots are in use, which can be fewer
 * than the vector's size. After a change the handlers call refill, which rebuilds the list box so
 * that a row's position is its index in entries_.
 */
#include "standalone/host/plug_path_list_dialog.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/sizer.h>

#include "standalone/host/host_globals.h"
#include "standalone/host/message_boxes.h"

namespace host {

wxBEGIN_EVENT_TABLE(PlugPathListDialog, wxDialog)
  EVT_BUTTON(PlugPathListDialog::kAddId, PlugPathListDialog::OnAdd)
  EVT_BUTTON(PlugPathListDialog::kRemoveId, PlugPathListDialog::OnRemove)
wxEND_EVENT_TABLE()

PlugPathListDialog::PlugPathListDialog(wxWindow* parent, const std::vector<std::string>& more)
    : wxDialog(parent, wxID_ANY, "Plug-In Paths") {
  // The custom folder goes first because OnAdd and OnRemove treat index 0 as its place.
  entries_.push_back(customPlugFolder());
  entries_.insert(entries_.end(), more.begin(), more.end());
  count_ = static_cast<int>(entries_.size());
  list_ = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxSize(360, 120));
  add_ = new wxButton(this, kAddId, "Add...");
  remove_ = new wxButton(this, kRemoveId, "Remove");
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(add_, 0, wxRIGHT, 6);
  buttons->Add(remove_);
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(list_, 1, wxEXPAND | wxALL, 8);
  column->Add(buttons, 0, wxLEFT | wxRIGHT | wxBOTTOM, 8);
  SetSizerAndFit(column);
  refill();
  remove_->Enable(count_ > 1);
}

void PlugPathListDialog::refill() {
  list_->Clear();
  for (int i = 0; i < count_; ++i) list_->Append(wxString::FromUTF8(entries_[static_cast<size_t>(i)]));
}

void PlugPathListDialog::OnAdd(wxCommandEvent&) {
  ChooserRequest chooser;
  chooser.parent = this;
  chooser.kind = ChooserKind::Folder;
  chooser.message = "Choose Plug-In Path";
  chooser.folder = entries_.empty() ? std::string() : entries_[0];
  const std::string folder = showChooser(chooser);
  if (folder.empty()) return;
  if (entries_.empty()) entries_.emplace_back();
  entries_[0] = folder;
  customPlugFolder() = folder;
  count_ = 1;
  refill();
}

void PlugPathListDialog::OnRemove(wxCommandEvent&) {
  const int i = list_->GetSelection();
  // With nothing selected i is -1, which the same test turns away.
  if (i < 1 || i >= count_) return;  // the first entry stays
  // Closes the gap: with four entries and i = 1, the entries at 2 and 3 move to 1 and 2, slot 3 is
  // cleared and the count becomes 3.
  for (int k = i; k + 1 < count_; ++k) entries_[static_cast<size_t>(k)] = entries_[static_cast<size_t>(k + 1)];
  entries_[static_cast<size_t>(count_ - 1)].clear();
  --count_;
  refill();
  if (count_ == 0) add_->Enable(true);
  if (count_ <= 1) remove_->Enable(false);
}

}  // namespace host
