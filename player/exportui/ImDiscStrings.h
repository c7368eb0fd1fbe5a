// The texts of the disc burner, its prompts and the audio-CD export dialog.
#pragma once
#include <QString>

// The title and buttons of the disc prompts.
namespace DiscUiStr {
constexpr unsigned kInsertDisk = 60841, kEjectDisc = 62300, kResumeBurning = 62301;
}

// True once the burner's texts are in the string table; every class of the burner calls it
// before it loads one.
bool DiscStringsReady();

// The text of a burner id, or of the toolkit's shared ones, as a QString.
QString DiscUiText(unsigned id);
