#include "ViewCmdRules.h"

#include <cmath>
#include <initializer_list>
#include <vector>

namespace {

using Pred = bool (*)(const ViewState&, int id);

struct IdRange {
    int lo, hi;
};

struct Rule {
    std::vector<IdRange> ids; // empty: every id
    Pred names;               // null: the ids alone decide whether the rule names the id
    Pred enabled;
};

bool Yes(const ViewState&, int)
{
    return true;
}
bool Open(const ViewState& s, int)
{
    return s.open;
}
bool Writable(const ViewState& s, int)
{
    return s.Writable();
}
bool NotPlaying(const ViewState& s, int)
{
    return !s.playing;
}
bool OpenNotPlaying(const ViewState& s, int)
{
    return s.open && !s.playing;
}
bool OpenGrowingOrData(const ViewState& s, int)
{
    return s.open && (s.growing || s.data);
}
bool OpenNotGrowing(const ViewState& s, int)
{
    return s.open && !s.growing;
}
bool OpenSelection(const ViewState& s, int)
{
    return s.open && s.selection;
}
bool NoServerChange(const ViewState& s)
{
    return !s.growing && !s.readOnly && !s.serverWritable;
}
bool SpeedIs(double a, double b)
{
    return std::fabs(a - b) < 1e-9;
}

bool Seal(const ViewState& s, int id)
{
    if (!s.open || !NoServerChange(s) || !(s.securEnab || s.unlocked))
        return false;
    return id == 32879 || s.data;
}

const std::vector<Rule>& Rules()
{
    // clang-format off
    static const std::vector<Rule> rules = {
        {{{1013, 1013}}, nullptr, [](const ViewState& s, int) { return s.longOpKind != 0 && s.longOpCancelable; }},
        {{{32815, 32815}}, nullptr, Yes},
        // A long operation leaves nothing but Stop of a network wait.
        {{}, [](const ViewState& s, int) { return s.longOpKind != 0; },
            [](const ViewState& s, int id) { return id == 32781 && s.longOpKind == 18; }},
        // A position look-up pumping events: no open and no close until it returns.
        {{{32768, 32770}, {32772, 32772}, {32803, 32803}, {57616, 57631}},
            [](const ViewState& s, int) { return s.waitState == 2; }, [](const ViewState&, int) { return false; }},
        {{{32768, 32768}, {57616, 57631}, {32803, 32803}}, nullptr, Yes},
        {{{32769, 32769}}, nullptr, [](const ViewState& s, int) { return s.open && s.network && s.editAddress && !s.webEdit; }},
        {{{32770, 32770}}, nullptr, [](const ViewState& s, int) { return s.open && s.network && s.editAddress && s.webEdit; }},
        {{{32771, 32771}}, nullptr, [](const ViewState& s, int) { return s.open && !s.network && s.data && !s.openedOnline; }},
        {{{32774, 32775}, {32777, 32777}}, nullptr,
            [](const ViewState& s, int) { return s.open && !s.network && s.data && !s.growing; }},
        {{{32772, 32773}}, nullptr, Open},
        {{{32778, 32778}}, nullptr,
            [](const ViewState& s, int) { return s.open && !s.playing && s.version >= 1100 && NoServerChange(s); }},
        {{{32779, 32779}}, nullptr, [](const ViewState& s, int) {
            return s.open && !s.playing && s.version >= 1100 && !s.network && !s.growing && s.signedFile; }},
        {{{32822, 32822}}, nullptr, Yes},
        {{{32819, 32820}}, nullptr, [](const ViewState& s, int) { return s.open && s.videoMask != 0; }},
        {{{33001, 33032}}, nullptr, [](const ViewState& s, int id) { return s.open && s.HasVideoStrm(id - 33001); }},
        {{{33051, 33084}, {32821, 32821}}, nullptr, Yes},
        {{{32807, 32807}}, nullptr, [](const ViewState& s, int) { return s.fontNoteUse; }},
        {{{32825, 32825}}, nullptr, Yes},
        {{{32827, 32827}}, nullptr, [](const ViewState& s, int) { return s.open && s.version >= 1900 && s.Writable() && !s.playing; }},
        {{{32826, 32826}, {32828, 32828}, {32852, 32852}}, nullptr, Yes},
        {{{32839, 32839}}, nullptr, NotPlaying},
        {{{32838, 32838}}, nullptr, Yes},
        {{{32809, 32810}, {32829, 32830}}, nullptr, NotPlaying},
        {{{32780, 32780}}, nullptr,
            [](const ViewState& s, int) { return s.open && (s.growing || s.data) && !s.cadBusy && s.waveDevice; }},
        {{{32781, 32782}}, nullptr, [](const ViewState& s, int) { return s.playing; }},
        {{{32783, 32784}}, nullptr, [](const ViewState& s, int) { return s.open && s.curSec > 0; }},
        {{{32785, 32786}}, nullptr, [](const ViewState& s, int) { return s.open && !s.atEnd; }},
        {{{32787, 32787}}, nullptr, [](const ViewState& s, int) { return s.open && s.playing && s.speed < CViewCmdRules::kSpeedMax; }},
        {{{32788, 32788}}, nullptr, [](const ViewState& s, int) { return s.open && s.playing && s.speed > CViewCmdRules::kSpeedMin; }},
        {{{32789, 32789}}, nullptr, [](const ViewState& s, int) { return s.open && s.playing && !SpeedIs(s.speed, 1); }},
        {{{32790, 32791}}, nullptr, Yes},
        {{{32854, 32855}}, nullptr, [](const ViewState& s, int) { return s.open && !s.playing && s.chnlCount > 1; }},
        {{{32792, 32792}}, nullptr, [](const ViewState& s, int) { return s.open && s.chnlCount > 0; }},
        {{{32793, 32800}}, nullptr, [](const ViewState& s, int id) { return s.open && s.HasChnl(id - 32793); }},
        {{{32842, 32849}}, nullptr, [](const ViewState& s, int id) {
            return s.open && s.version >= 1900 && s.Writable() && !s.cadBusy && s.HasChnl(id - 32842); }},
        {{{32801, 32801}}, nullptr, Open},
        {{{32880, 32880}}, nullptr, OpenNotPlaying},
        {{{32881, 32881}}, nullptr, [](const ViewState& s, int) { return s.open && !s.playing && s.Writable(); }},
        {{{32802, 32802}}, nullptr, [](const ViewState& s, int) { return s.open && s.bookLoaded; }},
        {{{1019, 1026}}, nullptr, [](const ViewState& s, int id) { return s.open && s.HasChnl(id - 1019 + s.playChFirst); }},
        {{{1010, 1010}}, nullptr, [](const ViewState& s, int) { return s.volumeUsable; }},
        {{{1011, 1011}}, nullptr, Yes},
        {{{1000, 1000}}, nullptr, [](const ViewState& s, int) { return s.open && s.data; }},
        {{{32868, 32869}}, nullptr, Writable},
        {{{32870, 32870}}, nullptr, [](const ViewState& s, int) { return s.Writable() && s.data; }},
        {{{32876, 32876}}, nullptr, [](const ViewState& s, int) { return s.Writable() && s.version >= 800; }},
        {{{32877, 32877}}, nullptr, [](const ViewState& s, int) { return s.open && (!s.network || s.serverWritable); }},
        {{{32873, 32875}, {32941, 32950}}, nullptr,
            [](const ViewState& s, int) { return s.Writable() && s.version >= 700 && s.display16; }},
        {{{32871, 32872}, {32879, 32879}}, nullptr, Seal},
        {{{32811, 32812}, {32816, 32818}, {32831, 32831}}, nullptr, Yes},
        {{{32866, 32866}, {32878, 32878}, {32897, 32898}, {32901, 32903}}, nullptr, Yes},
        {{{1027, 1027}}, nullptr, [](const ViewState& s, int) { return s.open && s.playChFirst != 0; }},
        {{{1028, 1028}}, nullptr, [](const ViewState& s, int) { return s.open && s.maxChnlIndex >= s.playChFirst + 8; }},
        {{{1043, 1043}, {1049, 1049}}, nullptr, [](const ViewState& s, int) { return s.open && s.recLvFirst != 0; }},
        {{{1044, 1044}, {1050, 1050}}, nullptr, [](const ViewState& s, int) { return s.open && s.maxChnlIndex >= s.recLvFirst + 16; }},
        {{{1045, 1045}}, nullptr, Yes},
        {{{1734, 1749}}, nullptr, [](const ViewState& s, int id) { return s.open && s.HasChnl(id - 1734 + s.recLvFirst); }},
        {{{32853, 32853}}, nullptr, [](const ViewState& s, int) { return !s.open || (!s.network && !s.growing); }},
        {{{1051, 1052}, {32833, 32833}, {32835, 32836}}, nullptr, OpenSelection},
        {{{32832, 32832}, {32834, 32834}}, nullptr, OpenGrowingOrData},
        {{{32837, 32837}}, nullptr, Yes},
        {{{32861, 32861}, {32863, 32865}}, nullptr, OpenNotGrowing},
        {{{32862, 32862}}, nullptr, [](const ViewState& s, int) { return s.open && NoServerChange(s); }},
        {{{32867, 32867}}, nullptr, Writable},
        {{{32882, 32882}}, nullptr, [](const ViewState& s, int) { return s.Writable() && s.version >= 900; }},
        {{{32884, 32887}}, nullptr, OpenGrowingOrData},
        {{{32888, 32888}}, nullptr, Yes},
        {{{32840, 32840}}, nullptr, [](const ViewState& s, int) { return !s.playing && (!s.open || !s.network); }},
    };
    // clang-format on
    return rules;
}

bool Names(const Rule& r, const ViewState& s, int id)
{
    bool inRange = r.ids.empty();
    for (const IdRange& range : r.ids)
        inRange = inRange || (id >= range.lo && id <= range.hi);
    return inRange && (!r.names || r.names(s, id));
}

} // namespace

bool CViewCmdRules::IsCommandEnabled(const ViewState& s, int id)
{
    for (const Rule& r : Rules())
        if (Names(r, s, id))
            return r.enabled(s, id);
    return false;
}

int32_t CViewCmdRules::NextChnlMask(int32_t current, int chnl, bool byMouse, bool shift, bool ctrl, bool joined)
{
    if (chnl < 0 || chnl > 31)
        return -1;
    const int32_t bit = int32_t(1u << chnl);
    if (current == bit)
        return bit;
    if (current == -1)
        return bit;
    const bool toggle = (byMouse && (shift != ctrl)) || (!byMouse && shift && ctrl) || joined;
    return toggle ? (current ^ bit) : bit;
}
