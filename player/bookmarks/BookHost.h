// What the bookmark model needs of the application around it: the debug log, the sound image
// of the main view and the bookmark list's selection. The application implements these at
// start-up; tests hand in fakes. Every call may come from any thread.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The bookmark marks of the sound image strip, by 0.1-second slot.
class IBookSoundImage {
public:
    virtual ~IBookSoundImage() = default;
    // Removes the mark of the id from the slot of the time (nothing when it is not there).
    virtual void RemoveBook(double seconds, uint32_t id) = 0;
    // Sets the text of the id's mark in the slot of the time, adding the mark when absent.
    virtual void UpdateBook(double seconds, uint32_t id, const std::string& text) = 0;
};

class IBookHost {
public:
    virtual ~IBookHost() = default;
    // One line into the debug log.
    virtual void Prot(const std::string& text, bool stamp, bool deferred) = 0;
    // The sound image of the main view; null when there is no main window or view.
    virtual IBookSoundImage* GetSoundImage() = 0;
    // Ids the main bookmark list has selected.
    virtual std::vector<uint32_t> GetSelectedBookIds() = 0;
};
