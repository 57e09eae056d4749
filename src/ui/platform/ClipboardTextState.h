// Whether the clipboard offers text, asked of its owner again only after the
// clipboard changed hands (GTK's owner-change); asked every time where the
// display does not report those changes.
#pragma once

namespace ClipboardTextState
{
bool OffersText();
} // namespace ClipboardTextState
