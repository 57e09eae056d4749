/*
 * Drives the Fluent controls inside a real frame, with GTK key input and with wx events sent
 * straight to a control. Command events rise from the controls to the frame, which logs them as
 * texts, so a test can check which events came, from which id and in what order. Each test gets a
 * new frame in the light theme. Tests that change the theme or the font scale put it back, because
 * both are shared beyond the frame.
 */
#include "appearance/InterfaceScale.h"
#include "gui/AppearanceTestSupport.h"
#include "gui/GtkKeyInput.h"
#include "ui/appearance/FluentIcons.h"
#include "ui/appearance/InterfaceFont.h"
#include "ui/appearance/ThemeColours.h"
#include "ui/controls/FluentComboBox.h"
#include "ui/controls/FluentIconButton.h"
#include "ui/controls/FluentSearchBox.h"
#include "ui/controls/FluentTextCtrl.h"
#include "ui/controls/FluentToggle.h"
#include "ui/platform/GtkAccessibility.h"

#include <gtest/gtest.h>
#include <vector>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/srchctrl.h>
#include <wx/vlbox.h>

using namespace AppearanceTest;

namespace
{
enum
{
    ID_TEXT = 101,
    ID_SEARCH,
    ID_BUTTON,
    ID_TOGGLE,
    ID_COMBO,
};

// Records the events that reach the frame, as "type:id" texts in order.
class ControlsFrame : public wxFrame
{
public:
    // The controls are created in the order in which Tab is expected to visit them, so the
    // keyboard test depends on the order of these lines.
    explicit ControlsFrame(const wxPoint& position)
        : wxFrame(nullptr, wxID_ANY, "Controls", position, wxSize(360, 400))
    {
        panel = new wxPanel(this);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        text = new FluentTextCtrl(panel, ID_TEXT, "Note name", wxTE_PROCESS_ENTER);
        search = new FluentSearchBox(panel, ID_SEARCH, "Search all notes", true, wxTE_PROCESS_ENTER);
        button = new FluentIconButton(
            panel, ID_BUTTON, FluentIcons::Get(FLUENT_ADD_16_REGULAR, *wxBLACK, wxSize(16, 16)), "Add");
        toggle = new FluentToggle(panel, ID_TOGGLE, "Show note icons");
        wxArrayString choices;
        for (const char* name : {"English", "French", "German", "Greek", "Italian"})
            choices.Add(name);
        combo = new FluentComboBox(panel, ID_COMBO, choices);
        for (wxWindow* window : std::vector<wxWindow*>{text, search, button, toggle, combo})
            sizer->Add(window, 0, wxEXPAND | wxALL, 4);
        panel->SetSizer(sizer);

        // Makes one handler for each event type. The type is kept as a bare pointer, which stays
        // valid because string literals are passed.
        auto record = [this](const char* type)
        {
            return [this, type](wxCommandEvent& event)
            {
                events.push_back(wxString::Format("%s:%d", type, event.GetId()));
                // Only the switch and the combo box add to the values: the new state as 0 or 1, or
                // the index of the chosen entry.
                if (event.GetEventType() == wxEVT_CHECKBOX || event.GetEventType() == wxEVT_COMBOBOX)
                    values.push_back(event.GetInt());
                // Recording must not use the event up, so other handlers still get it.
                event.Skip();
            };
        };
        Bind(wxEVT_TEXT, record("text"));
        Bind(wxEVT_TEXT_ENTER, record("enter"));
        Bind(wxEVT_SEARCH, record("search"));
        Bind(wxEVT_SEARCH_CANCEL, record("cancel"));
        Bind(wxEVT_BUTTON, record("button"));
        Bind(wxEVT_CHECKBOX, record("toggle"));
        Bind(wxEVT_COMBOBOX, record("combo"));
    }

    // Tells only that the entry came at least once. Tests that care about order or number compare
    // the whole list.
    bool Saw(const wxString& entry) const
    {
        return std::find(events.begin(), events.end(), entry) != events.end();
    }

