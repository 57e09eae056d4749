/*
 * Manages the user themes on a working copy of the caller's list. The list box shows three fixed
 * entries and then the themes in vector order, so theme i stands in row i + 3; the selection,
 * creating and editing all build on this offset. Creating and editing run ThemeEditor, and a saved
 * theme ends the manager at once through ChooseSavedTheme, while deleting leaves it open.
 * ShowThemeManager hands the results out only after wxID_OK, so Cancel also takes back deletions.
 */
#include "ui/dialogs/ThemeManagerDialog.h"

#include "ui/appearance/InterfaceFont.h"
#include "ui/dialogs/ThemeEditing.h"
#include "ui/dialogs/ThemeEditorDialog.h"
#include "ui/platform/GtkTheme.h"

#include <algorithm>
#include <wx/button.h>
#include <wx/intl.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

ThemeManager::ThemeManager(wxWindow* parent, const std::vector<UserTheme>& themes, int appearance,
                           const wxString& selectedId)
    : wxDialog(parent, wxID_ANY, _("Manage themes"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_themes(themes), m_resultId(selectedId)
{
    SetFont(GetInterfaceFont());
    auto* main = new wxBoxSizer(wxVERTICAL);
    main->Add(
        new wxStaticText(this, wxID_ANY, _("Select a theme to edit or use as the basis for a new theme.")), 0,
        wxALL, FromDIP(10));
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_list = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_SINGLE);
    row->Add(m_list, 1, wxEXPAND | wxRIGHT, FromDIP(10));
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* create = new wxButton(this, wxID_ANY, _("Create from selected"), wxDefaultPosition, wxDefaultSize,
                                0, wxDefaultValidator, "CreateTheme");
    auto* edit = new wxButton(this, wxID_ANY, _("Edit"));
    auto* remove = new wxButton(this, wxID_ANY, _("Delete"));
    for (wxButton* button : {create, edit, remove})
        column->Add(button, 0, wxEXPAND | wxBOTTOM, FromDIP(6));
    row->Add(column, 0, wxEXPAND);
    main->Add(row, 1, wxEXPAND | wxLEFT | wxRIGHT, FromDIP(10));
    if (wxSizer* buttons = CreateSeparatedButtonSizer(wxOK | wxCANCEL))
        main->Add(buttons, 0, wxEXPAND | wxALL, FromDIP(10));
    SetSizer(main);

    create->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCreate(); });
    edit->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnEdit(); });
    remove->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); });
    // wxWidgets sends update events while idle, so Edit and Delete follow the selection without a
    // handler on the list box.
    auto enableForUserTheme = [this](wxUpdateUIEvent& event) { event.Enable(SelectedUserThemeIndex() >= 0); };
    edit->Bind(wxEVT_UPDATE_UI, enableForUserTheme);
    remove->Bind(wxEVT_UPDATE_UI, enableForUserTheme);

    PopulateList(selectedId, appearance);
    FitDialogToDisplay(this, wxSize(490, 420), wxSize(430, 300));
}

// With two themes, row 4 gives index 1 and row 2 (Dark) gives -1. No selection is -1 in the list
// box, so -4 here, and also ends as -1.
int ThemeManager::SelectedUserThemeIndex() const
{
    const int index = m_list->GetSelection() - 3;
    return index >= 0 && index < static_cast<int>(m_themes.size()) ? index : -1;
}

// Rebuilds all rows from m_themes. A theme with the given id is selected in preference to the
// appearance, which is limited to the rows 0 to 2; an empty or unknown id leaves the appearance
// selected.
void ThemeManager::PopulateList(const wxString& id, int appearance)
{
    m_list->Clear();
    m_list->Append(_("System"));
    m_list->Append(_("Light"));
    m_list->Append(_("Dark"));
    int selection = std::clamp(appearance, 0, 2);
    for (size_t i = 0; i < m_themes.size(); ++i)
    {
        m_list->Append(m_themes[i].name);
        if (!id.empty() && m_themes[i].id == id)
            selection = static_cast<int>(i) + 3;
    }
    m_list->SetSelection(selection);
}

