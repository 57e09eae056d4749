/*
 * Edits one user theme on the dialog's own copy, m_theme. The constructor builds the controls from
 * that copy, and each later change of a colour or of the appearance goes into it at once and ends
 * in UpdateContrastWarning, which renews the warning and repaints the preview. Pickers are kept in
 * the order of GetThemeColourRoles, so one index finds the role, its picker and its colour. The
 * name is read from its field only on saving, and a refused name keeps the dialog open.
 */
#include "ui/dialogs/ThemeEditorDialog.h"

#include "ui/appearance/InterfaceFont.h"
#include "ui/dialogs/ThemeEditing.h"
#include "ui/dialogs/ThemePreview.h"

#include <algorithm>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/clrpicker.h>
#include <wx/display.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

void FitDialogToDisplay(wxDialog* dialog, const wxSize& size, const wxSize& minimum)
{
    // A parent that lies on no display gives wxNOT_FOUND (-1), which the cast below would turn
    // into a huge index, so display 0 stands in.
    int index = dialog->GetParent() ? wxDisplay::GetFromWindow(dialog->GetParent()) : wxNOT_FOUND;
    if (index == wxNOT_FOUND)
        index = 0;
    wxRect area = wxDisplay(static_cast<unsigned int>(index)).GetClientArea();
    // If the fallback area is empty too, the size below stays unlimited instead of shrinking to
    // nothing.
    if (area.width <= 0 || area.height <= 0)
        area = wxGetClientDisplayRect();
    wxSize fitted = dialog->FromDIP(size);
    wxSize least = dialog->FromDIP(minimum);
    if (area.width > 0 && area.height > 0)
    {
        fitted.x = std::min(fitted.x, area.width);
        fitted.y = std::min(fitted.y, area.height);
    }
    // The minimum may not exceed the fitted size, or it would push the dialog out of the area
    // again. At scale 1, 860 x 680 with minimum 700 x 480 on an area of 640 x 440 gives 640 x 440
    // for both.
    least.x = std::min(least.x, fitted.x);
    least.y = std::min(least.y, fitted.y);
    dialog->SetMinSize(least);
    dialog->SetSize(fitted);
    dialog->Centre(wxBOTH);
    wxPoint position = dialog->GetPosition();
    const wxSize actual = dialog->GetSize();
    // GetRight() is the last column inside the area, hence the + 1: for an area from 0 with width
    // 800 and a dialog 700 wide, x is at most 799 + 1 - 700 = 100. The outer max wins, so a dialog
    // larger than the area keeps its left and top edges inside.
    position.x = std::max(area.x, std::min(position.x, area.GetRight() + 1 - actual.x));
    position.y = std::max(area.y, std::min(position.y, area.GetBottom() + 1 - actual.y));
    dialog->Move(position);
}

ThemeEditor::ThemeEditor(wxWindow* parent, const UserTheme& theme, const std::vector<UserTheme>* themes)
    : wxDialog(parent, wxID_ANY, _("Edit theme"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_theme(theme), m_themes(themes)
{
    SetFont(GetInterfaceFont());
    auto* main = new wxBoxSizer(wxVERTICAL);

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(new wxStaticText(this, wxID_ANY, _("Name")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(8));
    m_name = new wxTextCtrl(this, wxID_ANY, m_theme.name, wxDefaultPosition, wxDefaultSize, 0,
                            wxDefaultValidator, "ThemeName");
    top->Add(m_name, 1, wxRIGHT, FromDIP(16));
    top->Add(new wxStaticText(this, wxID_ANY, _("Appearance")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT,
             FromDIP(8));
    const wxString appearances[] = {_("Light"), _("Dark")};
    m_appearance = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 2, appearances);
    m_appearance->SetSelection(m_theme.colours.dark ? 1 : 0);
    top->Add(m_appearance, 0);
    main->Add(top, 0, wxEXPAND | wxALL, FromDIP(10));

    auto* body = new wxBoxSizer(wxHORIZONTAL);
    auto* list = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL);
    list->SetScrollRate(0, FromDIP(16));
    auto* listSizer = new wxBoxSizer(wxVERTICAL);
    list->SetSizer(listSizer);
    body->Add(list, 1, wxEXPAND | wxRIGHT, FromDIP(10));
    auto* side = new wxBoxSizer(wxVERTICAL);
    // The preview gets the address of m_theme, not a copy, so edits show at its next paint.
    m_preview = new ThemePreview(this, &m_theme);
    side->Add(m_preview, 0, wxEXPAND | wxBOTTOM, FromDIP(10));
    m_warning = new wxStaticText(this, wxID_ANY, wxString());
    // Keeps room for the wrapped warning while the label is still empty.
    m_warning->SetMinSize(FromDIP(wxSize(250, 50)));
    side->Add(m_warning, 0, wxEXPAND | wxBOTTOM, FromDIP(10));
    auto* resetAll = new wxButton(this, wxID_ANY, _("Reset all colors"));
    side->Add(resetAll, 0, wxEXPAND);
    body->Add(side, 0, wxEXPAND);
    main->Add(body, 1, wxEXPAND | wxLEFT | wxRIGHT, FromDIP(10));

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer(1);
    buttons->Add(new wxButton(this, wxID_OK, _("Save and apply")), 0, wxRIGHT, FromDIP(6));
    buttons->Add(new wxButton(this, wxID_CANCEL, _("Cancel")), 0);
    main->Add(buttons, 0, wxEXPAND | wxALL, FromDIP(10));

    const std::vector<ThemeColourRole>& roles = GetThemeColourRoles();
    wxString group;
    for (size_t k = 0; k < roles.size(); ++k)
    {
        const ThemeColourRole& role = roles[k];
        // A header is added whenever the group name differs from the previous role's, so roles of
        // one group must stand together in the list. The test for k == 0 gives the first group its
        // header even if its name is empty.
        if (k == 0 || role.group != group)
        {
            group = role.group;
            auto* header = new wxStaticText(list, wxID_ANY, group);
            wxFont bold = header->GetFont();
            bold.SetNumericWeight(700);
            header->SetFont(bold);
            listSizer->Add(header, 0, wxTOP | wxBOTTOM, FromDIP(7));
        }
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(new wxStaticText(list, wxID_ANY, role.label), 1, wxALIGN_CENTER_VERTICAL | wxRIGHT,
                 FromDIP(8));
        auto* picker =
            new wxColourPickerCtrl(list, wxID_ANY, m_theme.colours.*role.member, wxDefaultPosition,
                                   wxDefaultSize, wxCLRP_DEFAULT_STYLE, wxDefaultValidator, role.key);
        picker->SetToolTip(role.label);
        row->Add(picker, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(5));
        auto* reset = new wxButton(list, wxID_ANY, _("Reset"));
        row->Add(reset, 0, wxALIGN_CENTER_VERTICAL);
        listSizer->Add(row, 0, wxEXPAND | wxBOTTOM, FromDIP(4));
        // Every role adds exactly one picker, in list order; SetRoleColour and ResetAll rely on
        // m_pickers[k] belonging to roles[k].
        m_pickers.push_back(picker);
        // k is captured by value because the handlers run long after the loop variable is gone.
        picker->Bind(wxEVT_COLOURPICKER_CHANGED,
                     [this, k](wxColourPickerEvent& event) { SetRoleColour(k, event.GetColour()); });
        reset->Bind(wxEVT_BUTTON, [this, k](wxCommandEvent&) { ResetRole(k); });
    }
    // The rows were added after the window got its sizer; this measures them and sets the scroll
    // range.
    list->FitInside();

    resetAll->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ResetAll(); });
    m_appearance->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { SetDark(m_appearance->GetSelection() == 1); });
    // The event is not skipped, so wxDialog's own handling of wxID_OK does not close the dialog
    // before OnSave has checked the name.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnSave(); }, wxID_OK);

    SetSizer(main);
    FitDialogToDisplay(this, wxSize(860, 680), wxSize(700, 480));
    UpdateContrastWarning();
}

