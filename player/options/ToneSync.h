// Plays a tone image on the default wave output device and waits for its end.
#pragma once
#include <string>

class CSineTone;

// False, with the reason in err, when the device could not play it.
bool PlayToneSync(const CSineTone& tone, std::string* err = nullptr);
