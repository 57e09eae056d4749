// The embedded Fluent icon drawings and their licence texts, the recolouring of
// an icon's SVG text and the bounded cache of drawn icons. Window-free; the
// bitmap bundles are made in FluentIcons.h.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <wx/string.h>

// Ids of the embedded icons, in the order of FluentIconList.h.
enum FluentIconId : int
{
#define QM_FLUENT_ICON(name) name,
#include "appearance/FluentIconList.h"
#undef QM_FLUENT_ICON
    FLUENT_ICON_COUNT
};

namespace FluentIcons
{
namespace detail
{
struct EmbeddedResource
{
    const char* name;
    const char* data;
};
// Defined in the source generated at build time.
extern const EmbeddedResource kResources[];
extern const size_t kResourceCount;
extern const size_t kIconCount;
} // namespace detail

// Resource name of an icon id ("FLUENT_SEARCH_16_REGULAR"); empty for any other number.
wxString GetResourceName(int id);
// UTF-8 bytes of an embedded resource (an icon or "FLUENT_ICONS_LICENSE",
// "FLUENT_ICONS_NOTICE"); empty when there is none of that name.
std::string LoadResource(const wxString& resourceName);
// The resource decoded as UTF-8; empty when missing.
wxString LoadSVG(const wxString& resourceName);

// The fill attributes that paint a shape in a colour: fill="#RRGGBB"
// fill-opacity="a/255 with six decimals".
std::string FormatSvgFill(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);
// Paints every shape of a monochrome drawing in the colour: a shape's
// fill="#212121" is replaced, a shape without a fill gets one; other fills
// stay. Returns the number of shapes painted; 0 means the drawing is not a
// monochrome icon (the text is then unchanged).
size_t RecolourSvg(std::string& svg, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);

// Key of a drawn icon: id, colour as red | green << 8 | blue << 16 | alpha << 24, size.
struct IconCacheKey
{
    int id = 0;
    uint32_t colour = 0;
    int width = 0;
    int height = 0;
    auto operator<=>(const IconCacheKey&) const = default;
};

constexpr uint32_t PackColour(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
{
    return uint32_t(red) | uint32_t(green) << 8 | uint32_t(blue) << 16 | uint32_t(alpha) << 24;
}

// A map of drawn icons that never holds more than kLimit entries: adding to a
// full map empties it first.
template <class Value> class BoundedIconCache
{
public:
    static constexpr size_t kLimit = 256;

    const Value* Find(const IconCacheKey& key) const
    {
        const auto it = m_entries.find(key);
        return it == m_entries.end() ? nullptr : &it->second;
    }
    void Insert(const IconCacheKey& key, const Value& value)
    {
        if (m_entries.size() >= kLimit && m_entries.find(key) == m_entries.end())
            m_entries.clear();
        m_entries.insert_or_assign(key, value);
    }
    size_t Size() const { return m_entries.size(); }
    void Clear() { m_entries.clear(); }

private:
    std::map<IconCacheKey, Value> m_entries;
};
} // namespace FluentIcons
