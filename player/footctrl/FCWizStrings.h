// The foot-control wizard's texts in the program's string table.
#pragma once

// Adds them (once); every wizard object calls it, so the texts are linked with it.
void RegisterFCWizStrings();
