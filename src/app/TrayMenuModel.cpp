/*
 * Holds the tray menu's items and raises the revision only when SetItems brings a real change;
 * ToMenuLabel converts the labels.
 */
#include "app/TrayMenuModel.h"

bool TrayMenuModel::SetItems(std::vector<TrayMenuItem> items)
{
    if (items == m_items)
        return false;
    m_items = std::move(items);
    ++m_revision;
    return true;
}

// The pointer leads into the stored items and is good only until SetItems next replaces them.
const TrayMenuItem* TrayMenuModel::Find(int id) const
{
    for (const TrayMenuItem& item : m_items)
        if (item.id == id)
            return &item;
    return nullptr;
}

std::string TrayMenuModel::ToMenuLabel(const wxString& label)
{
    const std::string utf8 = label.utf8_string();
    std::string out;
    out.reserve(utf8.size() + 2);
    bool marked = false;
    // Going byte by byte is fine, as UTF-8 uses no ASCII bytes inside longer characters. "&Save &&
    // E_xit" becomes "_Save & E__xit"; a lone "&" at the end is dropped.
    for (size_t i = 0; i < utf8.size(); ++i)
    {
        const char c = utf8[i];
        if (c == '_')
            out += "__";
        else if (c == '&')
        {
            if (i + 1 < utf8.size() && utf8[i + 1] == '&')
            {
                out += '&';
                ++i;
            }
            else if (i + 1 < utf8.size() && !marked)
            {
                // Only the first access key counts.
                out += '_';
                marked = true;
            }
        }
        else
            out += c;
    }
    return out;
}
