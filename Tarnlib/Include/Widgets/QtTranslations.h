// Qt's own texts (the standard buttons of its dialogs, the file, font and print dialogs, the
// edit controls' context menus) in the program's language: Qt ships them apart from its
// libraries, in the translations folder QLibraryInfo names.
#pragma once

// Installs Qt's translation for the string table's language on the running application; in
// English, or where the translation is not installed, Qt keeps its built-in English. Returns
// whether a translation was installed. Call once, after the application object exists.
bool InstallQtTranslations();
