// The rendered view of a Markdown note: an HTML window that loads nothing
// but the in-memory images registered for the page it shows. A long page is
// built in parts on idle time, so that input is handled in between: the
// first part shows at once, the rest follows part by part.
#pragma once

#include "markdown/MarkdownHtml.h"
#include "markdown/MarkdownRenderResources.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>
#include <wx/html/htmlwin.h>

class NotePane;

class MarkdownPreview : public wxHtmlWindow
{
public:
    explicit MarkdownPreview(NotePane* parent);
    ~MarkdownPreview() override;

    bool IsDoubleBuffered() const override { return false; }
    // Shows the page at once; a page being built in parts is dropped.
    bool SetPage(const wxString& source) override;

    bool Render(const wxString& text, const MarkdownHtml::PageColours& colours,
                const MarkdownHtml::SearchHighlight* highlight, MarkdownImages::ImageProvider provider,
                bool newResources, std::function<wxString(const wxString&)> externalImageStatus);
    // Shows a rendered page, taking its text: a long one is built in parts.
    bool ShowPage(wxString& html);
    void ScrollToSearchMatch();
    // Scrolls to a view start (in scroll units) once the page reaches it.
    void RestoreViewStart(int x, int y);
    // Whether the page is still being built in parts.
    bool IsBuilding() const { return m_build != nullptr; }
    // Builds what is left of the page now.
    void CompleteBuild();
    // Leaves the page as far as it is built.
    void StopBuilding();
    void SelectAll();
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
    struct PageBuild;

    MarkdownHtml::RenderOptions CurrentOptions() const;
    void BuildStep(bool all);
    void ApplyPendingScrolls();
    bool ScrollToMatchNow();
    void SetPageCells(const wxString& source, bool longPage);
    void RetireLongPage();
    // Keeps the storage of a long page let go for the next rendering.
    void KeepSpare(wxString& page);
    // The first shown pixel row of the page.
    int ViewTop() const;
    bool DeleteOldPages();
    void OnIdle(wxIdleEvent& event);
    bool AtEndOfView() const;
    // Completes a page still being built and shows its end.
    void ScrollToEndOfPage();
    void OnPreviewPaint(wxPaintEvent& event);
    void ApplyBorders();
    void OnCellClicked(wxHtmlCellEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);

    std::unique_ptr<MarkdownImages::RenderResources> m_resources;
    std::unique_ptr<PageBuild> m_build;
    // A long page is built in parts and let go in parts; its text is kept
    // for the framework's own parse of the page again (a font change).
    bool m_longPage = false;
    wxString m_longSource;
    wxString m_spareSource;
    std::vector<wxHtmlContainerCell*> m_oldPages;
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
