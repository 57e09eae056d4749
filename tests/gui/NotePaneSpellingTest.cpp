#include "NotePaneTestSupport.h"
#include "PrivateXServer.h"
#include "common/Utf16.h"
#include "spelling/SpellingMarks.h"

namespace
{
const std::vector<std::wstring> kEnglish = {L"en-US"};
const std::vector<std::wstring> kEnglishGerman = {L"en-US", L"de-DE"};

class NotePaneSpellingTest : public NotePaneFixture
{
protected:
    NotePaneSpellingTest() : NotePaneFixture(wxPoint(10, 395), wxSize(380, 110)) {}

    bool WaitForMarks(int milliseconds = 60000)
    {
        return PumpUntil([&] { return !pane->IsSpellCheckRunning() && !pane->GetSpellingMarks().empty(); },
                         milliseconds);
    }
    // The UTF-16 start and length of the occurrence of word in the note.
    MarkdownSpelling::Range At(const wxString& word, size_t from = 0)
    {
        const wxString text = pane->GetValue();
        const size_t index = text.find(word, from);
        return {static_cast<int32_t>(Utf16Length(text.Left(index))), static_cast<int32_t>(Utf16Length(word))};
    }
    // Whether both spelling indicators cover the UTF-16 range exactly.
    bool Marked(const MarkdownSpelling::Range& range)
    {
        wxStyledTextCtrl* editor = pane->GetEditor();
        const int start = pane->ToEditorPosition(range.start);
        const int end = pane->ToEditorPosition(range.start + range.length);
        for (int indicator : {NotePane::kSpellingIndicator, NotePane::kSpellingBoxIndicator})
            if (editor->IndicatorValueAt(indicator, start) != 1 ||
                editor->IndicatorStart(indicator, start) != start ||
                editor->IndicatorEnd(indicator, start) != end)
                return false;
        return true;
    }
    static std::vector<wxString> Labels(wxMenu& menu)
    {
        std::vector<wxString> labels;
        for (wxMenuItem* item : menu.GetMenuItems())
            labels.push_back(item->GetItemLabel());
        return labels;
    }
};
} // namespace

TEST_F(NotePaneSpellingTest, MisspellingsAreMarkedAtTheirUtf16Positions)
{
    pane->SetSpellingLanguages(kEnglish);
    pane->SetNoteText(
        wxString::FromUTF8("Emoji \xF0\x9F\x98\x80 and \xE4\xB8\xAD\xE6\x96\x87 then a tpyo, `wrng code`, "
                           "[the link](https://exmple.test/pth) and\n```\nbadcode\n```\nsentense"),
        0, true, true, -1, false);
    EXPECT_TRUE(pane->GetSpellingMarks().empty()); // not before the text has been quiet
    ASSERT_TRUE(WaitForMarks());
    const std::vector<MarkdownSpelling::Range> english = {At("tpyo"), At("sentense")};
    EXPECT_EQ(pane->GetSpellingMarks(), english);
    for (const auto& range : english)
        EXPECT_TRUE(Marked(range));

    // Two languages: a word is wrong only when every language rejects it.
    pane->SetNoteText(wxString::FromUTF8("Gr\xC3\xBC\xC3\x9F"
                                         "e aus der Stra\xC3\x9F"
                                         "e, a tpyo und ein Fehlr."),
                      0, false, true, -1, false);
    pane->SetSpellingLanguages(kEnglishGerman);
    ASSERT_TRUE(WaitForMarks());
    const std::vector<MarkdownSpelling::Range> both = {At("tpyo"), At("Fehlr")};
    EXPECT_EQ(pane->GetSpellingMarks(), both);
    EXPECT_TRUE(Marked(both[1]));

    // The same languages again change nothing; the background box only restyles.
    pane->SetSpellingLanguages(kEnglishGerman);
    EXPECT_FALSE(pane->IsSpellCheckRunning());
    pane->SetSpellingBackground(true);
    EXPECT_EQ(pane->GetEditor()->IndicatorGetStyle(NotePane::kSpellingBoxIndicator), wxSTC_INDIC_STRAIGHTBOX);
    EXPECT_EQ(pane->GetSpellingMarks(), both);

    // Preview, read-only and switching off clear the marks and start nothing.
    pane->SetEditable(false);
    EXPECT_TRUE(pane->GetSpellingMarks().empty());
    PumpFor(450);
    EXPECT_FALSE(pane->IsSpellCheckRunning());
    EXPECT_TRUE(pane->GetSpellingMarks().empty());
    pane->SetEditable(true);
    ASSERT_TRUE(WaitForMarks());
    pane->SetSpellingLanguages({});
    EXPECT_TRUE(pane->GetSpellingMarks().empty());
    for (const auto& range : both)
        for (int indicator : {NotePane::kSpellingIndicator, NotePane::kSpellingBoxIndicator})
            EXPECT_EQ(pane->GetEditor()->IndicatorValueAt(indicator, pane->ToEditorPosition(range.start)), 0);
}

