// What the hot-key page needs of the main window: registering the hot key and
// recording modifier taps into the entry field. The settings dialog and the
// start-up dialogs each answer it.
#pragma once

class CMyHotKeyControlWrapper;
struct HotKey;

class HotKeyPageHost
{
public:
    virtual bool RegisterHotKey(const HotKey& hotKey) = 0;
    // Modifier taps go into field while it has the focus.
    virtual bool StartHotKeyCapture(CMyHotKeyControlWrapper* field) = 0;
    virtual void StopHotKeyCapture() = 0;

protected:
    ~HotKeyPageHost() = default;
};
