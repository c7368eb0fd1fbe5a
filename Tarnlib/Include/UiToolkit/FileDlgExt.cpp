/*
 * A file dialog that remembers its size, view, sorting and columns between uses. The root path and
 * the private path must both be set before the first show, which loads m_state and applies it to
 * the dialog. Closing through done reads the dialog back into m_state, and the destructor writes
 * it to the profile. The flags m_use, m_inited, m_applied and m_captured keep these steps in order
 * and stop them from running twice. Separate helpers convert filter tables and work out the path
 * typed in the name box.
 */
#include "FileDlgExt.h"

#include "UiStrings.h"

#include "MessError.h"
#include "STLHelper.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLineEdit>
#include <QHeaderView>
#include <QScreen>
#include <QTreeView>
#include <algorithm>
#include <mutex>

namespace {

// Guards g_rootPath, which all dialogs share; readers get a copy made under the lock.
std::mutex g_rootLock;
std::string g_rootPath;

void Log(const std::string& text)
{
    g_MessErr.Prot(text);
}

} // namespace

CFileDlgExt::CFileDlgExt(
    bool open, const QString& defaultExt, const QString& fileName, const QString& filter, QWidget* parent)
    : QFileDialog(parent, QString(), QString(), filter)
{
    // Qt's dialog, so its views can be read and set and it runs on every platform.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    SetOwnTexts(open);
    if (!defaultExt.isEmpty())
        setDefaultSuffix(defaultExt);
    if (!fileName.isEmpty())
        selectFile(fileName);
    // Qt's dialog brings back the view its last instance anywhere had; ours start from the
    // defaults, and only the kind's own saved state changes them.
    setViewMode(QFileDialog::List);
    // Column 0 is the name column. The view is looked up by object name and may be absent.
    if (QTreeView* tree = DetailsView())
        tree->sortByColumn(0, Qt::AscendingOrder);
}

void CFileDlgExt::SetOwnTexts(bool open)
{
    // The toolkit's dialog speaks only English; its words are the program's here.
    setLabelText(LookIn, UiText(UiStr::kLookIn));
    setLabelText(FileName, UiText(UiStr::kFileName));
    setLabelText(FileType, UiText(UiStr::kFilesOfType));
    setLabelText(Accept, UiText(open ? UiStr::kOpen : UiStr::kSave));
    setLabelText(Reject, UiText(UiStr::kCancel));
    const std::pair<const char*, unsigned> tools[] = {{"backButton", UiStr::kBack}, {"forwardButton", UiStr::kForward},
        {"toParentButton", UiStr::kParentFolder}, {"newFolderButton", UiStr::kNewFolder},
        {"listModeButton", UiStr::kListView}, {"detailModeButton", UiStr::kDetailView}};
    // These are the object names of the buttons inside Qt's own dialog; one that is not found is
    // skipped and keeps its Qt text.
    for (const auto& [name, id] : tools) {
        if (QWidget* b = findChild<QWidget*>(QString::fromLatin1(name))) {
            b->setToolTip(UiText(id));
            b->setAccessibleName(UiText(id));
        }
    }
}

CFileDlgExt::~CFileDlgExt()
{
    Log(FormatStr("CFileDlgExt::~CFileDlgExt(use=%d)", m_use ? 1 : 0));
    Log(FileDlgParamsText(m_state));
    // A dialog that was never shown has loaded nothing, so it must not overwrite the saved state.
    // One destroyed without passing through done writes back what it loaded.
    if (m_use && m_inited)
        WriteFileDlgState(KeyPath(), m_state);
}

void CFileDlgExt::SetRootRegPath(const std::string& path)
{
    {
        std::lock_guard lock(g_rootLock);
        g_rootPath = path;
    }
    // Logged after the block ends, so the lock is not held during the output.
    Log(FormatStr("CFileDlgExt::SetRootRegPath(%s)", path.c_str()));
}

std::string CFileDlgExt::GetRootRegPath()
{
    std::lock_guard lock(g_rootLock);
    return g_rootPath;
}

void CFileDlgExt::SetPrivRegPath(const std::string& path)
{
    m_privPath = path;
    Log(FormatStr("CFileDlgExt::SetPrivRegPath(%s)", path.c_str()));
}

std::string CFileDlgExt::KeyPath() const
{
    // Root "Root" and private path "Open" give "Root\Open".
    return GetRootRegPath() + "\\" + m_privPath;
}

