// "Notification when Recording is Stopped": the tone played while a recording that has
// stopped growing is played, with a button to hear it. Edits the playback page's members.
#pragma once
#include <QDialog>

class COptPlay;
class IOptHost;
class QCheckBox;
class QLineEdit;
class QToolButton;

class CPlayNotify : public QDialog {
    Q_OBJECT
public:
    static constexpr unsigned IDS_CANNOT_PLAY = 60571;
    static constexpr const char* kSiteCannotPlay = "PAYHJSGWHIM5PJH";
    // Rows: frequency, amplitude, duration.
    enum { kFreq, kAmpl, kLen, kRows };

    CPlayNotify(QWidget* parent, COptPlay& page, IOptHost& host);

    void Spin(int row, int delta);
    void PlayTone();
    void accept() override;

    QCheckBox* BeepBox() const { return m_beep; }
    QLineEdit* Edit(int row) const { return m_edits[row]; }
    QToolButton* PlayButton() const { return m_play; }

private:
    bool ReadValues(int values[kRows]);
    void UpdateEnabled();

    COptPlay& m_page;
    IOptHost& m_host;
    QCheckBox* m_beep;
    QLineEdit* m_edits[kRows] {};
    QToolButton* m_play;
};
