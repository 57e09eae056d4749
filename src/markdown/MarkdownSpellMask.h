// The text that the spelling checker sees for a Markdown note: the source
// with everything but prose blanked, byte for byte at the same offsets.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

namespace MarkdownHtml
{
// A string of the source's length in which only checkable prose survives
// and every other byte is a space (line feeds stay); empty when parsing fails
// or when cancel is set while the mask is being made.
std::string MakeSpellCheckMask(std::string_view source, const std::atomic<bool>* cancel = nullptr);
} // namespace MarkdownHtml
