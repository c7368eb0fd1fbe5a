/*
 * Brings the option values of stored profiles to the names and shapes that later program versions
 * read, working on a registry tree held in memory. Upgrade picks a chain of step numbers by
 * edition and runs those above the old version in ascending order; ApplyStep takes one step
 * through the profiles, and ApplyToOptions changes one "Options" node. Later steps build on what
 * earlier ones left, so order matters, and some steps would give a different result if run twice.
 * The key path kept by Upgrade is shared state that CleanDebugFiles needs to find the install
 * folder. UpgradeUserKey works apart from the tree and deletes a key directly under the current
 * user.
 */
#include "OptUpgrade.h"

#include "HvkDockDef.h"
#include "InstallInfo.h"
#include "MessError.h"
#include "RegAccess.h"
#include "RegNode.h"
#include "RegValue.h"
#include "STLHelper.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <unistd.h>
#include <vector>

namespace {

// Null covers three cases alike: no such value, a value of another kind, and an empty list. A
// caller that must tell "absent" from "unusable" asks Find as well, as VideoWindows does.
CRegValue* Int(CRegNode& n, const char* name)
{
    CRegValue* v = n.Find(name);
    return v && v->GetKind() == kRegKindInt && v->GetCount() > 0 ? v : nullptr;
}

CRegValue* Str(CRegNode& n, const char* name)
{
    CRegValue* v = n.Find(name);
    return v && v->GetKind() == kRegKindStr && v->GetCount() > 0 && v->GetStr(0) ? v : nullptr;
}

void Remove(CRegNode& n, const char* name)
{
    n.Remove(name, 1);
}

void SetInts(CRegNode& n, const char* name, const std::vector<int32_t>& v)
{
    n.Add(std::make_unique<CRegValue>(name, v.data(), int32_t(v.size())));
}

void SetInt(CRegNode& n, const char* name, int32_t v)
{
    n.Add(std::make_unique<CRegValue>(name, v));
}

void SetStr(CRegNode& n, const char* name, const std::string& s)
{
    n.Add(std::make_unique<CRegValue>(name, s.c_str()));
}

// A rename onto a name that already exists keeps that value alone: names of a node stay unique.
void Rename(CRegNode& n, const char* from, const char* to)
{
    CRegValue* v = n.Find(from);
    if (!v)
        return;
    if (n.Find(to)) {
        n.RemoveValue(v, 1);
        return;
    }
    v->SetName(to);
}

// Meant for the result of Int, so an absent, wrongly typed or empty option reads as 0.
int32_t First(CRegValue* v)
{
    return v ? v->GetInt(0) : 0;
}

void VideoWindows(CRegNode& o)
{
    Remove(o, "ViewShowVideo");
    if (CRegValue* v = Int(o, "VideoWndStatBar")) {
        // Bits 1 to 3 are always set and the old switch supplies bit 0: a stored 5 gives 1 | 14 =
        // 15, a stored 0 gives 14. The value is read before Remove, because v points into the
        // node.
        SetInt(o, "VideoXWndStatBar", (v->GetInt(0) != 0 ? 1 : 0) | 14);
        Remove(o, "VideoWndStatBar");
    } else if (o.Find("VideoWndStatBar")) {
        // The option exists but holds no usable number, so it converts like a switch that is off.
        SetInt(o, "VideoXWndStatBar", 14);
        Remove(o, "VideoWndStatBar");
    }
    if (CRegValue* v = o.Find("VideoWndStretch")) {
        const bool on = v->GetKind() == kRegKindInt && v->GetCount() > 0 && v->GetInt(0) != 0;
        SetInt(o, "VideoXWndStretch", on ? 1 : 0);
        Remove(o, "VideoWndStretch");
    }
}

// Shared by step 780 of the main chain and step 310 of the second. The text conversion comes first
// because the pedal branches below may then overrule FCStopStep.
void FootControl(CRegNode& o, bool general)
{
    for (const char* name : {"FCStopStep", "FCBackStep", "FCForwStep"}) {
        if (CRegValue* v = Str(o, name)) {
            // Written by the C locale; read the same way whatever the user's locale.
            const std::string s = v->GetStr(0);
            // Stays 0 when the text is no number or lies beyond the range of a double, since
            // from_chars leaves its output alone on failure.
            double d = 0;
            const char* b = s.c_str();
            while (*b == ' ' || *b == '\t')
                ++b;
            // from_chars accepts neither leading blanks nor a plus sign, so both are stepped over
            // first: " +2.75" is parsed from the 2.
            std::from_chars(b + (*b == '+'), s.c_str() + s.size(), d);
            // The fraction is cut off, not rounded, so 2.75 becomes 2. The limits are tested
            // before the cast because converting a double outside the 32-bit range is undefined.
            const int32_t n = d >= 2147483647.0 ? INT32_MAX : d <= -2147483648.0 ? INT32_MIN : int32_t(d);
            Remove(o, name);
            SetInt(o, name, n);
        }
    }
    if (CRegValue* v = o.Find("FCPedalFunc")) {
        // A list that does not have exactly five numbers counts as all zeros; it then matches
        // neither branch below and is left as stored.
        std::vector<int32_t> f(5, 0);
        if (v->GetKind() == kRegKindInt && v->GetCount() == 5)
            for (int i = 0; i < 5; ++i)
                f[i] = v->GetInt(i);
        // Only the three middle entries are looked at. If one already holds 3, the list stays as
        // it is and the stop step becomes 0; the list that step 450 writes, {0, 1, 3, 4, 0}, ends
        // up here.
        if (f[1] == 3 || f[2] == 3 || f[3] == 3) {
            SetInt(o, "FCStopStep", 0);
        } else if (f[1] == 6 || f[2] == 6 || f[3] == 6) {
            // No middle entry holds 3 at this point, so 6 can take over that number without mixing
            // two functions: {0, 1, 6, 4, 0} becomes {0, 1, 3, 4, 0}. FCStopStep keeps its
            // converted value in this case.
            for (int i = 1; i <= 3; ++i)
                if (f[i] == 6)
                    f[i] = 3;
            SetInts(o, "FCPedalFunc", f);
        }
    } else if (!general) {
        SetInts(o, "FCPedalFunc", {0, 1, 3, 4, 0});
        SetInt(o, "FCStopStep", 2);
    }
}

// The old option names that together described one docket field. A null name means the field never
// had that option, and BuildDockDef then keeps the field's initial value. typeWhenOn is the field
// type to set when the typeSwitch option is nonzero.
struct DockOpt {
    const char* use;
    const char* name;
    const char* def;
    const char* req = nullptr;
    const char* incl = nullptr;
    const char* hist = nullptr;
    const char* typeSwitch = nullptr;
    int typeWhenOn = 0;
    const char* templ = nullptr;
};

// Old per-field docket options into one definition, stored as its XML text.
void BuildDockDef(
    CRegNode& o, const DockOpt* opts, int count, const bool* histFlag, int kind, const char* notes, CMessError* err)
{
    // Caps count at 10; both tables in this file have six rows.
    CHvkDockFldPrm items[10];
    int last = -1;
    // Both helpers remove the old option even when its kind is wrong and its value is not taken,
    // so no old docket option outlives the conversion.
    auto takeInt = [&](const char* name, int32_t& out) {
        if (!name)
            return;
        if (CRegValue* v = Int(o, name))
            out = v->GetInt(0);
        Remove(o, name);
    };
    auto takeStr = [&](const char* name, std::string& out) {
        if (!name)
            return;
        if (CRegValue* v = Str(o, name))
            out = v->GetStr(0);
        Remove(o, name);
    };
    for (int i = 0; i < count; ++i) {
        const DockOpt& d = opts[i];
        CHvkDockFldPrm& f = items[i];
        f.nSlot = i;
        takeInt(d.use, f.nUse);
        takeStr(d.name, f.strName);
        takeStr(d.def, f.strDefault);
        takeInt(d.req, f.nReq);
        takeInt(d.incl, f.nIncl);
        // A history option of its own decides where the row names one; otherwise the fixed flags
        // by slot do, if the caller passed them.
        if (d.hist)
            takeInt(d.hist, f.nHist);
        else if (histFlag && histFlag[i])
            f.nHist = 1;
        int32_t sw = 0;
        takeInt(d.typeSwitch, sw);
        if (sw != 0)
            f.nType = d.typeWhenOn;
        takeStr(d.templ, f.strTemplate);
        // Remembers the highest used slot. Unused fields below it stay in the definition so that
        // slot numbers do not shift, and those above it are cut: use values 1, 0, 1, 0, 0, 0 give
        // last = 2 and three fields.
        if (f.nUse != 0)
            last = i;
    }
    CStrPair pair;
    // Taken before the early return below, so the old notes option goes away even when no field is
    // in use.
    if (notes)
        takeStr(notes, pair.str2);
    // With no field in use no "DocketNota" is written, although the old options have been removed
    // by now.
    if (last < 0)
        return;
    CHvkDockDef def(kind);
    def.SetFields(items, last + 1, &pair, nullptr);
    std::string xml;
    if (def.ToXml(&xml, err))
        SetStr(o, "DocketNota", xml);
}

// The row index becomes the slot number and must agree with the two digits in the names that step
// 730 renames to. The middle column does not follow the other two, as in NotaUsePlainAtt with
// NotaIDPlaintiff, so the names cannot be built from a common stem.
const DockOpt kDocket730[] = {
    {"NotaUseDocketNo", "NotaIDDocketNo", "NotaValDocketNo"},
    {"NotaUseJudge", "NotaIDJudge", "NotaValJudge"},
    {"NotaUsePlainAtt", "NotaIDPlaintiff", "NotaValPlainAtt"},
    {"NotaUsePlainMan", "NotaIDPlainMan", "NotaValPlainMan"},
    {"NotaUseDefenAtt", "NotaIDDefense", "NotaValDefenAtt"},
    {"NotaUseDefenMan", "NotaIDDefendant", "NotaValDefenMan"},
};
// True for slots 0, 1, 2 and 4, the same slots for which step 730 carries an old list over to a
// DocketHist name.
const bool kHist730[] = {true, true, true, false, true, false};

// Rows are in slot order, matching the DocketHist and FFindHistDock numbers used in step 280. The
// last row has no history, type switch or template option.
const DockOpt kCase280[] = {
    {"NotaUseCaseNo", "NotaIDCaseNo", "NotaValCaseNo", "NotaReqCaseNo", "NotaAddCaseNo", "DocketUseListCaseNo",
        "DocketUseFormCaseNo", 2, "DocketFormCaseNo"},
    {"NotaUseOfficer", "NotaIDOfficer", "NotaValOfficer", "NotaReqOfficer", "NotaAddOfficer", "DocketUseListOfficer",
        "DocketUseFormOfficer", 2, "DocketFormOfficer"},
    {"NotaUseSubject", "NotaIDSubject", "NotaValSubject", "NotaReqSubject", "NotaAddSubject", "DocketUseListSubject"},
    {"NotaUseOccurre", "NotaIDOccurre", "NotaValOccurre", "NotaReqOccurre", "NotaAddOccurre", "DocketUseListOccurre"},
    {"NotaUseInciDat", "NotaIDInciDat", "NotaValInciDat", "NotaReqInciDat", "NotaAddInciDat", "DocketUseListInciDat",
        "DocketUseFormInciDat", 3},
    {"NotaUseLegalRep", "NotaIDLegalRep", "NotaValLegalRep", "NotaReqLegalRep", "NotaAddLegalRep"},
};

// Both lists must ascend, since Upgrade runs them from front to back. A new number also needs a
// case in ApplyToOptions, positive for the main chain and negative for the second; without one it
// falls to the default and changes nothing.
constexpr int kMainChain[] = {300, 440, 450, 500, 630, 640, 650, 700, 730, 740, 780};
constexpr int kSecondChain[] = {200, 210, 220, 240, 250, 260, 280, 300, 310};

} // namespace

