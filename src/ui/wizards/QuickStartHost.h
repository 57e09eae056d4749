// What the wizard needs of the main window: previews and the settings that
// take effect at once.
#pragma once

#include "ui/wizards/WizardSettingsHost.h"

class wxDialog;

class QuickStartHost : public WizardSettingsHost
{
public:
    virtual int GetSaveIntervalMinutes() const = 0;
    virtual void ApplySaveInterval(int minutes) = 0;
    virtual void ApplyMinimizeOnClose(bool value) = 0;
    virtual void UpdateTrayIcon(bool show, bool consultSetting) = 0;
    virtual void DockNotesTree(bool onRight) = 0;
    // The stored side, after the preview.
    virtual void ApplyNotesTreeSide() = 0;
    virtual void PreviewTreeRowStyle(int rowHeight, int selectionStyle) = 0;
    // The stored tree options, after the preview.
    virtual void ApplyTreeOptions() = 0;
    virtual int RunWizard(wxDialog& dialog) = 0;

protected:
    ~QuickStartHost() = default;
};
