// What the channel-activity dialog and others need of the bookmark list view: refill it from
// the bookmark model, add a channel-activity bookmark, remove all of them. The list view
// implements it; whoever hands one over keeps it alive while it is used.
#pragma once
#include <cstdint>
#include <string>

class IBookViewList {
public:
    virtual ~IBookViewList() = default;
    // Refills the list from the bookmark model (as "ViewShowAuto" says) and sorts it.
    virtual void Reload() = 0;
    // A bookmark at the audio position with the text as its speaker, made by detection.
    virtual void AddCadBookmark(int64_t pos, const std::string& text) = 0;
    virtual void DeleteCadBookmarks() = 0;
};