std::string CFileDlgExt::GetFilePath() const
{
    const QStringList files = selectedFiles();
    return files.isEmpty() ? std::string() : files.first().toStdString();
}

QString CFileDlgExt::FilterOf(const std::string& table)
{
    // The table holds pairs of label and pattern. Only the label is passed on, since Qt reads the
    // patterns from its brackets: "Sound (*.wav)|*.wav|All (*.*)|*.*" becomes "Sound (*.wav);;All
    // (*)". Empty parts are dropped, and so is a label left without a pattern.
    const QStringList parts = QString::fromStdString(table).split('|', Qt::SkipEmptyParts);
    QStringList out;
    // "*.*" means every file, also one without a dot.
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out << (parts[i + 1] == QStringLiteral("*.*")
                ? QString(parts[i]).replace(QStringLiteral("*.*"), QStringLiteral("*"))
                : parts[i]);
    return out.join(QStringLiteral(";;"));
}

std::string CFileDlgExt::GetTypedPath() const
{
    const QString typed = NameBox() ? NameBox()->text().trimmed() : QString();
    const QFileInfo selected(QString::fromStdString(GetFilePath()));
    // An empty box, or one that names the selected file, gives the selection's full path.
    if (typed.isEmpty() || QFileInfo(typed).fileName() == selected.fileName())
        return selected.filePath().toStdString();
    // A relative name is taken from the selected file's folder: "b.wav" typed with "/data/a.wav"
    // selected gives "/data/b.wav". With nothing selected, the folder shown in the dialog is used.
    const QDir folder = selected.filePath().isEmpty() ? directory() : selected.dir();
    return (QFileInfo(typed).isAbsolute() ? typed : folder.filePath(typed)).toStdString();
}

void CFileDlgExt::AcceptTypedFile()
{
    const QString path = QString::fromStdString(GetTypedPath());
    // Folders and names that do not exist yet go to QFileDialog's own accept, which knows how to
    // treat them.
    if (!QFileInfo(path).isFile()) {
        QFileDialog::accept();
        return;
    }
    selectFile(path);
    // Closes directly, without QFileDialog::accept, but still through the override below that
    // records the view.
    done(QDialog::Accepted);
}

