/*
 * Holds the choices of an audio or video export, checks them and turns them into the formats an
 * encoder needs. The constructor loads the stored options and adjusts them to what the recording
 * and the installed codecs allow. While the dialog is open, its calls change the type, range,
 * contents and format, and the texts it shows are computed from the same members. OnFileNameOK
 * runs the closing checks in order and stores the path, the chosen format and the options once
 * they have passed. GetExpFormat then builds the result from that state, so it belongs after a
 * successful close. The format list keeps the recording's own format last, and much of the index
 * arithmetic relies on that.
 */
#include "ExpWavModel.h"

#include "ClsidText.h"
#include "DebugProtText.h"
#include "ExpSource.h"
#include "FolderUtil.h"
#include "OptProf.h"
#include "PathUtil.h"
#include "ReleaseModeDebug.h"
#include "STLHelper.h"
#include "StdClasses2.h"
#include "TimeText.h"
#include "WFmtCodec.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

constexpr int kVersionMedia = 301; // AVI and Windows Media need recordings of 3.01 and later

// Inverse of FilterIndex, and tied to the order of the entries in FilterText. Any number other
// than 1, 2 or 3 means Windows Media.
int TypeOfFilter(int a)
{
    switch (a) {
    case 1: return CExpWavModel::kTypeWav;
    case 2: return CExpWavModel::kTypeHvk;
    case 3: return CExpWavModel::kTypeAvi;
    default: return CExpWavModel::kTypeWm;
    }
}

std::string FmtListText(const WAVEFORMATEX* f)
{
    return WFmtTagText(f) + ", " + WFmtDetailsText(f);
}

// Reads a little-endian value whatever the machine's byte order: the bytes 03 00 00 00 give 3. The
// caller must have four bytes at p.
uint32_t ReadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Writes the lowest byte first, the order ReadU32 expects: 3 becomes 03 00 00 00.
void AppendU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

bool StartsWithNoCase(const std::string& text, const std::string& head)
{
    return text.size() >= head.size() && StrCompareNoCase(text.substr(0, head.size()), head.c_str()) == 0;
}

} // namespace

CExpWavModel::CExpWavModel(
    IExpSource& src, COptProf& opts, CMessError* err, CExpWmProfile::CodecSource codecs, CReleaseModeDebug* log)
    : m_src(src),
      m_opts(opts),
      m_err(err ? err : &m_privErr),
      m_profile(m_err, std::move(codecs)),
      m_log(log ? log : &g_ReleaseModeDebProt)
{
    m_hasVideo = src.HasVideo();
    m_strmCount = src.VideoCount();
    m_quality = uint32_t(opts.GetOptInt("ExpWmvQuality"));
    // The range comes first, because DefaultSecurity and the stream check inside InitCodecChoice
    // both read it.
    ExpSelFromView(&src, &m_sel);
    DefaultSecurity();
    InitCodecChoice();

    const int version = src.Version();
    // A listen-only recording can be exported as HVK and nothing else, so the stored type is not
    // looked at.
    if (src.ListenOnly()) {
        m_type = kTypeHvk;
    } else {
        m_type = opts.GetOptInt("ExpWavFType");
        if (m_type == kTypeAvi && version < kVersionMedia)
            m_type = opts.DefOptInt("ExpWavFType");
        // Runs after the AVI fallback, so a default of Windows Media is tested too. It needs
        // InitCodecChoice to have filled m_ownErr and the codec list.
        if (m_type == kTypeWm && (version < kVersionMedia || m_ownErr.IsError() || m_profile.Wma().empty()))
            m_type = kTypeWav;
    }
    // Video starts off when the recording has none, for WAV, and for Windows Media without a video
    // codec. Otherwise the stored choice counts.
    m_videoIncl = m_hasVideo && m_type != kTypeWav && (m_type != kTypeWm || !m_profile.Wmv().empty())
        ? opts.GetOptBool("ExpWavVideo")
        : 0;
    m_attach = opts.GetOptBool("ExpWavAttach");
    m_fileNotes = opts.GetOptBool("ExpWavFNote");
    // Two flags in one number, packed the same way by WriteOptions: 1 sets m_bookNotes, 2 sets
    // m_privNotes, and 3 sets both.
    const int32_t bm = opts.GetOptInt("ExpWavBM");
    m_bookNotes = (bm & 1) != 0;
    m_privNotes = (bm & 2) != 0;
    m_notesEnab = opts.GetOptBool("ExpWavNotesEnab");
    // The stored head is what a WAVEFORMATEX reader takes; a record too short for it still
    // leaves a format of its tag so the texts say what the recording holds.
    const std::vector<uint8_t> raw = src.WaveFmt();
    m_srcFmt = WFmtFromBytes(raw.data(), raw.size());
    // From here on m_srcFmt is not null, which the texts, the conversion check and GetExpFormat
    // rely on.
    if (!m_srcFmt)
        m_srcFmt = std::make_unique<WAVEFORMATEX>();
    // Needs m_srcFmt, a copy of which becomes the last entry.
    LoadFormatList();
    // Marks the starting entry as already handled, so OnTypeChange runs its refusal checks when a
    // different one is picked.
    m_lastFilter = FilterIndex();

    std::string name = MakeExpName(SplitPath(src.FileName()).Name, true);
    if (name.size() > kNameMax)
        name.resize(kNameMax);
    m_proposedName = name;
}

