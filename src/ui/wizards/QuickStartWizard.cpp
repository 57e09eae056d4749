/*
 * Leads the user through four pages in one dialog: language and theme, shortcuts, tree layout, and
 * saving with backups. The constructor builds the pages once and ShowStep shows one at a time.
 * OnNextClick saves the first two pages as they are left and the fourth at the end, while the tree
 * page is previewed live and written by ShowAndApply after wxID_OK. Skip therefore keeps what
 * earlier pages have saved. A language or theme change that needs a restart ends the dialog with
 * wxID_APPLY, and ApplyThemeAndLanguage is the method that saves it.
 */
#include "ui/wizards/QuickStartWizard.h"

#include "app/AppContext.h"
#include "app/LocalizationHelper.h"
#include "common/begutils.h"
#include "markdown/MarkdownImages.h"
#include "settings/OptionsConfig.h"
#include "settings/OptionsGeneral.h"
#include "ui/appearance/InterfaceFont.h"
#include "ui/appearance/ThemeColours.h"
#include "ui/appearance/UserThemes.h"
#include "ui/controls/FluentComboBox.h"
#include "ui/controls/FluentSettingsCard.h"
#include "ui/controls/FluentTextCtrl.h"
#include "ui/controls/FluentToggle.h"
#include "ui/controls/SettingsUi.h"
#include "ui/controls/WorkflowDialogLayout.h"
#include "ui/settings/OPGeneral.h"
#include "ui/settings/OPHotKeys.h"
#include "ui/tree/MyQMTreeCtrl.h"
#include "ui/wizards/WizardSettings.h"

#include <wx/button.h>
#include <wx/config.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace
{
// Must equal the number of pages the constructor builds: ShowStep goes through m_pages up to this
// count and would meet an empty slot otherwise.
constexpr int kSteps = 4;
constexpr long kMaxSaveInterval = 20;

wxArrayString ToArray(const std::vector<wxString>& items)
{
    wxArrayString array;
    for (const wxString& item : items)
        array.Add(item);
    return array;
}
} // namespace

// Captures what the running program uses, which may differ from what is stored. OnNextClick
// compares the choices with it to tell whether a restart is needed.
QuickStartWizard::Environment QuickStartWizard::Environment::Current()
{
    Environment environment;
    const AppContext& context = GetAppContext();
    // A start-up appearance of 0 or more wins; a negative one falls back on the theme code's
    // current value.
    environment.appearance =
        context.startupAppearance >= 0 ? context.startupAppearance : GetThemeAppearance();
    environment.language =
        wxGetLocale() ? wxGetLocale()->GetLanguage() : CLocalizationHelper::GetSavedLanguage();
    environment.requestRestart = context.requestRestart;
    return environment;
}

