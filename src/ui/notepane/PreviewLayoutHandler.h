// Turns the preview's custom layout tags (QMP, QMITEM, QMLIST, QMQUOTE, each
// with a percentage in VALUE) into pixel indents while the HTML window's
// parser builds its cells.
#pragma once

#include <utility>
#include <vector>
#include <wx/html/htmlcell.h>
#include <wx/html/winpars.h>

class PreviewLayoutHandler : public wxHtmlWinTagHandler
{
public:
    PreviewLayoutHandler() = default;
    ~PreviewLayoutHandler() override;

    wxString GetSupportedTags() override;
    bool HandleTag(const wxHtmlTag& tag) override;

private:
    void HandleList(const wxHtmlTag& tag, int v, int w);
    void HandleQuote(const wxHtmlTag& tag, int v, int w, int h);
    void HandleItem(const wxHtmlTag& tag, int d);

    // Per bullet list being parsed: the list cell and the last row handled.
    std::vector<std::pair<wxHtmlContainerCell*, wxHtmlContainerCell*>> m_itemStack;
};
