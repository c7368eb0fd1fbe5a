/*
 * Shows the characters of one charset in a grid, with a row of recently used ones, and inserts the
 * chosen one into the note edit that the host remembers as last used. A cell's place and its code
 * are two forms of the same number, converted through kColumns and kFirstCode, and looking up a
 * code searches the grid's texts, so the grid must be filled first. The Insert button works on
 * whichever of the two grids shows its cell focus, so the press handlers turn one on and the other
 * off. The history and the last code are written to the options as soon as they change.
 */
#include "SymbolDlg.h"

#include "BookWndStrings.h"
#include "BookWndHost.h"
#include "GridCtrl.h"
#include "MainOpt.h"
#include "NoteEditTracker.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

constexpr int kHistoryCells = CSymbolDlg::kColumns;
constexpr int kGridPoints = 12;

// Both grids use this, so their columns line up. The cells are square, their side being the font's
// height plus 6: a height of 19 gives 25.
void SetupGrid(CGridCtrl* grid, const QFont& font, int rows)
{
    grid->setFont(font);
    grid->setColumnCount(CSymbolDlg::kColumns);
    grid->setRowCount(rows);
    QStringList titles;
    for (int c = 0; c < CSymbolDlg::kColumns; ++c)
        titles << QString::number(c + 1);
    grid->setHorizontalHeaderLabels(titles);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    const int cell = QFontMetrics(font).height() + 6;
    for (int c = 0; c < CSymbolDlg::kColumns; ++c)
        grid->setColumnWidth(c, cell);
    grid->verticalHeader()->setDefaultSectionSize(cell);
}

// The code is stored with the item, because a history cell's place says nothing about its
// character's code.
QTableWidgetItem* CellItem(const QString& text, int code)
{
    auto* it = new QTableWidgetItem(text);
    it->setTextAlignment(Qt::AlignCenter);
    it->setData(Qt::UserRole, code);
    return it;
}

} // namespace

CSymbolDlg::CSymbolDlg(
    IBookWndHost& host, const QFont& noteFont, uint8_t charset, CSymbolDlg** ownerPtr, QWidget* parent)
    : CDlgExt(ownerPtr, parent), m_host(host), m_table(BuildSymbolKeyTable()), m_font(noteFont), m_charset(charset)
{
    placementSection = "ListWnd\\InsSymb";
    restorePos = 1;
    setWindowTitle(BookUiText(BookUiStr::kSymbol));
    setWindowFlag(Qt::Tool, true);
    // The face of the note font is kept but not its size. Build comes last, as it needs this font,
    // the key table and the charset.
    m_font.setPointSize(kGridPoints);
    Build();
}