// Translates the version count of three editions into that of the main chain; other editions get
// their number back unchanged. Upgrade does not call this itself and compares the version exactly
// as it is given.
int32_t MapEditionVersion(int32_t v, const std::string& edition)
{
    if (!EqualsNoCase(edition, "EDITION_MDR_QX_PE") && !EqualsNoCase(edition, "EDITION_MDR_QX_BM_PE")
        && !EqualsNoCase(edition, "EDITION_MDR_VARNEL_PE"))
        return v;
    // The first bound not below v decides, so the bounds must ascend. Version 305 passes 300,
    // stops at 310 and maps to 510, which leaves the steps from 630 on to run.
    static const int32_t kUpTo[] = {110, 300, 310, 399, 400, 410, 420, 430, 440, 450};
    static const int32_t kTo[] = {430, 450, 510, 600, 640, 650, 720, 740, 760, 770};
    for (int i = 0; i < 10; ++i)
        if (v <= kUpTo[i])
            return kTo[i];
    // Above 450 no step number can be greater than the result, so nothing is converted.
    return INT32_MAX;
}

COptUpgrade::COptUpgrade(CMessError* err, const std::string& edition) : m_err(err), m_edition(edition)
{
    // A caller's error object is only borrowed and must outlive this one; without a caller's
    // object a private one is created, so m_err is never null.
    if (!m_err) {
        m_own = std::make_unique<CMessError>();
        m_err = m_own.get();
    }
}