// The editor works on its own copy, so the argument stays unchanged unless the user saves.
bool ThemeManager::RunEditor(UserTheme& theme)
{
    ThemeEditor editor(this, theme, &m_themes);
    if (editor.ShowModal() != wxID_OK)
        return false;
    const UserTheme& edited = editor.GetTheme();
    theme.id = edited.id;
    theme.name = edited.name;
    theme.colours = edited.colours;
    theme.originalColours = edited.originalColours;
    return true;
}

void ThemeManager::OnCreate()
{
    const int s = m_list->GetSelection();
    UserTheme theme;
    theme.id = MakeUniqueThemeId(m_themes);
    theme.name = MakeNewThemeName(m_themes);
    const int index = SelectedUserThemeIndex();
    // A user theme passes on its current colours. "System" takes the light or dark set that fits
    // the desktop at this moment; in the last branch row 2 gives the dark set, and row 1 or no
    // selection the light one.
    if (s >= 3 && index >= 0)
        theme.colours = m_themes[static_cast<size_t>(index)].colours;
    else if (s == 0)
        theme.colours = GetSystemThemeColours(GtkTheme::IsSystemThemeDark());
    else
        theme.colours = GetSystemThemeColours(s == 2);
    // The starting colours become the ones that the editor's reset buttons return to, even when
    // they come from another user theme that was edited.
    theme.originalColours = theme.colours;
    if (!RunEditor(theme))
        return;
    // The theme joins the list only after saving, so a cancelled editor leaves no entry behind.
    m_themes.push_back(theme);
    ChooseSavedTheme(theme.id);
}

// Ending with wxID_OK makes ShowThemeManager return the whole working copy, including deletions
// made earlier in the same run.
void ThemeManager::ChooseSavedTheme(const wxString& id)
{
    m_resultId = id;
    m_selectionChanged = true;
    m_applyNow = true;
    EndModal(wxID_OK);
}

void ThemeManager::OnEdit()
{
    const int index = SelectedUserThemeIndex();
    if (index < 0)
        return;
    // Edits a copy and writes it back to the same place, so the order of the list stays.
    UserTheme theme = m_themes[static_cast<size_t>(index)];
    if (!RunEditor(theme))
        return;
    m_themes[static_cast<size_t>(index)] = theme;
    ChooseSavedTheme(theme.id);
}

void ThemeManager::OnDelete()
{
    const int index = SelectedUserThemeIndex();
    if (index < 0)
        return;
    // The reference points into the vector and is invalid after the erase, so the id must be
    // compared before it.
    const UserTheme& theme = m_themes[static_cast<size_t>(index)];
    const int answer = ShowThemeMessage(this, wxString::Format(_("Delete theme '%s'?"), theme.name),
                                        _("Delete theme"), wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
    if (answer != wxYES)
        return;
    // Deleting the chosen theme makes the result the empty id, for "System", and reports a changed
    // selection, but does not ask to apply it at once.
    if (theme.id == m_resultId)
    {
        m_resultId.clear();
        m_selectionChanged = true;
    }
    m_themes.erase(m_themes.begin() + index);
    PopulateList(wxString(), 0);
}

bool ShowThemeManager(wxWindow* parent, std::vector<UserTheme>& themes, int appearance,
                      const wxString& selectedId, wxString& id, bool& selectionChanged, bool& applyNow)
{
    ThemeManager manager(parent, themes, appearance, selectedId);
    if (manager.ShowModal() != wxID_OK)
        return false;
    // The constructor took a copy, so the caller's list is first touched here. Moving is fine
    // because the manager ends with this function.
    themes = std::move(manager.Themes());
    id = manager.ResultId();
    selectionChanged = manager.SelectionChanged();
    applyNow = manager.ApplyNow();
    return true;
}
