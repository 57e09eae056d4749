/*
 * Builds settings pages out of SettingsUi's cards, rows and fields in a real frame and checks
 * their spacing, scaling, key filtering, re-wrapping and painted pixels. The fixture supplies a
 * light-themed frame with one empty panel; a test fills the panel and then shows it with ShowPage,
 * since screen positions and captures mean nothing before that. Painted results go through
 * Capture, which retries until a predicate accepts the shot. The interface font scale is shared by
 * the tests, so it is set before the controls are built and put back in TearDown.
 */
#include "appearance/InterfaceScale.h"
#include "gui/AppearanceTestSupport.h"
#include "gui/GtkKeyInput.h"
#include "ui/appearance/FluentIcons.h"
#include "ui/appearance/InterfaceFont.h"
#include "ui/appearance/ThemeColours.h"
#include "ui/controls/FluentComboBox.h"
#include "ui/controls/FluentSettingsCard.h"
#include "ui/controls/FluentTextCtrl.h"
#include "ui/controls/FluentToggle.h"
#include "ui/controls/SettingsPageLayout.h"
#include "ui/controls/SettingsUi.h"

#include <functional>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

using namespace AppearanceTest;

namespace
{
class SettingsUiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RequestThemeAppearance(THEME_APPEARANCE_LIGHT);
        // The theme has to be in effect before the frame and page are built, because the page's
        // background is read from the current colours just below.
        UpdateThemeColours();
        // The slot moves the frame diagonally by 25 pixels a step: slot 2 puts it at (60, 380).
        const int slot = ScreenSlot(4);
        frame = new wxFrame(nullptr, wxID_ANY, "Settings", wxPoint(10 + 25 * slot, 330 + 25 * slot),
                            wxSize(520, 480));
        ApplyWindowTheme(frame);
        page = new wxPanel(frame);
        page->SetBackgroundColour(GetThemeColours().WindowBackground);
        page->SetSizer(new wxBoxSizer(wxVERTICAL));
    }
    void TearDown() override
    {
        // Destroy only queues a top-level window for deletion, which happens while events are
        // processed, hence the pump. The page and its controls go with the frame, so nothing else
        // is freed here.
        frame->Destroy();
        Pump(50);
        // Without this, a scale such as 1.5 would carry over into the next test.
        SetInterfaceFontScalePreview(0);
    }
    // Call it after the page has been filled. The pump gives the window time to be mapped and
    // painted before positions are read or the screen is captured.
    void ShowPage()
    {
        frame->Show();
        frame->Layout();
        Pump(200);
    }
    // Other window tests share the screen: the frame is raised before each
    // capture, and the capture is taken again (up to five times) until good() holds.
    wxImage Capture(const wxRect& rect, const std::function<bool(const wxImage&)>& good)
    {
        wxImage shot;
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            frame->Raise();
            Pump(150);
            shot = CaptureScreen(rect);
            if (good(shot))
                break;
        }
        // The last shot is returned even if good() refused it, so callers have to check the result
        // themselves.
        return shot;
    }

    wxFrame* frame = nullptr;
    wxPanel* page = nullptr;
};

// Pixels of the window on screen that differ clearly from the colour.
int InkPixels(const wxImage& shot, const wxRect& rect, const wxColour& background)
{
    int ink = 0;
    // GetBottom() and GetRight() are inclusive: a rectangle with y 10 and height 5 covers rows 10
    // to 14, and one of height 1 covers a single row.
    for (int y = rect.y; y < rect.GetBottom() + 1; ++y)
        for (int x = rect.x; x < rect.GetRight() + 1; ++x)
        {
            // A rectangle may reach past the shot; the part outside counts as no ink.
            if (x < 0 || y < 0 || x >= shot.GetWidth() || y >= shot.GetHeight())
                continue;
            // The three channel differences are summed, so faint smoothing around glyphs is left
            // out: on white, a grey of 215 gives 120 and is not ink, while 214 gives 123 and is.
            const int d = std::abs(shot.GetRed(x, y) - background.Red()) +
                          std::abs(shot.GetGreen(x, y) - background.Green()) +
                          std::abs(shot.GetBlue(x, y) - background.Blue());
            ink += d > 120;
        }
    return ink;
}
} // namespace

