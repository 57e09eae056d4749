// The Markdown preview page of the Options dialog: its controls, the live
// preview on the note pane and the OK step.
#include "markdown/MarkdownImages.h"
#include "settings/OptionsMarkdownPreview.h"
#include "ui/appearance/InterfaceFont.h"
#include "ui/controls/FluentComboBox.h"
#include "ui/controls/FluentSettingsCard.h"
#include "ui/controls/FluentToggle.h"
#include "ui/controls/SettingsUi.h"
#include "ui/settings/OPInterface.h"
#include "ui/settings/OptionsDlg.h"
#include "ui/settings/OptionsHost.h"
#include "ui/settings/OptionsPageSupport.h"

#include <cmath>
#include <wx/button.h>
#include <wx/config.h>
#include <wx/sizer.h>

namespace
{
// One row drives one combo box: the selected index times factor is the stored value, running from
// 0 to high. Paragraph spacing, with high 200 and factor 25, offers nine entries, and index 4
// stands for 100%.
struct LayoutList
{
    // A pointer to member, so the loops below can read and write the matching option without a
    // switch per setting.
    int32_t MarkdownHtml::RenderOptions::*field;
    // Inclusive, and in each row a multiple of factor, so that the last entry is exactly this
    // value.
    int high;
    int factor;
    bool percent;
    // Only marked for the translators here; CreateMarkdownPreviewPage looks up the translation,
    // once the interface language is in force.
    const char* label;
    const char* name;
    const char* description;
};

// The position in this table ties a row to m_markdownChoices[i]. The loops that fill, read and
// save use the table's size, while the binding loop walks the whole array, so table and array must
// have the same length.
const LayoutList kLists[] = {
    {&MarkdownHtml::RenderOptions::paragraphSpacing, 200, 25, true, wxTRANSLATE("Paragraph spacing"),
     "MarkdownParagraphSpacing", wxTRANSLATE("Space before paragraphs, as a percentage of the text height.")},
    {&MarkdownHtml::RenderOptions::listSpacing, 100, 10, true, wxTRANSLATE("Space between list items"),
     "MarkdownListSpacing",
     wxTRANSLATE("Additional space between items, as a percentage of the text height.")},
    {&MarkdownHtml::RenderOptions::listIndentWidth, 400, 50, true, wxTRANSLATE("List indentation"),
     "MarkdownListIndent",
     wxTRANSLATE("Indentation per list level, as a percentage of the character width.")},
    {&MarkdownHtml::RenderOptions::previewMargin, 40, 2, false, wxTRANSLATE("Preview margins"),
     "MarkdownPreviewMargin", wxTRANSLATE("Space around the preview in device-independent pixels.")},
    {&MarkdownHtml::RenderOptions::quoteIndent, 800, 50, true, wxTRANSLATE("Quote indentation"),
     "MarkdownQuoteIndent",
     wxTRANSLATE("Indentation per quote level, as a percentage of the character width.")},
    {&MarkdownHtml::RenderOptions::tablePadding, 12, 1, false, wxTRANSLATE("Table cell padding"),
     "MarkdownTablePadding", wxTRANSLATE("Space inside table cells in device-independent pixels.")},
};
} // namespace

// Builds the page in a fixed order: the controls first, then their values, then the event
// handlers. Filling the controls therefore cannot start a preview through these handlers.
void COptionsDlg::CreateMarkdownPreviewPage()
{
    m_markdownPage = new wxPanel(m_viewport, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                 wxTAB_TRAVERSAL | wxBORDER_NONE, "panel");
    wxFont font = GetInterfaceFont();
    // The same 1.1 enlargement as OptionsPage::CreatePanel. It is set before the controls are
    // created, because wxWidgets children can take over the font of their parent at creation.
    font.SetFractionalPointSize(font.GetFractionalPointSize() * 1.1);
    m_markdownPage->SetFont(font);
    wxSizer* sizer = SettingsUi::CreatePageSizer(m_markdownPage);
    const int spacer = SettingsUi::FromScaledDIP(m_markdownPage, 8);

    FluentSettingsCard* card = SettingsUi::AddCard(m_markdownPage, sizer, wxString());
    for (size_t i = 0; i < std::size(kLists); ++i)
    {
        const LayoutList& list = kLists[i];
        m_markdownChoices[i] =
            SettingsUi::AddChoice(card, m_markdownPage, wxGetTranslation(list.label),
                                  OptionsPage::NumberEntries(0, list.high, list.factor, list.percent),
                                  list.name, wxGetTranslation(list.description));
    }
    m_markdownTableBorders =
        SettingsUi::AddToggle(card, wxID_ANY, _("Show table borders"), "MarkdownTableBorders");
    card->GetSizer()->AddSpacer(spacer);

    card = SettingsUi::AddCard(m_markdownPage, sizer, _("Images"));
    wxArrayString images;
    for (const wxString& choice : MarkdownImages::GetExternalImagesChoices())
        images.Add(choice);
    m_markdownExternalImages =
        SettingsUi::AddChoice(card, m_markdownPage, _("Internet images"), images, "MarkdownExternalImages");
    m_markdownExternalImages->SetToolTip(_("Image websites can see your IP address when images are loaded."));
    // The mode serves directly as the list index, here and when saving, so the choices must be
    // listed in the order of the mode values.
    m_markdownExternalImages->SetSelection(MarkdownImages::GetExternalImagesMode());
    card->GetSizer()->AddSpacer(spacer);

    SetMarkdownPreviewControls(MarkdownHtml::ReadRenderOptions());
    for (FluentComboBox* choice : m_markdownChoices)
        choice->Bind(wxEVT_COMBOBOX,
                     [this](wxCommandEvent& event)
                     {
                         UpdateMarkdownPreview();
                         event.Skip();
                     });
    m_markdownTableBorders->Bind(wxEVT_CHECKBOX,
                                 [this](wxCommandEvent& event)
                                 {
                                     UpdateMarkdownPreview();
                                     event.Skip();
                                 });
    auto* reset = new wxButton(m_markdownPage, wxID_ANY, _("Reset to defaults"));
    reset->SetName("ResetMarkdownPreviewDefaults");
    sizer->Add(reset, 0, wxALL | wxALIGN_RIGHT, spacer);
    reset->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ResetMarkdownPreviewDefaults(); });
}

