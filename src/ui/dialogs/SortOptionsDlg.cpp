/*
 * Shows two groups of radio buttons and three check boxes, fills them from the application's
 * configuration and writes them back on OK. The constructor must create the controls before
 * LoadOptions sets them. Each radio group is handled as a number, the position of its checked
 * button, by CheckedIndex and CheckIndex; the getters, setters and stored settings share that
 * numbering. After OK, a caller can read the choice from the dialog's controls or from the
 * configuration.
 */
#include "ui/dialogs/SortOptionsDlg.h"

#include <initializer_list>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/config.h>
#include <wx/intl.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

namespace
{
// Window ids for the radio buttons and check boxes; the OK and Cancel buttons use the standard
// ids.
enum
{
    ID_CURRENT_LEVEL = 10012,
    ID_SUB_NOTES = 10013,
    ID_RECURSIVE = 10015,
    ID_NAME = 10016,
    ID_CREATION_TIME = 10017,
    ID_MODIFICATION_DATE = 10018,
    ID_FOLDERS_FIRST = 10019,
    ID_DESCENDING = 10020,
};
} // namespace

wxIMPLEMENT_DYNAMIC_CLASS(CSortOptionsDlg, wxDialog);

// Only OK is handled here; Cancel goes straight to wxDialog, so the stored options stay as they
// were.
wxBEGIN_EVENT_TABLE(CSortOptionsDlg, wxDialog) EVT_BUTTON(wxID_OK, CSortOptionsDlg::OnOkClick)
    wxEND_EVENT_TABLE()

        CSortOptionsDlg::CSortOptionsDlg() = default;

CSortOptionsDlg::CSortOptionsDlg(wxWindow* parent, bool hasSubNotes, wxWindowID id, const wxString& title,
                                 const wxPoint& pos, const wxSize& size, long style)
    : m_hasSubNotes(hasSubNotes)
{
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    wxDialog::Create(parent, id, title, pos, size, style, "dialog");
    CreateControls();
    if (GetSizer())
        GetSizer()->SetSizeHints(this);
    Centre(wxBOTH);
    LoadOptions();
}

