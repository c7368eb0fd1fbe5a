/*
 * Builds the warning box in its constructor: an icon beside a wrapped text, with a row of two
 * buttons below. The buttons end the dialog through accept and reject, so the caller learns the
 * choice from the dialog's result.
 */
#include "CloseCOMDlg.h"

#include "DpiInfo.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

CCloseCOMDlg::CCloseCOMDlg(QWidget* parent) : CDlgExt(parent)
{
    setWindowTitle(QApplication::applicationName());
    auto* top = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setObjectName("c3815");
    // The edge follows the screen scale, so the icon is requested at the size it is shown in.
    const int edge = IconDpiSize(CDpiInfo::ScreenScale());
    QIcon warn = FindIconResource(999);
    // The style's warning icon stands in when the resource gives none; a null icon would leave the
    // label blank.
    if (warn.isNull())
        warn = style()->standardIcon(QStyle::SP_MessageBoxWarning);
    icon->setPixmap(warn.pixmap(edge, edge));
    auto* text
        = new QLabel("The application cannot terminate because there are outstanding references to its objects.\n\n"
                     "You should click Cancel and wait until these references are released.\n\n"
                     "Click Close Application to close the application at once.",
            this);
    text->setWordWrap(true);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(text, 1);
    top->addLayout(row);
    auto* buttons = new QDialogButtonBox(this);
    // The accept role makes this button emit accepted; Cancel emits rejected.
    buttons->addButton("Close Application", QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    top->addWidget(buttons);
}