TEST_F(SettingsUiTest, CardsSpaceTheirFirstRowAndSeparateShownRows)
{
    FluentSettingsCard* plain = SettingsUi::AddCard(page, page->GetSizer(), wxString());
    FluentSettingsCard* titled = SettingsUi::AddCard(page, page->GetSizer(), "Appearance");
    EXPECT_EQ(page->GetSizer()->GetItem(plain)->GetBorder(), page->FromDIP(4))
        << "outer border without scale";
    // An untitled card starts empty and gets its top spacer with its first row; a titled one
    // already holds its heading.
    EXPECT_EQ(plain->GetSizer()->GetItemCount(), 0u);
    ASSERT_EQ(titled->GetSizer()->GetItemCount(), 1u);

    const SettingRow a = SettingsUi::AddRow(plain, page, "First");
    const SettingRow b = SettingsUi::AddRow(plain, page, "Second");
    FluentToggle* c = SettingsUi::AddToggle(plain, wxID_ANY, "Third");
    ASSERT_TRUE(plain->GetSizer()->GetItem(size_t(0))->IsSpacer());
    EXPECT_EQ(plain->GetSizer()->GetItem(size_t(0))->GetSize().y, SettingsUi::FromScaledDIP(plain, 8));
    SettingsUi::AddRow(titled, page, "Only");
    EXPECT_FALSE(titled->GetSizer()->GetItem(size_t(1))->IsSpacer()) << "a titled card gets no spacer";

    using Rows = std::vector<wxWindow*>;
    // Lines go between shown rows, so the toggle, being last, has none.
    EXPECT_EQ(plain->RowsWithSeparator(), (Rows{a.panel, b.panel}));
    c->Hide();
    plain->GetSizer()->Show(c, false);
    EXPECT_EQ(plain->RowsWithSeparator(), (Rows{a.panel})) << "the row above a hidden last row has no line";
    // A nested sizer counts as a shown row although it is no window: the second row is no longer
    // last and gets its line back, while the hidden toggle stays out of the list.
    auto* nested = new wxBoxSizer(wxHORIZONTAL);
    nested->Add(new wxStaticText(plain, wxID_ANY, "Nested"));
    plain->GetSizer()->Add(nested);
    EXPECT_EQ(plain->RowsWithSeparator(), (Rows{a.panel, b.panel}));

    // The lines are painted on the pixel below each row.
    ShowPage();
    const wxRect rowOnScreen(a.panel->GetScreenPosition(), a.panel->GetSize());
    // (The right half of it: other tests' small windows come and go near the screen's left edge.)
    const wxRect line(rowOnScreen.x + rowOnScreen.width / 2, rowOnScreen.GetBottom() + 1,
                      rowOnScreen.width / 2, 1);
    // More than half of the strip has to be in the border colour: for a row 400 pixels wide the
    // strip has 200 pixels and over 100 must match. The same test serves as retry condition and as
    // final verdict.
    auto lined = [&line](const wxImage& shot)
    { return CountPixels(shot, GetThemeColours().Border) > line.width / 2; };
    EXPECT_TRUE(lined(Capture(line, lined)));
}

