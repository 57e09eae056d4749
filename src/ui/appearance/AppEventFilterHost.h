// What the application's event filter needs of the main window.
#pragma once

class wxWindow;

class AppEventFilterHost
{
public:
    // The window that Ctrl + wheel zooms; null until it is fully created.
    virtual wxWindow* GetZoomWindow() = 0;
    // Fonts again after a new interface scale.
    virtual void ApplyFonts() = 0;
    // Icons again after a change between light and dark.
    virtual void ApplyThemeIcons() = 0;

protected:
    ~AppEventFilterHost() = default;
};