// Builds the pages, then sizes the dialog. host may be null: the dialog then has no parent, shows
// plain message boxes and leaves out the previews and live changes.
QuickStartWizard::QuickStartWizard(QuickStartHost* host, const Environment& environment)
    : m_host(host), m_environment(environment),
      m_hotKeyHost(std::make_unique<WizardSettings::HotKeyHost>(host))
{
    // Read before the pages are built, as BuildTreeStep takes its first selection from it.
    m_treeOnRightAtStart = wxConfigBase::Get()->ReadBool("/Options/NotesTreeOnRight", false);
    Create(host ? host->GetHostWindow() : nullptr, wxID_ANY, _("Quillmark Quick Start"), wxDefaultPosition,
           wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER, "QuickStartWizard");
    SetEscapeId(wxID_CANCEL);
    wxBoxSizer* buttons = nullptr;
    m_content = WorkflowDialogLayout::CreateContentPanel(this, buttons);
    m_stepLabel = new wxStaticText(m_content, wxID_ANY, wxString());
    m_stepLabel->SetForegroundColour(GetThemeColours().SecondaryText);
    m_content->GetSizer()->Add(m_stepLabel, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP,
                               SettingsUi::FromScaledDIP(this, 12));
    // The order of these calls is the order of the steps. BuildHotKeyStep also reads a toggle that
    // BuildWelcomeStep makes, so it cannot come first.
    BuildWelcomeStep();
    BuildHotKeyStep();
    BuildTreeStep();
    BuildSavingStep();

    // wxID_CANCEL makes this button the target of Esc and lets wxDialog close without a handler
    // here.
    auto* skip = new wxButton(this, wxID_CANCEL, _("Skip"));
    buttons->Add(skip, 0);
    buttons->AddStretchSpacer();
    m_back = new wxButton(this, wxID_BACKWARD, _("Back"));
    buttons->Add(m_back, 0, wxRIGHT, SettingsUi::FromScaledDIP(this, 8));
    m_next = new wxButton(this, wxID_FORWARD, _("Next"));
    m_next->SetDefault();
    buttons->Add(m_next, 0);
    m_back->Bind(wxEVT_BUTTON, &QuickStartWizard::OnBackClick, this);
    m_next->Bind(wxEVT_BUTTON, &QuickStartWizard::OnNextClick, this);

    const wxRect area = WorkflowDialogLayout::GetDisplayArea(GetParent());
    // The last page sets the size. The first page is then shown, and the dialog is fitted again
    // only if that page needs more height than it got. The two pages between are not measured.
    ShowStep(kSteps - 1);
    WorkflowDialogLayout::FitDialog(this, m_content, area);
    ShowStep(0);
    if (m_content->GetClientSize().y < m_content->GetSizer()->GetMinSize().y)
        WorkflowDialogLayout::FitDialog(this, m_content, area);
    // The language box is disabled when no languages were found, and a disabled control cannot
    // take the focus.
    if (m_language->IsEnabled())
        m_language->SetFocus();
    else
        m_theme->SetFocus();
}

// Defined here because deleting m_hotKeyHost needs the full HotKeyHost type, which the includes
// above supply.
QuickStartWizard::~QuickStartWizard() = default;

// Makes a page with its heading and puts it in the first free slot of m_pages, so the order of
// calls numbers the steps.
wxPanel* QuickStartWizard::AddPage(const wxString& heading)
{
    const int border = SettingsUi::FromScaledDIP(this, 12);
    auto* page =
        new wxPanel(m_content, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE);
    page->SetFont(GetFont());
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    page->SetSizer(sizer);
    auto* title = new wxStaticText(page, wxID_ANY, heading);
    title->SetFont(GetFont().Scaled(1.2f).Bold());
    sizer->Add(title, 0, wxEXPAND | wxBOTTOM, border);
    m_content->GetSizer()->Add(page, 0, wxEXPAND | wxALL, border);
    // slot refers to the array element itself, so the assignment reaches m_pages; the break keeps
    // the same page from filling the later slots too.
    for (wxPanel*& slot : m_pages)
        if (!slot)
        {
            slot = page;
            break;
        }
    return page;
}

FluentSettingsCard* QuickStartWizard::AddStepCard(wxPanel* page)
{
    return SettingsUi::AddCard(page, page->GetSizer(), wxString());
}

namespace
{
// The end of a card: a spacer inside and a small one below.
void CloseCard(FluentSettingsCard* card, wxWindow* page)
{
    card->GetSizer()->AddSpacer(SettingsUi::FromScaledDIP(page, 8));
    page->GetSizer()->AddSpacer(4);
}

// Returns the label so that a caller can keep it and show or hide it later.
wxWindow* AddText(wxPanel* page, wxScrolledWindow* content, const wxString& text, bool secondary)
{
    auto* label = new WorkflowDialogLayout::WrappedLabel(page, content, text, secondary);
    page->GetSizer()->Add(label, 0, wxEXPAND | wxBOTTOM, SettingsUi::FromScaledDIP(page, 12));
    return label;
}
} // namespace

