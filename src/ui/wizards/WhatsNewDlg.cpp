/*
 * Shows the new features after an update of the program's features and lets the user set two of
 * them on the spot: the internet image mode and the global hot key. The constructor builds the
 * page from top to bottom, mixing text blocks from AddFeature with the two live settings. OK goes
 * through OnContinueClick, which saves the hot key, then the image mode, then flushes the
 * configuration. Escape and the close box end the dialog with wxID_CANCEL and skip that path.
 */
#include "ui/wizards/WhatsNewDlg.h"

#include "app/ConfigFile.h"
#include "markdown/MarkdownImages.h"
#include "ui/appearance/ThemeColours.h"
#include "ui/controls/FluentComboBox.h"
#include "ui/controls/FluentSettingsCard.h"
#include "ui/controls/FluentToggle.h"
#include "ui/controls/SettingsUi.h"
#include "ui/controls/WorkflowDialogLayout.h"
#include "ui/settings/OPHotKeys.h"
#include "ui/wizards/WizardSettings.h"

#include <wx/button.h>
#include <wx/config.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

// A null host is accepted for the window itself, which is then created with a null parent.
WhatsNewDlg::WhatsNewDlg(WizardSettingsHost* host) : m_host(host), m_hotKeyHost(host)
{
    Create(host ? host->GetHostWindow() : nullptr, wxID_ANY, _("What's new"), wxDefaultPosition,
           wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER, "WhatsNewDialog");
    SetEscapeId(wxID_CANCEL);
    wxBoxSizer* buttons = nullptr;
    m_content = WorkflowDialogLayout::CreateContentPanel(this, buttons);
    auto* panel =
        new wxPanel(m_content, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE);
    panel->SetFont(GetFont());
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    panel->SetSizer(sizer);
    m_content->GetSizer()->Add(panel, 0, wxEXPAND | wxALL, SettingsUi::FromScaledDIP(this, 12));

    auto* heading = new wxStaticText(panel, wxID_ANY, _("What's new in Quillmark"));
    wxFont big = GetFont().Bold();
    // Scales the heading from the dialog's own font: 10 points become 18.
    big.SetFractionalPointSize(big.GetFractionalPointSize() * 1.8);
    heading->SetFont(big);
    sizer->Add(heading, 0, wxEXPAND | wxBOTTOM, SettingsUi::FromScaledDIP(this, 12));
    AddFeature(
        panel, _("New: Markdown notes"),
        _("Choose between plain text and the new Markdown note type. Format your notes, preview and print "
          "them, and add images from files or the clipboard. Images are stored with your notes."));

    FluentSettingsCard* card = SettingsUi::AddCard(panel, sizer, wxString());
    wxArrayString choices;
    for (const wxString& choice : MarkdownImages::GetExternalImagesChoices())
        choices.Add(choice);
    m_images = SettingsUi::AddChoice(card, panel, _("Internet images"), choices, "WhatsNewExternalImages");
    m_images->SetMinSize(wxSize(SettingsUi::FromScaledDIP(this, 270), -1));
    // The mode number doubles as the index in the choice list, both here and when OnContinueClick
    // reads the selection back, so the order of the choices must match the modes.
    m_images->SetSelection(MarkdownImages::GetExternalImagesMode());
    m_images->SetToolTip(_("Image websites can see your IP address when images are loaded."));
    card->GetSizer()->Add(
        SettingsUi::CreateDescription(card, panel,
                                      _("Change later in Options -> Interface -> Markdown preview."), true),
        0, wxEXPAND | wxALL, SettingsUi::FromScaledDIP(this, 16));
    card->GetSizer()->AddSpacer(SettingsUi::FromScaledDIP(this, 8));
    sizer->AddSpacer(4);

    AddFeature(
        panel, _("Synchronize notes"),
        _("Keep notes on your devices in sync using a shared folder. Set it up in Options -> Database -> "
          "Synchronize."));
    AddFeature(panel, _("A quicker way to open Quillmark"),
               _("Use a double or triple tap of Ctrl, Shift or Alt as your global hotkey."));

    // Built here so that the editor sits right under the text that introduces it; the page is kept
    // because OnContinueClick has to save it.
    m_hotKeyPage = WizardSettings::AddHotKeyPage(panel, sizer, m_hotKeyHost);

    AddFeature(
        panel, _("Customize the Markdown preview"),
        _("Adjust spacing, indentation, margins and tables in Options -> Interface -> Markdown preview."));

    buttons->AddStretchSpacer();
    auto* ok = new wxButton(this, wxID_OK, _("OK"), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                            "WhatsNewContinue");
    ok->SetDefault();
    buttons->Add(ok, 0);

    // The handler doesn't skip the event, so the standard wxID_OK handling, which would close the
    // dialog, never sees it. That is what lets a failed save keep the dialog open.
    ok->Bind(wxEVT_BUTTON, &WhatsNewDlg::OnContinueClick, this);
    Bind(wxEVT_CLOSE_WINDOW,
         [this](wxCloseEvent&)
         {
             SetReturnCode(wxID_CANCEL);
             EndDialog(wxID_CANCEL);
         });
    // There is no Cancel button for Escape to press, so the key is handled here. Other keys are
    // skipped, or they would not reach the focused control.
    Bind(wxEVT_CHAR_HOOK,
         [this](wxKeyEvent& event)
         {
             if (event.GetKeyCode() != WXK_ESCAPE)
             {
                 event.Skip();
                 return;
             }
             SetReturnCode(wxID_CANCEL);
             EndDialog(wxID_CANCEL);
         });
    WorkflowDialogLayout::FitDialog(this, m_content, WorkflowDialogLayout::GetDisplayArea(GetParent()));
}

WhatsNewDlg::~WhatsNewDlg() = default;

// Appends a bold title and a wrapped description to the panel's sizer, so blocks appear in call
// order. The panel needs its sizer, and m_content must be set, before the first call.
void WhatsNewDlg::AddFeature(wxWindow* panel, const wxString& title, const wxString& description)
{
    wxSizer* sizer = panel->GetSizer();
    const int gap = SettingsUi::FromScaledDIP(this, 5);
    auto* heading = new wxStaticText(panel, wxID_ANY, title);
    heading->SetFont(GetFont().Bold());
    sizer->Add(heading, 0, wxEXPAND | wxTOP | wxBOTTOM, gap);
    sizer->Add(new WorkflowDialogLayout::WrappedLabel(panel, m_content, description, true), 0,
               wxEXPAND | wxBOTTOM, gap);
}

void WhatsNewDlg::OnContinueClick(wxCommandEvent&)
{
    // The hot key goes first because its save can be refused. In that case the dialog stays open,
    // with the image mode not yet applied.
    if (!m_hotKeyPage->Save(false))
        return;
    WizardSettings::ApplyExternalImagesMode(m_images->GetSelection(), m_host);
    // Flushes after both settings are in place, so that one write covers them.
    FlushConfig(wxConfigBase::Get());
    SetReturnCode(wxID_OK);
    EndDialog(wxID_OK);
}