void CSymbolDlg::Build()
{
    auto* outer = new QVBoxLayout(this);
    m_symbols = new CGridCtrl(this);
    m_symbols->setObjectName("symbols");
    SetupGrid(m_symbols, m_font, kRows);
    const int cell = m_symbols->columnWidth(0);
    // Columns, scroll bar and frame together, so that no column is hidden behind the scroll bar.
    const int width
        = kColumns * cell + m_symbols->verticalScrollBar()->sizeHint().width() + 2 * m_symbols->frameWidth();
    // Half of the rows in view; the rest scroll.
    m_symbols->setFixedSize(width, cell * (kRows / 2) + m_symbols->horizontalHeader()->sizeHint().height() + 2);
    m_symbols->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(m_symbols);

    auto* info = new QHBoxLayout;
    info->addWidget(new QLabel(BookUiText(BookUiStr::kHistory), this));
    info->addStretch(1);
    info->addWidget(new QLabel(BookUiText(BookUiStr::kShortcutKey), this));
    m_shortcut = new QLabel(this);
    m_shortcut->setObjectName("shortcut");
    m_shortcut->setMinimumWidth(cell * 5);
    info->addWidget(m_shortcut);
    info->addWidget(new QLabel(BookUiText(BookUiStr::kSymbolCode), this));
    m_code = new QLabel(this);
    m_code->setObjectName("code");
    info->addWidget(m_code);
    outer->addLayout(info);

    m_history = new CGridCtrl(this);
    m_history->setObjectName("history");
    // The history starts without a row; the first character adds it, and InsertFromHistory tests
    // for that.
    SetupGrid(m_history, m_font, 0);
    m_history->horizontalHeader()->hide();
    m_history->setFixedSize(width, cell + 2 * m_history->frameWidth() + 2);
    m_history->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_history->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_history->ShowCellFocus(false);
    outer->addWidget(m_history);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* insert = new QPushButton(BookUiText(BookUiStr::kInsert), this);
    insert->setObjectName("insert");
    insert->setDefault(true);
    auto* insertClose = new QPushButton(BookUiText(BookUiStr::kInsertClose), this);
    insertClose->setObjectName("insertClose");
    auto* close = new QPushButton(BookUiText(UiStr::kClose), this);
    for (QPushButton* b : {insert, insertClose, close})
        buttons->addWidget(b);
    buttons->addStretch(1);
    outer->addLayout(buttons);
    connect(insert, &QPushButton::clicked, this, &CSymbolDlg::InsertCurrent);
    connect(insertClose, &QPushButton::clicked, this, &CSymbolDlg::accept);
    connect(close, &QPushButton::clicked, this, &CSymbolDlg::reject);

    // The keyboard moves the current cell without a press, so the code is worked out from the
    // grid's current cell.
    connect(m_symbols, &CGridCtrl::KeyNotify, this, [this] {
        ShowSymbolInfo(uint8_t(m_symbols->CurrentRow() * kColumns + m_symbols->CurrentColumn() + kFirstCode));
    });
    connect(m_symbols, &QTableWidget::cellPressed, this, [this](int row, int col) {
        ShowSymbolInfo(uint8_t(row * kColumns + col + kFirstCode));
        m_symbols->ShowCellFocus(true);
        m_history->ShowCellFocus(false);
    });
    connect(m_symbols, &QTableWidget::cellDoubleClicked, this, [this](int row, int col) {
        m_history->ShowCellFocus(false);
        InsertFromSymbols(row, col);
    });
    connect(m_history, &QTableWidget::cellPressed, this, [this](int, int col) {
        // A history cell may be empty; the code and shortcut shown then stay as they were.
        if (const QTableWidgetItem* it = m_history->item(0, col))
            ShowSymbolInfo(uint8_t(it->data(Qt::UserRole).toInt()));
        m_history->ShowCellFocus(true);
        m_symbols->ShowCellFocus(false);
    });
    connect(m_history, &QTableWidget::cellDoubleClicked, this, [this](int, int col) {
        m_symbols->ShowCellFocus(false);
        InsertFromHistory(col);
    });

    // The history is filled after the grid, since CodeOf finds its codes by searching the grid.
    FillSymbolGrid();
    CMainOpt& o = m_host.Options();
    // InsertSymbol stores the code as a signed byte, and the mask undoes that: 200 is kept as -56
    // and comes back as 200.
    m_last = uint8_t(o.GetOptInt("InsSymbLast") & 0xFF);
    FillHistory(QString::fromStdString(o.GetOptStr("InsSymbHistory")));
    int row = 0, col = 0;
    // A stored code below the first one shown, such as 0, leaves the first cell selected.
    if (m_last >= kFirstCode) {
        row = (m_last - kFirstCode) / kColumns;
        col = (m_last - kFirstCode) % kColumns;
    }
    m_symbols->SetCell(row, col);
    // Half of the rows are in view, so scrolling to the very top or the very bottom is enough to
    // show the chosen cell.
    m_symbols->scrollTo(m_symbols->model()->index(row < kRows / 2 ? 0 : kRows - 1, 0));
    ShowSymbolInfo(uint8_t(row * kColumns + col + kFirstCode));
}

void CSymbolDlg::FillSymbolGrid()
{
    // The counter is an int because a uint8_t could not go past 255 and the loop would not end.
    for (int code = kFirstCode; code <= 255; ++code) {
        const QString text = QString::fromStdString(SymbolToUtf8(uint8_t(code), m_charset));
        const int at = code - kFirstCode;
        m_symbols->setItem(at / kColumns, at % kColumns, CellItem(text, code));
    }
}

// Works backwards from the place of the cell with this text; 0 means that the grid does not hold
// the character.
uint8_t CSymbolDlg::CodeOf(const QString& symbol) const
{
    int row = 0, col = 0;
    if (!m_symbols->FindCell(symbol, row, col))
        return 0;
    return uint8_t(row * kColumns + col + kFirstCode);
}

void CSymbolDlg::FillHistory(const QString& text)
{
    if (text.isEmpty())
        return;
    m_history->setRowCount(1);
    int col = 0;
    // Each UTF-16 unit becomes one cell, matching SaveHistory, which writes one unit per cell;
    // what goes beyond the row is dropped.
    for (const QChar ch : text) {
        if (col >= kHistoryCells)
            break;
        const QString s(ch);
        m_history->setItem(0, col++, CellItem(s, CodeOf(s)));
    }
}

