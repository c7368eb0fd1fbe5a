/*
 * Keeps the state behind a PDF export: range, security mode, contents, codec choice and target
 * path. The constructor loads it in a fixed order, because the security default and the stream
 * check read the range, and the media flags depend on which codecs were found. The position in the
 * include list sets the two media flags, which in turn decide the format text, the options stored
 * and whether a profile is built. OnFileNameOK runs the closing checks; when they pass it sets the
 * path and writes the options, and the results can be read.
 */
#include "ExpPdfModel.h"

#include "ClsidText.h"
#include "ExpSource.h"
#include "OptProf.h"
#include "PathUtil.h"
#include "STLHelper.h"
#include "StdClasses2.h"

CExpPdfModel::CExpPdfModel(IExpSource& src, COptProf& opts, CMessError* err, CExpWmProfile::CodecSource codecs)
    : m_src(src), m_opts(opts), m_err(err ? err : &m_privErr), m_profile(m_err, std::move(codecs))
{
    m_hasVideo = src.HasVideo();
    m_strmCount = src.VideoCount();
    m_separate = opts.GetOptBool("ExpPdfWmvSeparate");
    m_quality = uint32_t(opts.GetOptInt("ExpPdfWmvQuality"));
    // The range must be set before DefaultSecurity, which looks for sealed parts in it, and before
    // InitCodecs, whose stream check uses it together with the stream count read above.
    ExpSelFromView(&src, &m_sel);
    DefaultSecurity();
    InitCodecs();
    m_audioIncl = m_profile.Wma().empty() ? 0 : opts.GetOptBool("ExpPdfAudio");
    // Video needs audio: a saved audio choice of 0 with a video choice of 1 gives no media at all.
    m_videoIncl = m_audioIncl && m_hasVideo && !m_profile.Wmv().empty() ? opts.GetOptBool("ExpPdfVideo") : 0;
    m_fileNotes = opts.GetOptBool("ExpPdfFNote");
    // Two flags in one number: bit 0 is the bookmark notes, bit 1 the private notes. A value of 2
    // therefore gives private notes alone; WriteOptions packs them the same way.
    const int32_t bm = opts.GetOptInt("ExpPdfBM");
    m_bookNotes = (bm & 1) != 0;
    m_privNotes = (bm & 2) != 0;
    m_attach = opts.GetOptBool("ExpPdfAttach");
    std::string name = MakeExpName(SplitPath(src.FileName()).Name);
    if (name.size() > kNameMax)
        name.resize(kNameMax);
    m_proposedName = name;
}

void CExpPdfModel::InitCodecs()
{
    if (!m_profile.InitCodecs(1, 1, 1)) {
        m_err->AddPoint("PD4K8WQ1MZ0XJ6N");
        // The copy outlives later use of the shared error object. It must hold an error even if
        // the profile reported none, because FormatText, CanChangeFormat and the dialog recognise
        // the failure by IsError().
        m_ownErr.SetFrom(*m_err);
        if (!m_ownErr.IsError())
            m_ownErr.SetError("PD4K8WQ1MZ0XJ6N", 50, "The Windows Media codecs cannot be listed.");
        return;
    }
    if (m_hasVideo) {
        // The narrowed mask and the result are ignored at this point; m_strmMask changes only when
        // the user confirms a selection or closes the dialog.
        int32_t mask = m_strmMask;
        CheckVideoStreams(&mask); // hands the frame size to the profile
    }
    if (!m_profile.Wma().empty()) {
        const std::string subtype = m_opts.GetOptStr("ExpPdfWmaSubtype");
        // An empty saved subtype selects the default codec; WriteOptions stores one when the codec
        // index is not valid.
        m_wmaCodec = subtype.empty() ? m_profile.FindDefWmaCodec() : m_profile.FindWmaCodec(NewTextItem(subtype));
        // The format index belongs to one codec, so the codec has to be found first. The format is
        // matched by its description text, as WriteOptions saved it.
        m_wmaFrmt = m_profile.FindWmaFrmt(m_wmaCodec, m_opts.GetOptStr("ExpPdfWmaFrmtDescr"));
    }
    if (m_hasVideo && !m_profile.Wmv().empty())
        m_wmvCodec = m_profile.FindWmvCodec(uint32_t(m_opts.GetOptInt("ExpPdfWmvFourCC")));
}