void QuickStartWizard::BuildWelcomeStep()
{
    wxPanel* page = AddPage(_("Welcome to Quillmark!"));
    FluentSettingsCard* card = AddStepCard(page);
    wxArrayString names;
    // A position in the list of names is also the index of its ID in m_languageIds;
    // GetSelectedLanguage relies on that.
    CLocalizationHelper::GetAvailableLanguages(names, m_languageIds);
    m_language = SettingsUi::AddChoice(card, page, _("Interface language:"), names, "QuickStartLanguage");
    if (m_languageIds.empty())
        m_language->Disable();
    else
        m_language->SetSelection(
            CLocalizationHelper::FindLanguageIndex(m_languageIds, CLocalizationHelper::GetSavedLanguage()));

    // Positions 0 to 2 are also the values stored under /Options/Theme. A user's own theme joins
    // as position 3 only if its ID is set and it can be found, so a list of four means that such a
    // theme is in use.
    wxArrayString themes;
    themes.Add(_("System"));
    themes.Add(_("Light"));
    themes.Add(_("Dark"));
    const wxString customId = GetCustomThemeId();
    if (!customId.empty())
    {
        const std::vector<UserTheme> userThemes = LoadUserThemes();
        if (const UserTheme* theme = FindUserTheme(userThemes, customId))
            themes.Add(theme->name);
    }
    m_theme = SettingsUi::AddChoice(card, page, _("Theme"), themes, "QuickStartTheme");
    const long stored = wxConfigBase::Get()->ReadLong("/Options/Theme", 0);
    // The user's theme is selected if it is listed. Otherwise a stored value outside 0 to 2 falls
    // back on System: 2 selects Dark, while 7 selects position 0.
    m_theme->SetSelection(themes.size() == 4 ? 3
                                             : (stored >= 0 && stored <= 2 ? static_cast<int>(stored) : 0));
    CloseCard(card, page);

    FluentSettingsCard* options = AddStepCard(page);
    m_runOnStartup =
        SettingsUi::AddToggle(options, wxID_ANY, _("&Run at system startup"), "QuickStartRunOnStartup");
    // The toggle starts from the state of the start-up entry, not from the configuration.
    // ApplyStartupOptions asks the same question before it changes anything.
    const Options::AutoRunEntry autoRun = COPGeneral::GetRunOnStartupEntry();
    m_runOnStartup->SetValue(IsAutoRunEnabled(autoRun.name, autoRun.command));
    m_showTray = SettingsUi::AddToggle(options, wxID_ANY, _("&Display icon in the system tray"),
                                       "QuickStartShowTrayIcon");
    m_showTray->SetValue(wxConfigBase::Get()->ReadBool("/Options/ShowIconInSystray", true));
    m_minimizeOnClose = SettingsUi::AddToggle(
        options, wxID_ANY, _("Minimize to the system tray instead of &closing"), "QuickStartMinimizeOnClose");
    m_minimizeOnClose->SetValue(wxConfigBase::Get()->ReadBool("/Options/MinimizeOnClose", true));
    CloseCard(options, page);
}

void QuickStartWizard::BuildHotKeyStep()
{
    wxPanel* page = AddPage(_("Keep Quillmark handy"));
    AddText(page, m_content, _("Open Quillmark, jot down a thought, and press Esc to hide the window."),
            false);
    m_hotKeyPage = WizardSettings::AddHotKeyPage(page, page->GetSizer(), *m_hotKeyHost);

    FluentSettingsCard* closing = AddStepCard(page);
    m_minimizeOnClose2 =
        SettingsUi::AddToggle(closing, wxID_ANY, _("Minimize to the system tray instead of &closing"),
                              "QuickStartShortcutsMinimizeOnClose");
    m_minimizeOnClose2->SetValue(m_minimizeOnClose->GetValue());
    // The option appears on two pages and each toggle copies its value to the other. The welcome
    // page's toggle is the one that gets saved, so without the copy back a change made here would
    // be lost.
    m_minimizeOnClose->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&)
                            { m_minimizeOnClose2->SetValue(m_minimizeOnClose->GetValue()); });
    m_minimizeOnClose2->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&)
                             { m_minimizeOnClose->SetValue(m_minimizeOnClose2->GetValue()); });
    CloseCard(closing, page);
    // Kept so that OnNextClick can hide it when the tray icon is turned off.
    m_trayLabel = AddText(page, m_content,
                          _("You can also reopen Quillmark from its icon in the notification area."), false);
    AddText(page, m_content, _("Press Ctrl+G to search all notes."), false);
}