QString CSymbolDlg::CodeText() const
{
    return m_code->text();
}

QString CSymbolDlg::ShortcutText() const
{
    return m_shortcut->text();
}

void CSymbolDlg::ShowSymbolInfo(uint8_t code)
{
    m_code->setText(QString::asprintf("%04d", code));
    m_shortcut->setText(QString::fromStdString(SymbolHotKeyText(m_table, code, m_charset)));
}

// The selection comes from the host, as the edit has usually lost the focus to this window. False
// means that nothing was inserted, and then neither the last code nor the host's position changes.
bool CSymbolDlg::InsertSymbol(const QString& symbol)
{
    int start = 0, end = 0;
    QWidget* target = m_host.GetLastEdit(&start, &end);
    if (symbol.isEmpty() || !CNoteEditTracker::IsWritableEdit(target))
        return false;
    CNoteEditTracker::InsertAtSelection(target, start, end, symbol);
    target->activateWindow();
    target->setFocus();
    // The next symbol follows this one, whether or not the edit reports its focus again.
    const int caret = start + int(symbol.size());
    // The symbol has replaced the selection, so the caret counts from its start: with 5 to 9
    // selected and one character inserted, it is 6.
    m_host.SetLastEdit(target, caret, caret);
    m_last = CodeOf(symbol);
    m_host.Options().SetOptInt("InsSymbLast", int8_t(m_last));
    return true;
}

void CSymbolDlg::InsertFromSymbols(int row, int col)
{
    const QTableWidgetItem* it = m_symbols->item(row, col);
    if (!it || !InsertSymbol(it->text()))
        return;
    // The history takes a character only after it has really been inserted.
    AddToHistory(it->text());
    SaveHistory();
}

// Inserting from the history leaves its order alone, so the cells do not move under the mouse.
void CSymbolDlg::InsertFromHistory(int col)
{
    if (const QTableWidgetItem* it = m_history->rowCount() ? m_history->item(0, col) : nullptr)
        InsertSymbol(it->text());
}

// Moves the character to the front: A B C D with C inserted becomes C A B D. One that is not there
// yet counts as standing in the last cell, so the oldest drops out when the row is full.
void CSymbolDlg::AddToHistory(const QString& symbol)
{
    if (m_history->rowCount() == 0)
        m_history->setRowCount(1);
    int found = kHistoryCells - 1;
    for (int c = 0; c < kHistoryCells; ++c)
        if (const QTableWidgetItem* it = m_history->item(0, c); it && it->text() == symbol) {
            found = c;
            break;
        }
    // Cells before the character's (or all but the last) move one place right.
    for (int c = found; c > 0; --c) {
        // The table owns its items, so the left one is copied, not shared between two cells.
        // takeItem gives up that ownership, which is why the item is deleted here.
        if (const QTableWidgetItem* left = m_history->item(0, c - 1))
            m_history->setItem(0, c, new QTableWidgetItem(*left));
        else
            delete m_history->takeItem(0, c);
    }
    m_history->setItem(0, 0, CellItem(symbol, CodeOf(symbol)));
}

// Written from left to right, the order in which FillHistory reads it; empty cells leave no gap.
void CSymbolDlg::SaveHistory()
{
    QString text;
    for (int c = 0; c < kHistoryCells; ++c)
        if (const QTableWidgetItem* it = m_history->item(0, c); it && !it->text().isEmpty())
            text += it->text().left(1);
    m_host.Options().SetOptStr("InsSymbHistory", text.toStdString());
}

// When neither grid shows its cell focus, nothing is inserted.
void CSymbolDlg::InsertCurrent()
{
    if (m_symbols->CellFocusShown())
        InsertFromSymbols(m_symbols->CurrentRow(), m_symbols->CurrentColumn());
    else if (m_history->CellFocusShown())
        InsertFromHistory(m_history->CurrentColumn());
}

// The dialog closes even when there was nothing to insert or no edit to take it.
void CSymbolDlg::accept()
{
    InsertCurrent();
    CDlgExt::accept();
}

// The focus goes back to the note edit before the window closes, so typing can go on there.
void CSymbolDlg::reject()
{
    if (QWidget* edit = m_host.GetLastEdit(nullptr, nullptr); CNoteEditTracker::IsWritableEdit(edit))
        edit->setFocus();
    CDlgExt::reject();
}
