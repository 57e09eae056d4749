/*
 * Drives the theme manager and theme editor, partly as plain objects and partly inside their real
 * modal loops. A modal call blocks, so each test first arms WhenModal, whose timer fires within
 * the dialog's own loop, finds the dialog and runs the steps there; an editor opened from the
 * manager needs a second one armed inside the first. Message boxes are replaced by a function that
 * records the text and returns the fixture's answer. ShowThemeManager changes the caller's theme
 * list and reports the chosen id, and the test itself saves and reloads the list to check the
 * round trip.
 */
#include "gui/AppearanceTestSupport.h"
#include "support/TestSupport.h"
#include "ui/appearance/ThemeColours.h"
#include "ui/appearance/UserThemes.h"
#include "ui/dialogs/ThemeEditing.h"
#include "ui/dialogs/ThemeEditorDialog.h"
#include "ui/dialogs/ThemeManagerDialog.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <wx/app.h>
#include <wx/clrpicker.h>
#include <wx/eventfilter.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

using namespace AppearanceTest;

namespace
{
// The originals equal the current colours, so a reset in the editor leads back to the built-in set
// for the given flag.
UserTheme MakeTheme(const wxString& id, const wxString& name, bool dark)
{
    UserTheme theme;
    theme.id = id;
    theme.name = name;
    theme.colours = GetDefaultThemeColours(dark);
    theme.originalColours = theme.colours;
    return theme;
}

// Looks only at top-level windows and skips a dialog that exists but is not yet modal, because the
// steps may end its modal loop. Returns null when there is none.
template <class T> T* FindModal()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<T*>(window))
            if (dialog->IsModal())
                return dialog;
    return nullptr;
}

// Calls the steps inside the modal loop of the next dialog of type T.
template <class T> void WhenModal(std::function<void(T*)> steps)
{
    // The timer is on the heap because it has to outlive this call, which returns before the
    // dialog is opened.
    auto* timer = new wxTimer;
    // The handler is a const lambda, so the count lives behind a shared pointer where successive
    // ticks can raise it.
    auto tries = std::make_shared<int>(0);
    timer->Bind(wxEVT_TIMER,
                [timer, steps, tries](wxTimerEvent&)
                {
                    T* dialog = FindModal<T>();
                    // With a 20 ms tick, 3000 tries last 60 seconds. After that the timer stops
                    // and the steps are never run.
                    if (!dialog && ++*tries < 3000) // a minute
                        return;
                    // Stopped before the steps run: they may open a second modal loop, in which a
                    // running timer would fire again and repeat them.
                    timer->Stop();
                    wxTheApp->CallAfter([timer] { delete timer; });
                    if (dialog)
                        steps(dialog);
                });
    timer->Start(20);
}

// Sends the button event straight to the dialog. ProcessEvent returns after the handler has run,
// so its effects, such as a recorded message, can be checked on the next line.
void Press(wxDialog* dialog, int id)
{
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(dialog->FindWindow(id));
    dialog->GetEventHandler()->ProcessEvent(click);
}

// Moves the theme dialogs off the visible screen as they are realised, before
// they first appear, out of the way of window tests that take screenshots or
// rest the pointer.
class OffScreenDialogs : public wxEventFilter
{
public:
    // The filter sees the events of the whole program while the object exists, and has to be
    // removed before it is destroyed.
    OffScreenDialogs() { wxEvtHandler::AddFilter(this); }
    ~OffScreenDialogs() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent& event) override
    {
        // The event may come from a child control, so the move is applied to its top-level window,
        // and only if that is one of the two theme dialogs. An x of 1300 satisfies the tests'
        // check for at least 1280.
        if (event.GetEventType() == wxEVT_CREATE)
            if (auto* window = dynamic_cast<wxWindow*>(event.GetEventObject()))
                if (wxWindow* top = wxGetTopLevelParent(window))
                    if (dynamic_cast<ThemeManager*>(top) || dynamic_cast<ThemeEditor*>(top))
                        top->Move(1300, 0);
        // Event_Skip lets normal handling continue, so the filter only observes.
        return Event_Skip;
    }
};

// Answers the dialogs' questions without showing a message box. The off-screen filter is a member,
// so it is in place before any test body creates a dialog.
class ThemeDialogsTest : public ::testing::Test
{
protected:
    OffScreenDialogs offScreen;

    void SetUp() override
    {
        // The function captures this fixture, so TearDown has to put the previous one back before
        // the fixture is destroyed.
        m_previous = SetThemeMessageFunction(
            [this](wxWindow*, const wxString& text, const wxString&, long)
            {
                messages.push_back(text);
                return answer;
            });
    }
    void TearDown() override { SetThemeMessageFunction(m_previous); }

