/*
 * Builds the fixed first page, two lines of text with no input and no tie to the controller.
 */
#include "FCWizTitlePage.h"

#include "STLHelper.h"

#include <QLabel>
#include <QVBoxLayout>

CFCWizTitlePage::CFCWizTitlePage(QWidget* parent) : QWizardPage(parent)
{
    setTitle(QString::fromStdString(LoadStr(58660)));
    auto* box = new QVBoxLayout(this);
    box->addWidget(new QLabel("This wizard helps you tune your foot control.", this));
    // Pushes the next line to the bottom of the page.
    box->addStretch(1);
    box->addWidget(new QLabel("Click \"Next\" to continue.", this));
}
