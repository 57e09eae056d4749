// Background spell checking of the note pane: a check 350 ms after the last
// edit on a thread of its own, polled every 40 ms, marks drawn with the
// editor's spelling indicators, suggestions in the editor's context menu.
#include "spelling/SpellingMarks.h"
#include "ui/notepane/NotePane.h"

#include <wx/menu.h>

// The same list again is ignored, so setting it repeatedly neither clears the marks nor restarts
// the check.
void NotePane::SetSpellingLanguages(const std::vector<std::wstring>& languages)
{
    if (languages == m_spellingLanguages)
        return;
    m_spellingLanguages = languages;
    RestartSpellCheck();
}

void NotePane::SetSpellingBackground(bool background)
{
    m_spellingBackground = background;
    m_editor->IndicatorSetStyle(kSpellingBoxIndicator,
                                background ? wxSTC_INDIC_STRAIGHTBOX : wxSTC_INDIC_HIDDEN);
    m_editor->Refresh(false);
}

void NotePane::ClearSpellingMarks()
{
    if (m_spellingRanges.empty())
        return;
    m_spellingRanges.clear();
    for (int indicator : {kSpellingIndicator, kSpellingBoxIndicator})
    {
        m_editor->SetIndicatorCurrent(indicator);
        m_editor->IndicatorClearRange(0, m_editor->GetLength());
    }
}

// Called when marks may no longer fit the text. It flags the running check as cancelled, removes
// its marks and waits 350 ms, so a quick series of calls leads to one check.
void NotePane::RestartSpellCheck()
{
    m_spellingTimer.Stop();
    if (m_spellingCancel)
        m_spellingCancel->exchange(true);
    ClearSpellingMarks();
    // A cancelled task is kept when a new check follows: OnSpellingTimer waits for it to end
    // before starting the next, so two checks do not run side by side.
    if (!m_spellingLanguages.empty() && CanEdit() && m_editor->GetLength() > 0)
        m_spellingTimer.StartOnce(350);
    else
        m_spellingTask.reset(); // no new check follows to collect it; it ends by its flag
}

// Serves both as the delayed start and as the poll. With a task present it waits in steps of 40
// ms, then draws the result or, if that is outdated, starts a fresh check; with none it starts
// one.
void NotePane::OnSpellingTimer(wxTimerEvent&)
{
    if (m_spellingLanguages.empty() || !CanEdit() || m_editor->GetLength() == 0)
        return;
    if (m_spellingTask)
    {
        if (!m_spellingTask->IsReady())
        {
            m_spellingTimer.StartOnce(40);
            return;
        }
        std::vector<MarkdownSpelling::Range> result = m_spellingTask->TakeResult();
        // The result counts only if the task carries the present flag and that flag was not raised
        // meanwhile. Otherwise its ranges may point at text that has moved, and control falls
        // through to a new check.
        const bool current = m_spellingTask->CancelFlag() == m_spellingCancel && !m_spellingCancel->load();
        m_spellingTask.reset();
        if (current)
        {
            m_spellingRanges = std::move(result);
            for (int indicator : {kSpellingIndicator, kSpellingBoxIndicator})
            {
                m_editor->SetIndicatorCurrent(indicator);
                m_editor->SetIndicatorValue(1);
                for (const MarkdownSpelling::Range& range : m_spellingRanges)
                    m_editor->IndicatorFillRange(range.start, range.length);
            }
            return;
        }
    }
    // Each check gets its own flag, so cancelling an old one cannot stop a newer one.
    m_spellingCancel = std::make_shared<std::atomic<bool>>(false);
    // The text is copied into a string because the thread must not read the editor's buffer while
    // the user goes on typing.
    m_spellingTask = MarkdownSpelling::BackgroundCheck::Start(
        std::string(DocumentView()), m_spellingLanguages, m_markdown, m_spellingCancel);
    m_spellingTimer.StartOnce(40);
}

std::vector<MarkdownSpelling::Range> NotePane::GetSpellingMarks() const
{
    // The stored ranges are editor positions in UTF-8 bytes; callers of this method get them in
    // UTF-16 units.
    return MarkdownSpelling::ToUtf16Ranges(DocumentView(), m_spellingRanges);
}

void NotePane::AddSpellingSuggestions(wxMenu* menu, int position)
{
    if (m_spellingLanguages.empty() || !CanEdit() || position < 0)
        return;
    const int index = MarkdownSpelling::FindRangeAt(m_spellingRanges, position);
    if (index < 0)
        return;
    // The range is copied, as the list can be cleared while the menu is open.
    const MarkdownSpelling::Range range = m_spellingRanges[static_cast<size_t>(index)];
    const wxString word = m_editor->GetTextRange(range.start, range.start + range.length);
    const std::vector<std::wstring> suggestions =
        MarkdownSpelling::GetSuggestions(word.ToStdWstring(), m_spellingLanguages);
    const std::shared_ptr<std::atomic<bool>> cancel = m_spellingCancel;
    for (const std::wstring& suggestion : suggestions)
    {
        const wxString text(suggestion);
        wxString label = text;
        // A single & in a menu label marks the shortcut letter, so it is doubled to show as
        // itself. The replacement uses the unchanged text.
        label.Replace("&", "&&");
        const int id = menu->Append(wxID_ANY, label, wxString())->GetId();
        menu->Bind(
            wxEVT_MENU,
            [this, range, text, cancel](wxCommandEvent&)
            {
                // The flag captured with the menu is raised by RestartSpellCheck. Once that
                // happens the range may cover other text, so the choice is dropped instead of
                // overwriting it.
                if ((cancel && cancel->load()) || m_spellingLanguages.empty() || !CanEdit())
                    return;
                m_editor->SetSelection(range.start, range.start + range.length);
                m_editor->ReplaceSelection(text);
            },
            id);
    }
    if (!suggestions.empty())
        menu->AppendSeparator();
}