COptUpgrade::~COptUpgrade() = default;

namespace {

// The editions whose settings are converted: their chain and the tag of their debug files.
// The identifier is compared without regard to case, since the identity spells it
// "EDITION_Hv1PE".
struct Edition {
    // One row ties an edition to its step list and to the tag that CleanDebugFiles puts into file
    // names. An edition without a row has chain 0 and is not converted.
    const char* id;
    int chain;
    const char* tag;
};
constexpr Edition kEditions[] = {
    {"EDITION_HVKPE", 1, "wqp"},
    {"EDITION_HV1PE", 1, "hvp"},
    {"EDITION_HV2PE", 2, "rxp"},
    {"EDITION_MDR_QX_PE", 1, "mdp"},
    {"EDITION_MDR_QX_BM_PE", 1, "mdp"},
    {"EDITION_MDR_VARNEL_PE", 1, "hvp"},
};

const Edition* FindEdition(const std::string& e)
{
    for (const Edition& ed : kEditions)
        if (EqualsNoCase(e, ed.id))
            return &ed;
    return nullptr;
}

} // namespace

int COptUpgrade::ChainOf(const std::string& e)
{
    const Edition* ed = FindEdition(e);
    return ed ? ed->chain : 0;
}

std::string COptUpgrade::DebugTag(const std::string& e)
{
    const Edition* ed = FindEdition(e);
    return ed ? ed->tag : std::string();
}

