/*
 * Lets the user choose the print font, page numbering and colour use, and writes them to the
 * options only in accept. The constructor loads the options into the widgets and m_font; the font
 * is then held in m_font as a LOGFONT and not in a widget. ChooseFont turns it into a QFont for
 * the font dialog and back, and hands the result to SetFont, which also redraws the sample. The
 * number choices follow their check box.
 */
#include "PrintFmtDlg.h"

#include "BookWndStrings.h"
#include "MainOpt.h"
#include "NoteFont.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

CPrintFmtDlg::CPrintFmtDlg(CMainOpt& opts, QWidget* parent) : QDialog(parent), m_opts(opts)
{
    setWindowTitle(BookUiText(BookUiStr::kPrintFormat));
    uint8_t bytes[60] = {};
    // A stored font counts only when all 60 bytes are there; otherwise the option's default is
    // tried under the same condition. If both fall short, m_font stays zeroed, with an empty face
    // name and height 0.
    if (opts.GetOptBin("PrintLogFont", bytes, 60) == 60 || opts.DefOptBin("PrintLogFont", bytes, 60) == 60)
        m_font = CMainOpt::LogFontFromBytes(bytes);

    auto* fontBox = new QGroupBox(BookUiText(BookUiStr::kFont), this);
    auto* fontRow = new QHBoxLayout(fontBox);
    m_sample = new QLabel(fontBox);
    auto* change = new QPushButton(BookUiText(BookUiStr::kChangeFont), fontBox);
    fontRow->addWidget(m_sample, 1);
    fontRow->addWidget(change);

    auto* numBox = new QGroupBox(BookUiText(BookUiStr::kPageNumbers), this);
    auto* numForm = new QFormLayout(numBox);
    m_useNumbers = new QCheckBox(BookUiText(BookUiStr::kUsePageNumbers), numBox);
    m_pos = new QComboBox(numBox);
    // The items' order is the option's value.
    for (unsigned id : {BookWndStr::kTopOfPage, BookWndStr::kBottomOfPage})
        m_pos->addItem(QString::fromStdString(BookWndText(id)));
    m_align = new QComboBox(numBox);
    for (unsigned id : {BookWndStr::kLeft, BookWndStr::kCenter, BookWndStr::kRight})
        m_align->addItem(QString::fromStdString(BookWndText(id)));
    numForm->addRow(m_useNumbers);
    numForm->addRow(BookUiText(BookUiStr::kPosition), m_pos);
    numForm->addRow(BookUiText(BookUiStr::kAlignment), m_align);

    m_useColor = new QCheckBox(BookUiText(BookUiStr::kUseColor), this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    SetButtonBoxTexts(buttons);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(fontBox);
    lay->addWidget(numBox);
    lay->addWidget(m_useColor);
    lay->addWidget(buttons);

    m_useNumbers->setChecked(opts.GetOptBool("PrintPageNumbUse"));
    m_useColor->setChecked(opts.GetOptBool("PrintColorUse"));
    m_pos->setCurrentIndex(opts.GetOptInt("PrintPageNumbPos"));
    m_align->setCurrentIndex(opts.GetOptInt("PrintPageNumbAlign"));
    // Called by hand because toggled is connected only further down, so setting the check box
    // above did not reach this method.
    EnableNumberChoices();
    ShowFontSample();

    connect(m_useNumbers, &QCheckBox::toggled, this, &CPrintFmtDlg::EnableNumberChoices);
    connect(change, &QPushButton::clicked, this, &CPrintFmtDlg::ChooseFont);
    connect(buttons, &QDialogButtonBox::accepted, this, &CPrintFmtDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CPrintFmtDlg::reject);
}

void CPrintFmtDlg::EnableNumberChoices()
{
    m_pos->setEnabled(m_useNumbers->isChecked());
    m_align->setEnabled(m_useNumbers->isChecked());
}

void CPrintFmtDlg::ChooseFont()
{
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, QFontFromLogFont(m_font), this, BookUiText(BookUiStr::kFont),
        QFontDialog::ScalableFonts | QFontDialog::NonScalableFonts);
    if (!ok)
        return;
    // Starts from the current font because LogFontFromQFont fills only the face, height, weight
    // and style flags; the remaining fields, such as the character set, carry over from m_font. A
    // chosen size of 12 points becomes the height -16.
    LOGFONT lf = m_font;
    LogFontFromQFont(chosen, &lf);
    SetFont(lf);
}

void CPrintFmtDlg::SetFont(const LOGFONT& font)
{
    m_font = font;
    ShowFontSample();
}

// The sample is drawn in the font itself and names its family and size. A height of -16 reads as
// 12 points: the sign is dropped, and 16 * 72 / 96 is 12.
void CPrintFmtDlg::ShowFontSample()
{
    const QFont font = QFontFromLogFont(m_font);
    m_sample->setFont(font);
    // The size in points of the option's height, which counts pixels at 96 dots an inch.
    m_sample->setText(
        QStringLiteral("%1, %2").arg(font.family()).arg(std::lround(std::abs(m_font.lfHeight) * 72.0 / 96.0)));
}

void CPrintFmtDlg::accept()
{
    m_opts.SetOptBool("PrintPageNumbUse", m_useNumbers->isChecked());
    m_opts.SetOptBool("PrintColorUse", m_useColor->isChecked());
    uint8_t bytes[60] = {};
    CMainOpt::LogFontToBytes(m_font, bytes);
    m_opts.SetOptBin("PrintLogFont", bytes, 60);
    // The index is stored as it is, so the order in which the constructor adds the items must not
    // change: 0 is the top of the page and 1 the bottom, and for the alignment 0 is left, 1 centre
    // and 2 right.
    m_opts.SetOptInt("PrintPageNumbPos", m_pos->currentIndex());
    m_opts.SetOptInt("PrintPageNumbAlign", m_align->currentIndex());
    // Comes last, so that whoever waits for the dialog's result finds the options already updated.
    QDialog::accept();
}
