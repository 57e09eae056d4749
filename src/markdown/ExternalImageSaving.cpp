/*
 * Pairs each collected picture with a new id and builds the edits that point the note's references
 * at those ids, then carries byte positions of the old text across the same edits.
 */
#include "markdown/ExternalImageSaving.h"

namespace MarkdownImages
{
ExternalImageSavePlan PlanExternalImageSave(const wxString& text, const ExternalImageDownloads::JobMap& jobs,
                                            const std::set<wxString>* suppressed,
                                            const std::function<wxString()>& newId)
{
    ExternalImageSavePlan plan;
    const std::set<wxString> urls = MarkdownHtml::CollectExternalImageUrls(text);
    std::map<wxString, wxString> ids;
    MarkdownImageMap images;
    for (const auto& [url, job] : jobs)
    {
        // collected is tested before image is read, since a download thread may still be writing
        // image until then.
        if (!urls.count(url) || (suppressed && suppressed->count(url)) || !job->collected ||
            job->image.empty())
            continue;
        const wxString id = newId();
        if (id.empty())
            return {};
        ids[url] = id;
        wxMemoryBuffer bytes(job->image.size());
        bytes.AppendData(job->image.data(), job->image.size());
        images[id] = bytes;
    }
    if (ids.empty())
        return {};
    plan.edits = MarkdownHtml::CollectImageReferenceEdits(text, ids);
    // Without an edit nothing would refer to the images, so they are left out.
    if (!plan.edits.empty())
        plan.images = std::move(images);
    return plan;
}

// edits must be sorted by begin, as shift sums the length changes already passed. With bytes 10 to
// 20 replaced by 4 bytes, 25 maps to 19, 15 to 14, and 5 stays.
size_t MapPositionThroughEdits(size_t position, const std::vector<MarkdownHtml::ImageReferenceEdit>& edits)
{
    int64_t shift = 0;
    for (const auto& edit : edits)
    {
        const auto newLength = static_cast<int64_t>(edit.replacement.utf8_string().size());
        if (position < edit.begin)
            break;
        if (position < edit.end)
            return static_cast<size_t>(static_cast<int64_t>(edit.begin) + shift + newLength);
        shift += newLength - static_cast<int64_t>(edit.end - edit.begin);
    }
    return static_cast<size_t>(static_cast<int64_t>(position) + shift);
}
} // namespace MarkdownImages