// Maps values to the nearest list entry. A stored 60 with factor 25 gives 2.4, rounds to index 2
// and shows 50%; a later save then writes 50.
void COptionsDlg::SetMarkdownPreviewControls(const MarkdownHtml::RenderOptions& options)
{
    for (size_t i = 0; i < std::size(kLists); ++i)
        m_markdownChoices[i]->SetSelection(
            static_cast<int>(std::lround(static_cast<double>(options.*kLists[i].field) / kLists[i].factor)));
    m_markdownTableBorders->SetValue(options.tableBorders);
}

// Starts from default options, so a field without a control has its default value. A list without
// a selection reports -1, which is raised to 0 and so reads as the first entry.
MarkdownHtml::RenderOptions COptionsDlg::GetMarkdownPreviewControls() const
{
    MarkdownHtml::RenderOptions options;
    for (size_t i = 0; i < std::size(kLists); ++i)
        options.*kLists[i].field = std::max(0, m_markdownChoices[i]->GetSelection()) * kLists[i].factor;
    options.tableBorders = m_markdownTableBorders->GetValue();
    return options;
}

void COptionsDlg::UpdateMarkdownPreview()
{
    if (!m_host.IsReady())
        return;
    const MarkdownHtml::RenderOptions options = GetMarkdownPreviewControls();
    // Remembers that the note pane shows an override, so that RemoveMarkdownPreview knows there is
    // something to take back.
    m_markdownOverride = true;
    // The pointer refers to a local variable and is valid only during this call.
    m_host.SetRenderOptionsOverride(&options);
}

// Resets the spacing lists and the table borders but leaves the choice for internet images alone.
// The preview is refreshed explicitly, and nothing is stored until SaveMarkdownPreview runs.
void COptionsDlg::ResetMarkdownPreviewDefaults()
{
    SetMarkdownPreviewControls(MarkdownHtml::RenderOptions());
    UpdateMarkdownPreview();
}

void COptionsDlg::SaveMarkdownPreview()
{
    wxConfigBase& config = *wxConfigBase::Get();
    // Loading the stored settings first keeps whatever has no control here. A list without a
    // selection also keeps its stored value, unlike in the preview, where it counts as 0.
    Options::MarkdownPreviewSettings s = Options::LoadMarkdownPreviewSettings(config);
    for (size_t i = 0; i < std::size(kLists); ++i)
        if (m_markdownChoices[i]->GetSelection() != wxNOT_FOUND)
            s.layout.*kLists[i].field = m_markdownChoices[i]->GetSelection() * kLists[i].factor;
    s.layout.tableBorders = m_markdownTableBorders->GetValue();
    // The mode before the change, to tell below whether the images have to be loaded again.
    const long images = s.externalImages;
    if (m_markdownExternalImages->GetSelection() != wxNOT_FOUND)
        s.externalImages = m_markdownExternalImages->GetSelection();
    Options::SaveMarkdownPreviewSettings(s, config);
    // Comes after the save, so that the reload can already find the new mode in the configuration.
    if (s.externalImages != images && m_host.IsReady())
        m_host.ReloadExternalImages();
}

// Does nothing unless a preview was shown, so it can be called repeatedly. Clearing the flag does
// not depend on the host being ready.
void COptionsDlg::RemoveMarkdownPreview()
{
    if (!m_markdownOverride)
        return;
    m_markdownOverride = false;
    if (m_host.IsReady())
        m_host.SetRenderOptionsOverride(nullptr);
}