TEST_F(SettingsUiTest, LengthsFollowTheFontScaleExceptTheCardsBorder)
{
    // Comes before the font is fetched and the controls are built, as both take their sizes from
    // the scale in force at that time.
    SetInterfaceFontScalePreview(1.5);
    page->SetFont(GetInterfaceFont());
    FluentSettingsCard* card = SettingsUi::AddCard(page, page->GetSizer(), wxString());
    const SettingRow row = SettingsUi::AddRow(card, page, "Tree row height");
    FluentComboBox* choice = SettingsUi::AddChoice(card, page, "Theme", wxArrayString(), "ThemeChoice");
    EXPECT_EQ(page->GetSizer()->GetItem(card)->GetBorder(), page->FromDIP(4));
    EXPECT_GE(row.panel->GetMinSize().y, SettingsUi::FromScaledDIP(card, 44));
    // The two functions take their arguments in opposite order, window first here and length first
    // in the global one.
    EXPECT_EQ(SettingsUi::FromScaledDIP(card, 44), FromScaledDIP(44, card));
    EXPECT_GE(choice->GetMinSize().x, SettingsUi::FromScaledDIP(card, 155));
    EXPECT_EQ(choice->GetName(), "ThemeChoice");
    EXPECT_EQ(choice->GetSelection(), wxNOT_FOUND) << "built without entries";

    FluentTextCtrl* number = SettingsUi::CreateNumberField(row.panel, wxID_ANY, "Backups", 99);
    // This width is fixed, hence the exact comparison; rows, choices and buttons may grow beyond
    // their minimum to fit their content.
    EXPECT_EQ(number->GetMinSize().x, SettingsUi::FromScaledDIP(row.panel, 72));
    wxButton* button = SettingsUi::CreateIconButton(row.panel, wxID_ANY, "Browse", FLUENT_FOLDER_16_REGULAR);
    EXPECT_GE(button->GetMinSize().y, SettingsUi::FromScaledDIP(button, 32));
    // No name was passed, so the button keeps the default one of wxWidgets.
    EXPECT_EQ(button->GetName(), "button");
}

TEST_F(SettingsUiTest, NumberFieldTakesDigitsOnly)
{
    FluentSettingsCard* card = SettingsUi::AddCard(page, page->GetSizer(), wxString());
    const SettingRow row = SettingsUi::AddRow(card, page, "Backups to keep");
    FluentTextCtrl* number =
        SettingsUi::CreateNumberField(row.panel, wxID_ANY, "Backups to keep", 500, "Backups");
    // CreateNumberField only makes the control as a child of the row's panel; placing it in the
    // row's sizer is left to the caller.
    row.sizer->Add(number);
    ShowPage();
    GtkKeyInput::Focus(number);
    // Refused characters are dropped one by one and the digits around them are kept, so the
    // letters, the minus and the space vanish and 123 remains.
    GtkKeyInput::Type(number->GetTextCtrl(), "a1-b2 3");
    EXPECT_EQ(number->GetTextCtrl()->GetValue(), "123");
    EXPECT_EQ(number->GetName(), "Backups");
}