    // The windows belong to their wx parents and go away with the frame; these pointers are not to
    // be deleted.
    wxPanel* panel;
    FluentTextCtrl* text;
    FluentSearchBox* search;
    FluentIconButton* button;
    FluentToggle* toggle;
    FluentComboBox* combo;
    std::vector<wxString> events;
    std::vector<int> values;
};

class FluentControlsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The theme is fixed before the frame exists, so the controls are built with the light
        // colours whatever the desktop uses.
        RequestThemeAppearance(THEME_APPEARANCE_LIGHT);
        UpdateThemeColours();
        const int slot = ScreenSlot(4);
        // No screenshots here: the frames keep off the visible screen, out of the
        // way of the window tests that take them.
        frame = new ControlsFrame(wxPoint(1300 + 40 * slot, 40 + 60 * slot));
        frame->Show();
        frame->Layout();
        Pump(200);
    }
    void TearDown() override
    {
        // Destroy may delete the frame only later, so the loop is pumped to let that happen before
        // the next test.
        frame->Destroy();
        Pump(50);
    }

    ControlsFrame* frame = nullptr;
};
} // namespace

TEST_F(FluentControlsTest, TextFieldEventsCarryTheEditorsIdAndKeepNativeEditing)
{
    // The field is a composite: the given id goes to the inner editor, whose events carry it,
    // while the outer window has an id of its own.
    wxTextCtrl* editor = frame->text->GetTextCtrl();
    EXPECT_EQ(editor->GetId(), ID_TEXT);
    EXPECT_NE(frame->text->GetId(), ID_TEXT);
    EXPECT_EQ(GtkAccessibility::GetAccessibleName(editor), "Note name");

    GtkKeyInput::Focus(frame->text);
    GtkKeyInput::Type(editor, "ab");
    GtkKeyInput::Press(editor, GDK_KEY_Return);
    EXPECT_EQ(editor->GetValue(), "ab");
    EXPECT_TRUE(frame->Saw(wxString::Format("text:%d", ID_TEXT)));
    EXPECT_TRUE(frame->Saw(wxString::Format("enter:%d", ID_TEXT)));

    // The native entry keeps its selection and clipboard.
    editor->SelectAll();
    editor->Copy();
    // Moving the caret drops the selection. Otherwise the paste would replace the selected "ab"
    // and the value would stay "ab".
    editor->SetInsertionPointEnd();
    editor->Paste();
    EXPECT_EQ(editor->GetValue(), "abab");

    // A click on the field's margin puts the caret in the editor.
    GtkKeyInput::Focus(frame->button);
    // The focus was moved to another control first, so finding it in the editor afterwards is the
    // work of this click. The event goes to the outer field, not to the editor.
    wxMouseEvent click(wxEVT_LEFT_DOWN);
    click.SetEventObject(frame->text);
    frame->text->ProcessWindowEvent(click);
    GtkKeyInput::Activate(frame);
    EXPECT_EQ(wxWindow::FindFocus(), editor);
}