void CExpWavModel::InitCodecChoice()
{
    if (!m_profile.InitCodecs(1, 1, 1)) {
        m_err->AddPoint("HN4V0CDP7W2LX8S");
        // The shared error object can be overwritten by later calls, so the listing failure is
        // copied. The next test makes sure the copy counts as an error, because other methods ask
        // m_ownErr.IsError() to learn whether codecs are available.
        m_ownErr.SetFrom(*m_err);
        if (!m_ownErr.IsError())
            m_ownErr.SetError("HN4V0CDP7W2LX8S", 50, "The Windows Media codecs cannot be listed.");
        return;
    }
    if (m_hasVideo) {
        // A throwaway mask: m_strmMask keeps the user's choice at this point.
        int mask = 0;
        CheckVideoStreams(&mask); // hands the frame size to the profile
    }
    if (!m_profile.Wma().empty()) {
        const std::string subtype = m_opts.GetOptStr("ExpWmaSubtype");
        // An empty option means nothing was stored and picks the default codec. The format is
        // looked up second because it is searched within that codec.
        m_wmaCodec = subtype.empty() ? m_profile.FindDefWmaCodec() : m_profile.FindWmaCodec(NewTextItem(subtype));
        m_wmaFrmt = m_profile.FindWmaFrmt(m_wmaCodec, m_opts.GetOptStr("ExpWmaFrmtDescr"));
    }
    if (m_hasVideo && !m_profile.Wmv().empty())
        m_wmvCodec = m_profile.FindWmvCodec(uint32_t(m_opts.GetOptInt("ExpWmvFourCC")));
}

// ---- names

std::string CExpWavModel::MakeExpName(const std::string& base, bool withSuffixes) const
{
    // Replaces what follows the first "__" with fresh suffixes. "talk__old.wav" becomes "talk",
    // then "__", the channel part, the range part and the extension. A base without the mark is
    // returned untouched unless withSuffixes is set, so names typed by the user survive.
    std::string name = base;
    const size_t cut = name.find("__");
    if (cut != std::string::npos)
        name.resize(cut);
    else if (!withSuffixes)
        return base;
    name += "__";
    // A mask of -1 stands for all channels. Otherwise each chosen name is added with a dash:
    // channels named A and C give "A-C-ch".
    if (m_chnlMask == -1) {
        name += "all-chs";
    } else {
        for (const ExpChnl& c : m_src.ChnlList())
            if (uint32_t(m_chnlMask) & c.bit)
                name += FormatStr("%s-", c.name.c_str());
        name += "ch";
    }
    name += ExpSelNamePart(m_src, m_sel);
    name += "." + Extension();
    // Done last, so channel names and range texts are cleaned along with the base.
    ReplaceBadNameChars(name, 'x');
    return name;
}

std::string CExpWavModel::Extension() const
{
    // The extension depends on the video flag as well as on the type, so settle both before
    // building a name.
    return GetFileTypeExt(FileTypeMask(m_type), m_videoIncl > 0);
}