TEST_F(SettingsUiTest, DescriptionsRewrapOnceAndMergeRelayouts)
{
    FluentSettingsCard* card = SettingsUi::AddCard(page, page->GetSizer(), wxString());
    const wxString long_ =
        "Keeps a copy of the note database in the backup folder every time the program closes.";
    const SettingRow row = SettingsUi::AddRow(card, page, "Backups", long_);
    std::vector<wxStaticText*> labels;
    for (wxWindow* child : row.panel->GetChildren())
        if (auto* label = dynamic_cast<wxStaticText*>(child))
            labels.push_back(label);
    ASSERT_EQ(labels.size(), 2u);
    // Children are listed in order of creation: the row's title comes first, its description
    // second.
    wxStaticText* description = labels[1];
    ShowPage();
    SettingsUi::PageLayout* layout = SettingsUi::PageLayout::For(page);
    EXPECT_EQ(layout, SettingsUi::PageLayout::For(page));

    // Sends a size event without resizing the window, so the width under test is the one in the
    // event. Handlers run before ProcessWindowEvent returns, so the next line can check their
    // effect.
    auto resize = [](wxWindow* window, int width)
    {
        wxSizeEvent event(wxSize(width, 20), window->GetId());
        event.SetEventObject(window);
        window->ProcessWindowEvent(event);
    };
    // Clears whatever showing the page has queued, so that the pending request checked below can
    // only come from the resize.
    layout->LayoutNow();
    Pump(50);
    resize(description, 90);
    const int lines = static_cast<int>(description->GetLabel().Freq('\n')) + 1;
    EXPECT_GE(lines, 3);
    EXPECT_EQ(description->GetLabelText().Freq('\n'), description->GetLabel().Freq('\n'));
    // The row's minimum height follows the wrapped text: three lines need three description lines,
    // one title line and the scaled 28 for the rest.
    EXPECT_EQ(row.panel->GetMinSize().y, lines * description->GetCharHeight() + row.panel->GetCharHeight() +
                                             SettingsUi::FromScaledDIP(row.panel, 28));
    EXPECT_TRUE(layout->IsPending());

    // The same width again, or width 0, changes nothing.
    const wxString wrapped = description->GetLabel();
    // A marker text: a handler that wrapped again would overwrite it.
    description->SetLabel("changed");
    resize(description, 90);
    resize(description, 0);
    EXPECT_EQ(description->GetLabel(), "changed");
    description->SetLabel(wrapped);

    // More re-wraps queue nothing more; a relayout now voids the queued one.
    resize(labels[0], 60);
    resize(description, 95);
    EXPECT_TRUE(layout->IsPending());
    layout->LayoutNow();
    EXPECT_FALSE(layout->IsPending());
    // Read after LayoutNow, so its own pass is included and an increase during the pump would mean
    // that the voided request still ran.
    const int passes = layout->PassCount();
    Pump(50);
    EXPECT_EQ(layout->PassCount(), passes) << "the voided request ran no pass";

    // A hidden page only marks itself.
    frame->Hide();
    // The width has to differ from the last one, 95, or the event would be ignored and the page
    // not marked.
    resize(description, 140);
    EXPECT_TRUE(layout->IsDirty());
    EXPECT_FALSE(layout->IsPending());
}

TEST_F(SettingsUiTest, AnotherClientObjectIsReplacedWithAnAssertion)
{
    page->SetClientObject(new wxStringClientData("other"));
    // Has to exist before For() is called, so that the assertion is recorded instead of being
    // reported in the usual way.
    AssertCapture asserts;
    SettingsUi::PageLayout* layout = SettingsUi::PageLayout::For(page);
    EXPECT_TRUE(asserts.Contains("!page->GetClientObject()"));
    // The layout lives in the page's client object slot, which owns what it holds; storing
    // something else there on a settings page would delete the layout.
    EXPECT_EQ(page->GetClientObject(), layout);
}

