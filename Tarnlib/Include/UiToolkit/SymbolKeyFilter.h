// Types insert-symbol hot keys into the edits it filters (QLineEdit, QTextEdit,
// QPlainTextEdit, the edit of an editable QComboBox). Each edit keeps its own pending first key of a two-key sequence.
#pragma once
#include "SymbolKeys.h"

#include <QHash>
#include <QObject>
#include <functional>

class QKeyEvent;

class CSymbolKeyFilter : public QObject {
    Q_OBJECT
public:
    // table: kept by the filter (a caller's table may be a temporary); charset: the character
    // set of the note font, asked at every key.
    CSymbolKeyFilter(SymbolKeyTable table, std::function<uint8_t()> charset, QObject* parent = nullptr);

    // Installs the filter on an edit or an editable combo box; other widgets are left alone.
    // Returns whether it did.
    bool Attach(QObject* edit);

    // The key handling of one key press on an edit: true when the key was consumed.
    bool HandleSymbolKey(QObject* edit, const QKeyEvent* e, uint16_t& pending) const;

    // The character a key press types without Ctrl and Alt; 0 for none or a character beyond
    // one byte.
    static uint8_t KeyCharacter(const QKeyEvent* e);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    static bool IsEdit(const QObject* o);
    static QObject* TargetEdit(QObject* watched);
    // The key's character with the Ctrl and Alt bits.
    static uint16_t KeyCode(const QKeyEvent* e, uint8_t ch);
    uint8_t Charset() const;
    static void InsertText(QObject* edit, const QString& text);

    const SymbolKeyTable m_table;
    std::function<uint8_t()> m_charset;
    QHash<const QObject*, uint16_t> m_pending;
};
