// "Print": which bookmarks and which data to print, the title, header and footer (each with
// its check box; "<filename>" and "<printtime>" are filled in), the page set-up, the print
// format, and printing (on the default printer, or after the system's print dialog) or a
// preview. After a print the dialog closes; after a preview it stays for another try.
#pragma once
#include "PrintTxtJob.h"

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPrinter;
class QPushButton;
class CPrintPrevFrame;

class CPrintTxtDlg : public QDialog, public CCopyTxtBase {
    Q_OBJECT
public:
    CPrintTxtDlg(IBookWndHost& host, PrintTxtSource source, QPrinter& printer, const std::string& recordingName,
        QWidget* parent = nullptr);

    // Print (advanced: the system's print dialog first) or preview; the choice is checked and
    // kept first.
    void DoPrint(bool advanced, bool preview);
    // 1 printed or preview open, 0 nothing done (refusals and failures already shown).
    int RunPrintJob(bool advanced, bool preview);
    void PageSetup();
    void ShowFormat();
    // "<filename>" or "<printtime>" into the text box that last had the focus.
    void InsertPlaceholder(const char* text);

    QCheckBox* TitleCheck() const { return m_checks[0]; }
    QCheckBox* HeaderCheck() const { return m_checks[1]; }
    QCheckBox* FooterCheck() const { return m_checks[2]; }
    QPlainTextEdit* TitleBox() const { return m_boxes[0]; }
    QPlainTextEdit* HeaderBox() const { return m_boxes[1]; }
    QPlainTextEdit* FooterBox() const { return m_boxes[2]; }
    CPrintPrevFrame* PreviewFrame() const;
    // The file name part the place holder stands for.
    std::string FileName() const;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void SaveTexts();
    void ShowHelp();

    PrintTxtSource m_source;
    QPrinter& m_printer;
    std::string m_recording;
    QCheckBox* m_checks[3] = {};
    QPlainTextEdit* m_boxes[3] = {};
    QPlainTextEdit* m_lastBox = nullptr;
    int m_lastStart = 0, m_lastEnd = 0;
    // Cleared by the frame's own end, also when the frame ends as this dialog's child after the
    // dialog's own part is gone.
    QPointer<CPrintPrevFrame> m_preview;
};
