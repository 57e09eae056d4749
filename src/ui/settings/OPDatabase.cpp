/*
 * Shows the database path and the autosave interval held by the host, and passes changes back to
 * it instead of writing the configuration itself. Switching, cloning and setting a password all
 * end by posting an OK button event, so the surrounding dialog closes by its usual route. The host
 * remains the source of the real path: the field holds a display form and is refreshed from the
 * host after a switch. The interval is handed over only in Save.
 */
#include "ui/settings/OPDatabase.h"

#include "app/AppContext.h"
#include "app/AppStartup.h"
#include "appearance/FluentIconResources.h"
#include "settings/OptionsDatabase.h"
#include "ui/appearance/FluentIcons.h"
#include "ui/appearance/ThemeColours.h"
#include "ui/controls/FluentSettingsCard.h"
#include "ui/controls/FluentTextCtrl.h"
#include "ui/controls/SettingsUi.h"
#include "ui/dialogs/DatabaseFileChooser.h"
#include "ui/settings/OptionsDlg.h"
#include "ui/settings/OptionsHost.h"
#include "ui/settings/OptionsPageSupport.h"

#include <wx/button.h>
#include <wx/filename.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace
{
// Used for the label and for the field's limit, so that the two agree. It is a long because the
// label formats it with %ld.
constexpr long kMaxInterval = 20;

// For display only. Comparing paths and opening the folder use the host's own path, since the
// portable form may differ from it.
wxString ShownPath(const wxString& path)
{
    const AppContext& context = GetAppContext();
    return ToPortablePath(path, context.programFolder, context.portable);
}

wxStaticText* AddLabel(wxWindow* parent, wxWindow* page, const wxString& text, int width)
{
    auto* label =
        new wxStaticText(parent, wxID_STATIC, text, wxDefaultPosition, wxDefaultSize, wxST_NO_AUTORESIZE);
    label->SetFont(page->GetFont());
    // Wrapping measures the text in the current font, so the page font has to be set first.
    label->Wrap(SettingsUi::FromScaledDIP(page, width));
    return label;
}
} // namespace

wxString COPDatabase::ChooseDatabaseFile(wxWindow* parent)
{
    // The leading :: selects the free function; without it the method would call itself without
    // end.
    return ::ChooseDatabaseFile(parent);
}

COPDatabase::COPDatabase(OptionsHost& host, wxWindow* parent, wxWindowID id, const wxPoint& pos,
                         const wxSize& size, long style)
    : m_host(host)
{
    if (OptionsPage::CreatePanel(this, parent, id, pos, size, style))
        CreateControls();
}

