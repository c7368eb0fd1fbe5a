/*
 * Builds the common part of a disc prompt into a dialog supplied by the caller, and writes the
 * prompts' log lines.
 */
#include "DiscPromptLayout.h"

#include "InsDiskDlg.h"
#include "PlayDebugLog.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

// Both label pointers are written through without a test, so neither may be null. The labels and
// layouts belong to dlg and go with it; the caller only borrows them and the returned row.
QBoxLayout* BuildDiscPrompt(QDialog& dlg, const std::string& message, QLabel** icon, QLabel** text)
{
    auto* top = new QVBoxLayout(&dlg);
    auto* row = new QHBoxLayout;
    *icon = new QLabel(&dlg);
    const double scale
        = dlg.screen() ? dlg.screen()->devicePixelRatio() * dlg.screen()->logicalDotsPerInch() / 96.0 : 1.0;
    // The size rule is taken from CInsDiskDlg.
    const int side = CInsDiskDlg::IconSide(scale);
    (*icon)->setPixmap(dlg.style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(side, side));
    (*icon)->setFixedSize(side, side);
    (*icon)->setAlignment(Qt::AlignTop);
    *text = new QLabel(QString::fromStdString(message), &dlg);
    (*text)->setWordWrap(true);
    (*text)->setMinimumWidth(360);
    (*text)->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    row->addWidget(*icon, 0, Qt::AlignTop);
    row->addWidget(*text, 1);
    top->addLayout(row, 1);
    auto* buttons = new QHBoxLayout;
    top->addLayout(buttons);
    return buttons;
}

void DiscPromptLog(const char* line)
{
    // Adds the line end, so callers pass the line without one.
    PlayDebugLog(std::string(line) + "\r\n");
}