int COptUpgrade::Upgrade(CRegNode& tree, const std::string& keyPath, int scope, int32_t oldVersion)
{
    // Must be set before any step runs: ApplyStep ignores its own path argument, and
    // CleanDebugFiles reads this member.
    m_keyPath = keyPath;
    const int chain = ChainOf(m_edition);
    // An unknown edition counts as success with the tree untouched.
    if (chain == 0)
        return 1;
    const int* steps = chain == 1 ? kMainChain : kSecondChain;
    const int n = chain == 1 ? int(std::size(kMainChain)) : int(std::size(kSecondChain));
    // The comparison is strict, so the step equal to the old version is taken as done: from 640
    // the main chain runs 650, 700, 730, 740 and 780.
    for (int i = 0; i < n; ++i)
        if (steps[i] > oldVersion && !ApplyStep(tree, keyPath, scope, steps[i]))
            return 0;
    return 1;
}

bool COptUpgrade::ApplyStep(CRegNode& tree, const std::string& /*keyPath*/, int /*scope*/, int step)
{
    CRegValue* profiles = tree.Find("Profiles");
    // A tree without usable profiles has nothing to convert, which is not an error.
    if (!profiles || profiles->GetKind() != kRegKindKey || !profiles->GetNode(0))
        return true;
    // The steps change only the "Options" node inside a profile, never this list, so following
    // next after the call is valid.
    for (RegValueLink* l = profiles->GetNode(0)->GetFirst(); l; l = l->next) {
        CRegValue* prof = l->value;
        if (prof->GetKind() != kRegKindKey || !prof->GetNode(0))
            continue;
        const char* name = prof->GetName();
        // The profile named 999999 gets special treatment: it receives no default pedal list, and
        // it alone triggers the deletion of debug files.
        const bool general = name && std::atol(name) == 999999;
        CRegValue* opts = prof->GetNode(0)->Find("Options");
        if (opts && opts->GetKind() == kRegKindKey && opts->GetNode(0))
            ApplyToOptions(*opts->GetNode(0), step, general);
    }
    return true;
}