void QuickStartWizard::BuildTreeStep()
{
    wxPanel* page = AddPage(_("Arrange your notes"));
    FluentSettingsCard* card = AddStepCard(page);
    wxArrayString sides;
    sides.Add(_("Left"));
    sides.Add(_("Right"));
    m_treeSide = SettingsUi::AddChoice(card, page, _("Notes tree position"), sides, "QuickStartTreeSide");
    // Position 1 means right, here and in IsTreeRightChosen, so the order of the two sides must
    // not change alone.
    m_treeSide->SetSelection(m_treeOnRightAtStart ? 1 : 0);
    m_treeSide->SetMinSize(wxSize(SettingsUi::FromScaledDIP(this, 215), -1));
    wxArrayString styles;
    styles.Add(_("Soft fill and accent bar"));
    styles.Add(_("Outline and fill"));
    m_rowStyle = SettingsUi::AddChoice(card, page, _("Selected row style"), styles, "TreeSelectionStyle");
    m_rowStyle->SetSelection(MyTreeBase::ReadSelectionStyleOption() ? 1 : 0);
    m_rowStyle->SetMinSize(wxSize(SettingsUi::FromScaledDIP(this, 215), -1));
    CloseCard(card, page);
    // Both texts are made at once and only one is shown; OnTreeSideChanged swaps them.
    m_treeRightLabel =
        AddText(page, m_content, _("The notes tree is on the right and the editor is on the left."), false);
    m_treeLeftLabel =
        AddText(page, m_content, _("The notes tree is on the left and the editor is on the right."), false);
    m_treeRightLabel->Show(m_treeOnRightAtStart);
    m_treeLeftLabel->Show(!m_treeOnRightAtStart);
    AddText(page, m_content, _("You can change the side later in Options -> Interface."), true);

    FluentSettingsCard* images = AddStepCard(page);
    m_images = SettingsUi::AddChoice(images, page, _("Internet images"),
                                     ToArray(MarkdownImages::GetExternalImagesChoices()),
                                     "QuickStartExternalImages");
    // The mode number doubles as the position in the list, here and when ShowAndApply hands the
    // selection back.
    m_images->SetSelection(MarkdownImages::GetExternalImagesMode());
    m_images->SetToolTip(_("Image websites can see your IP address when images are loaded."));
    CloseCard(images, page);

    m_treeSide->Bind(wxEVT_COMBOBOX, &QuickStartWizard::OnTreeSideChanged, this);
    m_rowStyle->Bind(wxEVT_COMBOBOX,
                     [this](wxCommandEvent&)
                     {
                         // A preview only, written by ShowAndApply if the wizard is finished. The
                         // page offers no row height, so the stored one is passed along.
                         if (m_host)
                             m_host->PreviewTreeRowStyle(MyTreeBase::ReadRowHeightOption(),
                                                         m_rowStyle->GetSelection() == 1 ? 1 : 0);
                     });
}

