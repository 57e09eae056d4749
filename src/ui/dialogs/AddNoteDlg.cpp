/*
 * Builds the form from the caller's default name and child flag and from two stored options, then
 * lets the accessors read the controls directly. Their answers therefore hold after the dialog
 * closes, as long as the object exists. OK runs OnOkClick, which stores format and place before
 * ending the dialog; Cancel leaves the stored options alone. The child choice is not stored and
 * comes from the caller.
 */
#include "ui/dialogs/AddNoteDlg.h"

#include "appearance/InterfaceScale.h"
#include "ui/appearance/InterfaceFont.h"
#include "ui/appearance/ThemeColours.h"
#include "ui/controls/FluentSettingsCard.h"
#include "ui/controls/FluentTextCtrl.h"

#include <cmath>
#include <wx/checkbox.h>
#include <wx/config.h>
#include <wx/intl.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace
{
constexpr const char* kMarkdownKey = "/Options/NewNoteMarkdown";
constexpr const char* kAtTopKey = "/Options/DefaultPlaceForNewNoteAtTop";
} // namespace

AddNoteDlg::AddNoteDlg(wxWindow* parent, const wxString& defaultName, bool addAsChild)
{
    // Command events from the controls stop at this dialog instead of travelling on to the parent
    // window.
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    Create(parent, wxID_ANY, _("New note"), wxDefaultPosition, wxDefaultSize,
           wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    SetFont(GetInterfaceFont());
    ApplyWindowTheme(this);

    const double scale = GetInterfaceFontScale();
    // Lengths follow the interface font scale as well as the display's DPI, so the margins keep
    // their proportion to the text.
    const auto len = [this, scale](double dip) { return FromDIP(ScaleLength(dip, scale)); };
    const ThemeColours& colours = GetThemeColours();
    wxConfigBase* config = wxConfigBase::Get();

    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* content = new wxBoxSizer(wxVERTICAL);
    top->Add(content, 1, wxEXPAND | wxALL, len(24));

    const wxString prompt = _("Enter a name for the new note");
    content->Add(new wxStaticText(this, wxID_ANY, prompt), 0, wxBOTTOM, len(12));
    auto* field = new FluentTextCtrl(this, wxID_ANY, wxString());
    field->ApplyStyle(GetFont(), colours.ControlBackground, colours.Text);
    m_name = field->GetTextCtrl();
    m_name->SetName(prompt);
    // ChangeValue sets the text without sending a text event, which SetValue would send.
    m_name->ChangeValue(defaultName);
    field->SetMinSize(wxSize(FromDIP(410), -1));
    content->Add(field, 0, wxEXPAND | wxBOTTOM, len(24));

    auto* card = new FluentSettingsCard(this);
    card->SetBackgroundStyle(wxBG_STYLE_PAINT);
    card->SetBackgroundColour(colours.SurfaceBackground);
    card->SetForegroundColour(colours.Text);
    card->SetFont(GetFont());
    auto* cardSizer = new wxBoxSizer(wxVERTICAL);
    auto* inner = new wxBoxSizer(wxVERTICAL);
    cardSizer->Add(inner, 1, wxEXPAND | wxALL, len(16));
    auto* heading = new wxStaticText(card, wxID_ANY, _("Note format"));
    heading->SetFont(GetFont().Bold());
    inner->Add(heading, 0, wxBOTTOM, len(12));
    const bool markdown = config->ReadBool(kMarkdownKey, false);
    // wxRB_GROUP starts a new radio group and the next radio button created joins it, so Plain
    // text has to be created directly before Markdown.
    auto* plain =
        new wxRadioButton(card, wxID_ANY, _("Plain text"), wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    m_markdown = new wxRadioButton(card, wxID_ANY, _("Markdown"));
    plain->SetValue(!markdown);
    m_markdown->SetValue(markdown);
    inner->Add(plain, 0, wxEXPAND | wxBOTTOM, len(12));
    inner->Add(m_markdown, 0, wxEXPAND);
    card->SetSizer(cardSizer);
    content->Add(card, 0, wxEXPAND | wxBOTTOM, len(24));

    m_addAtTop = new wxCheckBox(this, wxID_ANY, _("Add at the &top"));
    m_addAtTop->SetValue(config->ReadBool(kAtTopKey, false));
    content->Add(m_addAtTop, 0, wxEXPAND | wxBOTTOM, len(12));
    m_addAsChild = new wxCheckBox(this, wxID_ANY, _("Add as &child note"));
    m_addAsChild->SetValue(addAsChild);
    content->Add(m_addAsChild, 0, wxEXPAND);

    if (wxSizer* buttons = CreateSeparatedButtonSizer(wxOK | wxCANCEL))
        top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, len(24));
    // OnOkClick does not skip the event, so wxDialog's own OK handling does not run and the
    // handler has to end the dialog itself.
    Bind(wxEVT_BUTTON, &AddNoteDlg::OnOkClick, this, wxID_OK);

    SetSizerAndFit(top);
    CentreOnParent();
    // With the whole name selected, the first character typed replaces the default.
    m_name->SetFocus();
    m_name->SelectAll();
}

AddNoteDlg::~AddNoteDlg() = default;

wxString AddNoteDlg::GetNoteName() const
{
    return m_name->GetValue();
}

bool AddNoteDlg::IsMarkdown() const
{
    return m_markdown->GetValue();
}

bool AddNoteDlg::IsAddAtTop() const
{
    return m_addAtTop->GetValue();
}

bool AddNoteDlg::IsAddAsChild() const
{
    return m_addAsChild->GetValue();
}

// Reads the stored option, not the radio button; a key not yet written counts as plain text.
bool AddNoteDlg::IsMarkdownByDefault()
{
    return wxConfigBase::Get()->ReadBool(kMarkdownKey, false);
}

// Example: with both options stored as false, choosing Markdown writes true and false; accepting
// the dialog with the options unchanged writes nothing.
void AddNoteDlg::OnOkClick(wxCommandEvent&)
{
    wxConfigBase* config = wxConfigBase::Get();
    // Both keys are written when either choice differs from what is stored.
    if (IsMarkdown() != IsMarkdownByDefault() || config->ReadBool(kAtTopKey, false) != IsAddAtTop())
    {
        config->Write(kMarkdownKey, IsMarkdown());
        config->Write(kAtTopKey, IsAddAtTop());
        config->Flush();
    }
    SetReturnCode(wxID_OK);
    EndDialog(wxID_OK);
}