// Label and pattern pairs, in the order that FilterIndex and TypeOfFilter number them; a new entry
// has to be added in all three places.
std::string CExpWavModel::FilterText() const
{
    if (m_src.ListenOnly())
        return "HVK file (*.hvk)|*.hvk|";
    return "Wave file (*.wav)|*.wav|HVK file (*.hvk)|*.hvk|AVI file (*.avi)|*.avi|"
           "Windows Media file (*.wma; *.wmv)|*.wma;*.wmv|";
}

// Counts from 1 in the full list. For a listen-only recording it still gives 2 although the list
// then has one entry, so the caller must limit it.
int CExpWavModel::FilterIndex() const
{
    switch (m_type) {
    case kTypeWav: return 1;
    case kTypeHvk: return 2;
    case kTypeAvi: return 3;
    default: return 4;
    }
}

std::string CExpWavModel::InitialFolder() const
{
    return m_opts.GetOptStr("FoldLastExp");
}

// ---- the range, security and contents

void CExpWavModel::SetSelection(const structExpSel& sel)
{
    m_sel = sel;
}

void CExpWavModel::GetSelSec(int* start, int* stop) const
{
    ExpSelToSec(&m_src, m_sel, start, stop, nullptr);
}

// Works out the security mode again from the current one, the range and the type, so it has to
// follow a change of either. Bookmarks that are sealed count just for HVK, while cuts in the range
// count for each type.
void CExpWavModel::DefaultSecurity()
{
    const bool sealed
        = ExpSelHasCut(m_src, m_sel) || (m_type == kTypeHvk && m_src.HasSealedBookInRange(m_sel.start, m_sel.stop));
    m_secur = ExpSecurDefault(m_secur, ExpSecurIsProtected(m_src), sealed, m_src.IsUnlocked(), m_type == kTypeHvk);
}

bool CExpWavModel::CanChangeSecurity() const
{
    return m_secur >= ExpSecurKeep && m_secur <= ExpSecurUnseal && m_src.IsUnlocked();
}

void CExpWavModel::SetSecurity(int mode, const std::string& newPass)
{
    m_secur = mode;
    m_newPass = newPass;
}

void CExpWavModel::ClearNewPass()
{
    // Overwritten before clearing, because clear alone need not touch the old characters in the
    // buffer.
    std::fill(m_newPass.begin(), m_newPass.end(), '\0');
    m_newPass.clear();
}

bool CExpWavModel::NotesAllowed() const
{
    return m_notesEnab && (m_type == kTypeWav || m_type == kTypeHvk);
}

structExpDataPrm CExpWavModel::DataPrm() const
{
    structExpDataPrm p;
    p.chnlChoosable = 1;
    p.chnlMask = m_chnlMask;
    p.videoIncl = m_videoIncl;
    p.strmMask = m_strmMask;
    p.strmCount = m_strmCount;
    p.fileNotes = m_fileNotes, p.bookNotes = m_bookNotes, p.privNotes = m_privNotes, p.attach = m_attach;
    p.notesAllowed = NotesAllowed();
    p.attachAllowed = m_type == kTypeHvk;
    return p;
}

// Takes back the masks and the note flags. The video flag is left out, as it follows the row
// picked in the include list.
void CExpWavModel::TakeDataPrm(const structExpDataPrm& p)
{
    m_chnlMask = p.chnlMask;
    m_strmMask = p.strmMask;
    m_fileNotes = p.fileNotes, m_bookNotes = p.bookNotes, m_privNotes = p.privNotes, m_attach = p.attach;
}

std::string CExpWavModel::IncludeSuffix() const
{
    const bool notes = NotesAllowed();
    // The flags are masked here and not reset, so switching to a type without notes and back
    // brings the user's choices up again.
    return ExpIncludeSuffix(
        notes && m_fileNotes, notes && m_bookNotes, notes && m_privNotes, m_type == kTypeHvk && m_attach);
}

