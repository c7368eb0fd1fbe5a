// Reads any bytes as the reports of a HID foot pedal, as a running foot control decodes them.
// First byte: bit 0 a three-pedal listener (else two), bit 1 learning, bit 2 a pedal table of
// its own in the next 20 bytes (five int32, little-endian); then reports of one length byte
// (up to 16) and that many bytes. Outside learning, presses and releases alternate, each release
// names the pedal of the press before it, and a two-pedal listener never hears the middle
// pedal.
#include "tests/Tarnlib/Include/FootCtrl/FootCtrlFakes.h"
#include "tests/TempConfigRoot.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The pedal messages hold: press (1) or release (0), and the pedal.
void CheckMessages(const std::vector<std::pair<int, int>>& got, int pedals)
{
    int down = 0;
    for (const auto& [press, pedal] : got) {
        if (pedal < 1 || pedal > 3 || (pedals == 2 && pedal == 2))
            std::abort();
        if (press == 1 ? down != 0 : down != pedal)
            std::abort();
        down = press == 1 ? pedal : 0;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TempConfigRoot store;
    if (size < 1)
        return 0;
    const int pedals = (data[0] & 1) ? 3 : 2;
    const bool learn = (data[0] & 2) != 0;
    size_t at = 1;
    FakeFootMap f;
    PedalListener view;
    const int id = f.map.ConnectFCtrl(kFCtrlCodeHid, kHidPedalName, &view, pedals);
    if (id == 0)
        std::abort();
    if ((data[0] & 4) && size >= at + 20) {
        int32_t table[5];
        std::memcpy(table, data + at, sizeof table);
        at += sizeof table;
        f.map.SetFCtrlMap(id, table, 5);
    }
    if (!f.map.EnableFCtrl(id, true, learn))
        return 0;
    CFootCtrl* ctrl = f.map.Find(id);
    std::vector<std::pair<int, int>> got;
    while (at < size && ctrl) {
        const size_t take = std::min<size_t>(data[at] % 17, size - at - 1);
        f.hid.reports.emplace_back(data + at + 1, data + at + 1 + take);
        at += 1 + take;
        ctrl->OnEvent(0);
        const auto posted = view.Take();
        got.insert(got.end(), posted.begin(), posted.end());
    }
    if (!learn)
        CheckMessages(got, pedals);
    f.map.DisconnectFCtrl(id, &view);
    return 0;
}
