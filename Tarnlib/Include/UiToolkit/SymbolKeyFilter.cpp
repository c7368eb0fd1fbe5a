/*
 * Lets hot keys of one or two strokes insert symbols into line and text edits. eventFilter claims
 * matching shortcuts, then passes the key press to HandleSymbolKey, which looks it up in the table
 * for the current character set. A first stroke is remembered in m_pending under the watched
 * object, so each field has its own unfinished sequence.
 */
#include "SymbolKeyFilter.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

CSymbolKeyFilter::CSymbolKeyFilter(SymbolKeyTable table, std::function<uint8_t()> charset, QObject* parent)
    : QObject(parent), m_table(std::move(table)), m_charset(std::move(charset))
{ }

bool CSymbolKeyFilter::IsEdit(const QObject* o)
{
    return qobject_cast<const QLineEdit*>(o) || qobject_cast<const QTextEdit*>(o)
        || qobject_cast<const QPlainTextEdit*>(o);
}

QObject* CSymbolKeyFilter::TargetEdit(QObject* watched)
{
    // An editable combo box keeps the focus itself and hands its keys to its line edit.
    if (auto* combo = qobject_cast<QComboBox*>(watched))
        return combo->lineEdit();
    return watched;
}

bool CSymbolKeyFilter::Attach(QObject* edit)
{
    // Null and a combo box without a line edit are refused here. The filter goes on the object
    // passed in, not on its line edit.
    if (!IsEdit(TargetEdit(edit)))
        return false;
    edit->installEventFilter(this);
    // Drops the remembered stroke, so a later object at the same address does not inherit it. The
    // pointer serves only as a key.
    connect(edit, &QObject::destroyed, this, [this, edit] { m_pending.remove(edit); });
    return true;
}

uint8_t CSymbolKeyFilter::KeyCharacter(const QKeyEvent* e)
{
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    const bool ctrlAlt = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    QString text = e->text();
    if (!ctrlAlt && text.size() == 1 && text[0].unicode() >= 0x20)
        return text[0].unicode() <= 0xFF ? uint8_t(text[0].unicode()) : 0;
    // With Ctrl or Alt the text is a control character or none: take the key's own.
    int key = e->key();
    // Qt's letter codes are the upper-case characters, so Ctrl+A gives 'a' and Ctrl+Shift+A gives
    // 'A'.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return uint8_t(shift ? key : key - Qt::Key_A + 'a');
    if (key >= 0x20 && key <= 0xFF)
        return uint8_t(key);
    return 0;
}

uint16_t CSymbolKeyFilter::KeyCode(const QKeyEvent* e, uint8_t ch)
{
    return uint16_t(ch | ((e->modifiers() & Qt::ControlModifier) ? kSymKeyCtrl : 0)
        | ((e->modifiers() & Qt::AltModifier) ? kSymKeyAlt : 0));
}

uint8_t CSymbolKeyFilter::Charset() const
{
    // Asked anew at each call, so a changed character set counts from the next key.
    uint8_t charset = m_charset ? m_charset() : kCharsetAnsi;
    // The default set is the one of the user's locale.
    return charset == kCharsetDefault ? CharsetFromCodePage(UserCodePage()) : charset;
}

bool CSymbolKeyFilter::HandleSymbolKey(QObject* edit, const QKeyEvent* e, uint16_t& pending) const
{
    if (!IsEdit(edit))
        return false;
    const uint8_t ch = KeyCharacter(e);
    // Shift pressed alone has no character and leaves pending as it is, so it may come between the
    // two strokes.
    if (!ch)
        return false;
    const uint8_t charset = Charset();
    // A remembered stroke is tried with this key first. If the pair gives no symbol, the key is
    // looked up on its own, and then as the start of a new pair, which replaces the old stroke.
    uint8_t symbol = pending ? FindSymbolByHotKey(m_table, pending, ch, charset) : 0;
    if (!symbol) {
        const uint16_t code = KeyCode(e, ch);
        symbol = FindSymbolByHotKey(m_table, code, 0, charset);
        if (!symbol) {
            if (!IsSymbolHotKey(m_table, code, charset))
                return false;
            pending = code;
            // True consumes the key, so the first stroke does not show up in the edit.
            return true;
        }
    }
    InsertText(edit, QString::fromStdString(SymbolToUtf8(symbol, charset)));
    pending = 0;
    return true;
}

void CSymbolKeyFilter::InsertText(QObject* edit, const QString& text)
{
    if (text.isEmpty())
        return;
    if (auto* line = qobject_cast<QLineEdit*>(edit)) {
        // Read-only stops the user's typing but not these insert calls, so each branch has to
        // check it.
        if (!line->isReadOnly())
            line->insert(text);
    } else if (auto* rich = qobject_cast<QTextEdit*>(edit)) {
        if (!rich->isReadOnly())
            rich->insertPlainText(text);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(edit)) {
        if (!plain->isReadOnly())
            plain->insertPlainText(text);
    }
}

bool CSymbolKeyFilter::eventFilter(QObject* watched, QEvent* e)
{
    // Ctrl and Alt combinations reach the filter as shortcut overrides first; claiming them
    // keeps them from the window's shortcuts.
    if (e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (e->type() == QEvent::ShortcutOverride) {
            const uint8_t ch = KeyCharacter(k);
            // After a first stroke every key with a character is claimed, because it may complete
            // the pair. value() reads the entry without creating one.
            if (ch && (m_pending.value(watched) || IsSymbolHotKey(m_table, KeyCode(k, ch), Charset())))
                e->accept();
            // Accepting the override makes Qt deliver the key as an ordinary KeyPress, where the
            // symbol is inserted.
            return false;
        }
        uint16_t& pending = m_pending[watched];
        return HandleSymbolKey(TargetEdit(watched), k, pending);
    }
    return QObject::eventFilter(watched, e);
}
