/*
 * Shows the global hot key on a button and lets the user record another one in a modal dialog. The
 * page holds two copies: m_edited, which the button shows and the dialog replaces, and m_saved,
 * the last one loaded or accepted. HotKey::Load fills both, an accepted dialog changes m_edited
 * alone, and Save passes m_edited to the host for registration. m_saved follows only when that
 * succeeds, so a refused hot key still counts as a change. While the dialog is open the host
 * captures keys for its field, and a guard object ends the capture on every way out.
 */
#include "ui/settings/OPHotKeys.h"

#include "appearance/FluentIconResources.h"
#include "settings/OptionsHotkey.h"
#include "ui/appearance/FluentIcons.h"
#include "ui/appearance/ThemeColours.h"
#include "ui/controls/FluentSettingsCard.h"
#include "ui/controls/SettingsUi.h"
#include "ui/hotkey/CMyHotKeyControlWrapper.h"
#include "ui/hotkey/DesktopHotKey.h"
#include "ui/hotkey/HotKeyText.h"
#include "ui/settings/HotKeyPageHost.h"
#include "ui/settings/OptionsPageSupport.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace
{
// The hook lives in a function-local static, so it is built on first use and does not depend on
// the start-up order of other globals. It is empty until SetEntryDialogHook fills it.
COPHotKeys::EntryDialogHook& EntryHook()
{
    static COPHotKeys::EntryDialogHook hook;
    return hook;
}
} // namespace

wxString COPHotKeys::DesktopShortcutNote()
{
    return _(
        "This desktop does not let programs set a global hotkey: bind a keyboard shortcut in the desktop's "
        "settings to the command \"quillmark\", which opens the Quillmark window.");
}

wxString COPHotKeys::TapGestureNote()
{
    return _("Tapping Ctrl, Shift or Alt works only in X11 sessions.");
}

void COPHotKeys::SetEntryDialogHook(EntryDialogHook hook)
{
    EntryHook() = std::move(hook);
}

COPHotKeys::COPHotKeys(HotKeyPageHost& host, wxWindow* parent, wxWindowID id, const wxPoint& pos,
                       const wxSize& size, long style)
    : m_host(host)
{
    // The controls need an existing panel as their parent. When creation fails, m_button stays
    // null and UpdateHotkeyLabel must not be called.
    if (OptionsPage::CreatePanel(this, parent, id, pos, size, style))
        CreateControls();
}

void COPHotKeys::CreateControls()
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(sizer);
    FluentSettingsCard* card = SettingsUi::AddCard(this, sizer, wxString());
    const wxString label = _("Open Quillmark window:");
    const wxString description =
        _("This global hotkey opens the Quillmark window from any application while Quillmark is running.");
    SettingRow row = SettingsUi::AddRow(card, this, label);
    row.panel->SetToolTip(description);
    m_button = new wxButton(row.panel, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0,
                            wxDefaultValidator, "MainHotkey");
    m_button->SetMinSize(wxSize(SettingsUi::FromScaledDIP(this, 220), SettingsUi::FromScaledDIP(this, 32)));
    const int icon = SettingsUi::FromScaledDIP(this, 16);
    m_button->SetBitmap(FluentIcons::GetSecondary(FLUENT_KEYBOARD_16_REGULAR, wxSize(icon, icon)), wxLEFT);
    m_button->SetBitmapMargins(SettingsUi::FromScaledDIP(this, 8), 0);
    m_button->SetToolTip(label + "\n" + description);
    row.sizer->Add(m_button, 0, wxALIGN_CENTER_VERTICAL);
    m_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ShowHotkeyEntryDialog(); });
    // The tap gesture note appears in every Wayland session, the desktop shortcut note only when
    // no service for global hot keys was found.
    if (DesktopHotKey::IsWaylandSession())
    {
        const int b = SettingsUi::FromScaledDIP(this, 8);
        if (DesktopHotKey::FindService() == DesktopHotKey::Service::None)
            card->GetSizer()->Add(SettingsUi::CreateDescription(card, this, DesktopShortcutNote(), false), 0,
                                  wxEXPAND | wxLEFT | wxRIGHT | wxTOP, b);
        card->GetSizer()->Add(SettingsUi::CreateDescription(card, this, TapGestureNote(), true), 0,
                              wxEXPAND | wxLEFT | wxRIGHT | wxTOP, b);
    }
    card->GetSizer()->AddSpacer(SettingsUi::FromScaledDIP(this, 8));
    SetMinSize(sizer->GetMinSize());
    // Both copies start equal, so Save(false) does nothing until the user picks another hot key.
    m_saved = m_edited = HotKey::Load();
    UpdateHotkeyLabel();
}

