// The texts of the disc burner, its prompts and the audio-CD export dialog.
#pragma once

// True once the burner's texts are in the string table; every class of the burner calls it
// before it loads one.
bool DiscStringsReady();