TEST_F(FluentControlsTest, TextFieldButtonsFollowTheVisibilityRule)
{
    // Counts calls of the virtual hook, which shows changes that send no wx event.
    struct Counter : FluentTextCtrl
    {
        using FluentTextCtrl::FluentTextCtrl;
        void OnTextChanged() override { ++changes; }
        int changes = 0;
    };
    auto* field = new Counter(frame->panel, wxID_ANY, "Folder");
    field->SetSize(200, 32);
    field->GetTextCtrl()->ChangeValue("x");
    EXPECT_EQ(field->changes, 1) << "ChangeValue sends no event but tells the field";

    int clicks = 0;
    const wxBitmapBundle icon = FluentIcons::Get(FLUENT_FOLDER_16_REGULAR, *wxBLACK, wxSize(16, 16));
    field->SetTrailingButton(icon, "Browse", [&clicks] { ++clicks; });
    EXPECT_TRUE(field->GetTrailingButton()->IsShown());
    const int editorWidthWithButton = field->GetTextCtrl()->GetSize().x;
    field->ShowTrailingButton(false);
    EXPECT_FALSE(field->GetTrailingButton()->IsShown());
    EXPECT_EQ(field->GetTextCtrl()->GetSize().x, editorWidthWithButton)
        << "the inset stays while an icon is set";

    // An icon without an action is a plain picture; no button.
    field->SetLeadingButton(icon, "Folder", {});
    EXPECT_FALSE(field->GetLeadingButton()->IsShown());
    // The picture keeps its 36 DIP of room on the left even though no button is shown for it.
    EXPECT_EQ(field->GetTextCtrl()->GetPosition().x, field->FromDIP(36));

    // Hiding the focused button gives the focus to the editor. (Other tests
    // may take the screen's focus: the frame is told it holds it.)
    field->ShowTrailingButton(true);
    GtkKeyInput::Focus(field->GetTrailingButton());
    ASSERT_TRUE(field->GetTrailingButton()->HasFocus());
    field->ShowTrailingButton(false);
    GtkKeyInput::Activate(frame);
    EXPECT_EQ(wxWindow::FindFocus(), field->GetTextCtrl());

    // The event is handed straight to the button, past the toolkit that would not let a hidden
    // button be clicked. So the count of 0 tests the field's own check, and the same event acts
    // once the button is shown again.
    wxCommandEvent press(wxEVT_BUTTON, field->GetTrailingButton()->GetId());
    press.SetEventObject(field->GetTrailingButton());
    field->GetTrailingButton()->ProcessWindowEvent(press);
    EXPECT_EQ(clicks, 0) << "a hidden button does not act";
    field->ShowTrailingButton(true);
    field->GetTrailingButton()->ProcessWindowEvent(press);
    EXPECT_EQ(clicks, 1);
}

TEST_F(FluentControlsTest, SearchBoxSearchesAndClears)
{
    FluentSearchBox* search = frame->search;
    wxTextCtrl* editor = search->GetTextCtrl();
    EXPECT_FALSE(search->GetTrailingButton()->IsShown());
    GtkKeyInput::Focus(search);
    GtkKeyInput::Type(editor, "q");
    EXPECT_TRUE(search->GetTrailingButton()->IsShown());
    // ChangeValue sends no text event, yet the clear button must follow the text: hidden when
    // empty, shown otherwise.
    editor->ChangeValue("");
    EXPECT_FALSE(search->GetTrailingButton()->IsShown());
    editor->ChangeValue("query");
    EXPECT_TRUE(search->GetTrailingButton()->IsShown());

    // Drops the text event of the typed "q", because the whole list is compared below.
    frame->events.clear();
    GtkKeyInput::Press(editor, GDK_KEY_Return);
    FluentIconButton* magnifier = search->GetLeadingButton();
    wxCommandEvent press(wxEVT_BUTTON, magnifier->GetId());
    press.SetEventObject(magnifier);
    magnifier->ProcessWindowEvent(press);
    const std::vector<wxString> searched = {wxString::Format("enter:%d", ID_SEARCH),
                                            wxString::Format("search:%d", ID_SEARCH)};
    // Enter in the editor and a click on the magnifier arrive as two different events. The exact
    // comparison also shows that the magnifier's own button event does not reach the frame.
    EXPECT_EQ(frame->events, searched);

    frame->events.clear();
    FluentIconButton* clear = search->GetTrailingButton();
    wxCommandEvent clearClick(wxEVT_BUTTON, clear->GetId());
    clearClick.SetEventObject(clear);
    clear->ProcessWindowEvent(clearClick);
    GtkKeyInput::Activate(frame);
    const std::vector<wxString> cleared = {wxString::Format("text:%d", ID_SEARCH),
                                           wxString::Format("cancel:%d", ID_SEARCH)};
    // Clearing reports the changed text first and the cancel after it, both with the editor's id.
    EXPECT_EQ(frame->events, cleared);
    EXPECT_TRUE(editor->IsEmpty());
    EXPECT_FALSE(clear->IsShown());
    EXPECT_EQ(wxWindow::FindFocus(), editor);

    // A new theme recolours the icons through ApplyStyle.
    RequestThemeAppearance(THEME_APPEARANCE_DARK);
    UpdateThemeColours();
    const ThemeColours& dark = GetThemeColours();
    search->ApplyStyle(search->GetFont(), dark.ControlBackground, dark.Text);
    // A lightness of 100 would leave the colour as it is, so 75 expects icons somewhat darker than
    // the dark theme's text colour.
    EXPECT_EQ(search->GetIconColour(), dark.Text.ChangeLightness(75));
    RequestThemeAppearance(THEME_APPEARANCE_LIGHT);
    UpdateThemeColours();
}