// Changes only the page: nothing is registered or stored before Save.
void COPHotKeys::SetEditedHotKey(const HotKey& hotKey)
{
    m_edited = hotKey;
    UpdateHotkeyLabel();
}

void COPHotKeys::UpdateHotkeyLabel()
{
    // A key code of 0 means that no hot key is set, whatever the modifiers say.
    m_button->SetLabel(m_edited.key != 0 ? FormatHotKey(m_edited) : _("None"));
    // GTK drops a button's picture when its label is set: put it back.
    if (const wxBitmap icon = m_button->GetBitmap(); icon.IsOk())
    {
        m_button->SetBitmap(icon, wxLEFT);
        m_button->SetBitmapMargins(SettingsUi::FromScaledDIP(this, 8), 0);
    }
    // Measured after the label and the picture are in place. The button grows for a long hot key
    // but keeps its floor: at a scale of 1, a best width of 260 gives 260 and one of 180 gives
    // 220.
    const wxSize best = m_button->GetBestSize();
    m_button->SetMinSize(wxSize(std::max(best.x, SettingsUi::FromScaledDIP(this, 220)),
                                std::max(best.y, SettingsUi::FromScaledDIP(this, 32))));
    Layout();
    if (GetParent() && GetParent()->GetSizer())
        GetParent()->Layout();
}