void QuickStartWizard::BuildSavingStep()
{
    wxPanel* page = AddPage(_("Saving and backups"));
    FluentSettingsCard* card = AddStepCard(page);
    const wxString label =
        wxString::Format(_(L"Save data to disk every X minutes (1\u2013%ld)"), kMaxSaveInterval);
    const SettingRow row = SettingsUi::AddRow(card, page, label);
    m_saveInterval =
        SettingsUi::CreateNumberField(row.panel, wxID_ANY, label, kMaxSaveInterval, "SaveDatabaseInterval");
    // Without a host the field starts at 1, the lowest value OnNextClick accepts.
    m_saveInterval->GetTextCtrl()->ChangeValue(
        wxString::Format("%ld", static_cast<long>(m_host ? m_host->GetSaveIntervalMinutes() : 1)));
    row.sizer->Add(m_saveInterval, 0, wxALIGN_CENTER_VERTICAL);
    card->GetSizer()->Add(
        SettingsUi::CreateDescription(card, page,
                                      _("Data is also saved when you press Esc to hide Quillmark."), true),
        0, wxEXPAND | wxALL, SettingsUi::FromScaledDIP(this, 16));

    // Automatic backups, as the Backup page of the settings shows them.
    const AppContext& context = GetAppContext();
    const Options::BackupContext backupContext{context.databasePath, context.programFolder, context.portable};
    // Kept as loaded: OnNextClick starts from a copy and replaces only the three values shown on
    // this page, so anything else goes back unchanged.
    m_backupLoaded = Options::LoadBackupSettings(*wxConfigBase::Get(), backupContext);
    FluentSettingsCard* backup = SettingsUi::AddCard(page, page->GetSizer(), _("Backup frequency"));
    m_backupEnabled = SettingsUi::AddToggle(backup, 10001, _("Make &automatic backup every X days"));
    m_backupEnabled->SetValue(m_backupLoaded.enabled);
    const SettingRow periodRow = SettingsUi::AddRow(backup, page, _("Enter a number from 1 to 30"));
    m_backupPeriod = SettingsUi::CreateNumberField(periodRow.panel, 10002, _("Enter a number from 1 to 30"),
                                                   30, "BackupPeriodicity");
    m_backupPeriod->GetTextCtrl()->ChangeValue(m_backupLoaded.periodText);
    // The period can be edited only while backups are on; the handler below keeps that true after
    // each click.
    m_backupPeriod->Enable(m_backupLoaded.enabled);
    periodRow.sizer->Add(m_backupPeriod, 0, wxALIGN_CENTER_VERTICAL);
    m_backupEnabled->Bind(wxEVT_CHECKBOX,
                          [this](wxCommandEvent&) { m_backupPeriod->Enable(m_backupEnabled->GetValue()); });
    CloseCard(backup, page);
    FluentSettingsCard* folder = SettingsUi::AddCard(page, page->GetSizer(), _("Path to backup folder"));
    // Read-only: the page shows the folder but gives no way to change it.
    m_backupFolder = SettingsUi::CreateTextField(folder, 10003, _("Path to backup folder"), "BackupPath",
                                                 wxTE_READONLY | wxTE_NOHIDESEL);
    m_backupFolder->GetTextCtrl()->ChangeValue(m_backupLoaded.folder);
    folder->GetSizer()->Add(m_backupFolder, 0, wxEXPAND | wxLEFT | wxRIGHT,
                            SettingsUi::FromScaledDIP(this, 16));
    CloseCard(folder, page);
}

wxTextCtrl* QuickStartWizard::GetSaveIntervalEditor() const
{
    return m_saveInterval->GetTextCtrl();
}

wxTextCtrl* QuickStartWizard::GetBackupPeriodEditor() const
{
    return m_backupPeriod->GetTextCtrl();
}

wxWindow* QuickStartWizard::GetTrayLabel() const
{
    return m_trayLabel;
}

// Shows one page and updates what depends on the step, which must lie between 0 and kSteps - 1.
// Step 3 gives "Step 4 of 4" and turns Next into Done.
void QuickStartWizard::ShowStep(int step)
{
    m_step = step;
    for (int i = 0; i < kSteps; ++i)
        m_pages[i]->Show(i == step);
    m_stepLabel->SetLabel(wxString::Format(_("Step %d of %d"), step + 1, kSteps));
    m_next->SetLabel(step == kSteps - 1 ? _("Done") : _("Next"));
    // Has to come before Back is disabled, or the keyboard focus would be left on a button that
    // cannot be used.
    if (step == 0 && wxWindow::FindFocus() == m_back)
        m_next->SetFocus();
    m_back->Enable(step != 0);
    // The pages differ in height, so the scroll range is worked out anew. Going back to the top
    // keeps a position left from the last page from hiding the new heading.
    m_content->Layout();
    m_content->FitInside();
    m_content->Scroll(0, 0);
    Layout();
}

// Moves back without undoing what Next has already saved.
void QuickStartWizard::OnBackClick(wxCommandEvent&)
{
    if (m_step > 0)
        ShowStep(m_step - 1);
}

// An empty list has no selection and gives a negative index. The saved language is returned then,
// so SaveThemeAndLanguage sees no difference and leaves the entry alone.
int QuickStartWizard::GetSelectedLanguage() const
{
    const int index = m_language->GetSelection();
    if (index < 0 || static_cast<size_t>(index) >= m_languageIds.size())
        return CLocalizationHelper::GetSavedLanguage();
    return m_languageIds[static_cast<size_t>(index)];
}

