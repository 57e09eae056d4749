/*
 * Builds a dialog that lists databases and asks for a deliberate choice: until a row is selected,
 * the accept button is disabled and Enter means Cancel. The constructor lays everything out and
 * binds the one handler, which enables the accept button and makes it the default. Afterwards the
 * caller reads the chosen row through GetSelection.
 */
#include "ui/dialogs/SyncChoiceDialog.h"

#include "ui/appearance/InterfaceFont.h"
#include "ui/controls/FluentSettingsCard.h"
#include "ui/controls/SettingsUi.h"
#include "ui/controls/WorkflowDialogLayout.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

SyncChoiceDialog::SyncChoiceDialog(wxWindow* parent, const wxArrayString& rows, bool conflict)
{
    wxDialog::Create(parent, wxID_ANY, _("Synchronize"), wxDefaultPosition, wxDefaultSize,
                     wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, "dialog");
    SetName("SyncChoiceDialog");
    SetEscapeId(wxID_CANCEL);

    // Filled in by CreateContentPanel. The title, texts and list become children of the scrolled
    // content, while the buttons in this sizer are children of the dialog itself.
    wxBoxSizer* buttons = nullptr;
    wxScrolledWindow* content = WorkflowDialogLayout::CreateContentPanel(this, buttons);
    wxSizer* sizer = content->GetSizer();
    const int b = FromScaledDIP(12, this);

    auto* title = new wxStaticText(content, wxID_ANY, _("Choose a database to keep"), wxDefaultPosition,
                                   wxDefaultSize, 0, "staticText");
    wxFont titleFont = GetFont();
    // Relative to the dialog's font, so 10 points give 12; the fractional size lets 9 points
    // become 10.8 without rounding here.
    titleFont.SetFractionalPointSize(titleFont.GetFractionalPointSize() * 1.2);
    titleFont.MakeBold();
    title->SetFont(titleFont);
    sizer->Add(title, 0, wxEXPAND | wxALL, b);

    const wxString explanation =
        conflict
            ? _("Changes were made on more than one computer. Choose the database you want to use on all "
                "computers.")
            : _("Choose the database you want to use for synchronization.");
    sizer->Add(new WorkflowDialogLayout::WrappedLabel(content, content, explanation, false), 0,
               wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, b);

    FluentSettingsCard* card = SettingsUi::AddCard(content, sizer, _("Available databases"), 0);
    // Created without wxLB_SORT, so the rows keep the caller's order and the selected index fits
    // the caller's array.
    m_list = new wxListBox(card, wxID_ANY, wxDefaultPosition, wxDefaultSize, rows, wxLB_SINGLE,
                           wxDefaultValidator, "listBox");
    m_list->SetName("SyncDatabaseChoices");
    // A minimum width of 1 keeps long rows from dictating the width of the dialog; wxEXPAND
    // stretches the list across the card.
    m_list->SetMinSize(wxSize(1, FromScaledDIP(100, this)));
    card->GetSizer()->Add(m_list, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromScaledDIP(16, this));

    sizer->Add(new WorkflowDialogLayout::WrappedLabel(
                   content, content,
                   _("Changes in the other versions will not be merged. Backup copies will be saved."), true),
               0, wxEXPAND | wxALL, b);

    buttons->AddStretchSpacer(1);
    auto* cancel = new wxButton(this, wxID_CANCEL, _("Cancel"), wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, "button");
    buttons->Add(cancel, 0, wxRIGHT, FromScaledDIP(8, this));
    m_use = new wxButton(this, wxID_OK, _("Use selected database"), wxDefaultPosition, wxDefaultSize, 0,
                         wxDefaultValidator, "button");
    buttons->Add(m_use, 0);
    m_use->Disable();
    cancel->SetDefault();

    m_list->Bind(wxEVT_LISTBOX,
                 [this](wxCommandEvent& event)
                 {
                     m_use->Enable();
                     m_use->SetDefault();
                     event.Skip();
                 });

    // Comes after the controls have been added, so that the fitting can take them into account.
    WorkflowDialogLayout::FitDialog(this, content, WorkflowDialogLayout::GetDisplayArea(this));
    m_list->SetFocus();
}

int SyncChoiceDialog::GetSelection() const
{
    return m_list->GetSelection();
}