// Builds the rows of the include list: audio first, then audio with video if the type and codecs
// can carry it. It also changes state, clearing m_videoIncl when there is no second row to choose.
std::vector<std::string> CExpWavModel::IncludeItems(int previous, int* select)
{
    std::vector<std::string> items;
    const std::string suffix = IncludeSuffix();
    std::vector<uint32_t> chnlBits, strmBits;
    for (const ExpChnl& c : m_src.ChnlList())
        chnlBits.push_back(c.bit);
    // The bound of 32 keeps the shift defined for a 32-bit value.
    for (int k = 0; k < m_strmCount && k < 32; ++k)
        strmBits.push_back(1u << k);
    const std::string chnls = ExpMaskNote(chnlBits, m_chnlMask);
    if (m_type != kTypeWm || !m_profile.Wma().empty())
        items.push_back(FormatStr("Audio%s", chnls.c_str()) + suffix);
    if (m_hasVideo && (m_type == kTypeHvk || m_type == kTypeAvi || (m_type == kTypeWm && !m_profile.Wmv().empty()))) {
        const std::string strms = ExpMaskNote(strmBits, m_strmMask);
        items.push_back(FormatStr("Audio%s and Video%s", chnls.c_str(), strms.c_str()) + suffix);
    }
    // A previous row of 1 or more is kept. Row 0 and the first fill's -1 both fall back on the
    // video flag, so -1 with video on selects row 1.
    int sel = previous >= 1 ? previous : (m_videoIncl > 0 ? 1 : 0);
    // A single row means no choice, so video goes off. With no rows at all, the min below gives
    // -1, which selects nothing.
    if (items.size() <= 1) {
        m_videoIncl = 0;
        sel = 0;
    }
    *select = std::min(sel, int(items.size()) - 1);
    return items;
}

// ---- formats

void CExpWavModel::LogFormat(const char* head, const uint8_t* rec) const
{
    // Dumps the fixed head and no extra bytes, so rec must hold at least WFMT_HEAD_SIZE bytes.
    m_log->Print(0, "%s%s", head, CSTLHelper::HexDump(rec, int64_t(WFMT_HEAD_SIZE), 4, int(WFMT_HEAD_SIZE)).c_str());
}

// Reads the stored list: a four-byte count, then records of a fixed head followed by extra bytes.
// Damaged, unsupported and repeated records are left out, so what remains may be shorter than the
// count says.
void CExpWavModel::LoadFormatList()
{
    m_formats.clear();
    const std::vector<uint8_t> saved = m_opts.GetOptBin("ExpWavWFmtList");
    const size_t maxSize = WFmtMaxSize(m_err);
    if (saved.size() >= 5) {
        const size_t n = std::min<size_t>(ReadU32(saved.data()), kMaxSavedFormats);
        size_t at = 4;
        std::vector<std::string> taken;
        // at does not pass the end of the data, because a record's size is checked before it is
        // added; the unsigned subtraction therefore cannot wrap.
        for (size_t i = 0; i < n && saved.size() - at >= WFMT_HEAD_SIZE; ++i) {
            const uint8_t* rec = saved.data() + at;
            // Bytes 16 and 17 of the head hold the length of the extra data, low byte first: 02 00
            // makes the record two bytes longer than the head.
            const size_t size = WFMT_HEAD_SIZE + (size_t(rec[16]) | size_t(rec[17]) << 8);
            // A record cut off by the end of the data also ends the list, since the start of the
            // next one is unknown.
            if (saved.size() - at < size)
                break;
            // Moves on before the record is judged, so each continue below skips this record
            // alone.
            at += size;
            if (size > maxSize) {
                LogFormat(FormatStr("ExpWavDlg: invalid wfmt size (max=%d):\r\n", int(maxSize)).c_str(), rec);
                continue;
            }
            std::unique_ptr<WAVEFORMATEX> f = WFmtFromBytes(rec, size);
            // An empty text marks a record that cannot be read or that no installed codec knows.
            const std::string text = f && WFmtIsAcmKnown(f.get()) ? WFmtText(f.get()) : std::string();
            if (text.empty()) {
                LogFormat("ExpWavDlg: wfmt not support:\r\n", rec);
                continue;
            }
            // Formats are compared by their text, so two records that read the same give one entry
            // and the earlier one stays.
            if (std::find(taken.begin(), taken.end(), text) != taken.end())
                continue;
            taken.push_back(text);
            m_formats.push_back(std::move(f));
        }
    }
    // The recording's own format is added whatever was stored, so the list is never empty and its
    // last index, count - 1, means the original.
    m_formats.push_back(WFmtDup(m_srcFmt.get()));
}

