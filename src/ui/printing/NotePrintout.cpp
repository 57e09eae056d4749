#include "ui/printing/NotePrintout.h"

void NotePrintout::GetPageInfo(int* minPage, int* maxPage, int* selPageFrom, int* selPageTo)
{
    // Before pagination the base reports pages 1 to -1, which the print
    // dialog takes for the range "1-1".
    if (!HasPage(1))
    {
        *minPage = *maxPage = *selPageFrom = *selPageTo = 0;
        return;
    }
    wxHtmlPrintout::GetPageInfo(minPage, maxPage, selPageFrom, selPageTo);
}