TEST_F(FluentControlsTest, IconButtonAndToggleAnswerKeysAndClicks)
{
    FluentIconButton* button = frame->button;
    EXPECT_EQ(GtkAccessibility::GetAccessibleName(button), "Add");
    GtkKeyInput::Focus(button);
    GtkKeyInput::Press(button, GDK_KEY_Return);
    GtkKeyInput::Press(button, GDK_KEY_KP_Enter);
    // The main Enter key and the one on the keypad must each press the button once.
    EXPECT_EQ(
        std::count(frame->events.begin(), frame->events.end(), wxString::Format("button:%d", ID_BUTTON)), 2);
    button->Disable();
    frame->events.clear();
    // A disabled GTK widget gets no real key input, so the event is built by hand to reach the
    // button's handler.
    wxKeyEvent enter(wxEVT_KEY_DOWN);
    enter.m_keyCode = WXK_RETURN;
    button->ProcessWindowEvent(enter);
    EXPECT_TRUE(frame->events.empty()) << "a disabled button does nothing";
    EXPECT_EQ(button->GetFillColour(), button->GetBackgroundColour());
    button->Enable();

    FluentToggle* toggle = frame->toggle;
    toggle->SetValue(true);
    EXPECT_TRUE(frame->events.empty()) << "SetValue sends no event";
    // Two pixels in from the track's corner. Press and release both happen there, which makes a
    // full click on the switch.
    const wxPoint inside(toggle->GetTrackRect().GetPosition() + wxPoint(2, 2));
    wxMouseEvent down(wxEVT_LEFT_DOWN);
    down.SetPosition(inside);
    toggle->ProcessWindowEvent(down);
    wxMouseEvent up(wxEVT_LEFT_UP);
    up.SetPosition(inside);
    toggle->ProcessWindowEvent(up);
    EXPECT_FALSE(toggle->GetValue());
    // SetValue(true) above added nothing, so the single 0 comes from the click that turned the
    // switch off.
    ASSERT_EQ(frame->values, std::vector<int>{0});
    EXPECT_EQ(frame->events, std::vector<wxString>{wxString::Format("toggle:%d", ID_TOGGLE)});
}

TEST_F(FluentControlsTest, ToggleGeometryGrowsWithTheFontScale)
{
    int widthAtOne = 0;
    // The scale 1.0 must come first, because the others are compared with its width. If 44 DIP are
    // 44 pixels, 1.5 gives 66 and 0.75 gives 33; one pixel of rounding is allowed.
    for (double scale : {1.0, 1.5, 0.75})
    {
        SetInterfaceFontScalePreview(scale);
        auto* toggle = new FluentToggle(frame->panel, wxID_ANY, wxString());
        toggle->SetSize(toggle->GetBestSize());
        const wxRect track = toggle->GetTrackRect();
        EXPECT_EQ(track.width, FromScaledDIP(44, toggle));
        EXPECT_EQ(track.height, FromScaledDIP(24, toggle));
        // GetRight is the last column inside the track, hence the extra - 1 to get the free pixels
        // to its right.
        EXPECT_EQ(toggle->GetClientSize().x - track.GetRight() - 1, FromScaledDIP(4, toggle) + 1);
        EXPECT_EQ(toggle->GetBestSize().x, FromScaledDIP(72, toggle)) << "an empty label";
        if (scale == 1.0)
            widthAtOne = track.width;
        else
            EXPECT_NEAR(track.width, widthAtOne * scale, 1.0);
        toggle->Destroy();
    }
    // The preview scale belongs to no window and would last beyond this test, so it is reset here.
    SetInterfaceFontScalePreview(0);
}