std::vector<std::string> CExpWavModel::FormatListTexts() const
{
    std::vector<std::string> texts;
    for (size_t i = 0; i < m_formats.size(); ++i)
        texts.push_back((i + 1 == m_formats.size() ? "Original: " : "") + FmtListText(m_formats[i].get()));
    return texts;
}

// Index 0 is the format chosen last time, as SaveFormatList writes that one first. With nothing
// stored, 0 is also the original.
int CExpWavModel::InitialFormatSel() const
{
    return m_opts.GetOptBool("ExpWavWFmtOrig") ? int(m_formats.size()) - 1 : 0;
}

// Puts a format chosen by the user into the list and returns the index to select. listTexts must
// run parallel to m_formats, because a position found in one is used in the other.
int CExpWavModel::InsertChosenFormat(std::unique_ptr<WAVEFORMATEX> fmt, const std::vector<std::string>& listTexts)
{
    const std::string t = FmtListText(fmt.get());
    int k = -1;
    for (size_t i = 0; i < listTexts.size(); ++i)
        if (StartsWithNoCase(listTexts[i], t)) {
            k = int(i);
            break;
        }
    const int count = int(m_formats.size());
    // A listed format is replaced in place, except the last one: with three entries, a match at 0
    // or 1 is replaced and 2, the original, is left alone.
    if (k >= 0 && k < count - 1) {
        m_formats[size_t(k)] = std::move(fmt);
        return k;
    }
    // The first new format goes to the front. A later one overwrites entry 0, so trying several
    // formats does not lengthen the list.
    if (m_inserted) {
        m_formats[0] = std::move(fmt);
    } else {
        m_formats.insert(m_formats.begin(), std::move(fmt));
        m_inserted = true;
    }
    return 0;
}

// Describes the format for the types without a list. WAV, AVI and a failed codec listing give an
// empty text.
std::string CExpWavModel::FormatText() const
{
    if (m_type == kTypeHvk)
        return FmtListText(m_srcFmt.get());
    if (m_type != kTypeWm || m_ownErr.IsError())
        return {};
    std::string t;
    if (m_profile.Wma().empty())
        t = "There are no WMA audio codecs on your computer.";
    else if (IsValidWmaCodec())
        t = FormatStr(
            "%s, %s", m_profile.WmaName(m_wmaCodec).c_str(), m_profile.WmaFrmtText(m_wmaCodec, m_wmaFrmt).c_str());
    // The video line follows the audio line after CR LF, or stands alone if there is no audio
    // text. FindFormat's rate is divided by 1000 for display, so 768000 reads 768 Kbps.
    if (m_videoIncl > 0) {
        if (!t.empty())
            t += "\r\n";
        if (m_profile.Wmv().empty())
            t += "There are no WMV video codecs on your computer.";
        else if (IsValidWmvCodec()) {
            const uint32_t fourcc = m_profile.WmvFourCC(m_wmvCodec);
            t += FormatStr("%s, %d%% CBR quality, %d Kbps", m_profile.WmvName(m_wmvCodec).c_str(), int(m_quality),
                int(m_profile.FindFormat(fourcc, m_quality) / 1000));
        }
    }
    return t;
}

void CExpWavModel::GetWmChoice(int* wmaCodec, int* wmaFrmt, int* wmvCodec, uint32_t* quality) const
{
    *wmaCodec = m_wmaCodec, *wmaFrmt = m_wmaFrmt, *wmvCodec = m_wmvCodec, *quality = m_quality;
}

void CExpWavModel::SetWmChoice(int wmaCodec, int wmaFrmt, int wmvCodec, uint32_t quality)
{
    m_wmaCodec = wmaCodec, m_wmaFrmt = wmaFrmt, m_wmvCodec = wmvCodec, m_quality = quality;
}

// ---- the type

