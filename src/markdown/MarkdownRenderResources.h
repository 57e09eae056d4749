// The images of one rendering, registered as files of the in-memory file
// system so that the HTML window can show them.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <wx/buffer.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

namespace MarkdownImages
{
struct ResolvedImage
{
    wxString url; // "memory:..." or empty
    wxSize size{0, 0};
};

using ImageProvider = std::function<wxMemoryBuffer(const wxString& key)>;

class RenderResources
{
public:
    // scale: device pixels per layout pixel; 0 for printing (no pre-scaling).
    explicit RenderResources(double scale = 0.0);
    ~RenderResources();
    RenderResources(const RenderResources&) = delete;
    RenderResources& operator=(const RenderResources&) = delete;

    // maximum: largest box in layout pixels, -1 in either dimension for none.
    ResolvedImage Resolve(const wxString& reference, const ImageProvider& provider, const wxSize& maximum);
    bool Contains(const wxString& url) const;
    void ForgetFailures();

    double GetScale() const { return m_scale; }
    const wxString& GetPrefix() const { return m_prefix; }

private:
    ResolvedImage Register(const wxString& name, const wxMemoryBuffer& bytes, const wxSize& maximum);

    double m_scale;
    wxString m_prefix;
    std::map<wxString, ResolvedImage> m_cache;
    std::set<wxString> m_files;
};
} // namespace MarkdownImages