// ---- names

std::string CExpPdfModel::MakeExpName(const std::string& base) const
{
    // Cutting at the first "__" keeps ranges from piling up when a proposed name is fed in again:
    // "a__b__c" is reduced to "a".
    std::string name = base;
    const size_t cut = name.find("__");
    if (cut != std::string::npos)
        name.resize(cut);
    name += ExpSelNamePart(m_src, m_sel) + ".pdf";
    // Runs over the finished name, so characters from the range part are replaced as well.
    ReplaceBadNameChars(name, 'x');
    return name;
}

std::string CExpPdfModel::InitialFolder() const
{
    return m_opts.GetOptStr("FoldLastExp");
}

// ---- the range, security and contents

void CExpPdfModel::GetSelSec(int* start, int* stop) const
{
    ExpSelToSec(&m_src, m_sel, start, stop, nullptr);
}

void CExpPdfModel::DefaultSecurity()
{
    // A sealed bookmark counts for every PDF export: its notes would go into the document.
    const bool sealed = ExpSelHasCut(m_src, m_sel) || m_src.HasSealedBookInRange(m_sel.start, m_sel.stop);
    m_secur = ExpSecurDefault(m_secur, ExpSecurIsProtected(m_src), sealed, m_src.IsUnlocked(), false);
}

bool CExpPdfModel::CanChangeSecurity() const
{
    return m_secur >= ExpSecurKeep && m_secur <= ExpSecurUnseal && m_src.IsUnlocked();
}

structExpDataPrm CExpPdfModel::DataPrm() const
{
    // The audio and video flags go out for display but do not come back through TakeDataPrm; the
    // include list alone decides them in OnSelchangeInclude.
    structExpDataPrm p;
    p.chnlChoosable = m_audioIncl;
    p.chnlMask = m_chnlMask;
    p.videoIncl = m_videoIncl;
    p.strmMask = m_strmMask;
    p.strmCount = m_strmCount;
    p.fileNotes = m_fileNotes, p.bookNotes = m_bookNotes, p.privNotes = m_privNotes, p.attach = m_attach;
    p.notesAllowed = 1;
    p.attachAllowed = 1;
    return p;
}

void CExpPdfModel::TakeDataPrm(const structExpDataPrm& p)
{
    m_chnlMask = p.chnlMask;
    m_strmMask = p.strmMask;
    m_fileNotes = p.fileNotes, m_bookNotes = p.bookNotes, m_privNotes = p.privNotes, m_attach = p.attach;
}

std::vector<std::string> CExpPdfModel::IncludeItems(int previous, int* select) const
{
    const std::string suffix = ExpIncludeSuffix(m_fileNotes, m_bookNotes, m_privNotes, m_attach);
    std::vector<std::string> items {"No Media" + suffix};
    if (!m_profile.Wma().empty()) {
        // Only the recorded channels count here, not the ones described with a stream.
        std::vector<uint32_t> chnlBits, strmBits;
        for (const ExpChnl& c : m_src.ChnlList())
            if (c.stream < 0)
                chnlBits.push_back(c.bit);
        const std::string chnls = ExpMaskNote(chnlBits, m_chnlMask);
        items.push_back(FormatStr("Audio%s", chnls.c_str()) + suffix);
        if (m_hasVideo && !m_profile.Wmv().empty()) {
            // The mask has 32 bits, and shifting by 32 or more would be undefined.
            for (int k = 0; k < m_strmCount && k < 32; ++k)
                strmBits.push_back(1u << k);
            const std::string strms = ExpMaskNote(strmBits, m_strmMask);
            items.push_back(FormatStr("Audio%s and Video%s", chnls.c_str(), strms.c_str()) + suffix);
        }
    }
    // A media entry chosen before wins over the flags; "No Media" or -1 falls back to them. With
    // previous -1 and both flags set the result is 2, which the next line limits to the last
    // entry, so to 0 if there are no audio codecs.
    int sel = previous >= 1 ? previous : (m_audioIncl && m_videoIncl ? 2 : (m_audioIncl ? 1 : 0));
    *select = std::min(sel, int(items.size()) - 1);
    return items;
}

