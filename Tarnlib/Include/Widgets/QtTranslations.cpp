/*
 * Loads Qt's French base catalogue into a translator and installs it, so the string table's
 * language must be chosen beforehand.
 */
#include "QtTranslations.h"

#include "StringTable.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

bool InstallQtTranslations()
{
    if (GetStrLanguage() != StrLanguage::French || !QCoreApplication::instance())
        return false;
    // Owned by the application: it translates until the program ends.
    auto* qt = new QTranslator(QCoreApplication::instance());
    if (!qt->load(QStringLiteral("qtbase_fr"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // Otherwise the unused translator would live on as the application's child.
        delete qt;
        return false;
    }
    return QCoreApplication::installTranslator(qt);
}
