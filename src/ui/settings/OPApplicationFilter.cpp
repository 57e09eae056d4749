/*
 * Keeps a list of program paths in step with the list control that shows them, and fills both
 * through a button with a drop-down menu. A click builds the menu from the programs that have
 * windows; the chosen item or file becomes a path, which the button queues as
 * EVT_APPLICATION_CHOSEN and the page passes to AddApplication. Row n of the control stands for
 * entry n of m_settings.programs, so new entries go to the end of both and a deletion uses one
 * index for both. Edits stay in memory until Save writes them and, if the host is ready, has it
 * reload its filter.
 */
#include "ui/settings/OPApplicationFilter.h"

#include "appearance/FluentIconResources.h"
#include "ui/appearance/FluentIcons.h"
#include "ui/appearance/ThemeColours.h"
#include "ui/controls/FluentSettingsCard.h"
#include "ui/controls/SettingsUi.h"
#include "ui/platform/DesktopSession.h"
#include "ui/platform/X11ClientPrograms.h"
#include "ui/settings/OptionsHost.h"
#include "ui/settings/OptionsPageSupport.h"

#include <wx/config.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

wxDEFINE_EVENT(EVT_APPLICATION_CHOSEN, wxCommandEvent);

namespace
{
constexpr int kSpecifyPathId = 10001;

void SetButtonIcon(wxButton* button, FluentIconId icon)
{
    const int side = SettingsUi::FromScaledDIP(button, 16);
    button->SetBitmap(FluentIcons::GetSecondary(icon, wxSize(side, side)), wxLEFT);
    button->SetBitmapMargins(SettingsUi::FromScaledDIP(button, 6), 0);
    // Measured after the bitmap is set, so that the best height counts the icon. The larger value
    // wins: at scale 1 a best height of 28 becomes 32, while 40 stays 40. The -1 leaves the width
    // open.
    button->SetMinSize(wxSize(-1, std::max(button->GetBestSize().y, SettingsUi::FromScaledDIP(button, 32))));
}
} // namespace

CAddApplicationButton::CAddApplicationButton(wxWindow* parent, wxWindowID id, const wxString& label,
                                             const wxString& name)
    : wxButton(parent, id, label, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, name)
{
    Bind(wxEVT_BUTTON, &CAddApplicationButton::OnButtonClick, this);
    Bind(wxEVT_MENU, &CAddApplicationButton::OnMenu, this);
}

CAddApplicationButton::~CAddApplicationButton() = default;

// The menu is kept in m_menu because OnMenu looks the chosen id up in it. Each call destroys the
// previous menu, so a pointer returned earlier is no longer valid.
wxMenu* CAddApplicationButton::BuildMenu(const std::vector<wxString>& programs)
{
    m_menu = std::make_unique<wxMenu>();
    m_menu->Append(kSpecifyPathId, _("&Specify path to file"));
    m_menu->AppendSeparator();
    // The full path travels as the item's help string: /usr/bin/gimp is shown as "gimp -
    // /usr/bin/gimp", and OnMenu gets the plain path back with GetHelp.
    for (const wxString& path : programs)
        m_menu->Append(wxID_ANY, wxString::Format("%s - %s", wxFileName(path).GetFullName(), path), path);
    return m_menu.get();
}

void CAddApplicationButton::OnButtonClick(wxCommandEvent&)
{
    // The programs are listed anew at each click. The client height as y makes the menu drop from
    // the button's lower edge.
    PopupMenu(BuildMenu(X11ClientPrograms::ListWindowPrograms()), 0, GetClientSize().y);
}

void CAddApplicationButton::OnMenu(wxCommandEvent& event)
{
    if (!m_menu)
        return;
    // Stays empty when the id is not found in the menu; ChooseProgram then sends nothing.
    wxString path;
    if (event.GetId() == kSpecifyPathId)
    {
        wxFileDialog dialog(this, "Select a file", wxString(), wxString(), "All Files (*)|*",
                            wxFD_OPEN | wxFD_FILE_MUST_EXIST, wxDefaultPosition, wxDefaultSize, "filedlg");
        if (dialog.ShowModal() != wxID_OK)
            return;
        path = dialog.GetPath();
    }
    else if (wxMenuItem* item = m_menu->FindItem(event.GetId()))
        path = item->GetHelp();
    ChooseProgram(path);
}

void CAddApplicationButton::ChooseProgram(const wxString& path)
{
    if (path.empty())
        return;
    auto* chosen = new wxCommandEvent(EVT_APPLICATION_CHOSEN, GetId());
    chosen->SetEventObject(this);
    chosen->SetString(path);
    // The queue takes ownership of the event and delivers it later, after the menu handler has
    // returned.
    wxQueueEvent(this, chosen);
}

COPApplicationFilter::COPApplicationFilter(OptionsHost& host, wxWindow* parent, wxWindowID id,
                                           const wxPoint& pos, const wxSize& size, long style)
    : m_host(host)
{
    // If the panel cannot be created, no controls are built and m_list stays null.
    if (OptionsPage::CreatePanel(this, parent, id, pos, size, style))
        CreateControls();
}

