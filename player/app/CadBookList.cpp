#include "CadBookList.h"

#include "AppMsgEvent.h"
#include "WorkBook.h"

void CCadBookList::Reload()
{
    if (m_view)
        PostAppMsg(m_view, Msg::BookUpdate);
}

void CCadBookList::AddCadBookmark(int64_t pos, const std::string& text)
{
    // A new id, no test for a bookmark already there: every turn is kept.
    m_book.AddBookmark(pos, 0, true, text.c_str(), 0);
}

void CCadBookList::DeleteCadBookmarks()
{
    m_book.DeleteCad();
}