void CSortOptionsDlg::CreateControls()
{
    auto* main = new wxBoxSizer(wxVERTICAL);
    SetSizer(main);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    main->Add(row, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    // This helper and the next create an unchecked control; LoadOptions sets the real state later.
    const auto radio = [](wxWindow* parent, int id, const wxString& label, long style)
    {
        auto* button = new wxRadioButton(parent, id, label, wxDefaultPosition, wxDefaultSize, style,
                                         wxDefaultValidator, "radioButton");
        button->SetValue(false);
        return button;
    };
    const auto check = [](wxWindow* parent, int id, const wxString& label)
    {
        auto* box = new wxCheckBox(parent, id, label, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                                   "check");
        box->SetValue(false);
        return box;
    };

    auto* targetBox =
        new wxStaticBox(this, wxID_ANY, _("Target:"), wxDefaultPosition, wxDefaultSize, 0, "groupBox");
    auto* target = new wxStaticBoxSizer(targetBox, wxVERTICAL);
    row->Add(target, 1, wxEXPAND | wxALL, 8);
    target->Add(5, 10, 0, wxALIGN_CENTER_HORIZONTAL, 0);
    // wxRB_GROUP starts a new group, and the radio buttons created after it without that style
    // join it. The creation order therefore decides which buttons exclude each other.
    m_CurrentLevelRadio = radio(targetBox, ID_CURRENT_LEVEL, _("&Notes at the current level"), wxRB_GROUP);
    target->Add(m_CurrentLevelRadio, 0, wxALL, 5);
    m_SubNotesRadio = radio(targetBox, ID_SUB_NOTES, _("&Sub-notes of the current item"), 0);
    target->Add(m_SubNotesRadio, 0, wxALL, 5);
    target->Add(5, 5, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    m_RecursiveCheck = check(targetBox, ID_RECURSIVE, _("&Recursive processing"));
    target->Add(m_RecursiveCheck, 0, wxALL, 5);
    // The spacer keeps the box at least 200 pixels wide and, with proportion 1, takes up the spare
    // height so that the controls stay at the top.
    target->Add(200, 5, 1, wxEXPAND | wxALL, 5);

    auto* sortBox =
        new wxStaticBox(this, wxID_ANY, _("Sort by:"), wxDefaultPosition, wxDefaultSize, 0, "groupBox");
    auto* sort = new wxStaticBoxSizer(sortBox, wxVERTICAL);
    row->Add(sort, 1, wxALIGN_CENTER_VERTICAL | wxTOP | wxBOTTOM | wxRIGHT, 8);
    // A second wxRB_GROUP, so that choosing a sort key leaves the target alone.
    m_NameRadio = radio(sortBox, ID_NAME, _("&Name"), wxRB_GROUP);
    sort->Add(m_NameRadio, 0, wxALL, 5);
    m_CreationTimeRadio = radio(sortBox, ID_CREATION_TIME, _("&Creation time"), 0);
    sort->Add(m_CreationTimeRadio, 0, wxALL, 5);
    m_ModificationDateRadio = radio(sortBox, ID_MODIFICATION_DATE, _("&Last modification date"), 0);
    sort->Add(m_ModificationDateRadio, 0, wxALL, 5);
    sort->Add(200, 5, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    m_FoldersFirstCheck = check(sortBox, ID_FOLDERS_FIRST, _("&Folders first"));
    sort->Add(m_FoldersFirstCheck, 0, wxALL, 5);
    m_DescendingCheck = check(sortBox, ID_DESCENDING, _("&Descending order"));
    sort->Add(m_DescendingCheck, 0, wxALL, 5);

    main->Add(5, 5, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 3);
    auto* buttons = new wxStdDialogButtonSizer;
    auto* ok = new wxButton(this, wxID_OK, _("&OK"), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                            "button");
    ok->SetDefault(); // Enter accepts
    buttons->AddButton(ok);
    buttons->AddButton(new wxButton(this, wxID_CANCEL, _("&Cancel"), wxDefaultPosition, wxDefaultSize, 0,
                                    wxDefaultValidator, "button"));
    // Realize puts the buttons in the platform's usual order, so it comes after both have been
    // added.
    buttons->Realize();
    main->Add(buttons, 0, wxEXPAND | wxALL, 8);
}

namespace
{
// The index of the checked button of a radio group.
int CheckedIndex(std::initializer_list<wxRadioButton*> group)
{
    // Counts the buttons passed before the checked one: with the second of three checked, index is
    // 1 at the return.
    int index = 0;
    for (wxRadioButton* button : group)
    {
        if (button->GetValue())
            return index;
        ++index;
    }
    // Reached when no button is checked: reported where asserts are enabled, and the caller gets
    // the first position.
    wxFAIL_MSG("Assert failure");
    return 0;
}

void CheckIndex(std::initializer_list<wxRadioButton*> group, int index)
{
    // Valid positions run from 0 to size - 1, so 2 is refused for the two target buttons but
    // accepted for the three sort keys. An initializer_list has no operator[], hence begin().
    if (index >= 0 && index < static_cast<int>(group.size()))
        group.begin()[index]->SetValue(true);
    else
        wxFAIL_MSG("Assert failure");
}
} // namespace

int CSortOptionsDlg::GetTarget() const
{
    return CheckedIndex({m_CurrentLevelRadio, m_SubNotesRadio});
}

void CSortOptionsDlg::SetTarget(int target)
{
    CheckIndex({m_CurrentLevelRadio, m_SubNotesRadio}, target);
}

int CSortOptionsDlg::GetSortBy() const
{
    // The order of this list gives the numbers their meaning, also in the stored settings, and
    // must match the list in SetSortBy.
    return CheckedIndex({m_NameRadio, m_CreationTimeRadio, m_ModificationDateRadio});
}

void CSortOptionsDlg::SetSortBy(int sortBy)
{
    CheckIndex({m_NameRadio, m_CreationTimeRadio, m_ModificationDateRadio}, sortBy);
}

void CSortOptionsDlg::LoadOptions()
{
    wxConfigBase* config = wxConfigBase::Get();
    // Without sub-notes the second target cannot be chosen, so the stored target is not read below
    // and 0 is used.
    m_SubNotesRadio->Enable(m_hasSubNotes);
    // A stored value out of range selects nothing (the toolkit then keeps the
    // first button of the group); it is not a programming error.
    const long target = m_hasSubNotes ? config->ReadLong("/Options/SortOptions/Target", 0) : 0;
    if (target == 0 || target == 1)
        SetTarget(static_cast<int>(target));
    const long sortBy = config->ReadLong("/Options/SortOptions/SortBy", 0);
    // Tested as a long, before the narrowing cast, and ahead of CheckIndex, which would raise an
    // assert for a value such as 3.
    if (sortBy >= 0 && sortBy <= 2)
        SetSortBy(static_cast<int>(sortBy));
    m_RecursiveCheck->SetValue(config->ReadBool("/Options/SortOptions/Recursive", false));
    m_FoldersFirstCheck->SetValue(config->ReadBool("/Options/SortOptions/FolderFirst", false));
    m_DescendingCheck->SetValue(config->ReadBool("/Options/SortOptions/Descending", false));
}

void CSortOptionsDlg::SaveOptions()
{
    wxConfigBase* config = wxConfigBase::Get();
    // These keys have to match the ones LoadOptions reads, including FolderFirst, which is spelled
    // without the s of the member's name.
    config->Write("/Options/SortOptions/Target", GetTarget());
    config->Write("/Options/SortOptions/SortBy", GetSortBy());
    config->Write("/Options/SortOptions/Recursive", m_RecursiveCheck->GetValue());
    config->Write("/Options/SortOptions/FolderFirst", m_FoldersFirstCheck->GetValue());
    config->Write("/Options/SortOptions/Descending", m_DescendingCheck->GetValue());
}

void CSortOptionsDlg::OnOkClick(wxCommandEvent& event)
{
    // Saved before the event is passed on, because wxDialog then ends the dialog.
    SaveOptions();
    event.Skip();
}