bool CExpWavModel::OnTypeChange(int a, std::string* nameBox, Box* refusal)
{
    bool allowed = true;
    const int version = m_src.Version();
    const std::string file = m_src.FileName();
    // The availability checks run when the entry differs from the last one; the type itself is
    // compared separately below.
    if (a != m_lastFilter) {
        m_lastFilter = a;
        // The same limit as kVersionMedia: 300 is refused and 301 goes through. The two must be
        // changed together.
        if (a == 3 && version <= 300) {
            *refusal = {Box::kInfo,
                FormatStr("Unable to export file \"%s\" to an AVI file. This file is recorded using an older version "
                          "of the program.",
                    file.c_str())};
            allowed = false;
        } else if (a == 4 && version > 300) {
            if (m_ownErr.IsError())
                *refusal = {Box::kErrorBox, m_ownErr.GetText()}, allowed = false;
            else if (m_profile.Wma().empty())
                *refusal = {Box::kInfo, "There are no WMA audio codecs on your computer."}, allowed = false;
        } else if (a == 4) {
            *refusal = {Box::kInfo,
                FormatStr("Unable to export file \"%s\" to a WMV file. This file is recorded using an older version "
                          "of the program.",
                    file.c_str())};
            allowed = false;
        }
    }
    // The type is switched even after a refusal, so the model stays in step with the list on
    // screen. The returned flag is what tells the caller to block saving.
    const int type = TypeOfFilter(a);
    if (type != m_type) {
        m_type = type;
        if (!nameBox->empty()) {
            // Only the extension changes; drive, folder and stem are put together again as they
            // were.
            const PathParts p = SplitPath(*nameBox);
            *nameBox = p.Drive + p.Dir + p.Name + "." + Extension();
        }
        // HVK has its own security rules, so entering or leaving that type can change the default.
        DefaultSecurity();
    }
    return allowed;
}

// ---- the video streams

bool CExpWavModel::CheckVideoStreams(int* mask)
{
    if (m_strmCount == 0)
        return true;
    // Works on a copy of the stream mask. m_strmMask changes only if the caller stores the result,
    // and without streams mask is not written, so callers set it to 0 first.
    int32_t found = m_strmMask;
    const bool ok = ExpCheckVideoStreams(m_src, m_sel, m_opts.GetOptInt("ExpDeltaPos"), &found, m_profile, m_err);
    if (!ok)
        m_err->AddPoint("TBW3O0KQ5VMCS7Y");
    *mask = found;
    return ok;
}

// ---- closing

bool CExpWavModel::CheckFormat(int* b, Box* box)
{
    *b = -1;
    // HVK and Windows Media do not use the list; b stays -1 for them, which SaveFormatList
    // ignores.
    if (m_type != kTypeWav && m_type != kTypeAvi)
        return true;
    // A selection outside the list falls back on the last entry, the original format.
    const int count = int(m_formats.size());
    *b = m_formatSel >= 0 && m_formatSel < count ? m_formatSel : count - 1;
    const WAVEFORMATEX* chosen = m_formats[size_t(*b)].get();
    // The recording's own format needs no conversion, so no codec has to be tried.
    if (WFmtIsEqual(m_srcFmt.get(), chosen))
        return true;
    std::unique_ptr<WAVEFORMATEX> first, second;
    // Finds the formats to pass through between source and target, up to two of them, which the
    // check below then tries out.
    if (!WFmtConvChain(m_srcFmt.get(), first, second, chosen, m_err)) {
        m_err->AddPoint("E6QKVR1T0SNZ2HU");
        *box = {Box::kErrorBox, m_err->GetText()};
        return false;
    }
    const int r = WFmtConvCheck(m_srcFmt.get(), first.get(), second.get(), chosen, m_err);
    if (r == 1)
        return true;
    // A failure without a recorded error gets a code here, so the box below has a text to show.
    if (!m_err->IsError())
        m_err->SetError("L2ZC9WQ3FXAM0DG", 512, "");
    const uint32_t code = m_err->GetCode();
    // A result of -1 puts the failure on the source format, so its name goes into the message;
    // otherwise the chosen format is named.
    const std::string tag = WFmtTagText(r == -1 ? m_srcFmt.get() : chosen);
    if (code == 3)
        m_err->SetText(FormatStr("The \"%s\" driver is not enabled.", tag.c_str()));
    else if (code == 512)
        m_err->SetText(FormatStr("The \"%s\" driver does not support this conversion.", tag.c_str()));
    m_err->AddPoint("L2ZC9WQ3FXAM0DG");
    *box = {Box::kErrorBox, m_err->GetText()};
    return false;
}

