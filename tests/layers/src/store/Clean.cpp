// Reaches images, colours and strings only: passes.
#include <wx/colour.h>
#include <wx/image.h>
#include <wx/string.h>

int CleanWidth(const wxString& text)
{
  wxImage image(2, 2);
  wxColour colour(255, 0, 0);
  return image.GetWidth() + static_cast<int>(text.length()) + colour.Red();
}