void QuickStartWizard::End(int code)
{
    SetReturnCode(code);
    EndDialog(code);
}

// focus may be null. Selecting the whole text lets the user type the right value straight over the
// wrong one.
void QuickStartWizard::Warn(const wxString& text, wxTextCtrl* focus)
{
    if (m_host)
        m_host->ShowMessageBox(text, GetTitle(), wxOK | wxICON_WARNING);
    else
        wxMessageBox(text, GetTitle(), wxOK | wxICON_WARNING, this);
    if (focus)
    {
        focus->SetFocus();
        focus->SelectAll();
    }
}

// Checks and saves the page being left, then moves on; a failed check returns early and keeps the
// page. The tree page has no branch of its own, as its choices wait for ShowAndApply.
void QuickStartWizard::OnNextClick(wxCommandEvent&)
{
    if (m_step == 0)
    {
        const int theme = m_theme->GetSelection();
        const bool userTheme = m_theme->GetCount() == 4 && theme == 3;
        // A restart is needed if the language differs from the running one, or if a built-in theme
        // is chosen that differs from the running one or replaces a user's theme. With System (0)
        // running, Dark gives 2 != 0 and so a restart. Keeping the user's theme at position 3
        // leaves just the language to compare.
        const bool restart =
            GetSelectedLanguage() != m_environment.language ||
            (!userTheme && (theme != m_environment.appearance || !GetCustomThemeId().empty()));
        if (restart)
        {
            // Ends before the new theme and language are saved, so that ApplyThemeAndLanguage can
            // note the old values first and put them back if the restart is refused.
            End(wxID_APPLY);
            return;
        }
        SaveThemeAndLanguage();
        ApplyStartupOptions();
        m_trayLabel->Show(m_showTray->GetValue());
    }
    else if (m_step == 1)
    {
        // A false result keeps the user on this page. The minimize option is applied again below
        // because its second toggle may have changed it since the first step.
        if (!m_hotKeyPage->Save(true))
            return;
        if (m_host)
            m_host->ApplyMinimizeOnClose(m_minimizeOnClose->GetValue());
    }
    if (m_step + 1 < kSteps)
    {
        ShowStep(m_step + 1);
        return;
    }
    // Only the last step gets here. The interval and the backup period are both checked before
    // either is applied, so a bad period does not leave a new interval behind.
    const std::optional<long> interval =
        Options::ParseIntegerInRange(m_saveInterval->GetTextCtrl()->GetValue(), 1, kMaxSaveInterval);
    if (!interval)
    {
        Warn(wxString::Format(_("Enter a save interval from 1 to %ld minutes."), kMaxSaveInterval),
             m_saveInterval->GetTextCtrl());
        return;
    }
    Options::BackupSettings backup = m_backupLoaded;
    backup.enabled = m_backupEnabled->GetValue();
    backup.periodText = m_backupPeriod->GetTextCtrl()->GetValue();
    backup.folder = m_backupFolder->GetTextCtrl()->GetValue();
    // The period is checked only with backups on, so text in the disabled field cannot keep the
    // user from finishing.
    const wxString periodError =
        backup.enabled ? Options::ValidateBackupPeriod(backup.periodText) : wxString();
    if (!periodError.empty())
    {
        wxMessageBox(periodError, _("Backup frequency"), wxOK | wxICON_WARNING, this);
        m_backupPeriod->GetTextCtrl()->SetFocus();
        m_backupPeriod->GetTextCtrl()->SelectAll();
        return;
    }
    if (m_host)
        m_host->ApplySaveInterval(static_cast<int>(*interval));
    const AppContext& context = GetAppContext();
    Options::SaveBackupSettings(
        backup, *wxConfigBase::Get(),
        Options::BackupContext{context.databasePath, context.programFolder, context.portable});
    End(wxID_OK);
}

