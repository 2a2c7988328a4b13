#pragma once
// The program's modal message boxes and file choosers go through here, so tests can
// answer them without a person at the screen (a hook that sees each request).

#include <functional>
#include <string>

class wxWindow;

namespace host {

enum class BoxIcon { None, Error, Warning, Information, Exclamation };
enum class BoxButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class BoxAnswer { Ok, Yes, No, Cancel };

struct MessageBoxRequest {
  wxWindow* parent = nullptr;
  std::string text;
  std::string caption;
  BoxButtons buttons = BoxButtons::Ok;
  BoxIcon icon = BoxIcon::None;
  std::string yesLabel, noLabel;  // empty: the toolkit's labels
  std::string okLabel, cancelLabel;  // likewise, for Ok and OkCancel
  bool noIsDefault = false;
};

BoxAnswer showMessageBox(const MessageBoxRequest& request);

enum class ChooserKind { OpenFile, SaveFile, Folder };

struct ChooserRequest {
  wxWindow* parent = nullptr;
  ChooserKind kind = ChooserKind::OpenFile;
  std::string message;
  std::string folder;   // start folder
  std::string filter;   // "Name (*.x)|*.x"
};

// The chosen path, empty when cancelled.
std::string showChooser(const ChooserRequest& request);

// Tests replace the toolkit's dialogs; an empty hook restores them.
using MessageBoxHook = std::function<BoxAnswer(const MessageBoxRequest&)>;
using ChooserHook = std::function<std::string(const ChooserRequest&)>;
void setMessageBoxHook(MessageBoxHook hook);
void setChooserHook(ChooserHook hook);

}  // namespace host