TEST_F(SettingsUiTest, PagesAtSmallAndLargeScaleShowEveryTextUnclipped)
{
    for (double scale : {0.75, 1.5})
    {
        SCOPED_TRACE(scale);
        SetInterfaceFontScalePreview(scale);
        // Both rounds use the same page, so the controls and sizer of the first scale are removed
        // before the second is built.
        page->DestroyChildren();
        page->SetSizer(new wxBoxSizer(wxVERTICAL));
        wxFont font = GetInterfaceFont();
        // Set on the page before its controls exist, so that they inherit a font a tenth larger
        // than the interface font.
        font.SetFractionalPointSize(font.GetFractionalPointSize() * 1.1);
        page->SetFont(font);
        FluentSettingsCard* card = SettingsUi::AddCard(page, page->GetSizer(), "Interface");
        wxArrayString themes;
        themes.Add("System");
        themes.Add("Dark");
        FluentComboBox* theme = SettingsUi::AddChoice(card, page, "Theme:", themes, "Theme",
                                                      "Colours of the windows, menus and controls.");
        theme->SetSelection(1);
        FluentToggle* toggle = SettingsUi::AddToggle(card, wxID_ANY, "Show note icons in the tree", "Icons");
        const SettingRow row = SettingsUi::AddRow(card, page, "Note name:");
        FluentTextCtrl* field = SettingsUi::CreateTextField(row.panel, wxID_ANY, "Note name");
        field->GetTextCtrl()->ChangeValue("Shopping list");
        row.sizer->Add(field, 0, wxALIGN_CENTER_VERTICAL);
        // A first guess at the height, as the number of description lines depends on the width the
        // labels really get.
        frame->SetClientSize(wxSize(390, page->GetSizer()->CalcMin().y + 20));
        ShowPage();
        // Descriptions re-wrap to their real width once shown; the page then fits again.
        SettingsUi::PageLayout::For(page)->LayoutNow();
        Pump(100);
        frame->SetClientSize(wxSize(390, page->GetSizer()->CalcMin().y + 20));
        SettingsUi::PageLayout::For(page)->LayoutNow();
        Pump(200);

        const ThemeColours& colours = GetThemeColours();
        const wxRect cardRect(card->GetScreenPosition(), card->GetSize());
        std::vector<wxWindow*> texts;
        for (wxWindow* child : card->GetChildren())
            for (wxWindow* grandChild : child->GetChildren())
                if (dynamic_cast<wxStaticText*>(grandChild))
                    texts.push_back(grandChild);
        // The card's heading is its direct child; the other three labels, two for the theme and
        // one for the note name, sit inside row panels. The switch's text is no label window and
        // is checked by area instead.
        for (wxWindow* child : card->GetChildren())
            if (dynamic_cast<wxStaticText*>(child))
                texts.push_back(child);
        ASSERT_EQ(texts.size(), 4u);
        const wxRect toggleRect(toggle->GetScreenPosition() - cardRect.GetPosition(), toggle->GetSize());
        const wxRect track = toggle->GetTrackRect();
        const int gap = FromScaledDIP(16, toggle);
        // The track's position is relative to the switch. With the switch at x 12, the track at
        // 300 and a gap of 16, the text area covers 12 to 295 and the gap 296 to 310; pixel 311,
        // next to the track, is left out.
        const wxRect toggleText(toggleRect.x, toggleRect.y, track.x - gap, toggleRect.height);
        const wxRect toggleGap(toggleRect.x + track.x - gap, toggleRect.y, gap - 1, toggleRect.height);

        // Every text shows ink, none is cut at its lower edge (glyphs cut by the
        // label's edge leave ink on its last row of pixels), the switch's label
        // stays left of its track.
        auto check = [&](const wxImage& shot, bool report)
        {
            // Without report it only judges a shot, so a poor capture leads to a retry and not to
            // a failure; with report it states each expectation on the final shot.
            bool good = true;
            for (wxWindow* text : texts)
            {
                SCOPED_TRACE(static_cast<wxStaticText*>(text)->GetLabel().utf8_string());
                const wxRect rect(text->GetScreenPosition() - cardRect.GetPosition(), text->GetSize());
                const int ink = InkPixels(shot, rect, colours.SurfaceBackground);
                const int cut = InkPixels(shot, wxRect(rect.x, rect.GetBottom(), rect.width, 1),
                                          colours.SurfaceBackground);
                good = good && ink > 10 && cut == 0;
                if (report)
                {
                    EXPECT_TRUE(wxRect(card->GetClientSize()).Contains(rect));
                    EXPECT_GE(rect.height, text->GetBestSize().y) << "lower than its lines";
                    EXPECT_GT(ink, 10);
                    EXPECT_EQ(cut, 0);
                }
            }
            const int labelInk = InkPixels(shot, toggleText, colours.SurfaceBackground);
            const int gapInk = InkPixels(shot, toggleGap, colours.SurfaceBackground);
            good = good && labelInk > 10 && gapInk == 0;
            if (report)
            {
                EXPECT_GT(labelInk, 10);
                EXPECT_EQ(gapInk, 0);
            }
            return good;
        };
        check(Capture(cardRect, [&check](const wxImage& shot) { return check(shot, false); }), true);
        EXPECT_GE(theme->GetSize().x, theme->GetMinSize().x);
        EXPECT_GE(field->GetSize().y, field->GetTextCtrl()->GetBestSize().y);
        frame->Hide();
    }
}
