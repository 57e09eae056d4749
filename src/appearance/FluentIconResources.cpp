/*
 * Looks up embedded drawings and repaints their SVG text. An icon id indexes the resource table
 * directly, while a name is searched through the whole table, so the icons must come first and in
 * enum order. RecolourSvg walks the text tag by tag and assembles the result in a second string,
 * with the attributes built by FormatSvgFill.
 */
#include "appearance/FluentIconResources.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace FluentIcons
{
namespace
{
// Searches up to kResourceCount, not kIconCount, so that the licence texts are found as well.
const detail::EmbeddedResource* FindResource(const wxString& name)
{
    const wxScopedCharBuffer wanted = name.utf8_str();
    for (size_t i = 0; i < detail::kResourceCount; ++i)
    {
        if (std::strcmp(detail::kResources[i].name, wanted.data()) == 0)
            return &detail::kResources[i];
    }
    return nullptr;
}

// Marks where an element name ends and whether "fill" starts an attribute name. A slash is not
// included, so a closing tag yields an empty element name.
bool IsNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == ':';
}

bool IsShapeElement(std::string_view name)
{
    static constexpr std::string_view kShapes[] = {"path",    "circle",   "ellipse", "rect",
                                                   "polygon", "polyline", "line"};
    for (const std::string_view shape : kShapes)
    {
        if (name == shape)
            return true;
    }
    return false;
}

// True when the tag text (from after the element name to its '>') has a
// fill attribute.
bool HasFillAttribute(std::string_view attributes)
{
    for (size_t pos = attributes.find("fill"); pos != std::string_view::npos;
         pos = attributes.find("fill", pos + 4))
    {
        // Rejects a longer name that merely ends in fill, such as data-fill.
        const bool startsName = pos > 0 && !IsNameChar(attributes[pos - 1]);
        size_t after = pos + 4;
        while (after < attributes.size() && (attributes[after] == ' ' || attributes[after] == '\t'))
            ++after;
        // The equals sign rules out fill-rule and fill-opacity, which also begin with fill.
        if (startsName && after < attributes.size() && attributes[after] == '=')
            return true;
    }
    return false;
}
} // namespace

wxString GetResourceName(int id)
{
    if (id < 0 || static_cast<size_t>(id) >= detail::kIconCount)
        return wxString();
    return wxString::FromUTF8(detail::kResources[id].name);
}

std::string LoadResource(const wxString& resourceName)
{
    const detail::EmbeddedResource* resource = FindResource(resourceName);
    return resource ? std::string(resource->data) : std::string();
}

wxString LoadSVG(const wxString& resourceName)
{
    return wxString::FromUTF8(LoadResource(resourceName));
}

std::string FormatSvgFill(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
{
    char colour[16];
    std::snprintf(colour, sizeof colour, "#%02X%02X%02X", red, green, blue);
    // A decimal point whatever the C locale (a German one writes a comma).
    char opacity[32];
    // to_chars writes no terminating zero, so the text is bounded by the returned end. An alpha of
    // 128 gives 0.501961.
    char* end =
        std::to_chars(opacity, opacity + sizeof opacity, alpha / 255.0, std::chars_format::fixed, 6).ptr;
    return "fill=\"" + std::string(colour) + "\" fill-opacity=\"" + std::string(opacity, end) + "\"";
}

size_t RecolourSvg(std::string& svg, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
{
    static constexpr std::string_view kDesignFill = "fill=\"#212121\"";
    const std::string fill = FormatSvgFill(red, green, blue, alpha);
    std::string out;
    out.reserve(svg.size() + 64);
    size_t painted = 0;
    size_t pos = 0;
    while (pos < svg.size())
    {
        const size_t open = svg.find('<', pos);
        if (open == std::string::npos)
        {
            out.append(svg, pos, std::string::npos);
            break;
        }
        out.append(svg, pos, open - pos);
        const size_t close = svg.find('>', open);
        if (close == std::string::npos)
        {
            // A tag that never closes is copied as it stands.
            out.append(svg, open, std::string::npos);
            break;
        }
        std::string tag = svg.substr(open, close + 1 - open);
        size_t nameEnd = 1;
        while (nameEnd < tag.size() && IsNameChar(tag[nameEnd]))
            ++nameEnd;
        // The search resumes behind the inserted text. If the requested colour is itself #212121,
        // it would otherwise find its own replacement for ever.
        for (size_t at = tag.find(kDesignFill); at != std::string::npos;
             at = tag.find(kDesignFill, at + fill.size()))
        {
            tag.replace(at, kDesignFill.size(), fill);
            ++painted;
        }
        const std::string_view name(tag.data() + 1, nameEnd - 1);
        // Runs after the replacement, so a shape just repainted already has a fill and does not
        // get a second one. A fill of "none" counts too and stays.
        if (IsShapeElement(name) && !HasFillAttribute(std::string_view(tag).substr(nameEnd)))
        {
            tag.insert(nameEnd, " " + fill);
            ++painted;
        }
        out += tag;
        pos = close + 1;
    }
    if (painted > 0)
        svg = std::move(out);
    return painted;
}
} // namespace FluentIcons
