// "Get a Temporary Link": asks the web access server for a link to one found recording, valid
// for 1 to 168 hours, to the recording file itself ("HVK") or to a web page that plays a
// converted MP4 of it ("HTM"); shows the link and copies it to the clipboard. A dialog gives
// one link: once shown, kind and validity stay locked. The server works on the link behind the
// wait window, whose Cancel drops the request; the answer comes back as a posted event.
#pragma once
#include "FFindRes.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <string>

class CFWebSession;
class COneErrInfo;
class COptProf;
class IEdWbWait;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

class CFWebGLinkDlg : public QDialog {
    Q_OBJECT
public:
    enum State { kReady = 0, kGenerating = 1, kShown = 2 };
    static constexpr int kMinHours = 1, kMaxHours = 168;

    CFWebGLinkDlg(CFWebSession* sess, const CFFindRes& result, bool fileLink, bool pageLink, COptProf& opts,
        QWidget* parent = nullptr);
    ~CFWebGLinkDlg() override;

    void OnGenerate();
    void OnCopyLink();
    // The spin's step: a negative delta adds an hour, as the up-down control counts.
    void OnValiditySpin(int delta);

    int GetState() const { return m_state; }
    bool IsWaiting() const { return m_wait != nullptr; }
    int LinkKind() const;
    int Validity() const;
    QRadioButton* FileRadio() const { return m_file; }
    QRadioButton* PageRadio() const { return m_page; }
    QSpinBox* ValidityEdit() const { return m_hours; }
    QLineEdit* LinkArea() const { return m_link; }
    QPushButton* GenerateButton() const { return m_generate; }
    QPushButton* CopyButton() const { return m_copy; }
    QPushButton* CloseButton() const { return m_close; }
    // The box of a failed request (text, title); tests replace it.
    std::function<void(const std::string& text)> errorBox;

protected:
    void reject() override;
    bool event(QEvent* e) override;

private:
    void ResetLink();
    void EnableControls();
    void OnLinkEnd();
    void CancelGenerate();
    void Failed(const COneErrInfo& err);

    CFWebSession* m_sess;
    CFFindRes m_res;
    COptProf& m_opts;
    int m_state = kReady;
    unsigned m_linkSeq = 0; // tells the answer of this request from an earlier one's
    std::unique_ptr<IEdWbWait> m_wait;
    bool m_fileLink, m_pageLink;
    QRadioButton* m_file = nullptr;
    QRadioButton* m_page = nullptr;
    QSpinBox* m_hours = nullptr;
    QLineEdit* m_link = nullptr;
    QPushButton* m_generate = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_close = nullptr;
};