void QuickStartWizard::SaveThemeAndLanguage()
{
    wxConfigBase* config = wxConfigBase::Get();
    const int theme = m_theme->GetSelection();
    // The user's theme at position 3, or no selection, falls outside this range and leaves both
    // theme entries as they are.
    if (theme >= 0 && theme <= 2)
    {
        config->DeleteEntry("/Options/CustomTheme");
        if (config->ReadLong("/Options/Theme", 0) != theme)
            config->Write("/Options/Theme", theme);
    }
    const int language = GetSelectedLanguage();
    if (language != CLocalizationHelper::GetSavedLanguage())
        CLocalizationHelper::SaveLanguage(language);
}

// Serves both routes: Next when no restart is needed, and ApplyThemeAndLanguage when one is.
void QuickStartWizard::ApplyStartupOptions()
{
    wxConfigBase* config = wxConfigBase::Get();
    const bool tray = m_showTray->GetValue();
    // The write stands first in the condition so that it happens without a host too; the icon is
    // updated only if the write reports a change and a host is there.
    if (Options::WriteBoolIfChanged(*config, "/Options/ShowIconInSystray", tray, true) && m_host)
        m_host->UpdateTrayIcon(tray, false);
    const Options::AutoRunEntry autoRun = COPGeneral::GetRunOnStartupEntry();
    if (IsAutoRunEnabled(autoRun.name, autoRun.command) != m_runOnStartup->GetValue())
        SetAutoRun(m_runOnStartup->GetValue(), autoRun.name, autoRun.command);
    if (m_host)
        m_host->ApplyMinimizeOnClose(m_minimizeOnClose->GetValue());
}

// Returns true if the restart was accepted. If it is refused, or requestRestart is not set, the
// three theme and language entries go back to their former state, while the start-up options stay
// saved.
bool QuickStartWizard::ApplyThemeAndLanguage()
{
    wxConfigBase* config = wxConfigBase::Get();
    const char* const keys[] = {"/Options/CustomTheme", "/Options/Theme",
                                "/Options/Localization/LanguageStr"};
    // existed tells a missing entry from one with a value. A missing one must be deleted again,
    // not written back, so that its default goes on applying.
    struct Saved
    {
        bool existed = false;
        wxString value;
    } saved[3];
    for (int i = 0; i < 3; ++i)
        saved[i].existed = config->Read(keys[i], &saved[i].value);
    SaveThemeAndLanguage();
    // The start-up options go in before the restart is asked for: once it is
    // accepted the main window is on its way out.
    ApplyStartupOptions();
    if (m_environment.requestRestart && m_environment.requestRestart(true))
        return true;
    for (int i = 0; i < 3; ++i)
    {
        if (saved[i].existed)
            config->Write(keys[i], saved[i].value);
        else
            config->DeleteEntry(keys[i]);
    }
    return false;
}

bool QuickStartWizard::IsTreeRightChosen() const
{
    return m_treeSide->GetSelection() == 1;
}

// Moves the real tree at once as a preview. The content is laid out again because the two texts
// may wrap to different heights.
void QuickStartWizard::OnTreeSideChanged(wxCommandEvent&)
{
    const bool right = IsTreeRightChosen();
    if (m_host)
        m_host->DockNotesTree(right);
    m_treeRightLabel->Show(right);
    m_treeLeftLabel->Show(!right);
    m_content->Layout();
    m_content->FitInside();
}

// Runs the wizard and returns true when a restart is wanted; the new theme and language are not
// saved yet at that point.
bool QuickStartWizard::ShowAndApply()
{
    const int code = m_host ? m_host->RunWizard(*this) : ShowModal();
    if (code == wxID_OK)
    {
        wxConfigBase* config = wxConfigBase::Get();
        config->Write("/Options/NotesTreeOnRight", IsTreeRightChosen());
        const int style = m_rowStyle->GetSelection() == 1 ? 1 : 0;
        if ((style == 1) != MyTreeBase::ReadSelectionStyleOption())
            config->Write("/Options/TreeSelectionStyle", style);
        WizardSettings::ApplyExternalImagesMode(m_images->GetSelection(), m_host);
    }
    if (m_host)
    {
        // Runs for every outcome and after the writes above. With wxID_OK the stored values are
        // the new ones; otherwise these calls replace the previews with the old settings.
        m_host->ApplyNotesTreeSide();
        m_host->ApplyTreeOptions();
    }
    return code == wxID_APPLY;
}