void COPApplicationFilter::CreateControls()
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(sizer);
    FluentSettingsCard* card = SettingsUi::AddCard(this, sizer, wxString(), 1);
    const int b = SettingsUi::FromScaledDIP(this, 16);
    card->GetSizer()->Add(
        SettingsUi::CreateDescription(card, this,
                                      _("Add applications to this list to disable Quillmark's "
                                        "global hotkey while they are active (for example, "
                                        "games)."),
                                      true),
        0, wxEXPAND | wxALL, b);
    // Only an X server tells which program is active.
    if (DesktopSession::IsUnderWaylandCompositor())
    {
        wxStaticText* note = SettingsUi::CreateDescription(
            card, this,
            _("On Wayland the list applies to X11 programs only: Quillmark cannot see which Wayland "
              "program is active."),
            true);
        note->SetName("WaylandFilterNote");
        card->GetSizer()->Add(note, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, b);
    }
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* add = new CAddApplicationButton(card, 10005, _("Add new"), "AddFilterEntry");
    SetButtonIcon(add, FLUENT_ADD_16_REGULAR);
    row->Add(add, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, SettingsUi::FromScaledDIP(this, 8));
    auto* remove = new wxButton(card, 10004, _("Delete"), wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, "DeleteFilterEntry");
    SetButtonIcon(remove, FLUENT_DISMISS_16_REGULAR);
    row->Add(remove, 0, wxALIGN_CENTER_VERTICAL);
    card->GetSizer()->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, b);

    m_list = new wxListCtrl(card, 10003, wxDefaultPosition, wxDefaultSize,
                            wxLC_REPORT | wxHSCROLL | wxVSCROLL, wxDefaultValidator, _("Application list"));
    m_list->SetFont(card->GetFont());
    const ThemeColours& colours = GetThemeColours();
    m_list->SetBackgroundColour(colours.ControlBackground);
    m_list->SetForegroundColour(colours.Text);
    m_list->SetMinSize(wxSize(SettingsUi::FromScaledDIP(this, 240), SettingsUi::FromScaledDIP(this, 220)));
    card->GetSizer()->Add(m_list, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, b);

    // A command event climbs from the button to its parents, so the page can catch it here. The id
    // must equal the one given to the add button above. Passing false keeps the duplicate check
    // on.
    Bind(
        EVT_APPLICATION_CHOSEN, [this](wxCommandEvent& event) { AddApplication(event.GetString(), false); },
        10005);
    remove->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { DeleteSelected(); });
    remove->Bind(wxEVT_UPDATE_UI,
                 [this](wxUpdateUIEvent& event) { event.Enable(m_list->GetSelectedItemCount() > 0); });
    SetMinSize(sizer->GetMinSize());
    Load();
}

// Meant to run once, at the end of CreateControls: a second call would add another column, another
// size handler and the rows again.
void COPApplicationFilter::Load()
{
    m_list->InsertColumn(0, _("Application list"));
    m_list->Bind(wxEVT_SIZE,
                 [this](wxSizeEvent& event)
                 {
                     // Keeps the single column slightly narrower than the list: at scale 1 a
                     // client width of 300 gives 296, and a width of 2 gives 0 instead of a
                     // negative number. Skip lets the control handle the resize too.
                     m_list->SetColumnWidth(0, std::max(0, m_list->GetClientSize().x - FromDIP(4)));
                     event.Skip();
                 });
    const int side = SettingsUi::FromScaledDIP(this, 16);
    m_images.Create(side, side, true, 1);
    m_images.Add(FluentIcons::GetSecondary(FLUENT_DOCUMENT_QUESTION_MARK_16_REGULAR, wxSize(side, side))
                     .GetBitmap(wxSize(side, side)));
    // SetImageList does not take ownership, so the images live in a member of the page. The one
    // image added has index 0, which InsertItem uses for each row.
    m_list->SetImageList(&m_images, wxIMAGE_LIST_SMALL);
    m_settings = Options::LoadApplicationFilterSettings(*wxConfigBase::Get());
    for (const wxString& path : m_settings.programs)
        InsertItem(path);
}

// Shows the file name alone, so programs with the same name in different folders look alike; the
// full path is kept in m_settings.programs at the same index.
void COPApplicationFilter::InsertItem(const wxString& path)
{
    m_list->InsertItem(m_list->GetItemCount(), wxFileName(path).GetFullName(), 0);
}

bool COPApplicationFilter::AddApplication(const wxString& path, bool skipDuplicateCheck)
{
    if (skipDuplicateCheck)
        m_settings.programs.push_back(path);
    else
    {
        wxString error;
        if (!Options::AddFilteredApplication(m_settings, path, &error))
        {
            // A refusal without an error text returns false silently.
            if (!error.empty())
                m_host.ShowMessage(error, "Message", wxOK | wxCENTRE);
            return false;
        }
    }
    InsertItem(path);
    return true;
}

void COPApplicationFilter::DeleteSelected()
{
    long item = -1;
    while ((item = m_list->GetNextItem(item, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) != -1)
    {
        m_list->DeleteItem(item);
        m_settings.programs.erase(m_settings.programs.begin() + item);
        // The rows below have moved up by one, and GetNextItem searches after the given index.
        // With rows 1 and 2 selected, row 1 goes, old row 2 becomes row 1, and stepping back to 0
        // lets the search find it. Deleting row 0 gives -1, which starts from the top.
        --item;
    }
    // Selecting the first remaining row keeps the Delete button enabled, as its state follows the
    // selection count.
    if (m_list->GetItemCount() > 0)
        m_list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

void COPApplicationFilter::Save()
{
    // Stored before the reload, so the configuration already holds the new list when the host is
    // called.
    Options::SaveApplicationFilterSettings(m_settings, *wxConfigBase::Get());
    if (m_host.IsReady())
        m_host.ReloadHotKeyAppsFilter();
}
