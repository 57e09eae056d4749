// The note pane: the editor of the selected note and, for Markdown notes, its
// rendered preview. Every position at this interface counts UTF-16 code units
// of the note text; the editor itself holds UTF-8.
#pragma once

#include "markdown/HtmlToMarkdown.h"
#include "markdown/MarkdownHtml.h"
#include "spelling/MarkdownSpelling.h"
#include "store/MarkdownImageMap.h"
#include "text/EditorPositions.h"
#include "ui/notepane/NoteEditor.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/stc/stc.h>
#include <wx/timer.h>

class MarkdownPreview;
class NotePaneEditorSource;
namespace MarkdownImages
{
class ExternalImageDownloads;
struct ExternalImageLimits;
} // namespace MarkdownImages
namespace MarkdownSpelling
{
class BackgroundCheck;
}

// What the note pane needs of the main window, which implements it and is the
// pane's top-level parent.
class NotePaneHost
{
public:
    virtual ~NotePaneHost() = default;
    // Follows a note link or opens an address; false when the text is neither.
    virtual bool OpenInBrowser(const wxString& link) = 0;
    // A short message about an editing operation that failed (a paste...).
    virtual void ShowNoteStatus(const wxString& text) = 0;
};

// Hands a link to the main window after the current event: false when the
// window's top-level parent is no NotePaneHost.
bool OpenLinkInMainWindow(wxWindow* window, const wxString& link);

class NotePane : public wxPanel
{
public:
    struct ScrollPosition
    {
        int position = 0;
        int xOffset = 0;
    };
    using ImageProvider = std::function<std::optional<wxMemoryBuffer>(const wxString& id, uint64_t maximum)>;
    // Editor indicators of misspellings: the squiggle and the optional box.
    static constexpr int kSpellingIndicator = 9;
    static constexpr int kSpellingBoxIndicator = 10;

    explicit NotePane(wxWindow* parent);
    ~NotePane() override;

    // Loading.
    void SetNoteText(const wxString& text, int caret, bool markdown, bool editable, int firstVisibleLine,
                     bool startInPreview);
    void Clear();

    // Text and selection.
    wxString GetValue() const;
    wxString GetStringSelection() const;
    wxString GetRange(long from, long to) const;
    wxString GetEditorRange(long from, long to) const;
    void GetSelection(long* from, long* to) const;
    void GetEditorSelection(long* from, long* to) const;
    void SetSelection(long from, long to);
    void SetEditorSelection(long from, long to);
    long GetInsertionPoint() const;
    long GetLastPosition() const;
    void SelectAll();
    bool HasRectangularSelection() const;
    void Replace(long from, long to, const wxString& text);
    void WriteText(const wxString& text);
    void AppendText(const wxString& text);

    // Editor state.
    bool IsModified() const;
    void SetSavePoint();
    int GetFirstVisibleLine() const;
    ScrollPosition GetScrollPosition() const;
    void SetScrollPosition(const ScrollPosition& position);
    void SetWordWrap(bool wrap);
    void SetFontAndColours(const wxFont& font, const wxColour& background, const wxColour& text);
    void SetEditable(bool editable);
    bool CanEdit() const;
    bool IsEditable() const { return m_editable; }
    bool IsMarkdown() const { return m_markdown; }
    bool IsPreviewMode() const { return m_previewMode; }
    wxWindow* GetActiveControl() const;
    wxStyledTextCtrl* GetEditor() const { return m_editor; }
    NoteEditor* GetNoteEditor() const { return m_editor; }
    MarkdownPreview* GetPreview() const { return m_preview; }

    // UTF-16 position to editor byte position and back.
    int ToEditorPosition(long position) const;
    long FromEditorPosition(int position) const;
    // The page colours of a background and a text colour.
    static MarkdownHtml::PageColours BuildPageColours(const wxColour& background, const wxColour& text);

    // Editing operations.
    bool CanCopy() const;
    bool CanCut() const;
    bool CanPaste() const;
    void Copy();
    void Cut();
    void CopySource(bool cut);
    void Paste();
    bool PasteMarkdownImages(const wxString& text, const MarkdownImageMap& images);
    void InsertMarkdownBlock(const HtmlToMarkdown::Conversion& block);
    void ApplyMarkdownFormat(int command);
    bool ContinueMarkdownList();
    void MoveSelectedLines(bool up);
    bool ConvertNoteFormat(wxString& text, int& caret) const;
    wxString GetNoteLinkAtCaret() const;
    wxString GetNoteLinkAtPosition(int position) const;
    wxString GetLinkAtPosition(int position) const;

    // Pending images.
    void SetImageProvider(ImageProvider provider);
    std::optional<wxMemoryBuffer> FindImageData(const wxString& id, uint64_t maximum) const;
    wxMemoryBuffer GetImageData(const wxString& id) const;
    bool InsertImage(const wxMemoryBuffer& png, const wxString& alt);
    MarkdownImageMap GetPendingImages() const { return m_pendingImages; }
    void RemovePendingImages(const MarkdownImageMap& images);