void COPHotKeys::ShowHotkeyEntryDialog()
{
    // The dialog is on the stack and owns its child controls, so the raw pointers below, also
    // those held by the handlers, are valid until this method returns.
    wxDialog dialog(this, wxID_ANY, wxTheApp->GetAppDisplayName(), wxDefaultPosition, wxDefaultSize,
                    wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, "HotkeyEntry");
    dialog.SetFont(GetFont());
    ApplyWindowTheme(&dialog);
    const int b = SettingsUi::FromScaledDIP(this, 16);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(&dialog, wxID_ANY, _("Open Quillmark window:")), 0, wxEXPAND | wxALL, b);
    auto* instruction = new wxStaticText(
        &dialog, wxID_ANY,
        _("Press a key combination, or tap Ctrl, Shift or Alt twice or three times.\nYou can hold one of "
          "these modifiers while tapping another."));
    sizer->Add(instruction, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, b);
    auto* win = new wxCheckBox(&dialog, wxID_ANY, "Win + ", wxDefaultPosition, wxDefaultSize, 0,
                               wxDefaultValidator, "HotkeyWin");
    win->SetValue((m_edited.modifiers & HotKey::ModWin) != 0);
    // A tap gesture is not combined with Win here, so the box can be ticked only for an ordinary
    // combination.
    win->Enable(!m_edited.IsTapGesture());
    sizer->Add(win, 0, wxLEFT | wxRIGHT | wxBOTTOM, b);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* field =
        new CMyHotKeyControlWrapper(&dialog, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, _("Hotkey"));
    field->SetMinSize(wxSize(SettingsUi::FromScaledDIP(this, 250),
                             std::max(field->GetBestSize().y, SettingsUi::FromScaledDIP(this, 32))));
    field->SetHotKey(m_edited);
    row->Add(field, 1, wxEXPAND | wxRIGHT, SettingsUi::FromScaledDIP(this, 8));
    auto* clear = new wxButton(&dialog, wxID_ANY, _("&Delete"), wxDefaultPosition, wxDefaultSize, 0,
                               wxDefaultValidator, "ClearHotkey");
    row->Add(clear, 0, wxALIGN_CENTER_VERTICAL);
    sizer->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, b);
    if (wxSizer* buttons = dialog.CreateSeparatedButtonSizer(wxOK | wxCANCEL))
        sizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, b);

    // Keeps the Win box in step with what was recorded: a tap gesture clears and disables it, any
    // other hot key enables it again.
    field->Bind(wxEVT_TEXT,
                [field, win](wxCommandEvent& event)
                {
                    const bool tap = field->GetHotKey().IsTapGesture();
                    if (tap)
                        win->SetValue(false);
                    win->Enable(!tap);
                    event.Skip();
                });
    win->Bind(wxEVT_CHECKBOX,
              [field](wxCommandEvent& event)
              {
                  field->SetWinModifier(event.IsChecked());
                  // The focus goes back to the field so that the next key press is recorded and
                  // does not act on the check box.
                  field->SetFocus();
              });
    clear->Bind(wxEVT_BUTTON,
                [field, win](wxCommandEvent&)
                {
                    // SetValue sends no check box event, so the handler above does not run and the
                    // field's modifier has to be cleared separately.
                    win->SetValue(false);
                    field->SetWinModifier(false);
                    field->SetHotKey(HotKey());
                    field->SetFocus();
                });

    // Without capture the text about tapping does not apply: Wayland gets a shorter instruction,
    // other sessions none. This must precede SetSizerAndFit, which sizes the dialog for the final
    // text.
    if (!m_host.StartHotKeyCapture(field))
    {
        if (DesktopHotKey::IsWaylandSession())
            instruction->SetLabel(_("Press a key combination.") + "\n" + TapGestureNote());
        else
            instruction->Hide();
    }
    // Declared after the dialog and therefore destroyed before it: the capture ends while the
    // field still exists. It also runs when the capture did not start.
    struct StopCapture
    {
        HotKeyPageHost& host;
        ~StopCapture()
        {
            // An exception that left a destructor during unwinding would end the program, so it is
            // swallowed here.
            try
            {
                host.StopHotKeyCapture();
            }
            catch (...)
            {
            }
        }
    } stop{m_host};
    dialog.SetSizerAndFit(sizer);
    dialog.CentreOnParent(wxBOTH);
    field->SetFocus();
    field->SetInsertionPoint(0);
    // A hook, when set, takes the place of the modal loop and returns the button id. Any result
    // but wxID_OK leaves m_edited as it was.
    const int result = EntryHook() ? EntryHook()(dialog, *field) : dialog.ShowModal();
    if (result == wxID_OK)
        SetEditedHotKey(field->GetHotKey());
}

bool COPHotKeys::Save(bool force)
{
    // A changed hot key goes through SaveHotKeySettings, which gets the registrar and the error
    // text. With force, an unchanged one is only registered again, and its error message is set
    // here.
    const bool changed = !(m_edited == m_saved);
    if (!changed && !force)
        return true;
    auto registrar = [this](const HotKey& hotKey) { return m_host.RegisterHotKey(hotKey); };
    wxString error;
    bool ok = true;
    if (changed)
        ok = Options::SaveHotKeySettings({m_edited}, registrar, &error);
    else if (!registrar(m_edited))
    {
        ok = false;
        error = _("Could not register the global hotkey.\nPlease choose another combination in Options.");
    }
    if (!ok)
    {
        wxLogError("%s", error);
        return false;
    }
    // Reached only on success. After a refusal the two copies still differ, so the next Save tries
    // again even without force.
    m_saved = m_edited;
    return true;
}