void COPDatabase::CreateControls()
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(sizer);
    const int b = SettingsUi::FromScaledDIP(this, 16);
    const int gap = SettingsUi::FromScaledDIP(this, 12);
    const ThemeColours& colours = GetThemeColours();
    // Cards are added to the page sizer as they are made, so the order of the calls is the order
    // on the screen.
    auto newCard = [&]
    {
        auto* card = new FluentSettingsCard(this);
        card->SetFont(GetFont());
        card->SetSizer(new wxBoxSizer(wxVERTICAL));
        sizer->Add(card, 0, wxEXPAND | wxALL, FromDIP(4));
        return card;
    };

    FluentSettingsCard* card = newCard();
    card->GetSizer()->Add(AddLabel(card, this, _("Path to database"), 350), 0,
                          wxEXPAND | wxTOP | wxLEFT | wxRIGHT, b);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* field = new FluentTextCtrl(card, 10011, wxString(), wxTE_READONLY | wxTE_NOHIDESEL);
    field->ApplyStyle(GetFont(), colours.ControlBackground, colours.Text);
    const int icon = SettingsUi::FromScaledDIP(this, 16);
    field->SetLeadingButton(FluentIcons::GetSecondary(FLUENT_DATABASE_16_REGULAR, wxSize(icon, icon)),
                            wxString(), nullptr);
    field->SetMinSize(wxSize(SettingsUi::FromScaledDIP(this, 280), -1));
    field->GetTextCtrl()->SetName(_("Path to database"));
    m_path = field->GetTextCtrl();
    row->Add(field, 1, wxEXPAND | wxRIGHT, gap);
    wxButton* open = SettingsUi::CreateIconButton(card, 10014, _("&Open folder"), FLUENT_FOLDER_16_REGULAR);
    row->Add(open, 0, wxALIGN_CENTER_VERTICAL);
    card->GetSizer()->Add(row, 0, wxEXPAND | wxTOP | wxLEFT | wxRIGHT, b);
    row = new wxBoxSizer(wxHORIZONTAL);
    wxButton* switchTo = SettingsUi::CreateIconButton(card, 10012, _("Switch to another database"),
                                                      FLUENT_DATABASE_ARROW_RIGHT_16_REGULAR);
    row->Add(switchTo, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
    wxButton* clone =
        SettingsUi::CreateIconButton(card, 10013, _("Clone and switch"), FLUENT_DOCUMENT_COPY_16_REGULAR);
    row->Add(clone, 0, wxALIGN_CENTER_VERTICAL);
    card->GetSizer()->Add(row, 0, wxEXPAND | wxALL, b);

    card = newCard();
    row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(AddLabel(card, this, _("Password"), 180), 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
    wxButton* password =
        SettingsUi::CreateIconButton(card, 10015, _("Set password"), FLUENT_LOCK_CLOSED_16_REGULAR);
    row->Add(password, 0, wxALIGN_CENTER_VERTICAL);
    card->GetSizer()->Add(row, 0, wxEXPAND | wxALL, b);

    card = newCard();
    auto* panel =
        new wxPanel(card, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
    panel->SetBackgroundColour(card->GetBackgroundColour());
    panel->SetFont(GetFont());
    row = new wxBoxSizer(wxHORIZONTAL);
    panel->SetSizer(row);
    const wxString label =
        wxString::Format(_("Save data to disk every X minutes (1\u2013%ld)"), kMaxInterval);
    row->Add(AddLabel(panel, this, label, 300), 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
    FluentTextCtrl* interval =
        SettingsUi::CreateNumberField(panel, 10016, label, kMaxInterval, "SaveDBInterval");
    m_interval = interval->GetTextCtrl();
    row->Add(interval, 0, wxALIGN_CENTER_VERTICAL);
    // The row is at least 48 units high and otherwise its content plus 12. At scale 1, content of
    // 30 gives 42 and so 48, while content of 60 gives 72.
    panel->SetMinSize(wxSize(-1, std::max(SettingsUi::FromScaledDIP(this, 48),
                                          row->CalcMin().y + SettingsUi::FromScaledDIP(this, 12))));
    card->GetSizer()->Add(panel, 0, wxEXPAND | wxTOP | wxLEFT | wxRIGHT, b);
    card->GetSizer()->Add(
        SettingsUi::CreateDescription(card, this,
                                      _("Data is also saved when you press Esc to hide Quillmark."), true),
        0, wxEXPAND | wxALL, b);

    switchTo->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SwitchDatabase(false); });
    clone->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SwitchDatabase(true); });
    open->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OpenFolder(); });
    password->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SetPassword(); });
    SetMinSize(sizer->GetMinSize());
    // Comes last, because Load writes to m_path and m_interval, which are null until the code
    // above has set them.
    Load();
}

void COPDatabase::Load()
{
    m_path->ChangeValue(ShownPath(m_host.GetDatabasePath()));
    m_interval->ChangeValue(wxString::Format("%ld", static_cast<long>(m_host.GetSaveIntervalMinutes())));
}

void COPDatabase::Save()
{
    // Text that does not parse gives no value, and the host then keeps its present interval
    // without any message.
    if (const std::optional<long> minutes = Options::ParseSaveInterval(m_interval->GetValue()))
        m_host.ApplySaveInterval(static_cast<int>(*minutes));
}

// Queued rather than handled at once, so the button handler that called this can finish before the
// dialog reacts. As a command event it climbs from the page to the dialog, where wxID_OK
// identifies it. The queue owns and deletes the event.
void COPDatabase::PostOk()
{
    auto* ok = new wxCommandEvent(wxEVT_BUTTON, wxID_OK);
    ok->SetEventObject(this);
    wxQueueEvent(this, ok);
}

void COPDatabase::SwitchDatabase(bool clone)
{
    const wxString path = ChooseDatabaseFile(this);
    // Cancelling, or picking the file already in use, ends here: nothing is switched or cloned and
    // the dialog stays open.
    if (path.empty() || path == m_host.GetDatabasePath())
        return;
    // If the host reports failure, the path field keeps its text and no OK is posted, so the user
    // can try again.
    if (!m_host.SwitchDatabase(path, clone))
        return;
    // Reads the path back from the host instead of using the chosen one, so the field shows what
    // is really in use.
    m_path->ChangeValue(ShownPath(m_host.GetDatabasePath()));
    PostOk();
}

void COPDatabase::SetPassword()
{
    // The dialog closes through OK first; its caller then runs the password
    // command, so that nothing of the dialog is left when it starts.
    if (auto* dialog = dynamic_cast<COptionsDlg*>(wxGetTopLevelParent(this)))
        dialog->RequestSetPasswordAfterClose();
    // Posted in any case. When the page sits in a window other than COptionsDlg, the cast gives
    // null and this event is all that happens.
    PostOk();
}

void COPDatabase::OpenFolder()
{
    // GetPath drops the file name: /data/notes.db opens /data.
    OptionsPage::OpenFolder(wxFileName(m_host.GetDatabasePath()).GetPath());
}
