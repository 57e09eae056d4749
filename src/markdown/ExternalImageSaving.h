// Turning downloaded external images into images of the note, without the
// editor: which downloads are saved under which new ids, the edits of the
// text, and where a position of the old text ends up in the new one.
#pragma once

#include "markdown/ExternalImages.h"
#include "markdown/MarkdownSource.h"
#include "store/MarkdownImageMap.h"

#include <functional>
#include <set>
#include <vector>

namespace MarkdownImages
{
struct ExternalImageSavePlan
{
    std::vector<MarkdownHtml::ImageReferenceEdit> edits; // sorted by begin, no overlaps
    MarkdownImageMap images;                             // new id to PNG bytes
};

// The edits that replace every address of text whose job is collected with an
// image (and, when suppressed is given, is not in it) by a new stored image,
// ids made by newId. Empty when there is nothing to replace or an id is empty.
ExternalImageSavePlan PlanExternalImageSave(const wxString& text, const ExternalImageDownloads::JobMap& jobs,
                                            const std::set<wxString>* suppressed,
                                            const std::function<wxString()>& newId);

// A byte position of the text before the edits as a position after them: a
// position inside an edited range lands after its new text.
size_t MapPositionThroughEdits(size_t position, const std::vector<MarkdownHtml::ImageReferenceEdit>& edits);
} // namespace MarkdownImages