QLineEdit* CFileDlgExt::NameBox() const
{
    // Null when the dialog has no such child, so callers must test the result.
    return findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

void CFileDlgExt::AddRow(QWidget* label, QWidget* field)
{
    // Relies on Qt's dialog using a grid layout; with another layout nothing is added.
    auto* grid = qobject_cast<QGridLayout*>(layout());
    if (!grid)
        return;
    const int row = grid->rowCount();
    if (label)
        grid->addWidget(label, row, 0);
    // The field fills the rest of the row: in a grid of three columns it starts at column 1 and
    // spans two.
    if (field)
        grid->addWidget(field, row, 1, 1, grid->columnCount() - 1);
}

QTreeView* CFileDlgExt::DetailsView() const
{
    return findChild<QTreeView*>(QStringLiteral("treeView"));
}

void CFileDlgExt::OnInitDialog()
{
    const std::string root = GetRootRegPath();
    // Saving and restoring needs both paths and the switch stored under the root; if one is
    // missing, the dialog keeps its defaults and writes nothing.
    m_use = !root.empty() && !m_privPath.empty() && ReadFileDlgUse(root);
    if (m_use) {
        // The dialog's own size, taken before any resize, is the lower limit in ResizeOnShow.
        m_initHeight = height();
        m_initWidth = width();
        m_state = FileDlgState();
        ReadFileDlgState(KeyPath(), &m_state);
    }
    Log(FormatStr("CFileDlgExt::OnInitDialog(use=%d, xp=%d)", m_use ? 1 : 0, 1));
    Log(FileDlgParamsText(m_state));
}

void CFileDlgExt::showEvent(QShowEvent* e)
{
    // Only the first show restores the state, so hiding and showing again keeps what the user has
    // changed. It runs before the base class so that the size is set when the dialog appears.
    if (!m_inited) {
        m_inited = true;
        OnInitDialog();
        if (m_use) {
            ResizeOnShow();
            SetState();
        }
    }
    QFileDialog::showEvent(e);
}

void CFileDlgExt::ResizeOnShow()
{
    // Never smaller than the dialog's own size, never larger than the screen's work area.
    int w = std::max(m_state.width, m_initWidth);
    int h = std::max(m_state.height, m_initHeight);
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (s) {
        // The screen limit comes last and so wins: saved 2500, own 600 and a screen of 1920 give
        // 1920. A saved width of 0 gives 600.
        w = std::min(w, s->availableGeometry().width());
        h = std::min(h, s->availableGeometry().height());
    }
    resize(w, h);
    Log(FormatStr("CFileDlgExt::SetWindowPos(h=%d, w=%d)", h, w));
}

void CFileDlgExt::SetState()
{
    Log("CFileDlgExt::SetState(beg)");
    // Applied once per dialog; done also reads this flag, so a state never applied is never read
    // back.
    if (m_applied)
        return;
    Log(FormatStr("CFileDlgExt::SetState(state=%d)", m_state.view));
    // Qt's dialog has a list and a details view; the icon views of other dialogs show as a
    // list.
    setViewMode(m_state.view == FDV_DETAILS ? QFileDialog::Detail : QFileDialog::List);
    if (m_state.view == FDV_DETAILS) {
        SetColumns();
        if (QTreeView* tree = DetailsView()) {
            // A sort command that maps to no column comes back negative and falls to column 0.
            const int col = std::max(0, ColumnFromSortCmd(m_state.sort));
            tree->sortByColumn(col, m_state.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
        }
    }
    m_applied = true;
}

void CFileDlgExt::SetColumns()
{
    QTreeView* tree = DetailsView();
    if (!tree)
        return;
    QHeaderView* header = tree->header();
    for (const FileDlgColumn& c : ParseFileDlgColumns(m_state.columns)) {
        // Saved columns may outnumber those of this view; the extra ones are passed over.
        if (c.index >= header->count())
            continue;
        header->resizeSection(c.index, c.width);
        // moveSection counts in visual positions, and each move shifts other columns, so the
        // current position is looked up anew for each entry. With three columns in order, index 2
        // and order 0 move the last column to the front.
        if (c.order >= 0 && c.order < header->count())
            header->moveSection(header->visualIndex(c.index), c.order);
    }
}

void CFileDlgExt::done(int result)
{
    // Read before the base class closes the dialog, and only once. The result is not looked at, so
    // a cancelled dialog keeps its layout too.
    if (m_use && m_applied && !m_captured)
        GetDlgState();
    QFileDialog::done(result);
}

void CFileDlgExt::GetDlgState()
{
    Log("CFileDlgExt::GetDlgState(beg)");
    m_captured = true;
    GetViewState();
    m_state.width = width();
    m_state.height = height();
    Log("CFileDlgExt::GetDlgState(end)");
}

void CFileDlgExt::GetViewState()
{
    m_state.view = viewMode() == QFileDialog::Detail ? FDV_DETAILS : FDV_LIST;
    m_state.grouping = 0;
    Log(FormatStr("CFileDlgExt::GetXPPlusState(view=%d, group=%d)", m_state.view, m_state.grouping));
    QTreeView* tree = DetailsView();
    if (m_state.view != FDV_DETAILS || !tree) {
        // The list view has no sort header to read, so sorting goes back to name, ascending. The
        // columns stay as loaded, which keeps the layout of the details view for later.
        m_state.sort = FDS_NAME;
        m_state.descending = 0;
        return;
    }
    const QHeaderView* header = tree->header();
    m_state.sort = SortCmdFromColumn(header->sortIndicatorSection());
    m_state.descending = header->sortIndicatorOrder() == Qt::DescendingOrder ? 1 : 0;
    Log(FormatStr(
        "CFileDlgExt::GetXPPlusState(view=%d, group=%d, sort=%d)", m_state.view, m_state.grouping, m_state.sort));
    GetColumns();
}

void CFileDlgExt::GetColumns()
{
    // Called only after GetViewState has found the tree view; a new caller must check that first,
    // as the pointer is not tested here.
    const QHeaderView* header = DetailsView()->header();
    std::vector<FileDlgColumn> cols;
    // Runs in logical order and stores the visual position beside each width, the same fields
    // SetColumns reads. Column 2, 120 wide and shown first, is stored as {2, 120, 0}.
    for (int i = 0; i < header->count(); ++i)
        cols.push_back({i, header->sectionSize(i), header->visualIndex(i)});
    m_state.columns = FormatFileDlgColumns(cols);
}