bool CExpWavModel::CheckTarget(std::string& path, const std::function<bool(const Box&)>& ask, Box* box) const
{
    // The open recording must not be overwritten by its own export. This comes before
    // ExpCheckTarget, so the user is not offered to replace it. Case is ignored in the comparison.
    if (StrCompareNoCase(path, m_src.FileName().c_str()) == 0) {
        *box = {Box::kWarning,
            FormatStr("Cannot save the file \"%s\". This file is opened. Save the file with another file name or to "
                      "another location.",
                path.c_str())};
        return false;
    }
    return ExpCheckTarget(path, ask, box);
}

bool CExpWavModel::OnFileNameOK(std::string& path, const std::function<bool(const Box&)>& ask, Box* box)
{
    *box = {};
    // A result of true keeps the dialog open, with box saying why or left at kNone. The checks run
    // from the general to the file itself, and options are written after the last one, so a
    // refused close stores none.
    if (m_src.ListenOnly() && m_type != kTypeHvk) {
        *box = {Box::kWarning,
            "This type of export is not available because the recording file was opened in listen-only mode."};
        return true;
    }
    if (m_chnlMask == 0) {
        *box = {Box::kWarning, "You have not selected any channels to export."};
        return true;
    }
    // The range check writes its message straight into the box, so just the kind is left to set.
    if (!ExpSelCheckRange(m_src, m_sel, &box->text)) {
        box->kind = Box::kWarning;
        return true;
    }
    if ((m_type == kTypeHvk || m_type == kTypeAvi || m_type == kTypeWm) && m_hasVideo && m_videoIncl > 0) {
        int mask = 0;
        if (!CheckVideoStreams(&mask)) {
            m_err->AddPoint("PO0VX6M1SCJ4EQN");
            *box = {Box::kErrorBox, m_err->GetText()};
            return true;
        }
        // The check may narrow the streams, and video goes off if none is left. This has to happen
        // before Extension is called below, which depends on the video flag.
        m_strmMask = mask;
        m_videoIncl = mask != 0;
    }
    int b = -1;
    if (!CheckFormat(&b, box))
        return true;
    // Stays open without a message, as there is no name to save under.
    if (path.empty())
        return true;
    const PathParts p = SplitPath(path);
    const std::string ext = "." + Extension();
    // A different extension is replaced and not added to: with WAV chosen, "call.txt" is saved as
    // "call.wav". The comparison ignores case, so "CALL.WAV" is kept as typed.
    if (StrCompareNoCase(p.Ext, ext.c_str()) != 0) {
        std::string stem = p.Drive + p.Dir + p.Name;
        if (stem.size() + 4 > kNameMax)
            stem.resize(255);
        path = stem + ext;
    }
    // Checks the final path, after the extension was settled; an earlier check could look at a
    // different file from the one written.
    if (!CheckTarget(path, ask, box))
        return true;
    // Stored once the checks have passed, for GetExpFormat to read.
    m_chosen = b;
    m_path = path;
    WriteOptions(path);
    SaveFormatList(b);
    return false;
}

// Stores the choices the constructor loads next time. Options that the current type or recording
// does not use are left alone, so an HVK export does not lose the Windows Media settings.
void CExpWavModel::WriteOptions(const std::string& path)
{
    if (m_type == kTypeWm) {
        m_opts.SetOptStr("ExpWmaSubtype", IsValidWmaCodec() ? ClsidToStr(m_profile.WmaSubtype(m_wmaCodec)) : "");
        m_opts.SetOptStr("ExpWmaFrmtDescr", m_profile.WmaFrmtText(m_wmaCodec, m_wmaFrmt));
        if (m_videoIncl > 0)
            m_opts.SetOptInt("ExpWmvFourCC", int32_t(m_profile.WmvFourCC(m_wmvCodec)));
        m_opts.SetOptInt("ExpWmvQuality", int32_t(m_quality));
    }
    if (NotesAllowed()) {
        m_opts.SetOptBool("ExpWavFNote", m_fileNotes != 0);
        m_opts.SetOptInt("ExpWavBM", (m_privNotes ? 2 : 0) | (m_bookNotes ? 1 : 0));
    }
    // A recording without video says nothing about the user's wish, so the stored choice is kept.
    if (m_hasVideo)
        m_opts.SetOptBool("ExpWavVideo", m_videoIncl > 0);
    if (m_type == kTypeHvk)
        m_opts.SetOptBool("ExpWavAttach", m_attach != 0);
    m_opts.SetOptInt("ExpWavFType", m_type);
    m_opts.SetOptStr("FoldLastExp", SplitPath(path).FolderBs);
}

