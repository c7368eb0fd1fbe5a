/*
 * Builds one button row for a note dialog, wires OK and Cancel to the dialog's own slots and hands
 * the symbol button back unconnected, so each dialog decides what a click on it does.
 */
#include "NoteDlgButtons.h"

#include "BookWndStrings.h"
#include "ButtonStyle.h"
#include "DpiInfo.h"

#include <QBoxLayout>
#include <QDialog>
#include <QPushButton>

namespace {
constexpr int kSymbolIcon = 359;
} // namespace

CButtonStyle* AddNoteDlgButtons(QDialog* dlg, QBoxLayout* layout)
{
    auto* buttons = new QHBoxLayout;
    // The stretch takes the spare width and so pushes the buttons to the right.
    buttons->addStretch(1);
    auto* ok = new QPushButton(BookUiText(UiStr::kOk), dlg);
    ok->setDefault(true);
    auto* cancel = new QPushButton(BookUiText(UiStr::kCancel), dlg);
    auto* symbol = new CButtonStyle(dlg);
    symbol->setObjectName("insertSymbol");
    symbol->SetImage(LoadIconSmall(kSymbolIcon));
    // The button shows only its picture: its tip is also its name for a screen reader.
    symbol->setToolTip(QString::fromStdString(BookWndText(BookWndStr::kInsertSymbol)));
    symbol->setAccessibleName(symbol->toolTip());
    // A click must not take the focus from the note edit, whose caret or selection marks where the
    // symbol goes.
    symbol->setFocusPolicy(Qt::NoFocus);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(symbol);
    layout->addLayout(buttons);
    QObject::connect(ok, &QPushButton::clicked, dlg, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dlg, &QDialog::reject);
    return symbol;
}