    // Preview.
    void SetPreviewMode(bool preview);
    bool RenderPreview(bool newResources);
    const wxString& GetPreviewText() const;
    void ClearSearchMatch();
    void SetRenderOptionsOverride(const MarkdownHtml::RenderOptions* options);
    wxMemoryBuffer FetchPreviewImage(const wxString& reference);

    // External images: downloads of the Markdown note's web images, and
    // saving them into the note.
    wxMemoryBuffer GetExternalImage(const wxString& url);
    wxString GetExternalImageStatus(const wxString& url) const;
    MarkdownImageMap GetDownloadedExternalImages() const;
    void CancelExternalImages();
    // After the external-images mode changed.
    void ReloadExternalImages();
    void ScheduleExternalImagesCheck();
    bool CanSaveExternalImages() const;
    void SaveExternalImagesIntoNote(bool automatic);
    void SetExternalImageLimits(const MarkdownImages::ExternalImageLimits& limits);

    // Spell checking; an empty language list switches it off.
    void SetSpellingLanguages(const std::vector<std::wstring>& languages);
    const std::vector<std::wstring>& GetSpellingLanguages() const { return m_spellingLanguages; }
    void SetSpellingBackground(bool background);
    void RestartSpellCheck();
    // The marked misspellings as UTF-16 start and length.
    std::vector<MarkdownSpelling::Range> GetSpellingMarks() const;
    bool IsSpellCheckRunning() const { return m_spellingTask != nullptr; }
    // The check running or waiting to be collected, if any.
    std::shared_ptr<MarkdownSpelling::BackgroundCheck> GetSpellCheck() const { return m_spellingTask; }

    void RefreshCodeBlockMarks();
    // The editor's context menu for the state at an editor byte position
    // (the caret when negative), shown by a right click.
    std::unique_ptr<wxMenu> CreateEditorContextMenu(int position = -1);

private:
    void ConfigureEditor();
    void ReplaceSelectionUtf8(const std::string& text);
    void ReplaceSelectionText(const wxString& text);
    void ReportProblem(wxLogLevel level, const char* function, const wxString& message);
    // The editor's UTF-8 bytes; valid until the next change of the text.
    std::string_view DocumentView() const;
    bool IsEditorEnabled() const;
    void SetSearchMatch(long from, long to);
    void OnEditorModified(wxStyledTextEvent& event);
    void OnEditorUpdateUi(wxStyledTextEvent& event);
    void OnEditorContextMenu(wxContextMenuEvent& event);
    void OnEditorLeftDown(wxMouseEvent& event);
    void OnEditorLeftUp(wxMouseEvent& event);
    void OnLinkTimer(wxTimerEvent& event);
    void OnSysColourChanged(wxSysColourChangedEvent& event);
    void OnPreviewResized(wxEvent& event);
    void RerenderAfterResize();
    int PositionNearMouse(const wxPoint& point) const;
    void OnExternalImagesTimer(wxTimerEvent& event);
    void OnExternalImagesCheckTimer(wxTimerEvent& event);
    void StartExternalImagesPump();
    void OnSpellingTimer(wxTimerEvent& event);
    void ClearSpellingMarks();
    void AddSpellingSuggestions(wxMenu* menu, int position);

    NoteEditor* m_editor = nullptr;
    MarkdownPreview* m_preview = nullptr;
    std::optional<MarkdownHtml::RenderOptions> m_renderOptionsOverride;
    bool m_markdown = false;
    bool m_previewMode = false;
    bool m_editable = true;
    bool m_loading = false;
    bool m_savingExternalImages = false;
    bool m_codeMarksPending = false;
    wxTimer m_linkTimer;
    wxString m_pendingLink;
    ImageProvider m_imageProvider;
    MarkdownImageMap m_pendingImages;
    mutable wxString m_previewText;
    mutable bool m_previewTextValid = false;
    long m_searchStart = 0;
    long m_searchEnd = 0;
    wxFont m_noteFont;
    wxColour m_background;
    wxColour m_text;
    std::unique_ptr<NotePaneEditorSource> m_source;
    mutable std::unique_ptr<EditorPositions::EditorPositionMap> m_positions;

    std::unique_ptr<MarkdownImages::ExternalImageDownloads> m_downloads;
    wxTimer m_externalImagesTimer;
    wxTimer m_externalImagesCheckTimer;
    std::set<wxString> m_autoSavedUrls;
    std::set<wxString> m_suppressedUrls;
    bool m_undoSeen = false;
    bool m_saveDeferred = false;

    std::vector<std::wstring> m_spellingLanguages;
    wxTimer m_spellingTimer;
    std::shared_ptr<MarkdownSpelling::BackgroundCheck> m_spellingTask;
    std::shared_ptr<std::atomic<bool>> m_spellingCancel;
    std::vector<MarkdownSpelling::Range> m_spellingRanges;
    bool m_spellingBackground = false;
};
