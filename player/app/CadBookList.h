// The channel-activity detector's way into the open recording's bookmarks: each turn it finds
// becomes a bookmark of the recording's bookmark model (with the speaker's text, marked as made
// by detection), so the bookmark list, the sound image and a save all have it; a refill is
// posted to the view, which passes it on to the bookmark list when there is one.
#pragma once
#include "BookViewList.h"

#include <QPointer>

class CWorkBook;
class QObject;

class CCadBookList : public IBookViewList {
public:
    // view: where the refill goes (none: no list to refill).
    CCadBookList(CWorkBook& book, QObject* view) : m_book(book), m_view(view) { }

    void Reload() override;
    void AddCadBookmark(int64_t pos, const std::string& text) override;
    void DeleteCadBookmarks() override;

private:
    CWorkBook& m_book;
    QPointer<QObject> m_view;
};
