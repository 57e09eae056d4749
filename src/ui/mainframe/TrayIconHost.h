// What the tray icon asks of the main window.
#pragma once

#include <string>

class wxMenu;

class TrayIconHost
{
public:
    virtual int GetToolbarSetting() const = 0;
    // The pointer moved over the icon.
    virtual void OnTrayPointerMoved() = 0;
    virtual void ShowFromTray() = 0;
    // The desktop's activation token for the next showing (may be empty).
    virtual void UseActivationToken(const std::string& token) { (void)token; }
    virtual void ShowMainWindow() = 0;
    virtual bool ExitApplication(bool force) = 0;
    // The tray menu shown by the program itself (a desktop that draws no
    // menu for the icon); the chosen id, or a negative number for none.
    virtual int ChooseFromTrayMenu(wxMenu& menu)
    {
        (void)menu;
        return -1;
    }

protected:
    ~TrayIconHost() = default;
};
