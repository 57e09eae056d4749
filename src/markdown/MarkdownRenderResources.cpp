/*
 * Turns image references into "memory:" URLs that an HTML window can load, and caches each
 * outcome, failures included. Resolve reduces a reference to a key, asks the provider for the
 * bytes on first use and has Register scale them and add them to wxWidgets' in-memory file system.
 * The destructor removes those files again, so the object must outlive the pages that show its
 * URLs.
 */
#include "markdown/MarkdownRenderResources.h"

#include "markdown/MarkdownHtml.h"
#include "markdown/MarkdownImageDecoding.h"
#include "markdown/MarkdownImages.h"

#include <mutex>
#include <wx/filesys.h>
#include <wx/fs_mem.h>
#include <wx/log.h>

namespace MarkdownImages
{
namespace
{
void EnsureMemoryFileSystem()
{
    static std::once_flag once;
    // Handlers are registered for the whole process, so this happens once however many objects
    // exist. wxFileSystem takes ownership of the handler.
    std::call_once(once, [] { wxFileSystem::AddHandler(new wxMemoryFSHandler); });
}
} // namespace

RenderResources::RenderResources(double scale) : m_scale(scale) {}

RenderResources::~RenderResources()
{
    wxLogNull quiet;
    // RemoveFile wants the name without "memory:", which is 7 characters long. Failed entries have
    // an empty URL and no file.
    for (const auto& [key, image] : m_cache)
        if (!image.url.empty())
            wxMemoryFSHandler::RemoveFile(image.url.Mid(7));
}

ResolvedImage RenderResources::Resolve(const wxString& reference, const ImageProvider& provider,
                                       const wxSize& maximum)
{
    wxString key = GetImageIdFromPath(reference);
    if (key.empty() && MarkdownHtml::IsWebUrl(reference))
        key = reference;
    if (key.empty())
        return ResolvedImage();
    wxString cacheKey = key;
    // A pre-scaled file fits one box only, so the box is part of the key, for example "-600--1"
    // for width 600 and any height. With scale 0 one full-size file serves every box, and its size
    // is fitted on return.
    if (m_scale > 0)
        cacheKey += wxString::Format("-%d-%d", maximum.GetWidth(), maximum.GetHeight());
    auto it = m_cache.find(cacheKey);
    if (it == m_cache.end())
    {
        // The entry is made before the provider is asked, so a failure is remembered and not
        // requested again until ForgetFailures drops it.
        it = m_cache.emplace(cacheKey, ResolvedImage()).first;
        if (provider)
        {
            const wxMemoryBuffer bytes = provider(key);
            it->second = Register(NewImageId(), bytes, maximum);
        }
    }
    ResolvedImage result = it->second;
    if (m_scale == 0 && !result.url.empty())
        result.size = FitSize(result.size, maximum);
    return result;
}

bool RenderResources::Contains(const wxString& url) const
{
    return m_files.count(url) != 0;
}

void RenderResources::ForgetFailures()
{
    for (auto it = m_cache.begin(); it != m_cache.end();)
        it = it->second.url.empty() ? m_cache.erase(it) : std::next(it);
}

ResolvedImage RenderResources::Register(const wxString& name, const wxMemoryBuffer& source,
                                        const wxSize& maximum)
{
    const wxSize pngSize = GetPngSize(source);
    if (name.empty() || pngSize.GetWidth() == 0)
        return ResolvedImage();
    wxMemoryBuffer bytes = source;
    wxSize reported = pngSize;
    if (m_scale > 0)
    {
        const wxSize layout = FitSize(pngSize, maximum);
        // The product is cut to whole pixels, 101 * 1.5 giving 151, and held at 1 or more so that
        // a very thin image does not vanish.
        const int tw = std::max(1, static_cast<int>(layout.GetWidth() * m_scale));
        const int th = std::max(1, static_cast<int>(layout.GetHeight() * m_scale));
        // Images are only ever shrunk here. One with too few pixels keeps its original bytes,
        // while the layout size is still reported.
        const bool smaller = (tw < pngSize.GetWidth() && th <= pngSize.GetHeight()) ||
                             (tw == pngSize.GetWidth() && th < pngSize.GetHeight());
        if (smaller)
        {
            wxImage image = DecodePng(source);
            if (!image.IsOk())
                return ResolvedImage();
            image.Rescale(tw, th, wxIMAGE_QUALITY_HIGH);
            const wxMemoryBuffer scaled = EncodePng(image);
            // If encoding yields nothing, the unscaled bytes are registered instead.
            if (scaled.GetDataLen() > 0)
                bytes = scaled;
        }
        reported = layout;
    }
    // The prefix is made once, with the first image, and sets this object's files apart from those
    // of others in the shared file system.
    if (m_prefix.empty())
    {
        const wxString id = NewImageId();
        if (id.empty())
            return ResolvedImage();
        m_prefix = "quillmark-" + id + "-";
    }
    EnsureMemoryFileSystem();
    const wxString file = m_prefix + name + ".png";
    wxMemoryFSHandler::AddFileWithMimeType(file, bytes.GetData(), bytes.GetDataLen(), "image/png");
    ResolvedImage result;
    result.url = "memory:" + file;
    result.size = reported;
    m_files.insert(result.url);
    return result;
}
} // namespace MarkdownImages
