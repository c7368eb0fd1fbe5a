/*
 * Shows message boxes and checks an export's target path, with a few widget helpers beside them.
 * ExpShowMsg maps a message's kind to a box kind and hands it to ExpBox, which calls the installed
 * function or, with none set, QMessageBox. ExpCheckTarget shows no box itself: it fills the
 * caller's message or puts its question through the caller's function.
 */
#include "ExpUiBox.h"

#include "MessError.h"
#include "STLHelper.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QStringList>

#include <filesystem>
#include <unistd.h>

namespace {

ExpBoxFn& Installed()
{
    // A function-local static is built on first use, so SetExpBoxFn works even when called during
    // static initialisation.
    static ExpBoxFn fn;
    return fn;
}

} // namespace

void SetExpBoxFn(ExpBoxFn fn)
{
    Installed() = std::move(fn);
}

bool ExpBox(QWidget* owner, ExpBoxKind kind, const std::string& text, CMessError* err)
{
    if (Installed())
        return Installed()(owner, kind, text, err);
    // The error object's text wins over the passed text, but just for an Error box with a non-null
    // err.
    const QString t = QString::fromStdString(kind == ExpBoxKind::Error && err ? err->GetText() : text);
    switch (kind) {
    case ExpBoxKind::Question:
        return QMessageBox::question(owner, QString(), t, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            == QMessageBox::Yes;
    case ExpBoxKind::Info: QMessageBox::information(owner, QString(), t); return true;
    case ExpBoxKind::Error: QMessageBox::critical(owner, QString(), t); return true;
    default: QMessageBox::warning(owner, QString(), t); return true;
    }
}

bool ExpShowMsg(QWidget* owner, const ExpMsg& msg, CMessError* err)
{
    switch (msg.kind) {
    case ExpMsg::kWarning: return ExpBox(owner, ExpBoxKind::Warning, msg.text);
    case ExpMsg::kInfo: return ExpBox(owner, ExpBoxKind::Info, msg.text);
    case ExpMsg::kQuestion: return ExpBox(owner, ExpBoxKind::Question, msg.text);
    case ExpMsg::kErrorBox: return ExpBox(owner, ExpBoxKind::Error, msg.text, err);
    default: return true;
    }
}

bool ExpCheckTarget(const std::string& path, const ExpAskFn& ask, ExpMsg* box)
{
    // The error_code overload does not throw; a lookup that fails counts as no file and the export
    // goes on.
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return true;
    // Tested before the question, so the user is not asked to replace a file that cannot be
    // written.
    if (access(path.c_str(), W_OK) != 0) {
        *box = {ExpMsg::kWarning,
            FormatStr("Cannot save the file \"%s\". This file exists and is marked read-only. Save the file with "
                      "another file name or to another location.",
                path.c_str())};
        return false;
    }
    if (ask({ExpMsg::kQuestion, FormatStr("%s already exists.\r\nDo you want to replace it?", path.c_str())}))
        return true;
    box->kind = ExpMsg::kNone; // the user said no: stay without another box
    return false;
}

QStringList ExpFilterEntries(const std::string& filter)
{
    const QStringList parts = QString::fromStdString(filter).split('|', Qt::SkipEmptyParts);
    QStringList out;
    // Parts are taken in pairs, label then patterns; a last label without patterns is dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        // Qt reads the patterns from the label's parentheses, one per blank: they are the
        // entry's own pattern list ("*.wma;*.wmv"), however the label spells them.
        QString label = parts[i].trimmed();
        const qsizetype open = label.lastIndexOf('(');
        // "Windows Media file (*.wma; *.wmv)" is cut to "Windows Media file", then gets "(*.wma
        // *.wmv)" from its pattern part.
        if (open > 0 && label.endsWith(')'))
            label = label.left(open).trimmed();
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(';', Qt::SkipEmptyParts))
            if (!p.trimmed().isEmpty())
                patterns << p.trimmed();
        out << label + " (" + patterns.join(' ') + ")";
    }
    return out;
}

QLineEdit* ExpReadOnlyBox()
{
    // Made without a parent; the layout it is added to gives it one.
    auto* e = new QLineEdit;
    e->setReadOnly(true);
    return e;
}
