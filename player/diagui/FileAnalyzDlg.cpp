/*
 * Shows the file analysis and passes the user's actions to the controller m_ctl. Its fields and
 * the widgets hold the same values twice: TakeFields copies from the screen, ShowFields copies
 * back, and SetRunState enables controls by whether a run is going. Handlers therefore take the
 * fields, let the controller act and then refresh the screen. Worker messages go out through
 * PostFromWorker and arrive in event on the dialog's own thread.
 */
#include "FileAnalyzDlg.h"

#include "ButtonStyle.h"
#include "MessError.h"
#include "STLHelper.h"
#include "WorkMsg.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>

namespace {

// A button value and an icon value are joined with | for the box hook: AskYesNo passes 0x4 | 0x20
// = 0x24, Warn passes 0x0 | 0x30 = 0x30.
enum : uint32_t {
    kBoxOk = 0x0,
    kBoxYesNo = 0x4,
    kBoxIconError = 0x10,
    kBoxIconQuestion = 0x20,
    kBoxIconWarning = 0x30,
    kBoxIconInfo = 0x40,
};
// The box hook has to return this value for Yes; any other result counts as No.
constexpr int kIdYes = 6;

// Filters of the file dialogs.
constexpr const char* kFilterHvk = "HVK files (*.hvk);;All files (*.*)";
constexpr const char* kFilterTxt = "Text file (*.txt)";
constexpr const char* kFilterDat = "Data file (*.dat)";

QString AnalyzText(const std::string& s)
{
    return QString::fromStdString(s);
}

} // namespace

// m_ctl is built from m_env.strProduct, so the class has to declare m_env before m_ctl. env is
// moved from and must not be read in the body.
CFileAnalyzDlg::CFileAnalyzDlg(QWidget* parent, AnalyzDlgEnv env)
    : QDialog(parent), m_env(std::move(env)), m_ctl(*this, g_MessErr, m_env.strProduct)
{
    setWindowTitle("Analyze HVK File");
    // SetRunState chooses between these two icons, so both must be ready before it runs at the
    // end.
    m_iconOn = BrowseIcon(true);
    m_iconOff = BrowseIcon(false);
    BuildControls();
    // Both boxes start unticked; the source is the recording open in the player.
    if (!m_env.strOpenFile.empty())
        m_ctl.SetSource(m_env.strOpenFile);
    ShowFields();
    SetRunState();
}

CFileAnalyzDlg::~CFileAnalyzDlg() = default;

QPixmap CFileAnalyzDlg::BrowseIcon(bool enabled)
{
    // An open folder: dark when the button works, grey when it does not.
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    const QColor edge = enabled ? QColor(120, 80, 0) : QColor(150, 150, 150);
    const QColor face = enabled ? QColor(240, 200, 80) : QColor(215, 215, 215);
    g.setPen(edge);
    g.setBrush(face);
    g.drawRect(1, 4, 13, 9);
    g.drawRect(1, 2, 5, 2);
    g.setBrush(enabled ? QColor(255, 225, 120) : QColor(235, 235, 235));
    const QPointF lid[] = {{3, 7}, {15, 7}, {13, 13}, {1, 13}};
    g.drawPolygon(lid, 4);
    return p;
}

void CFileAnalyzDlg::Place(QWidget* w, int x, int y, int cx, int cy)
{
    // Dialog units of the dialog's font: a quarter of the mean character width, an eighth
    // of its height.
    const QFontMetrics fm(font());
    // With a mean character width of 8 and a height of 16, the Start button at 169, 101 with size
    // 45 by 14 lands at pixel 338, 202 with size 90 by 28. The lower bounds of 1 keep a widget
    // from vanishing with a tiny font.
    const int bx = std::max(1, fm.averageCharWidth()), by = std::max(1, fm.height());
    w->setGeometry(x * bx / 4, y * by / 8, std::max(1, cx * bx / 4), std::max(1, cy * by / 8));
}

