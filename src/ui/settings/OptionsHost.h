// What the settings dialog and its pages need of the main window: live
// previews, the hot key, the working database and the commands that act at
// once. The main window implements it; tests fake it.
#pragma once

#include "hotkey/HotKey.h"
#include "markdown/MarkdownHtml.h"
#include "settings/OptionsSync.h"
#include "ui/settings/HotKeyPageHost.h"

#include <wx/font.h>
#include <wx/colour.h>
#include <wx/string.h>

class CMyHotKeyControlWrapper;
class wxWindow;

// What the Interface page shows on the main window while the dialog is open.
struct InterfacePreview
{
    int toolbar = -1; // -1: leave the toolbar alone
    bool treeOnRight = false;
    int treeRowHeight = 100;
    int treeSelectionStyle = 0;
    bool showNoteIcons = true;
    wxFont noteFont;
    wxColour noteForeground;
    wxColour noteBackground;
    wxFont treeFont;
    wxColour treeForeground;
    wxColour treeBackground;
};

class OptionsHost : public HotKeyPageHost
{
public:
    virtual ~OptionsHost() = default;

    // Whether the main window exists and has finished its creation.
    virtual bool IsReady() const = 0;
    virtual wxWindow* GetWindow() const = 0;
    // A message box of the settings dialog's pages.
    virtual int ShowMessage(const wxString& message, const wxString& caption, long style) = 0;

    // Interface previews: show, and return to the stored look.
    virtual int GetToolbarSetting() const = 0;
    virtual wxFont GetNoteFont() const = 0;
    virtual void ShowInterfacePreview(const InterfacePreview& preview) = 0;
    virtual void ApplyStoredInterface() = 0;
    // Fonts again after a change of the interface scale preview.
    virtual void ApplyFonts() = 0;

    // Markdown preview: null removes the override.
    virtual void SetRenderOptionsOverride(const MarkdownHtml::RenderOptions* options) = 0;
    virtual void ReloadExternalImages() = 0;

    // The global hot key: RegisterHotKey, StartHotKeyCapture and
    // StopHotKeyCapture of HotKeyPageHost.

    // General page.
    virtual bool GetMinimizeOnClose() const = 0;
    virtual void ApplyMinimizeOnClose(bool value) = 0;
    virtual void UpdateTrayIcon(bool show) = 0;

    // The working database and its per-database pages.
    virtual wxString GetDatabasePath() const = 0;
    virtual int GetSaveIntervalMinutes() const = 0;
    virtual void ApplySaveInterval(int minutes) = 0;
    // Switches to path (cloning the working database into it first); false
    // when refused, the user told why.
    virtual bool SwitchDatabase(const wxString& path, bool clone) = 0;
    virtual bool BackupNow() = 0;
    // After the pages saved: timers and lists that follow the stored settings.
    // The Synchronization page leaves storing the working database's folder
    // and its switch to this call (changes.folder tells whether they differ).
    virtual void ApplySyncOptions(const Options::SyncSettings& settings,
                                  const Options::SyncChanges& changes) = 0;
    virtual void ReloadHotKeyAppsFilter() = 0;
    virtual void ApplyAdvancedOptions() = 0;
};
