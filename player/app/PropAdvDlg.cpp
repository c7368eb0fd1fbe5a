/*
 * Shows a given text in a read-only editor with Copy and Close buttons. The editor is the only
 * holder of the text, so Text and the copy both read it back from there.
 */
#include "PropAdvDlg.h"

#include "ClipText.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

CPropAdvDlg::CPropAdvDlg(const QString& text, QWidget* parent) : CDlgExt(parent)
{
    setWindowTitle("Advanced Properties");
    resize(560, 460);
    auto* top = new QVBoxLayout(this);
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName("c3110");
    m_text->setReadOnly(true);
    // A fixed-width font keeps text aligned with spaces in its columns.
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_text->setPlainText(text);
    top->addWidget(m_text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton* copy = buttons->addButton("Copy to Clipboard", QDialogButtonBox::ActionRole);
    copy->setObjectName("c3111");
    connect(copy, &QPushButton::clicked, this, &CPropAdvDlg::CopyToClipboard);
    // The Close button has the reject role, so the box reports it as rejected and not as accepted.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    top->addWidget(buttons);
}

QString CPropAdvDlg::Text() const
{
    return m_text->toPlainText();
}

void CPropAdvDlg::CopyToClipboard()
{
    CopyFramed(Text());
}
