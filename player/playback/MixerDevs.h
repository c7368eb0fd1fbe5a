// The mixers of the system: the "default" control device where a sound server provides one,
// then every sound card, the card number being the mixer id. Filled once at start-up.
#pragma once
#include "WaveDevList.h"
#include "platform/MixerAlsa.h"

#include <string>
#include <vector>

class CMixerDevs : public IMixerDevList {
public:
    struct MixerDev {
        std::string name;
        int mixerId = -1;
    };

    CMixerDevs() = default;
    void Init();
    void InitFrom(const std::vector<hvk::platform::MixerCardInfo>& cards);

    int GetCount() const { return static_cast<int>(m_devs.size()); }
    int FindById(int mixerId) const;
    std::string GetName(int index) const;
    std::string GetNameById(int mixerId) const override;
    int FindByName(const std::string& name) const;
    int FindIdByName(const std::string& name) const override;

private:
    std::vector<MixerDev> m_devs;
};
