/*
 * Shows message boxes and file or folder choosers as modal wxWidgets dialogs and turns their
 * results into plain values: a BoxAnswer for boxes, a UTF-8 path for choosers. Each show function
 * looks at its hook first; a hook that is set replaces the dialog entirely, and its return value
 * goes straight back to the caller. The hooks are process-wide, so one stays in force until it is
 * set again.
 */
#include "standalone/host/message_boxes.h"

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>

namespace host {
namespace {

MessageBoxHook& boxHook() {
  static MessageBoxHook hook;
  return hook;
}
ChooserHook& chooserHook() {
  static ChooserHook hook;
  return hook;
}

long iconStyle(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::Error: return wxICON_ERROR;
    case BoxIcon::Warning: return wxICON_WARNING;
    case BoxIcon::Information: return wxICON_INFORMATION;
    case BoxIcon::Exclamation: return wxICON_EXCLAMATION;
    case BoxIcon::None: return wxICON_NONE;
  }
  return 0;
}

}  // namespace

// Storing an empty hook brings the real dialogs back, since the show functions test the hook
// before calling it.
void setMessageBoxHook(MessageBoxHook hook) { boxHook() = std::move(hook); }
void setChooserHook(ChooserHook hook) { chooserHook() = std::move(hook); }

BoxAnswer showMessageBox(const MessageBoxRequest& r) {
  if (boxHook()) return boxHook()(r);
  long style = iconStyle(r.icon) | wxCENTRE;
  switch (r.buttons) {
    case BoxButtons::Ok: style |= wxOK; break;
    case BoxButtons::OkCancel: style |= wxOK | wxCANCEL; break;
    case BoxButtons::YesNo: style |= wxYES_NO; break;
    case BoxButtons::YesNoCancel: style |= wxYES_NO | wxCANCEL; break;
  }
  if (r.noIsDefault) style |= wxNO_DEFAULT;
  wxMessageDialog dialog(r.parent, wxString::FromUTF8(r.text), wxString::FromUTF8(r.caption), style);
  // The toolkit takes these labels together, so one custom label needs the default for its
  // partner: yesLabel "Save" with an empty noLabel is passed on as "Save" and the translated
  // "&No".
  if (!r.yesLabel.empty() || !r.noLabel.empty()) {
    const wxString yes = r.yesLabel.empty() ? wxString(_("&Yes")) : wxString::FromUTF8(r.yesLabel);
    const wxString no = r.noLabel.empty() ? wxString(_("&No")) : wxString::FromUTF8(r.noLabel);
    if (r.buttons == BoxButtons::YesNoCancel) dialog.SetYesNoCancelLabels(yes, no, _("Cancel"));
    else dialog.SetYesNoLabels(yes, no);
  }
  if (!r.okLabel.empty() || !r.cancelLabel.empty()) {
    const wxString ok = r.okLabel.empty() ? wxString(_("OK")) : wxString::FromUTF8(r.okLabel);
    const wxString cancel = r.cancelLabel.empty() ? wxString(_("Cancel")) : wxString::FromUTF8(r.cancelLabel);
    // With any other button set only the OK label is passed on, so cancelLabel has no effect
    // there.
    if (r.buttons == BoxButtons::OkCancel) dialog.SetOKCancelLabels(ok, cancel);
    else dialog.SetOKLabel(ok);
  }
  switch (dialog.ShowModal()) {
    case wxID_YES: return BoxAnswer::Yes;
    case wxID_NO: return BoxAnswer::No;
    case wxID_CANCEL: return BoxAnswer::Cancel;
    // wxID_OK arrives here, as would any result not listed above.
    default: return BoxAnswer::Ok;
  }
}

std::string showChooser(const ChooserRequest& r) {
  if (chooserHook()) return chooserHook()(r);
  const wxString message = wxString::FromUTF8(r.message), folder = wxString::FromUTF8(r.folder);
  if (r.kind == ChooserKind::Folder) {
    wxDirDialog dialog(r.parent, message, folder, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxDD_DIR_MUST_EXIST);
    // The empty text is the sign of a cancelled chooser, for folders and files alike.
    return dialog.ShowModal() == wxID_OK ? dialog.GetPath().utf8_string() : std::string();
  }
  const long style = r.kind == ChooserKind::OpenFile ? wxFD_OPEN : wxFD_SAVE;
  wxFileDialog dialog(r.parent, message, folder, wxEmptyString, wxString::FromUTF8(r.filter), style);
  return dialog.ShowModal() == wxID_OK ? dialog.GetPath().utf8_string() : std::string();
}

}  // namespace host
