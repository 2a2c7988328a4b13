#pragma once
// A dialog that edits the list of custom plug-in folders; the first entry is the folder
// the user chose last (its "Path0"). No menu of the program opens it.

#include <wx/dialog.h>

#include <string>
#include <vector>

class wxButton;
class wxListBox;

namespace host {

class PlugPathListDialog : public wxDialog {
 public:
  static constexpr int kAddId = 1100;
  static constexpr int kRemoveId = 1101;

  // The entries start with the custom plug-in folder, then `more`.
  explicit PlugPathListDialog(wxWindow* parent, const std::vector<std::string>& more = {});

  void OnAdd(wxCommandEvent&);
  void OnRemove(wxCommandEvent&);

  const std::vector<std::string>& entries() const { return entries_; }
  int count() const { return count_; }
  wxListBox* listBox() const { return list_; }
  wxButton* addButton() const { return add_; }
  wxButton* removeButton() const { return remove_; }

 private:
  void refill();
  std::vector<std::string> entries_;
  int count_ = 0;
  wxListBox* list_ = nullptr;
  wxButton* add_ = nullptr;
  wxButton* remove_ = nullptr;
  wxDECLARE_EVENT_TABLE();
};

}  // namespace host