void CExpWavModel::SaveFormatList(int b)
{
    const int count = int(m_formats.size());
    if (b < 0 || b >= count)
        return;
    m_opts.SetOptBool("ExpWavWFmtOrig", b == count - 1);
    // Choosing the original sets the flag alone and leaves the stored list as it was.
    if (b == count - 1)
        return;
    std::vector<uint8_t> out;
    // The original is neither counted nor written, as LoadFormatList adds it from the recording.
    // For A, B, C and the original with b = 1, the data is the count 3, then B, A, C, so the
    // chosen format comes first next time.
    AppendU32(out, uint32_t(count - 1));
    const auto append = [&out](const WAVEFORMATEX* f) {
        const std::vector<uint8_t> bytes = WFmtToBytes(*f);
        out.insert(out.end(), bytes.begin(), bytes.end());
    };
    append(m_formats[size_t(b)].get());
    for (int i = 0; i < count - 1; ++i)
        if (i != b)
            append(m_formats[size_t(i)].get());
    m_opts.SetOptBin("ExpWavWFmtList", out.data(), int(out.size()));
}

// Gives the encoder's input format as bytes and, for Windows Media, the profile text. profile may
// be null for the other types; wfmt is always needed.
bool CExpWavModel::GetExpFormat(std::vector<uint8_t>* wfmt, std::string* profile)
{
    if (!wfmt || (m_type == kTypeWm && !profile)) {
        m_err->SetError("W8GM3NAX1TQ5BZE", 87, "");
        return false;
    }
    bool ok = true;
    if (m_type == kTypeWm) {
        // The encoder takes PCM: a compressed recording goes in as 16-bit PCM of its rate and
        // channels.
        const WAVEFORMATEX pcm = m_srcFmt->wFormatTag == WAVE_FORMAT_PCM
            ? *m_srcFmt
            : WFmtPcm(std::max<int>(m_srcFmt->nChannels, 1), int(m_srcFmt->nSamplesPerSec), 16);
        // Without a sample rate no usable PCM format can be described, so this ends as an error
        // that carries the source format's text.
        if (pcm.nSamplesPerSec == 0) {
            m_err->SetError("C5NQ0LYW2HBX7MA", 87, "The audio format of the file cannot be converted to PCM.",
                WFmtErrText(m_srcFmt.get()));
            ok = false;
        } else {
            *wfmt = WFmtToBytes(pcm);
            // A video codec of -1 asks the profile for audio alone.
            ok = m_profile.GetFormat(m_wmaCodec, m_wmaFrmt, m_videoIncl > 0 ? m_wmvCodec : -1, m_quality,
                m_opts.GetOptInt("ExpWmvBufferWindow"), m_opts.GetOptInt("ExpWmvStreamQuality"),
                m_opts.GetOptInt("ExpWmvKeyFrameSpacing"), profile);
            if (!ok)
                m_err->AddPoint("R3DF8JW1XKQ0ONB");
        }
    } else if (m_type == kTypeHvk || m_chosen < 0 || size_t(m_chosen) >= m_formats.size()) {
        *wfmt = WFmtToBytes(*m_srcFmt);
    } else {
        *wfmt = WFmtToBytes(*m_formats[size_t(m_chosen)]);
    }
    // After a failure both outputs are emptied, so a caller does not pick up a format without its
    // profile.
    if (!ok) {
        wfmt->clear();
        if (profile)
            profile->clear();
    }
    return ok;
}