TEST_F(FluentControlsTest, KeyboardOnlyUseOfEveryControl)
{
    GtkKeyInput::Focus(frame->text);
    wxTextCtrl* text = frame->text->GetTextCtrl();
    ASSERT_EQ(wxWindow::FindFocus(), text);
    GtkKeyInput::Type(text, "hi");
    EXPECT_EQ(text->GetValue(), "hi");

    // Tab order: text editor, magnifier, search editor, (clear button), icon button, switch, combo box.
    GtkKeyInput::Tab(text);
    EXPECT_EQ(wxWindow::FindFocus(), frame->search->GetLeadingButton());
    GtkKeyInput::Tab(text);
    EXPECT_EQ(wxWindow::FindFocus(), frame->search->GetTextCtrl());
    // The letter makes the clear button appear, which adds a stop to the tab order right after the
    // search editor.
    GtkKeyInput::Type(text, "x");
    Pump(50);
    EXPECT_EQ(frame->search->GetTextCtrl()->GetValue(), "x");
    GtkKeyInput::Tab(text);
    EXPECT_EQ(wxWindow::FindFocus(), frame->search->GetTrailingButton());
    GtkKeyInput::Tab(text);
    ASSERT_EQ(wxWindow::FindFocus(), frame->button);
    GtkKeyInput::Press(text, GDK_KEY_space);
    EXPECT_TRUE(frame->Saw(wxString::Format("button:%d", ID_BUTTON)));
    GtkKeyInput::Tab(text);
    ASSERT_EQ(wxWindow::FindFocus(), frame->toggle);
    GtkKeyInput::Press(text, GDK_KEY_space);
    EXPECT_TRUE(frame->toggle->GetValue());
    GtkKeyInput::Tab(text);
    ASSERT_EQ(wxWindow::FindFocus(), frame->combo);
    GtkKeyInput::Press(text, GDK_KEY_Down);
    Pump(50);
    // The list is closed here: Down moves the choice from 0 to 1 and reports it at once.
    EXPECT_EQ(frame->combo->GetSelection(), 1);
    EXPECT_TRUE(frame->Saw(wxString::Format("combo:%d", ID_COMBO)));
    // Out again, backwards, to the switch.
    GtkKeyInput::Tab(text, true);
    EXPECT_EQ(wxWindow::FindFocus(), frame->toggle);
}

TEST_F(FluentControlsTest, ComboListOpensFindsTypedEntryAndClosesWithEscape)
{
    FluentComboBox* combo = frame->combo;
    EXPECT_EQ(combo->GetSelection(), 0);
    GtkKeyInput::Focus(combo);
    GtkKeyInput::Press(combo, GDK_KEY_Down, GDK_MOD1_MASK);
    Pump(100);
    ASSERT_TRUE(combo->IsPopupShown());
    // The open list has a selection of its own, apart from the combo box's choice, so both can be
    // checked separately.
    auto* list = dynamic_cast<wxVListBox*>(combo->GetPopupControl()->GetControl());
    ASSERT_NE(list, nullptr);

    // The second letter decides between the entries with G: "ge" is German at index 2, "gr" would
    // be Greek at index 3.
    GtkKeyInput::Type(combo, "ge");
    EXPECT_EQ(list->GetSelection(), 2) << "German";
    GtkKeyInput::Press(combo, GDK_KEY_Escape);
    Pump(100);
    EXPECT_FALSE(combo->IsPopupShown());
    // The list had moved to 2, but closing it with Escape must neither take that over nor send an
    // event.
    EXPECT_EQ(combo->GetSelection(), 0) << "Esc keeps the old choice";
    EXPECT_FALSE(frame->Saw(wxString::Format("combo:%d", ID_COMBO)));

    GtkKeyInput::Press(combo, GDK_KEY_F4);
    Pump(100);
    ASSERT_TRUE(combo->IsPopupShown());
    GtkKeyInput::Type(combo, "it");
    GtkKeyInput::Press(combo, GDK_KEY_Return);
    Pump(100);
    EXPECT_FALSE(combo->IsPopupShown());
    EXPECT_EQ(combo->GetSelection(), 4);
    // Italian is entry 4. A value of 2 here would mean that the search given up with Escape had
    // been reported too.
    EXPECT_EQ(frame->values, std::vector<int>{4}) << "exactly one selection event";
}
