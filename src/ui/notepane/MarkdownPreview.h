// The rendered view of a Markdown note: an HTML window that loads nothing
// but the in-memory images registered for the page it shows.
#pragma once

#include "markdown/MarkdownHtml.h"
#include "markdown/MarkdownRenderResources.h"

#include <functional>
#include <memory>
#include <optional>
#include <wx/html/htmlwin.h>

class NotePane;

class MarkdownPreview : public wxHtmlWindow
{
public:
    explicit MarkdownPreview(NotePane* parent);
    ~MarkdownPreview() override;

    bool IsDoubleBuffered() const override { return false; }

    bool Render(const wxString& text, const MarkdownHtml::PageColours& colours,
                const MarkdownHtml::SearchHighlight* highlight, MarkdownImages::ImageProvider provider,
                bool newResources, std::function<wxString(const wxString&)> externalImageStatus);
    void ScrollToSearchMatch();
    void SetNoteFont(const wxFont& font);
    int GetContentWidth() const;
    wxString GetSelectedText() const;
    wxString GetSelectedNoteLink() const;
    void CopySelectedText();
    void SetExternalImageActions(std::function<bool()> canSave, std::function<void()> save);
    void SetRenderOptionsOverride(const std::optional<MarkdownHtml::RenderOptions>& options);
    // Releases the render resources and shows an empty page.
    void Reset();
    void ReleaseResources();
    bool HasImageResources() const;
    // Whether the content width or scale differ from the last render that made resources.
    bool LayoutChanged() const;
    double GetScale() const;

    void OnLinkClicked(const wxHtmlLinkInfo& link) override;
    wxHtmlOpeningStatus OnOpeningURL(wxHtmlURLType type, const wxString& url,
                                     wxString* redirect) const override;

private:
    MarkdownHtml::RenderOptions CurrentOptions() const;
    void ApplyBorders();
    void OnCellClicked(wxHtmlCellEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);

    std::unique_ptr<MarkdownImages::RenderResources> m_resources;
    std::optional<MarkdownHtml::RenderOptions> m_renderOptionsOverride;
    std::function<bool()> m_canSaveExternalImages;
    std::function<void()> m_saveExternalImages;
    wxFont m_noteFont;
    int m_lastContentWidth = 0;
    double m_lastScale = 0;
    int m_lastListIndent = 0;
    int m_lastQuoteIndent = 0;
    int m_lastCharWidth = 0;
};
