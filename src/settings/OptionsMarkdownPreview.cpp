/*
 * Loads, checks and saves the Markdown preview settings, with one table describing the numeric
 * layout values. The three public functions loop over that table, so a further numeric setting
 * needs only a new row, while table borders and the image mode are handled separately after each
 * loop. Saving compares with a fresh load and writes only values that are in range and different.
 */
#include "settings/OptionsMarkdownPreview.h"

#include "settings/OptionsConfig.h"

#include <wx/config.h>
#include <wx/intl.h>

namespace Options
{
namespace
{
// One list of the page: entry i stands for the value i x step.
struct Layout
{
    const char* key;
    // Only marked for translation in the table; ValidateMarkdownPreviewSettings looks up the
    // translated text when it builds a message, so the language in use at that moment counts.
    const char* label;
    // A pointer to member, which lets one loop read and write a different field of RenderOptions
    // for each row.
    int32_t MarkdownHtml::RenderOptions::*field;
    long defaultValue;
    long high;
    long step;
};

// The last three numbers of a row are default, highest value and step; the lowest value is 0 for
// each row. A default should be a multiple of its step, as 500 is of 50, or untouched settings
// would fail validation.
const Layout kLayouts[] = {
    {"/Options/MarkdownParagraphSpacing", wxTRANSLATE("Paragraph spacing"),
     &MarkdownHtml::RenderOptions::paragraphSpacing, 100, 200, 25},
    {"/Options/MarkdownListSpacing", wxTRANSLATE("Space between list items"),
     &MarkdownHtml::RenderOptions::listSpacing, 0, 100, 10},
    {"/Options/MarkdownListIndentWidth", wxTRANSLATE("List indentation"),
     &MarkdownHtml::RenderOptions::listIndentWidth, 100, 400, 50},
    {"/Options/MarkdownPreviewMargin", wxTRANSLATE("Preview margins"),
     &MarkdownHtml::RenderOptions::previewMargin, 10, 40, 2},
    {"/Options/MarkdownQuoteIndent", wxTRANSLATE("Quote indentation"),
     &MarkdownHtml::RenderOptions::quoteIndent, 500, 800, 50},
    {"/Options/MarkdownTablePadding", wxTRANSLATE("Table cell padding"),
     &MarkdownHtml::RenderOptions::tablePadding, 4, 12, 1},
};
const char kTableBordersKey[] = "/Options/MarkdownTableBorders";
const char kExternalImagesKey[] = "/Options/MarkdownExternalImages";

// An unknown mode becomes 1, the default, and is not moved to the nearest end of the range.
long ReadExternalImages(const wxConfigBase& config)
{
    const long mode = ReadLong(config, kExternalImagesKey, 1);
    return mode >= 0 && mode <= 2 ? mode : 1;
}
} // namespace

MarkdownPreviewSettings LoadMarkdownPreviewSettings(const wxConfigBase& config)
{
    MarkdownPreviewSettings s;
    for (const Layout& l : kLayouts)
        s.layout.*l.field = static_cast<int32_t>(ReadClamped(config, l.key, l.defaultValue, 0, l.high));
    s.layout.tableBorders = ReadBool(config, kTableBordersKey, true);
    s.externalImages = ReadExternalImages(config);
    return s;
}

wxArrayString ValidateMarkdownPreviewSettings(const MarkdownPreviewSettings& s)
{
    wxArrayString errors;
    for (const Layout& l : kLayouts)
    {
        const long value = s.layout.*l.field;
        // Paragraph spacing with high 200 and step 25 accepts 175 but refuses 180, because 180 %
        // 25 is 5.
        if (value < 0 || value > l.high || value % l.step != 0)
            errors.push_back(wxString::Format(_("%s must be from 0 to %ld in steps of %ld."),
                                              wxGetTranslation(l.label), l.high, l.step));
    }
    if (s.externalImages < 0 || s.externalImages > 2)
        errors.push_back(_("Choose how internet images are loaded from the list."));
    return errors;
}

void SaveMarkdownPreviewSettings(const MarkdownPreviewSettings& s, wxConfigBase& config)
{
    const MarkdownPreviewSettings stored = LoadMarkdownPreviewSettings(config);
    for (const Layout& l : kLayouts)
    {
        const long value = s.layout.*l.field;
        // A value out of range is passed over without a message, and the stored one stays.
        if (value >= 0 && value <= l.high && value != stored.layout.*l.field)
            config.Write(l.key, value);
    }
    WriteBoolIfChanged(config, kTableBordersKey, s.layout.tableBorders, true);
    if (s.externalImages >= 0 && s.externalImages <= 2 && s.externalImages != stored.externalImages)
        config.Write(kExternalImagesKey, s.externalImages);
}
} // namespace Options
