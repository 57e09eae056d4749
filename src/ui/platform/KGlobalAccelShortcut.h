// One global shortcut of ours in KDE's kglobalaccel service (served by
// KWin): a component and one action, the key as a Qt key code, and the
// component's globalShortcutPressed signal.
#pragma once

#include <functional>
#include <string>

class SessionBus;

class KGlobalAccelShortcut
{
public:
    struct Names
    {
        std::string component, componentLabel, action, actionLabel;
    };
    // bus must outlive the shortcut.
    KGlobalAccelShortcut(SessionBus& bus, Names names);
    ~KGlobalAccelShortcut();
    KGlobalAccelShortcut(const KGlobalAccelShortcut&) = delete;
    KGlobalAccelShortcut& operator=(const KGlobalAccelShortcut&) = delete;

    // Whether the service runs on the bus.
    static bool IsServed(const SessionBus& bus);

    // Makes qtKey the action's key (0: none). False when the service refuses
    // it, for instance because another program's shortcut holds it.
    bool SetKey(int qtKey);
    int GetKey() const { return m_key; }

    std::function<void()> onPressed;

private:
    bool Register();
    static void OnSignal(struct _GDBusConnection*, const char*, const char*, const char*, const char* signal,
                         struct _GVariant* parameters, void* self);

    SessionBus& m_bus;
    Names m_names;
    bool m_registered = false;
    unsigned int m_subscription = 0;
    int m_key = 0;
};
