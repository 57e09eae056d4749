// The tray menu as plain data, for desktops that draw the menu themselves
// (the dbusmenu protocol): items with ids, labels and icons, and a revision
// that changes whenever the items do.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <string>
#include <vector>

struct TrayMenuItem
{
    int id = 0; // > 0; 0 is the menu itself
    bool separator = false;
    wxString label;      // with wx's "&" access key
    std::string iconPng; // PNG bytes, or empty
    bool enabled = true;

    bool operator==(const TrayMenuItem&) const = default;
};

class TrayMenuModel
{
public:
    // Replaces the items; returns true (and moves the revision) when they differ.
    bool SetItems(std::vector<TrayMenuItem> items);
    const std::vector<TrayMenuItem>& GetItems() const { return m_items; }
    const TrayMenuItem* Find(int id) const;
    uint32_t GetRevision() const { return m_revision; }

    // A wx label in the protocol's form: "_" marks the access key, "__" is a
    // literal underscore.
    static std::string ToMenuLabel(const wxString& label);

private:
    std::vector<TrayMenuItem> m_items;
    uint32_t m_revision = 1;
};
