// What the tray icon asks of the main window.
#pragma once

class TrayIconHost
{
public:
    virtual int GetToolbarSetting() const = 0;
    // The pointer moved over the icon.
    virtual void OnTrayPointerMoved() = 0;
    virtual void ShowFromTray() = 0;
    virtual void ShowMainWindow() = 0;
    virtual bool ExitApplication(bool force) = 0;

protected:
    ~TrayIconHost() = default;
};