TEST_F(NotePaneSpellingTest, SuggestionsInTheContextMenuReplaceTheWord)
{
    pane->SetSpellingLanguages(kEnglish);
    pane->SetNoteText(wxString::FromUTF8("\xC3\xA4 a tpyo here"), 0, false, true, -1, false);
    ASSERT_TRUE(WaitForMarks());
    const MarkdownSpelling::Range typo = At("tpyo");
    const int end = pane->ToEditorPosition(typo.start + typo.length);

    // Nothing for an unmarked word: the menu starts with its own items.
    auto menu = pane->CreateEditorContextMenu(pane->ToEditorPosition(At("here").start));
    EXPECT_EQ(menu->FindItemByPosition(0)->GetId(), wxID_UNDO);

    menu = pane->CreateEditorContextMenu(end); // just after the last letter
    const std::vector<wxString> labels = Labels(*menu);
    ASSERT_NE(std::find(labels.begin(), labels.end(), "typo"), labels.end());
    const size_t suggestions =
        static_cast<size_t>(std::find(labels.begin(), labels.end(), "") - labels.begin());
    EXPECT_TRUE(menu->FindItemByPosition(suggestions)->IsSeparator());
    EXPECT_EQ(menu->FindItemByPosition(suggestions + 1)->GetId(), wxID_UNDO);
    const int id = menu->FindItem("typo");

    // A suggestion chosen after an edit does nothing; a fresh one replaces the word.
    pane->AppendText("!");
    wxCommandEvent stale(wxEVT_MENU, id);
    menu->ProcessEvent(stale);
    EXPECT_EQ(pane->GetValue(), wxString::FromUTF8("\xC3\xA4 a tpyo here!"));
    ASSERT_TRUE(WaitForMarks());
    menu = pane->CreateEditorContextMenu(end);
    wxCommandEvent choose(wxEVT_MENU, menu->FindItem("typo"));
    menu->ProcessEvent(choose);
    EXPECT_EQ(pane->GetValue(), wxString::FromUTF8("\xC3\xA4 a typo here!"));
    EXPECT_TRUE(pane->GetSpellingMarks().empty());
}

TEST_F(NotePaneSpellingTest, AKeystrokeCancelsTheRunningCheck)
{
    wxString text;
    while (text.length() < 1000000)
        text << "Wrds wthout vowls r hrd t chck. ";
    // Dictionaries load once per process and a check cannot stop while one loads: load them first.
    MarkdownSpelling::GetSuggestions(L"wrd", kEnglishGerman);
    pane->SetSpellingLanguages(kEnglishGerman);
    pane->SetNoteText(text, 0, false, true, -1, false);
    ASSERT_TRUE(PumpUntil([&] { return pane->IsSpellCheckRunning(); }));
    const std::shared_ptr<MarkdownSpelling::BackgroundCheck> first = pane->GetSpellCheck();
    ASSERT_TRUE(first);
    ASSERT_TRUE(PumpUntil([&] { return first->ChunksBegun() > 0; }));
    ASSERT_FALSE(first->IsReady());

    pane->GetEditor()->DocumentStart();
    pane->WriteText("Fine "); // the keystroke
    EXPECT_TRUE(first->CancelFlag()->load());
    const size_t begun = first->ChunksBegun();
    EXPECT_TRUE(pane->GetSpellingMarks().empty());
    ASSERT_TRUE(PumpUntil([&] { return first->IsReady(); }, 60000));
    // A megabyte is some 500 chunks: the cancelled check stops at its next one.
    EXPECT_LE(first->ChunksBegun(), begun + 1) << "of " << begun;

    // The marks that come then belong to the new text, after a whole check.
    ASSERT_TRUE(WaitForMarks(120000));
    EXPECT_EQ(pane->GetSpellingMarks().front(), At("Wrds"));
}
