// Mixers over ALSA's simple mixer: the list of mixers (the "default" control device, which a
// sound server provides, and every card by its number) and an open mixer.
#pragma once
#include "MixerDevice.h"

#include <memory>
#include <string>
#include <vector>

namespace hvk::platform {

// The mixer id of the "default" control device; cards have their numbers (below 256).
constexpr int kMixerDefaultId = 256;

struct MixerCardInfo {
    int id = -1;
    std::string name; // the card's name, "default" for the default mixer
};

// "default" first when it opens, then the cards in number order.
std::vector<MixerCardInfo> MixerCards();
// True when the default control device has a simple mixer.
bool MixerDefaultPresent();
// The control device of a mixer id: "default" or "hw:N"; empty for an id that is neither.
std::string MixerCtlName(int mixerId);

// Opens the simple mixer of a control device; null with the ALSA code in *err.
std::unique_ptr<IMixerDevice> OpenAlsaMixer(const std::string& ctl, int* err, std::string* text);

// "/proc/asound/cards" as it stands, empty when the system has no sound cards.
std::string AlsaCardsText();

} // namespace hvk::platform