void COptUpgrade::ApplyToOptions(CRegNode& o, int step, bool general)
{
    const bool main = ChainOf(m_edition) == 1;
    // Both chains contain a step 300, so second-chain steps are negated to keep the cases apart.
    // Only the switch value is negated; step itself stays positive.
    switch (main ? step : -step) {
    case 300:
        Remove(o, "BookListCol");
        Remove(o, "HKListCol");
        if (CRegValue* v = o.Find("ViewShowRecLv")) {
            // A value already stored under the new name wins over the old one.
            if (!o.Find("ViewShowRecLv2"))
                o.Add(std::make_unique<CRegValue>("ViewShowRecLv2", *v));
            Remove(o, "ViewShowRecLv");
        }
        break;
    case 440: {
        CRegValue* t = o.Find("BookShowTime");
        CRegValue* s = o.Find("BookShowSpeak");
        CRegValue* p = o.Find("BookShowPos");
        if (t || s || p) {
            std::vector<int32_t> cols;
            // Columns 0 and 1 are shown unless their option holds the number 0, column 2 always,
            // and column 3 only when its option is nonzero. BookShowTime 0 and BookShowPos 1 with
            // no BookShowSpeak give {1, 2, 3}.
            if (!(Int(o, "BookShowTime") && First(Int(o, "BookShowTime")) == 0))
                cols.push_back(0);
            if (!(Int(o, "BookShowSpeak") && First(Int(o, "BookShowSpeak")) == 0))
                cols.push_back(1);
            cols.push_back(2);
            if (Int(o, "BookShowPos") && First(Int(o, "BookShowPos")) != 0)
                cols.push_back(3);
            SetInts(o, "BookVisibleCol", cols);
            Remove(o, "BookShowTime");
            Remove(o, "BookShowPos");
        }
        if (o.Find("SpeechMode"))
            SetInt(o, "SpeechMode", 1);
        break;
    }
    case 450:
        for (const char* n : {"ExpTxtFNote", "ExpTxtBM", "CopyTxtBM", "CopyTxtFNote", "PrintTxtBM", "PrintTxtFNote"})
            Remove(o, n);
        if (!general && !o.Find("FCPedalFunc"))
            SetInts(o, "FCPedalFunc", {0, 1, 3, 4, 0});
        break;
    case 500:
        // Carries over the first four numbers of the date and must precede the removal of
        // FFindDate just below; a shorter list is dropped.
        if (CRegValue* d = Int(o, "FFindDate"); d && d->GetCount() >= 4)
            SetInts(o, "FFindDatBgn", {d->GetInt(0), d->GetInt(1), d->GetInt(2), d->GetInt(3)});
        for (const char* n : {"FFindType", "FFindTime", "FFindListCol", "FFindDate", "SpeechMode", "DebugUse1",
                 "DebugFile0", "DebugFile1", "DebugFile2"})
            Remove(o, n);
        break;
    case 630:
    case -210: VideoWindows(o); break;
    case 640:
        if (CRegValue* v = Str(o, "FoldTemp")) {
            SetStr(o, "FoldTempThis", v->GetStr(0));
            SetInt(o, "FoldTempType", 1);
        }
        Remove(o, "FoldTemp");
        break;
    case 650:
    case -260:
        // Maps 0 to 1 and anything else to 2. A second pass would turn that 1 into 2, so a profile
        // must go through this step once only.
        if (CRegValue* v = Int(o, "ExpCDDAFileType"))
            SetInt(o, "ExpCDDAFileType", v->GetInt(0) != 0 ? 2 : 1);
        // Tests the positive number because the sign exists only in the switch; the main chain's
        // step 650 shares this case but keeps these options.
        if (step == 260)
            for (const char* n : {"ExpWavDCutDist", "ExpDVDDCutDist", "ExpPdfDCutDist"})
                Remove(o, n);
        break;
    case 700:
        Rename(o, "BookCustomClr", "ViewCustomClr");
        Remove(o, "BookListCol");
        CleanDebugFiles(o, general);
        break;
    case 730: {
        Remove(o, "VideoDecodeDelay");
        // Old lists move to numbered names whose digits are the docket slots. Slots 3 and 5 have
        // only a search list, so DocketHist03 and DocketHist05 do not appear.
        static const char* const kRen[][2] = {{"DocketListDocketNo", "DocketHist00"},
            {"DocketListJudge", "DocketHist01"}, {"DocketListPlaintiff", "DocketHist02"},
            {"DocketListDefense", "DocketHist04"}, {"FFindTextDocketNo", "FFindHistDock00"},
            {"FFindTextJudge", "FFindHistDock01"}, {"FFindTextPlainAtt", "FFindHistDock02"},
            {"FFindTextPlainMan", "FFindHistDock03"}, {"FFindTextDefenAtt", "FFindHistDock04"},
            {"FFindTextDefenMan", "FFindHistDock05"}, {"FFindTextItems", "FFindHistText"},
            {"FFindFileItems", "FFindHistFile"}, {"FFindFoldItems", "FFindHistFold"}};
        for (const auto& r : kRen)
            Rename(o, r[0], r[1]);
        BuildDockDef(o, kDocket730, 6, kHist730, 0, nullptr, m_err);
        break;
    }
    case 740:
    case -300: Remove(o, "ChnlNameUse"); break;
    case 780:
        FootControl(o, general);
        Remove(o, "PlayStereoKoef");
        break;
    case -310: FootControl(o, general); break;
    case -200:
        for (const char* n : {"ExpPdfWmaCodecInd", "ExpPdfWmaFrmtInd", "ExpPdfWmvCodecInd", "ExpPdfWmvBitrate"})
            Remove(o, n);
        break;
    case -220:
        for (const char* n : {"ExpDVDBurnDrive", "ExpDVDSplitDock", "ExpDVDAddSubt", "ExpDVDSubtMargin",
                 "ExpDVDWmaSubtype", "ExpDVDWmaFrmtDescr", "ExpDVDWmvFourCC", "ExpDVDWmvQuality", "ExpDVDDiscLen",
                 "ExpDVDLenPlus", "ExpDVDCntScene", "ExpDVDOverlap", "ExpDVDSubtLine", "ExpDVDSubtTime",
                 "ExpDVDSubtPause", "ExpDVDNotesNumb", "ExpDVDNotesLine", "ExpDVDNotesUse", "ExpDVDSubtTextSize"})
            Remove(o, n);
        break;
    case -240: Remove(o, "BookOmitDCut"); break;
    case -250:
        // When the format switch is on but no format was stored, this text fills the gap; step 280
        // later takes it as the field's template.
        if (!o.Find("DocketFormCaseNo") && First(Int(o, "DocketUseFormCaseNo")) != 0)
            SetStr(o, "DocketFormCaseNo", "nn-nnnnnn");
        // Unlike step 640, a FoldTempThis that already exists is kept, and the old FoldTemp is
        // then simply dropped.
        if (!o.Find("FoldTempThis"))
            if (CRegValue* v = Str(o, "FoldTemp")) {
                SetStr(o, "FoldTempThis", v->GetStr(0));
                SetInt(o, "FoldTempType", 1);
            }
        Remove(o, "FoldTemp");
        break;
    case -280: {
        Rename(o, "BookCustomClr", "ViewCustomClr");
        CleanDebugFiles(o, general);
        Remove(o, "VideoDecodeDelay");
        static const char* const kRen[][2] = {{"DocketListCaseNo", "DocketHist00"},
            {"DocketListOfficer", "DocketHist01"}, {"DocketListSubject", "DocketHist02"},
            {"DocketListOccurre", "DocketHist03"}, {"DocketListInciDat", "DocketHist04"},
            {"FFindTextCaseNo", "FFindHistDock00"}, {"FFindTextOfficer", "FFindHistDock01"},
            {"FFindTextSubject", "FFindHistDock02"}, {"FFindTextOccurre", "FFindHistDock03"},
            {"FFindTextInciDat", "FFindHistDock04"}, {"FFindTextItems", "FFindHistText"},
            {"FFindFileItems", "FFindHistFile"}, {"FFindFoldItems", "FFindHistFold"}};
        for (const auto& r : kRen)
            Rename(o, r[0], r[1]);
        // The history flags are null because five of the six rows name a history option of their
        // own, and the notes text goes into the definition along with the fields.
        BuildDockDef(o, kCase280, 6, nullptr, 1, "NotaValNotes", m_err);
        break;
    }
    default: break;
    }
}