void CExpPdfModel::OnSelchangeInclude(int entry)
{
    // Positions match the order built in IncludeItems: 0 is no media, 1 audio, 2 audio and video.
    // Changing that order means changing this too.
    m_videoIncl = entry > 1;
    m_audioIncl = entry > 0;
}

// ---- the media

std::vector<std::string> CExpPdfModel::PrefixItems() const
{
    std::vector<std::string> items;
    for (const std::string& p : m_opts.GetOptStrList("ExpPdfWmvPrefix"))
        if (!p.empty())
            items.push_back(p);
    return items;
}

std::string CExpPdfModel::FormatText() const
{
    if (m_ownErr.IsError())
        return {};
    std::string t;
    if (m_audioIncl) {
        if (m_profile.Wma().empty())
            t = "There are no WMA audio codecs on your computer.";
        else if (IsValidWmaCodec())
            t = FormatStr(
                "%s, %s", m_profile.WmaName(m_wmaCodec).c_str(), m_profile.WmaFrmtText(m_wmaCodec, m_wmaFrmt).c_str());
    }
    if (m_videoIncl) {
        // The break is added only after an audio line, so a video line without one does not start
        // with an empty line.
        const std::string sep = t.empty() ? "" : "\r\n";
        if (m_profile.Wmv().empty()) {
            t += sep + "There are no WMV video codecs on your computer.";
        } else if (IsValidWmvCodec()) {
            const uint32_t fourcc = m_profile.WmvFourCC(m_wmvCodec);
            // FindFormat's value is divided as an integer, so 64800 is shown as 64 Kbps.
            t += sep
                + FormatStr("%s, %d%% CBR quality, %d Kbps", m_profile.WmvName(m_wmvCodec).c_str(), int(m_quality),
                    int(m_profile.FindFormat(fourcc, m_quality) / 1000));
        }
    }
    return t;
}

void CExpPdfModel::GetWmChoice(int* wmaCodec, int* wmaFrmt, int* wmvCodec, uint32_t* quality) const
{
    *wmaCodec = m_wmaCodec, *wmaFrmt = m_wmaFrmt, *wmvCodec = m_wmvCodec, *quality = m_quality;
}

void CExpPdfModel::SetWmChoice(int wmaCodec, int wmaFrmt, int wmvCodec, uint32_t quality)
{
    // The indexes are stored unchecked; -1 or one past the list is caught by IsValidWmaCodec and
    // IsValidWmvCodec where the text and options are made.
    m_wmaCodec = wmaCodec, m_wmaFrmt = wmaFrmt, m_wmvCodec = wmvCodec, m_quality = quality;
}

uint32_t CExpPdfModel::DefaultQuality() const
{
    return uint32_t(m_opts.DefOptInt("ExpPdfWmvQuality"));
}

bool CExpPdfModel::CheckVideoStreams(int32_t* mask)
{
    // Without streams the mask is left untouched, so callers must initialise it. Otherwise it is
    // overwritten with the stored mask and then passed to the check, which may change it;
    // m_strmMask itself stays as it is.
    if (m_strmCount == 0)
        return true;
    *mask = m_strmMask;
    if (ExpCheckVideoStreams(m_src, m_sel, m_opts.GetOptInt("ExpDeltaPos"), mask, m_profile, m_err))
        return true;
    m_err->AddPoint("PJ2ZQ7WV0N5KC8R");
    return false;
}

// ---- closing

