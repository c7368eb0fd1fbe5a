// "Waiting for Data": shown by the main frame while playback of a recording whose data is
// still arriving has caught up with it; "Stop Playback" stops playback as the Stop command
// does. Modeless: the frame's pointer to it is cleared when it closes.
#pragma once
#include "DlgExt.h"

#include <functional>
#include <string>

class QLabel;

class COnlineWaitDlg : public CDlgExt {
    Q_OBJECT
public:
    static constexpr int kIconId = 999;

    // stop: what "Stop Playback" does (the Stop command of the parent). log: the debug log.
    COnlineWaitDlg(COnlineWaitDlg** owner, QWidget* parent, std::function<void()> stop,
        std::function<void(const std::string&)> log);
    ~COnlineWaitDlg() override;

    void SetText(const std::string& text);
    QString Text() const;
    // "End of file reached." first when the wait is at the end of what was written.
    static std::string WaitText(bool atEnd);
    void accept() override;

protected:
    void OnInitDialog() override;

private:
    QLabel* m_icon = nullptr;
    QLabel* m_text = nullptr;
    std::function<void()> m_stop;
    std::function<void(const std::string&)> m_log;
};