void CFileAnalyzDlg::BuildControls()
{
    auto* label = new QLabel("HVK file to be analyzed:", this);
    Place(label, 7, 5, 234, 8);
    m_srcEdit = new QLineEdit(this);
    Place(m_srcEdit, 7, 16, 234, 12);
    m_useLog = new QCheckBox("Use log file", this);
    Place(m_useLog, 7, 34, 138, 10);
    m_logEdit = new QLineEdit(this);
    Place(m_logEdit, 7, 46, 234, 12);
    m_useFoot = new QCheckBox("Copy footer to file", this);
    Place(m_useFoot, 7, 64, 138, 10);
    m_footEdit = new QLineEdit(this);
    Place(m_footEdit, 7, 77, 234, 12);
    // One unit above the edit of the same row (16, 46, 77). The index i means source, log and
    // footer, in the order that Browse and SetRunState also use.
    const int browseY[3] = {15, 45, 76};
    for (int i = 0; i < 3; ++i) {
        m_browse[i] = new CButtonStyle(this);
        // The shared string table supplies the tip; "Browse" stands in when it has no text for
        // this id.
        m_browse[i]->setToolTip(AnalyzText(LoadStr(58426)).isEmpty() ? "Browse" : AnalyzText(LoadStr(58426)));
        Place(m_browse[i], 246, browseY[i], 17, 14);
        connect(m_browse[i], &QPushButton::clicked, this, [this, i] { Browse(i); });
    }
    m_startStop = new QPushButton("Start", this);
    m_startStop->setDefault(true);
    Place(m_startStop, 169, 101, 45, 14);
    m_close = new QPushButton("Close", this);
    Place(m_close, 218, 101, 45, 14);
    m_progress = new QProgressBar(this);
    m_progress->setTextVisible(false);
    Place(m_progress, 7, 107, 158, 7);
    m_status = new QLabel(this);
    Place(m_status, 7, 96, 157, 8);
    const QFontMetrics fm(font());
    setFixedSize(269 * std::max(1, fm.averageCharWidth()) / 4, 121 * std::max(1, fm.height()) / 8);
    // The typed paths are taken first, because ShowFields afterwards writes all fields back and
    // would otherwise replace them with older values.
    connect(m_useLog, &QCheckBox::toggled, this, [this](bool on) {
        TakeFields();
        m_ctl.SetUseLog(on);
        ShowFields();
        SetRunState();
    });
    connect(m_useFoot, &QCheckBox::toggled, this, [this](bool on) {
        TakeFields();
        m_ctl.SetUseFoot(on);
        ShowFields();
        SetRunState();
    });
    connect(m_startStop, &QPushButton::clicked, this, &CFileAnalyzDlg::OnStartStop);
    connect(m_close, &QPushButton::clicked, this, &CFileAnalyzDlg::reject);
}

void CFileAnalyzDlg::ShowFields()
{
    const AnalyzDlgFields& f = m_ctl.fields;
    m_srcEdit->setText(AnalyzText(f.strSrc));
    m_logEdit->setText(AnalyzText(f.strLog));
    m_footEdit->setText(AnalyzText(f.strFoot));
    // setChecked emits toggled when the state changes, which would run the handlers from
    // BuildControls again and call ShowFields from within itself; the blockers prevent that until
    // the function ends.
    const QSignalBlocker b1(m_useLog), b2(m_useFoot);
    m_useLog->setChecked(f.bUseLog);
    m_useFoot->setChecked(f.bUseFoot);
}

void CFileAnalyzDlg::TakeFields()
{
    AnalyzDlgFields& f = m_ctl.fields;
    f.strSrc = m_srcEdit->text().toStdString();
    f.strLog = m_logEdit->text().toStdString();
    f.strFoot = m_footEdit->text().toStdString();
    f.bUseLog = m_useLog->isChecked();
    f.bUseFoot = m_useFoot->isChecked();
}

void CFileAnalyzDlg::SetRunState()
{
    const bool idle = !m_ctl.IsRunning();
    const bool useLog = m_useLog->isChecked(), useFoot = m_useFoot->isChecked();
    // The log and footer rows need both an idle controller and their tick; the source row needs
    // only the idle state.
    const bool on[3] = {idle, idle && useLog, idle && useFoot};
    QLineEdit* edits[3] = {m_srcEdit, m_logEdit, m_footEdit};
    for (int i = 0; i < 3; ++i) {
        edits[i]->setEnabled(on[i]);
        m_browse[i]->setEnabled(on[i]);
        m_browse[i]->SetImage(on[i] ? m_iconOn : m_iconOff);
    }
    m_useLog->setEnabled(idle);
    m_useFoot->setEnabled(idle);
    m_startStop->setText(idle ? "Start" : "Stop");
    m_progress->setVisible(!idle);
    m_status->setVisible(!idle);
    if (idle)
        return;
    // QProgressBar counts in int, so the 64-bit values are limited to 0..INT32_MAX before the
    // cast. While RangeEnd is 0 the range 0..0 makes the bar a busy indicator, and the status line
    // stays empty.
    m_progress->setRange(0, int(std::clamp<int64_t>(m_ctl.RangeEnd(), 0, INT32_MAX)));
    m_progress->setValue(int(std::clamp<int64_t>(m_ctl.Progress(), 0, INT32_MAX)));
    m_status->setText(m_ctl.RangeEnd() > 0 ? AnalyzText(m_ctl.StatusText()) : QString());
}

