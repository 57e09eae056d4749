/*
 * Converts percentages of the current font's character size into pixel indents on wxHTML
 * containers, opening a fresh container where a tag needs one. QMLIST and QMQUOTE parse their own
 * content and put the container level in order afterwards, while QMP and QMITEM only set indents
 * and let the parser carry on with what follows. QMITEM shares a stack with the enclosing bullet
 * list, which remembers the last row handled so that the next bullet is found without walking the
 * list from its start.
 */
#include "ui/notepane/PreviewLayoutHandler.h"

namespace
{
const char kPreviewListId[] = "quillmark-preview-list";

// The division drops the fraction: 150 percent of 7 pixels gives 10.
int Percent(int value, int unit)
{
    return value * unit / 100;
}

// The first container below cell, a container before its children, that
// carries a left indent: the framework's bullet list, which indents itself by
// two character widths.
wxHtmlContainerCell* FirstIndentedContainer(wxHtmlCell* cell)
{
    for (; cell; cell = cell->GetNext())
    {
        auto* container = dynamic_cast<wxHtmlContainerCell*>(cell);
        if (!container)
            continue;
        if (container->GetIndent(wxHTML_INDENT_LEFT) != 0)
            return container;
        if (wxHtmlContainerCell* found = FirstIndentedContainer(container->GetFirstChild()))
            return found;
    }
    return nullptr;
}
} // namespace

PreviewLayoutHandler::~PreviewLayoutHandler() = default;

wxString PreviewLayoutHandler::GetSupportedTags()
{
    return "QMP,QMITEM,QMLIST,QMQUOTE";
}

bool PreviewLayoutHandler::HandleTag(const wxHtmlTag& tag)
{
    int v = 0;
    if (!tag.GetParamAsInt("VALUE", &v))
        v = 0;
    // Both sizes come from the font in force at the tag, before its content is parsed.
    const int w = m_WParser->GetCharWidth();
    const int h = m_WParser->GetCharHeight();
    const wxString name = tag.GetName();
    if (name == "QMLIST")
    {
        HandleList(tag, v, w);
        return true;
    }
    if (name == "QMQUOTE")
    {
        HandleQuote(tag, v, w, h);
        return true;
    }
    if (name == "QMITEM")
    {
        HandleItem(tag, Percent(v, h));
        return false;
    }
    if (name == "QMP")
    {
        wxHtmlContainerCell* c = m_WParser->GetContainer();
        // An empty container is reused; one that already holds cells is closed first, so that the
        // indent does not move them too.
        if (c->GetFirstChild() || c->GetLastChild())
        {
            m_WParser->CloseContainer();
            c = m_WParser->OpenContainer();
        }
        c->SetIndent(Percent(v, h), wxHTML_INDENT_TOP, wxHTML_UNITS_PIXELS);
    }
    return false;
}

void PreviewLayoutHandler::HandleList(const wxHtmlTag& tag, int v, int w)
{
    wxHtmlContainerCell* c = m_WParser->OpenContainer();
    const bool unordered = tag.HasParam("UNORDERED");
    if (!unordered)
    {
        c->SetIndent(Percent(v, w), wxHTML_INDENT_LEFT, wxHTML_UNITS_PIXELS);
        m_WParser->OpenContainer();
    }
    else
    {
        m_WParser->OpenContainer();
        // The null pair matches no list, so the search for the first row's bullet begins at the
        // list's first child.
        m_itemStack.emplace_back(nullptr, nullptr);
    }
    ParseInner(tag);
    if (unordered)
    {
        m_itemStack.pop_back();
        // The list's element by its id where the framework attaches ids to
        // cells; wxWidgets 3.2 does not, so then by its own indent.
        const wxString id(kPreviewListId);
        const wxHtmlCell* anchor = c->Find(wxHTML_COND_ISANCHOR, &id);
        auto* list = dynamic_cast<wxHtmlContainerCell*>(const_cast<wxHtmlCell*>(anchor));
        if (!list)
            list = FirstIndentedContainer(c->GetFirstChild());
        if (list)
            list->SetIndent(Percent(v, w), wxHTML_INDENT_LEFT, wxHTML_UNITS_PIXELS);
    }
    // Goes back to c whatever depth the content left open, so that the close ends at the container
    // around the list.
    m_WParser->SetContainer(c);
    m_WParser->CloseContainer();
}

void PreviewLayoutHandler::HandleQuote(const wxHtmlTag& tag, int v, int w, int h)
{
    m_WParser->CloseContainer();
    wxHtmlContainerCell* c = m_WParser->OpenContainer();
    c->SetIndent(Percent(v, w), wxHTML_INDENT_LEFT, wxHTML_UNITS_PIXELS);
    c->SetIndent(h, wxHTML_INDENT_TOP, wxHTML_UNITS_PIXELS);
    m_WParser->OpenContainer();
    ParseInner(tag);
    // With balanced content this close makes c current again and returns it; the container opened
    // last keeps the text after the quote free of its indents.
    c = m_WParser->CloseContainer();
    c->SetIndent(h, wxHTML_INDENT_BOTTOM, wxHTML_UNITS_PIXELS);
    m_WParser->CloseContainer();
    m_WParser->OpenContainer();
}

void PreviewLayoutHandler::HandleItem(const wxHtmlTag& tag, int d)
{
    wxHtmlContainerCell* x = m_WParser->GetContainer();
    if (tag.HasParam("LIST"))
    {
        if (x->GetParent() && x->GetParent()->GetParent())
        {
            x = x->GetParent()->GetParent();
            wxHtmlContainerCell* list = x->GetParent();
            if (list && !m_itemStack.empty())
            {
                auto& top = m_itemStack.back();
                // Cells link forward only, so the bullet is the cell whose next one is x. With
                // bullet1, row1, bullet2, row2 and row1 remembered, the walk starts at bullet2 and
                // stops at once. If a nested list has replaced the entry, it starts at the first
                // child.
                wxHtmlCell* cell =
                    (top.first == list && top.second) ? top.second->GetNext() : list->GetFirstChild();
                for (; cell; cell = cell->GetNext())
                    if (cell->GetNext() == x)
                    {
                        if (auto* bullet = dynamic_cast<wxHtmlContainerCell*>(cell))
                            bullet->SetIndent(d, wxHTML_INDENT_TOP, wxHTML_UNITS_PIXELS);
                        break;
                    }
                top = {list, x};
            }
        }
    }
    else if (x->GetFirstChild() || x->GetLastChild())
    {
        m_WParser->CloseContainer();
        x = m_WParser->OpenContainer();
    }
    x->SetIndent(d, wxHTML_INDENT_TOP, wxHTML_UNITS_PIXELS);
}
