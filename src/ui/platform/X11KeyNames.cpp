/*
 * Turns virtual-key codes into the names the current layout gives their keys, and hardware key
 * codes back into virtual-key identities. Both directions go through KeyCodeMap's keysym table and
 * ask GDK for the keymap on each call, keeping nothing in between. Without a default display there
 * is no keymap, and both work from the keysym they started with.
 */
#include "ui/platform/X11KeyNames.h"

#include "ui/platform/KeyCodeMap.h"

#include <gdk/gdk.h>

namespace
{
GdkKeymap* CurrentKeymap()
{
    GdkDisplay* display = gdk_display_get_default();
    return display ? gdk_keymap_get_for_display(display) : nullptr;
}

// The base-level keysym of the key that carries keysym in the layout.
unsigned long BaseKeySym(GdkKeymap* keymap, unsigned long keysym)
{
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    if (!keymap || !gdk_keymap_get_entries_for_keyval(keymap, static_cast<guint>(keysym), &keys, &count))
        return keysym;
    // Copied out before g_free releases the array; the first entry stands for the key when several
    // carry the keysym. Level 0 then asks for its unshifted symbol: on a US layout the keysym of
    // "!" leads to "1".
    GdkKeymapKey base = keys[0];
    g_free(keys);
    base.level = 0;
    const guint found = gdk_keymap_lookup_key(keymap, &base);
    return found ? found : keysym;
}
} // namespace

namespace X11KeyNames
{
wxString KeyDisplayName(uint16_t vk, bool extended)
{
    const unsigned long keysym = KeyCodeMap::KeySymFromVirtualKey(vk, extended);
    wxString name;
    if (keysym != 0)
    {
        name = KeyCodeMap::KeySymDisplayName(BaseKeySym(CurrentKeymap(), keysym));
        if (name.empty())
            name = KeyCodeMap::KeySymDisplayName(keysym);
    }
    if (name.empty())
        name = wxString::Format("%u", static_cast<unsigned>(vk));
    return name;
}

KeyIdentity IdentifyHardwareKey(unsigned int hardwareCode, unsigned long keysymFallback)
{
    KeyIdentity id;
    unsigned long keysym = keysymFallback;
    if (GdkKeymap* keymap = CurrentKeymap())
    {
        guint* values = nullptr;
        GdkKeymapKey* keys = nullptr;
        gint count = 0;
        if (gdk_keymap_get_entries_for_keycode(keymap, hardwareCode, &keys, &values, &count))
        {
            // The first group whose base level the table knows.
            for (gint i = 0; i < count; ++i)
            {
                uint16_t vk = 0;
                bool extended = false;
                if (keys[i].level == 0 && KeyCodeMap::VirtualKeyFromKeySym(values[i], vk, extended))
                {
                    keysym = values[i];
                    break;
                }
            }
            g_free(keys);
            g_free(values);
        }
    }
    id.sideModifier = KeyCodeMap::SideModifierFromKeySym(keysym);
    KeyCodeMap::VirtualKeyFromKeySym(keysym, id.vk, id.extended);
    if (id.sideModifier != 0)
    {
        // The side-specific code replaces whatever the table gave. Of these codes only 0xA3 and
        // 0xA5 count as extended.
        id.vk = id.sideModifier;
        id.extended = id.sideModifier == 0xA3 || id.sideModifier == 0xA5;
    }
    return id;
}
} // namespace X11KeyNames