void CFileAnalyzDlg::Browse(int which)
{
    // Lets the dialog start from the path as typed and keeps edits in the other rows through the
    // ShowFields at the end.
    TakeFields();
    AnalyzDlgFields& f = m_ctl.fields;
    std::string* target[3] = {&f.strSrc, &f.strLog, &f.strFoot};
    const char* filters[3] = {kFilterHvk, kFilterTxt, kFilterDat};
    std::string chosen;
    if (m_env.chooseFile) {
        chosen = m_env.chooseFile(which != 0, *target[which], filters[which]);
    } else if (which == 0) {
        chosen
            = QFileDialog::getOpenFileName(this, QString(), AnalyzText(*target[which]), filters[which]).toStdString();
    } else {
        // A dialog object rather than the static function, because only the object takes a default
        // suffix: "notes" typed for the log comes back as "notes.txt". No overwrite question,
        // since nothing is written here.
        QFileDialog d(this, QString(), AnalyzText(*target[which]), filters[which]);
        d.setAcceptMode(QFileDialog::AcceptSave);
        d.setOption(QFileDialog::DontConfirmOverwrite);
        d.setDefaultSuffix(which == 1 ? "txt" : "dat");
        if (d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty())
            chosen = d.selectedFiles().front().toStdString();
    }
    if (chosen.empty())
        return;
    // A new source goes through SetSource, as in the constructor, so that the controller handles
    // the change; the log and footer paths are plain assignments.
    if (which == 0)
        m_ctl.SetSource(chosen);
    else
        *target[which] = chosen;
    ShowFields();
}

// One button for both directions: the controller decides from its own state whether to start or
// stop, and SetRunState then sets the caption to match.
void CFileAnalyzDlg::OnStartStop()
{
    TakeFields();
    m_ctl.StartStop(m_env.nFpsPart);
    ShowFields();
    SetRunState();
}

// The Close button, Escape and the window's close box all end up here. When CanClose refuses, the
// dialog stays open and only the controls are refreshed.
void CFileAnalyzDlg::reject()
{
    if (!m_ctl.CanClose()) {
        SetRunState();
        return;
    }
    QDialog::reject();
}

bool CFileAnalyzDlg::event(QEvent* e)
{
    if (e->type() != WorkMsgEvent::EventType())
        return QDialog::event(e);
    AcceptCrossThread();
    const auto* m = static_cast<const WorkMsgEvent*>(e);
    // Runs on the dialog's thread, so the controller may show boxes or change its fields from
    // here; the controls are refreshed after each message, as it may have ended the run.
    m_ctl.OnMessage(m->nMsg, m->wParam, m->lParam, m->nPlayNo);
    SetRunState();
    return true;
}

void CFileAnalyzDlg::Warn(const std::string& text)
{
    if (m_env.box)
        m_env.box(text, kBoxOk | kBoxIconWarning);
    else
        QMessageBox::warning(this, windowTitle(), AnalyzText(text));
}

bool CFileAnalyzDlg::AskYesNo(const std::string& text)
{
    if (m_env.box)
        return m_env.box(text, kBoxYesNo | kBoxIconQuestion) == kIdYes;
    return QMessageBox::question(this, windowTitle(), AnalyzText(text)) == QMessageBox::Yes;
}

void CFileAnalyzDlg::ErrorBox()
{
    if (m_env.errorBox)
        m_env.errorBox();
    else
        QMessageBox::critical(this, windowTitle(), AnalyzText(g_MessErr.GetText()));
}

void CFileAnalyzDlg::Summary(const std::string& text, bool errorIcon)
{
    if (m_env.box)
        m_env.box(text, kBoxOk | (errorIcon ? kBoxIconError : kBoxIconInfo));
    else if (errorIcon)
        QMessageBox::critical(this, windowTitle(), AnalyzText(text));
    else
        QMessageBox::information(this, windowTitle(), AnalyzText(text));
}

// Called from the worker, so it touches no widget: Qt allows those only on the GUI thread. The
// message is posted and handled later in event.
void CFileAnalyzDlg::PostFromWorker(uint32_t msg, intptr_t wParam, intptr_t lParam, uint32_t runId)
{
    PostWorkMsg(this, msg, wParam, lParam, runId);
}

void CFileAnalyzDlg::Prot(const std::string& text)
{
    if (m_env.prot)
        m_env.prot(text);
}