// Undoes the line breaks that Wrap put into the label, so callers get the text as one line.
wxString ThemeEditor::GetWarningText() const
{
    wxString text = m_warning->GetLabelText();
    text.Replace("\n", " ");
    return text;
}

// Ignores an index past the last role. Setting the picker is redundant when its own event brought
// the colour, but ResetRole and direct callers need it to keep picker and theme equal.
void ThemeEditor::SetRoleColour(size_t role, const wxColour& colour)
{
    const std::vector<ThemeColourRole>& roles = GetThemeColourRoles();
    if (role >= roles.size())
        return;
    m_theme.colours.*roles[role].member = colour;
    m_pickers[role]->SetColour(colour);
    UpdateContrastWarning();
}

void ThemeEditor::ResetRole(size_t role)
{
    const std::vector<ThemeColourRole>& roles = GetThemeColourRoles();
    if (role >= roles.size())
        return;
    SetRoleColour(role, m_theme.originalColours.*roles[role].member);
}

// Copies the whole original set, which includes the dark flag, so the appearance choice is set
// again as well. The name stays as typed. The pickers are set directly rather than through
// SetRoleColour, so that warning and preview are renewed once and not for each role.
void ThemeEditor::ResetAll()
{
    m_theme.colours = m_theme.originalColours;
    m_appearance->SetSelection(m_theme.colours.dark ? 1 : 0);
    const std::vector<ThemeColourRole>& roles = GetThemeColourRoles();
    for (size_t k = 0; k < roles.size(); ++k)
        m_pickers[k]->SetColour(m_theme.colours.*roles[k].member);
    UpdateContrastWarning();
}

// Changes only the flag and leaves the colours as they are. The choice holds Light at 0 and Dark
// at 1.
void ThemeEditor::SetDark(bool dark)
{
    m_theme.colours.dark = dark;
    m_appearance->SetSelection(dark ? 1 : 0);
    UpdateContrastWarning();
}

void ThemeEditor::OnSave()
{
    wxString name = m_name->GetValue();
    // Trim(true) cuts white space at the end, Trim(false) at the start. The trimmed name goes into
    // m_theme even if it is refused below, which is why GetTheme() counts only after wxID_OK.
    name.Trim(true).Trim(false);
    m_theme.name = name;
    // Without a theme list the name is checked against an empty one.
    const wxString refusal =
        CheckThemeName(name, m_theme.id, m_themes ? *m_themes : std::vector<UserTheme>());
    if (refusal.empty())
    {
        EndModal(wxID_OK);
        return;
    }
    ShowThemeMessage(this, refusal, _("Theme"), wxOK | wxICON_INFORMATION);
    m_name->SetFocus();
}

void ThemeEditor::UpdateContrastWarning()
{
    m_warning->SetLabelText(
        HasWeakContrast(m_theme.colours) ? _("Text and background may be hard to distinguish.") : wxString());
    // Wrap inserts line breaks into the label itself, so it has to run again after each new text.
    m_warning->Wrap(FromDIP(250));
    m_preview->Refresh(true);
}
