// The bookmark history dialog as the player view opens it: the earlier saved states of the
// recording's bookmarks and notes, listed by date, time and user. The bookmark windows'
// library supplies it; until one is installed the history command has nothing to open.
#pragma once

class CWorkFile;
class QWidget;

class IBookHistDlg {
public:
    virtual ~IBookHistDlg() = default;
    // Runs modally over the open recording, whose history has entries.
    virtual void RunBookHistory(QWidget* parent, CWorkFile& wf) = 0;
};