bool CExpPdfModel::OnFileNameOK(std::string& path, const std::string& prefix, const ExpAskFn& ask, Box* box)
{
    *box = {};
    if (!ExpSelCheckRange(m_src, m_sel, &box->text)) {
        box->kind = Box::kWarning;
        return true;
    }
    if (m_hasVideo && m_videoIncl) {
        int32_t mask = m_strmMask;
        if (!CheckVideoStreams(&mask)) {
            m_err->AddPoint("PB6TN3XK0WQ9ZLE");
            *box = {Box::kErrorBox, m_err->GetText()};
            return true;
        }
        // An empty result turns video off rather than refusing to close. Both values stay changed
        // even if a later check keeps the dialog open.
        m_strmMask = mask;
        m_videoIncl = mask != 0;
    }
    if (path.empty())
        return true;
    const PathParts p = SplitPath(path);
    // Case is ignored, so "Talk.PDF" stays as typed, while another extension is replaced:
    // "Talk.doc" becomes "Talk.pdf".
    if (StrCompareNoCase(p.Ext, ".pdf") != 0) {
        std::string stem = p.Drive + p.Dir + p.Name;
        // The limit covers the whole path with its extension. A stem of 256 would give 260, over
        // 259, so it is cut to 255 and ends at exactly 259 with ".pdf".
        if (stem.size() + 4 > kNameMax)
            stem.resize(255);
        path = stem + ".pdf";
    }
    // The target is checked with its final extension, and before anything is saved, so a refusal
    // leaves the options untouched.
    if (!ExpCheckTarget(path, ask, box))
        return true;
    m_path = path;
    WriteOptions(path, prefix);
    return false;
}

void CExpPdfModel::WriteOptions(const std::string& path, const std::string& prefix)
{
    // Codec choices are saved only for media that is included, so an export without media does not
    // replace the ones remembered from earlier.
    if (m_audioIncl) {
        m_opts.SetOptStr("ExpPdfWmaSubtype", IsValidWmaCodec() ? ClsidToStr(m_profile.WmaSubtype(m_wmaCodec)) : "");
        m_opts.SetOptStr("ExpPdfWmaFrmtDescr", m_profile.WmaFrmtText(m_wmaCodec, m_wmaFrmt));
    }
    if (m_videoIncl)
        m_opts.SetOptInt("ExpPdfWmvFourCC", IsValidWmvCodec() ? int32_t(m_profile.WmvFourCC(m_wmvCodec)) : 0);
    m_opts.SetOptInt("ExpPdfWmvQuality", int32_t(m_quality));
    // Without codecs the flag was forced to 0 in the constructor; saving that would wipe the
    // user's choice. The video flag below is guarded for the same reason.
    if (!m_profile.Wma().empty())
        m_opts.SetOptBool("ExpPdfAudio", m_audioIncl);
    if (m_hasVideo && !m_profile.Wmv().empty())
        m_opts.SetOptBool("ExpPdfVideo", m_videoIncl);
    m_opts.SetOptBool("ExpPdfFNote", m_fileNotes);
    m_opts.SetOptInt("ExpPdfBM", (m_privNotes ? 2 : 0) | (m_bookNotes ? 1 : 0));
    m_opts.SetOptBool("ExpPdfAttach", m_attach);
    if (MediaFileEnabled())
        m_opts.SetOptBool("ExpPdfWmvSeparate", m_separate);
    // The prefix is remembered only when the box was usable; the list is capped at kMaxPrefixes.
    if (PrefixEnabled())
        m_opts.AddOptStrMru("ExpPdfWmvPrefix", TrimSpace(prefix), kMaxPrefixes, true);
    m_opts.SetOptStr("FoldLastExp", SplitPath(path).FolderBs);
}

bool CExpPdfModel::GetWmProfile(std::string* profile) const
{
    if (!m_audioIncl)
        return true;
    // Tested after the audio check, so a null pointer is accepted when there is no audio and an
    // error otherwise.
    if (!profile) {
        m_err->SetError("PF0YH5MC2RXW7QA", 87, "");
        return false;
    }
    // Codec index -1 asks for a profile without video, even if a video codec is still selected.
    if (m_profile.GetFormat(m_wmaCodec, m_wmaFrmt, m_videoIncl ? m_wmvCodec : -1, m_quality,
            m_opts.GetOptInt("ExpWmvBufferWindow"), m_opts.GetOptInt("ExpWmvStreamQuality"),
            m_opts.GetOptInt("ExpWmvKeyFrameSpacing"), profile))
        return true;
    m_err->AddPoint("PR9VE1ZN6KQ3TXB");
    return false;
}