    std::vector<wxString> messages;
    // Read anew at each question, so a test can change it between two steps of the same dialog.
    int answer = wxYES;

private:
    ThemeMessageFunction m_previous;
};
} // namespace

TEST(ThemeEditingTest, IdsNamesAndNameChecks)
{
    // The lowest free number is used: with theme1 and theme3 taken, the next id is theme2.
    EXPECT_EQ(MakeUniqueThemeId({}), "theme1");
    EXPECT_EQ(MakeUniqueThemeId({MakeTheme("theme1", "A", false), MakeTheme("theme3", "B", false)}),
              "theme2");
    EXPECT_EQ(MakeNewThemeName({}), "New theme");
    // Names are compared without regard to case, so "new theme 2" blocks "New theme 2" and the
    // next try is 3.
    EXPECT_EQ(MakeNewThemeName(
                  {MakeTheme("theme1", "New theme", false), MakeTheme("theme2", "new theme 2", false)}),
              "New theme 3");

    const std::vector<UserTheme> themes = {MakeTheme("theme1", "Ocean", false),
                                           MakeTheme("theme2", "Night", true)};
    // One name check: the typed name, the id of the theme being edited and the expected message,
    // empty if the name is accepted. Spaces at the ends and letter case are ignored. A theme may
    // keep its own name, so "Ocean" passes for theme1 while "NIGHT", held by theme2, does not. The
    // id theme9 is in no list and stands for a new theme.
    struct Case
    {
        const char* name;
        const char* id;
        const char* refusal;
    };
    const Case cases[] = {
        {"   ", "theme1", "Enter a name for the theme."},
        {"dark", "theme1", "Choose a name different from the built-in themes."},
        {"  Light ", "theme1", "Choose a name different from the built-in themes."},
        {"SYSTEM", "theme1", "Choose a name different from the built-in themes."},
        {"Ocean", "theme1", ""},
        {"NIGHT", "theme1", "A theme with this name already exists."},
        {" Forest ", "theme9", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckThemeName(c.name, c.id, themes), c.refusal) << c.name;
}

TEST(ThemeEditingTest, WeakContrastIsStrictlyBelowTheMinimum)
{
    for (bool dark : {false, true})
        EXPECT_FALSE(HasWeakContrast(GetDefaultThemeColours(dark))) << dark;
    ThemeColours colours = GetDefaultThemeColours(false);
    colours.Text = *wxWHITE;
    colours.ControlBackground = *wxWHITE;
    EXPECT_TRUE(HasWeakContrast(colours));
    // Starts again from the built-in set so that only the navigation pair, now at a ratio of 1.0,
    // can cause the warning.
    colours = GetDefaultThemeColours(false);
    colours.NavigationSelectionText = colours.NavigationSelection;
    EXPECT_TRUE(HasWeakContrast(colours));
}

TEST_F(ThemeDialogsTest, ManagerSelectsTheEntryOfTheIdOrTheAppearance)
{
    const std::vector<UserTheme> themes = {MakeTheme("theme1", "Ocean", false),
                                           MakeTheme("theme2", "Night", true)};
    struct Case
    {
        int appearance;
        const char* id;
        int entry;
    };
    // Entries 0 to 2 are the built-in appearances and user themes start at 3, so theme2, at index
    // 1, is entry 4. An id that is not in the list falls back to the appearance, and an appearance
    // out of range is brought to the nearest end: 7 gives 2 and -1 gives 0.
    for (const Case& c : {Case{2, "theme9", 2}, Case{0, "theme2", 4}, Case{7, "", 2}, Case{-1, "", 0}})
    {
        ThemeManager manager(nullptr, themes, c.appearance, c.id);
        EXPECT_EQ(manager.GetList()->GetSelection(), c.entry) << c.appearance << " " << c.id;
        EXPECT_EQ(manager.SelectedUserThemeIndex(), c.entry >= 3 ? c.entry - 3 : -1);
    }
}

TEST_F(ThemeDialogsTest, EditorWarnsResetsAndKeepsColoursOnAppearanceChange)
{
    const std::vector<UserTheme> themes = {MakeTheme("theme1", "Ocean", false)};
    ThemeEditor editor(nullptr, themes[0], &themes);
    EXPECT_EQ(editor.GetWarningText(), "");
    // Positions in the role table: 3 is Text and 2 is ControlBackground.
    const size_t text = 3;
    const size_t control = 2;
    editor.SetRoleColour(text, *wxWHITE);
    editor.SetRoleColour(control, *wxWHITE);
    EXPECT_EQ(editor.GetWarningText(), "Text and background may be hard to distinguish.");
    EXPECT_EQ(editor.GetPicker(text)->GetColour(), *wxWHITE);

    const ThemeColours before = editor.GetTheme().colours;
    editor.SetDark(true);
    EXPECT_TRUE(editor.GetTheme().colours.dark);
    EXPECT_EQ(editor.GetTheme().colours.Text, before.Text) << "the appearance changes no colour";

    editor.ResetRole(text);
    // A reset goes back to the colours the theme brought into the editor, not to a set chosen by
    // the dark flag just changed.
    EXPECT_EQ(editor.GetTheme().colours.Text, themes[0].colours.Text);
    EXPECT_EQ(editor.GetTheme().colours.ControlBackground, *wxWHITE) << "only that colour";
    editor.ResetAll();
    EXPECT_EQ(editor.GetTheme().colours.ControlBackground, themes[0].colours.ControlBackground);
    // Resetting everything also restores the dark flag, which SetDark had turned on.
    EXPECT_FALSE(editor.GetTheme().colours.dark);
    EXPECT_EQ(editor.GetWarningText(), "");
}

TEST_F(ThemeDialogsTest, CreateEditDuplicateAndDeleteRoundTripThroughTheConfiguration)
{
    TestSupport::ScopedMemoryConfig config;
    SaveUserThemes(*config, {MakeTheme("theme1", "Ocean", false), MakeTheme("theme2", "Night", true)});
    std::vector<UserTheme> themes = LoadUserThemes(*config);
    ASSERT_EQ(themes.size(), 2u);
    wxString id;
    bool selectionChanged = false;
    bool applyNow = false;

    // Create from "Dark": the editor's refusal keeps it open, a good name saves and ends both.
    WhenModal<ThemeManager>(
        [this](ThemeManager* manager)
        {
            // Entry 2 is the built-in dark appearance, which the new theme copies.
            manager->GetList()->SetSelection(2);
            EXPECT_GE(manager->GetScreenPosition().x, 1280) << "kept off the visible screen";
            WhenModal<ThemeEditor>(
                [this](ThemeEditor* editor)
                {
                    EXPECT_GE(editor->GetScreenPosition().x, 1280);
                    auto* name = dynamic_cast<wxTextCtrl*>(editor->FindWindow("ThemeName"));
                    EXPECT_EQ(name->GetValue(), "New theme");
                    // Differs only in case from the stored "Night", so OK must be refused. The
                    // whole message list is compared below, which also shows that there was
                    // exactly one message.
                    name->SetValue("night");
                    Press(editor, wxID_OK);
                    EXPECT_EQ(messages, std::vector<wxString>{"A theme with this name already exists."});
                    EXPECT_TRUE(editor->IsModal());
                    name->SetValue("Forest");
                    // Role 5 is the accent.
                    editor->SetRoleColour(5, wxColour(0, 90, 40));
                    Press(editor, wxID_OK);
                });
            // Blocks until the editor closes, so the editor's steps have to be armed before it.
            // The same holds for ShowThemeManager and the manager's steps.
            manager->OnCreate();
        });
    ASSERT_TRUE(ShowThemeManager(nullptr, themes, 0, "theme1", id, selectionChanged, applyNow));
    // theme1 and theme2 are taken. The new theme becomes the chosen one in place of theme1, hence
    // a changed selection.
    EXPECT_EQ(id, "theme3");
    EXPECT_TRUE(selectionChanged);
    EXPECT_TRUE(applyNow);
    SaveUserThemes(*config, themes);
    themes = LoadUserThemes(*config);
    ASSERT_EQ(themes.size(), 3u);
    EXPECT_EQ(themes[2].name, "Forest");
    EXPECT_TRUE(themes[2].colours.dark);
    EXPECT_EQ(themes[2].colours.Accent, wxColour(0, 90, 40));

    // Edit "Ocean", rename it.
    WhenModal<ThemeManager>(
        [](ThemeManager* manager)
        {
            manager->GetList()->SetSelection(3);
            WhenModal<ThemeEditor>(
                [](ThemeEditor* editor)
                {
                    dynamic_cast<wxTextCtrl*>(editor->FindWindow("ThemeName"))->SetValue(" Sea ");
                    Press(editor, wxID_OK);
                });
            manager->OnEdit();
        });
    ASSERT_TRUE(ShowThemeManager(nullptr, themes, 0, "theme3", id, selectionChanged, applyNow));
    // The call started with theme3 in use; accepting an edit makes the edited theme the chosen
    // one.
    EXPECT_EQ(id, "theme1");
    SaveUserThemes(*config, themes);
    themes = LoadUserThemes(*config);
    ASSERT_EQ(themes.size(), 3u);
    EXPECT_EQ(themes[0].name, "Sea");

    // Duplicate "Forest": its current colours, its own starting colours as originals.
    themes[2].originalColours = GetDefaultThemeColours(false);
    WhenModal<ThemeManager>(
        [](ThemeManager* manager)
        {
            // Entry 5 is 3 + 2, "Forest". Its originals were just replaced by the light set, so
            // the dark flag checked in the copy can come only from its current colours.
            manager->GetList()->SetSelection(5);
            WhenModal<ThemeEditor>([](ThemeEditor* editor) { Press(editor, wxID_OK); });
            manager->OnCreate();
        });
    ASSERT_TRUE(ShowThemeManager(nullptr, themes, 0, "theme1", id, selectionChanged, applyNow));
    ASSERT_EQ(themes.size(), 4u);
    EXPECT_EQ(themes[3].id, "theme4");
    // The default name carries no number because no remaining theme is called "New theme".
    EXPECT_EQ(themes[3].name, "New theme");
    EXPECT_EQ(themes[3].colours.Accent, wxColour(0, 90, 40));
    EXPECT_TRUE(themes[3].originalColours.dark)
        << "originals are the copied colours, not the source's originals";
    SaveUserThemes(*config, themes);

    // Edit and cancel, then cancel the manager: the stored themes stay.
    WhenModal<ThemeManager>(
        [](ThemeManager* manager)
        {
            manager->GetList()->SetSelection(3);
            WhenModal<ThemeEditor>(
                [](ThemeEditor* editor)
                {
                    dynamic_cast<wxTextCtrl*>(editor->FindWindow("ThemeName"))->SetValue("Changed");
                    editor->SetRoleColour(0, *wxRED);
                    editor->EndModal(wxID_CANCEL);
                });
            manager->OnEdit();
            EXPECT_TRUE(manager->IsModal()) << "a cancelled edit leaves the manager open";
            manager->EndModal(wxID_CANCEL);
        });
    // The dialog works on this copy, so the list in themes remains as the reference for the
    // comparison with the stored one.
    std::vector<UserTheme> unchanged = themes;
    EXPECT_FALSE(ShowThemeManager(nullptr, unchanged, 0, "theme1", id, selectionChanged, applyNow));
    const std::vector<UserTheme> stored = LoadUserThemes(*config);
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_EQ(stored[0].name, "Sea");
    EXPECT_EQ(stored[0].colours.WindowBackground, themes[0].colours.WindowBackground);

    // Delete the theme in use, then OK: no theme chosen, nothing to apply at once.
    id.clear();
    WhenModal<ThemeManager>(
        [](ThemeManager* manager)
        {
            manager->GetList()->SetSelection(3);
            manager->OnDelete();
            // The deleted entry was selected, so the selection moves to the system appearance.
            EXPECT_EQ(manager->GetList()->GetSelection(), 0);
            Press(manager, wxID_OK);
        });
    ASSERT_TRUE(ShowThemeManager(nullptr, themes, 0, "theme1", id, selectionChanged, applyNow));
    EXPECT_EQ(messages.back(), "Delete theme 'Sea'?");
    EXPECT_EQ(id, "");
    // theme1 was in use and is gone, so the selection counts as changed even though nothing is to
    // be applied at once.
    EXPECT_TRUE(selectionChanged);
    EXPECT_FALSE(applyNow);
    SaveUserThemes(*config, themes);
    themes = LoadUserThemes(*config);
    ASSERT_EQ(themes.size(), 3u);
    EXPECT_EQ(FindUserTheme(themes, "theme1"), nullptr);

    // A "No" keeps the theme; deleting another theme leaves the caller's choice.
    answer = wxNO;
    WhenModal<ThemeManager>(
        [this](ThemeManager* manager)
        {
            // theme1 has been deleted, so entry 3 is now theme2, "Night".
            manager->GetList()->SetSelection(3);
            manager->OnDelete();
            EXPECT_EQ(manager->Themes().size(), 3u);
            // The same selected theme is deleted on the second attempt, once the answer is yes.
            answer = wxYES;
            manager->OnDelete();
            Press(manager, wxID_OK);
        });
    ASSERT_TRUE(ShowThemeManager(nullptr, themes, 0, "theme3", id, selectionChanged, applyNow));
    // The theme in use was not the deleted one, so OK returns the id passed in and reports no
    // change.
    EXPECT_EQ(id, "theme3");
    EXPECT_FALSE(selectionChanged);
    EXPECT_FALSE(applyNow);
    EXPECT_EQ(themes.size(), 2u);
}