// The old switch is removed from whichever profile is passed in, but files are touched only for
// the general profile, so one run does not repeat the deletion for each profile.
void COptUpgrade::CleanDebugFiles(CRegNode& o, bool general)
{
    Remove(o, "DebugStartOn2");
    if (!general)
        return;
    // The search filter's old debug switch named a file to delete; nothing registers that
    // filter here, and a file named by a setting is never deleted outside our own folders.
    std::string folder;
    // A separate error object keeps a failed folder lookup out of m_err; the cleanup is then
    // skipped and the upgrade goes on.
    CMessError quiet(1);
    quiet.SetIgnore(1);
    std::string key = m_keyPath;
    while (!key.empty() && key.back() == '\\')
        key.pop_back();
    if (GetInstallPath(key, &folder, &quiet) != 1 || folder.empty())
        return;
    if (folder.back() != '/')
        folder += '/';
    const std::string tag = DebugTag(m_edition);
    const struct {
        const char* option;
        const char* pattern;
    } files[] = {{"DebugFile0", "Debug/debug_sys_%s.txt"}, {"DebugFile1", "Debug/debug_gen_%s.txt"}};
    for (const auto& f : files) {
        char name[64];
        // Each pattern must hold exactly one %s. With the tag "wqp" the first gives
        // "Debug/debug_sys_wqp.txt", which fits easily in the buffer.
        std::snprintf(name, sizeof name, f.pattern, tag.c_str());
        const std::string path = folder + name;
        CRegValue* v = o.Find(f.option);
        const bool isStr = v && v->GetKind() == kRegKindStr && v->GetCount() > 0 && v->GetStr(0);
        // The file deleted is the path built here, not the text of the option. An option naming
        // some other file stays, and then the built path is left alone too; a missing or non-text
        // option counts as the default path.
        if (!v || !isStr || EqualsNoCase(v->GetStr(0), path)) {
            Remove(o, f.option);
            ::unlink(path.c_str());
        }
    }
    ::rmdir((folder + "Debug").c_str()); // only when empty
}

int COptUpgrade::UpgradeUserKey(const std::string& keyPath, int32_t oldVersion)
{
    m_keyPath = keyPath;
    // Applies to both chains with the same limit of 500. Trailing backslashes are cut first so
    // that the appended subkey is not preceded by a double separator.
    if (ChainOf(m_edition) != 0 && oldVersion < 500) {
        std::string key = keyPath;
        while (!key.empty() && key.back() == '\\')
            key.pop_back();
        CRegAccess::DeleteKeyTree(HKEY_CURRENT_USER, (key + "\\ListWnd\\FFind").c_str(), m_err);
    }
    // The result of the deletion is not passed on, so a key that could not be deleted does not
    // stop the upgrade.
    return 1;
}
