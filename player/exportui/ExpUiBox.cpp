#include "ExpUiBox.h"

#include "MessError.h"

#include <QMessageBox>

namespace {

ExpBoxFn& Installed()
{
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
