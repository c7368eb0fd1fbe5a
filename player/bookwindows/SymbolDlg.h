// "Symbol": the characters 32-255 of the note font's character set in a grid, the code and the
// hot key of the selected one, and a row of the 16 characters inserted last. A character goes
// into the note edit that had the focus last, at its saved selection. Modeless; at most one.
#pragma once
#include "DlgExt.h"
#include "SymbolKeys.h"

#include <QFont>

class CGridCtrl;
class IBookWndHost;
class QLabel;
class QPushButton;

class CSymbolDlg : public CDlgExt {
    Q_OBJECT
public:
    static constexpr int kColumns = 16;
    static constexpr int kRows = 14;
    static constexpr int kFirstCode = 32;

    // *ownerPtr is cleared when the dialog closes (it deletes itself then).
    CSymbolDlg(IBookWndHost& host, const QFont& noteFont, uint8_t charset, CSymbolDlg** ownerPtr, QWidget* parent);

    CGridCtrl* SymbolGrid() const { return m_symbols; }
    CGridCtrl* HistoryGrid() const { return m_history; }
    QString CodeText() const;
    QString ShortcutText() const;
    uint8_t Charset() const { return m_charset; }

    // What the buttons do: insert the current character (and stay open), insert and close.
    void InsertCurrent();
    // The character of a symbol-grid cell and of a history cell.
    void InsertFromSymbols(int row, int col);
    void InsertFromHistory(int col);
    void ShowSymbolInfo(uint8_t code);

    // "Insert and Close" and "Close".
    void accept() override;
    void reject() override;

private:
    void Build();
    void FillSymbolGrid();
    void FillHistory(const QString& text);
    void AddToHistory(const QString& symbol);
    void SaveHistory();
    bool InsertSymbol(const QString& symbol);
    uint8_t CodeOf(const QString& symbol) const;

    IBookWndHost& m_host;
    SymbolKeyTable m_table;
    QFont m_font;
    uint8_t m_charset;
    uint8_t m_last = 0;
    CGridCtrl* m_symbols = nullptr;
    CGridCtrl* m_history = nullptr;
    QLabel* m_code = nullptr;
    QLabel* m_shortcut = nullptr;
};
