// "Print Format": the print font, the page numbers (on or off, top or bottom, left, centre or
// right) and the filling of rows with their bookmark colours. OK keeps them in the "Print..."
// options the next job reads; Cancel keeps the earlier ones.
#pragma once
#include "LogFont.h"

#include <QDialog>

class CMainOpt;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

class CPrintFmtDlg : public QDialog {
    Q_OBJECT
public:
    CPrintFmtDlg(CMainOpt& opts, QWidget* parent = nullptr);

    // The font dialog from the current font; after OK the sample shows the new one.
    void ChooseFont();
    // Tests choose without the dialog.
    void SetFont(const LOGFONT& font);
    const LOGFONT& Font() const { return m_font; }
    QCheckBox* UsePageNumbers() const { return m_useNumbers; }
    QComboBox* Position() const { return m_pos; }
    QComboBox* Alignment() const { return m_align; }
    QCheckBox* UseColor() const { return m_useColor; }
    QLabel* Sample() const { return m_sample; }
    void accept() override;

private:
    void ShowFontSample();
    void EnableNumberChoices();

    CMainOpt& m_opts;
    LOGFONT m_font {};
    QLabel* m_sample = nullptr;
    QCheckBox* m_useNumbers = nullptr;
    QComboBox* m_pos = nullptr;
    QComboBox* m_align = nullptr;
    QCheckBox* m_useColor = nullptr;
};
