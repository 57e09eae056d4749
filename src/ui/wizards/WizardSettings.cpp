#include "ui/wizards/WizardSettings.h"

#include "markdown/MarkdownImages.h"
#include "settings/OptionsHotkey.h"
#include "ui/controls/FluentSettingsCard.h"
#include "ui/controls/FluentToggle.h"
#include "ui/controls/SettingsUi.h"
#include "ui/hotkey/CMyHotKeyControlWrapper.h"

#include <wx/config.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

namespace WizardSettings
{
HotKeyRow AddHotKeyRow(FluentSettingsCard* card, wxWindow* page, WizardSettingsHost* host)
{
    HotKeyRow result;
    const SettingRow row = SettingsUi::AddRow(card, page, _("Open Quillmark window:"));
    auto* field =
        new CMyHotKeyControlWrapper(row.panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, _("Hotkey"));
    field->SetMinSize(wxSize(SettingsUi::FromScaledDIP(page, 220), -1));
    field->SetHotKey(HotKey::Load());
    row.sizer->Add(field, 0, wxALIGN_CENTER_VERTICAL);
    FluentToggle* win = SettingsUi::AddToggle(card, wxID_ANY, "Win + ", "HotkeyWin");
    win->SetValue(field->GetWinModifier());
    win->Enable(!field->GetHotKey().IsTapGesture());
    win->Bind(wxEVT_CHECKBOX, [field, win](wxCommandEvent&) { field->SetWinModifier(win->GetValue()); });
    field->Bind(wxEVT_TEXT,
                [field, win](wxCommandEvent& event)
                {
                    event.Skip();
                    const bool tap = field->GetHotKey().IsTapGesture();
                    if (tap)
                        win->SetValue(false);
                    win->Enable(!tap);
                });
    wxWeakRef<wxWindow> owner(host ? host->GetHostWindow() : nullptr);
    field->Bind(wxEVT_SET_FOCUS,
                [owner, host, field](wxFocusEvent& event)
                {
                    event.Skip();
                    if (owner)
                        host->StartHotKeyCapture(field);
                });
    field->Bind(wxEVT_KILL_FOCUS,
                [owner, host](wxFocusEvent& event)
                {
                    event.Skip();
                    if (owner)
                        host->StopHotKeyCapture();
                });
    field->Bind(wxEVT_DESTROY,
                [owner, host, field](wxWindowDestroyEvent& event)
                {
                    event.Skip();
                    if (owner && event.GetEventObject() == field)
                        host->StopHotKeyCapture();
                });
    result.field = field;
    result.win = win;
    return result;
}

bool SaveHotKey(const HotKeyRow& row, WizardSettingsHost* host, wxWindow* dialog, bool force)
{
    const HotKey hotKey = row.field->GetHotKey();
    auto registrar = [host](const HotKey& key) { return host && host->RegisterGlobalHotKey(key); };
    wxString error;
    bool ok = Options::SaveHotKeySettings(Options::HotKeySettings{hotKey}, registrar, &error);
    if (ok && force && hotKey == HotKey::Load())
        ok = registrar(hotKey);
    if (ok)
        return true;
    if (error.empty())
        error = _("Could not register the global hotkey.\nPlease choose another combination in Options.");
    auto* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(dialog));
    const wxString caption = top ? top->GetTitle() : wxString();
    if (host)
        host->ShowMessageBox(error, caption, wxOK | wxICON_ERROR);
    else
        wxMessageBox(error, caption, wxOK | wxICON_ERROR, dialog);
    return false;
}

void ApplyExternalImagesMode(int mode, WizardSettingsHost* host)
{
    if (mode < 0 || mode > 2 || mode == MarkdownImages::GetExternalImagesMode())
        return;
    wxConfigBase::Get()->Write("/Options/MarkdownExternalImages", mode);
    if (host)
        host->ReloadExternalImages();
}
} // namespace WizardSettings
