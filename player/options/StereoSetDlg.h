// "Stereo Parameters": stereo playback on or off, and the side (left or right) of every
// channel of the open recording. Each listed channel is always on exactly one side. The
// result goes straight into the application's option set.
#pragma once
#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

class CMainOpt;
class IOptHost;
class QCheckBox;
class QListWidget;

// One channel of the open recording as the lists show it.
struct StereoChnl {
    std::string label;
    std::string name; // empty: none
    uint32_t bit = 0;
};

class CStereoSetDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr unsigned IDS_CHANNEL = 60534;
    static constexpr unsigned IDS_NO_LEFT = 58651;
    static constexpr unsigned IDS_NO_RIGHT = 58652;

    // left and right: the recording's masks (stored masks completed for its channels).
    CStereoSetDlg(QWidget* parent, CMainOpt& opts, IOptHost& host, std::vector<StereoChnl> channels, uint32_t left,
        uint32_t right);

    void accept() override;
    // A check mark of the left (or right) list changed.
    void OnCheckChanged(bool leftList);

    QCheckBox* StereoBox() const { return m_stereo; }
    QListWidget* List(bool left) const { return left ? m_left : m_right; }
    uint32_t LeftMask() const { return m_leftMask; }
    uint32_t RightMask() const { return m_rightMask; }
    // How much taller than for two channels the lists were made.
    int ExtraHeight() const { return m_extra; }

private:
    void FillChecks();
    void EnableLists();

    CMainOpt& m_opts;
    IOptHost& m_host;
    std::vector<StereoChnl> m_channels;
    uint32_t m_leftMask;
    uint32_t m_rightMask;
    int m_extra = 0;
    QCheckBox* m_stereo;
    QListWidget* m_left;
    QListWidget* m_right;
};
