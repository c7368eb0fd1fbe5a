#include "QtTranslations.h"
#include "StringTable.h"
#include "WidgetsTestMain.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTranslator>
#include <gtest/gtest.h>

namespace {
QString CancelText()
{
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    return box.button(QDialogButtonBox::Cancel)->text().remove('&');
}
} // namespace

// Qt's own buttons speak the program's language: French from Qt's translations (installed with
// the program's dependencies), English without any.
TEST(QtTranslations, QtsOwnButtonsFollowTheProgramsLanguage)
{
    TestApp();
    const StrLanguage before = GetStrLanguage();
    SetStrLanguage(StrLanguage::English);
    EXPECT_FALSE(InstallQtTranslations());
    EXPECT_EQ(CancelText(), "Cancel");

    SetStrLanguage(StrLanguage::French);
    ASSERT_TRUE(InstallQtTranslations()) << "qtbase_fr.qm is missing from Qt's translations folder";
    EXPECT_EQ(CancelText(), "Annuler");

    for (QTranslator* t : QCoreApplication::instance()->findChildren<QTranslator*>())
        delete t; // removes itself from the application
    SetStrLanguage(before);
    EXPECT_EQ(CancelText(), "Cancel");
}
