// The rules of the PDF export dialog without its widgets: the notes of the recording go into a
// PDF, with no media, its audio, or its audio and video, embedded in the PDF or written as a
// separate Windows Media file that the PDF reaches through an address prefix. The model takes
// its state from the recording and the options, proposes the name, fills the "Include data"
// entries, says which media controls are usable, checks closing and writes the options once a
// name is accepted.
#pragma once
#include "ExpDataModel.h"
#include "ExpSecur.h"
#include "ExpSel.h"
#include "ExpUiBox.h"
#include "ExpWmProfile.h"
#include "MessError.h"

#include <cstdint>
#include <string>
#include <vector>

class COptProf;
class IExpSource;

class CExpPdfModel {
public:
    using Box = ExpMsg;
    static constexpr size_t kNameMax = 259;
    static constexpr int kMaxPrefixes = 10;

    // err: the caller's error object, none for one of the model's own.
    CExpPdfModel(IExpSource& src, COptProf& opts, CMessError* err = nullptr,
        CExpWmProfile::CodecSource codecs = CExpWmProfile::FfmpegCodecs);

    // ---- names
    // base cut at its first "__", then the range and ".pdf"; a typed name gets the range too.
    std::string MakeExpName(const std::string& base) const;
    const std::string& ProposedName() const { return m_proposedName; }
    std::string FilterText() const { return "Adobe PDF file (*.pdf)|*.pdf|"; }
    std::string Title() const { return "Export to Adobe PDF"; }
    std::string InitialFolder() const;

    // ---- the range, security and contents
    const structExpSel& Selection() const { return m_sel; }
    void SetSelection(const structExpSel& sel) { m_sel = sel; }
    void GetSelSec(int* start, int* stop) const;
    void DefaultSecurity();
    std::string SecurityText() const { return ExpSecurText(m_secur); }
    bool CanChangeSecurity() const;
    int SecurMode() const { return m_secur; }
    void SetSecurity(int mode) { m_secur = mode; }
    structExpDataPrm DataPrm() const;
    void TakeDataPrm(const structExpDataPrm& prm);
    // "No Media", then "Audio" and "Audio and Video" as far as the codecs allow, and the entry
    // to select (the previous one when it was a media entry).
    std::vector<std::string> IncludeItems(int previous, int* select) const;
    void OnSelchangeInclude(int entry);

    // ---- the media
    bool AudioIncluded() const { return m_audioIncl != 0; }
    bool VideoIncluded() const { return m_videoIncl != 0; }
    bool HasVideo() const { return m_hasVideo; }
    // The media file choice and the format box are usable with audio.
    bool MediaFileEnabled() const { return AudioIncluded(); }
    // "Change Format..." with audio, or to show why the codecs are missing.
    bool CanChangeFormat() const { return AudioIncluded() || m_ownErr.IsError(); }
    bool PrefixEnabled() const { return AudioIncluded() && m_separate; }
    bool Separate() const { return m_separate; }
    void SetSeparate(bool separate) { m_separate = separate; }
    // The saved prefixes, most recent first, without empty ones.
    std::vector<std::string> PrefixItems() const;
    std::string FormatText() const;
    CExpWmProfile& Profile() { return m_profile; }
    const CMessError& OwnError() const { return m_ownErr; }
    void GetWmChoice(int* wmaCodec, int* wmaFrmt, int* wmvCodec, uint32_t* quality) const;
    void SetWmChoice(int wmaCodec, int wmaFrmt, int wmvCodec, uint32_t quality);
    uint32_t DefaultQuality() const;
    bool CheckVideoStreams(int32_t* mask);

    // ---- closing
    // The checks in order; true keeps the dialog open with the box to show. path is the one the
    // file dialog gave and ends in ".pdf" afterwards; prefix is the prefix box's text. Options
    // are written only when the name is accepted.
    bool OnFileNameOK(std::string& path, const std::string& prefix, const ExpAskFn& ask, Box* box);

    // ---- results (after OK)
    const std::string& Path() const { return m_path; }
    int ResultSecurity() const { return m_secur < 0 ? ExpSecurNoSealed : m_secur; }
    int32_t ResultChnlMask() const { return AudioIncluded() ? m_chnlMask : 0; }
    int32_t ResultStreamMask() const { return VideoIncluded() ? m_strmMask : 0; }
    // The Windows Media profile of the media; true without touching profile when there is no
    // audio.
    bool GetWmProfile(std::string* profile) const;

private:
    void InitCodecs();
    bool IsValidWmaCodec() const { return m_wmaCodec >= 0 && size_t(m_wmaCodec) < m_profile.Wma().size(); }
    bool IsValidWmvCodec() const { return m_wmvCodec >= 0 && size_t(m_wmvCodec) < m_profile.Wmv().size(); }
    void WriteOptions(const std::string& path, const std::string& prefix);

    IExpSource& m_src;
    COptProf& m_opts;
    CMessError m_privErr;
    CMessError* m_err;
    CExpWmProfile m_profile;
    CMessError m_ownErr; // a codec initialisation failure, shown by "Change Format..."
    int m_wmaCodec = -1, m_wmaFrmt = -1, m_wmvCodec = -1;
    uint32_t m_quality = 15;
    bool m_separate = false;
    bool m_hasVideo = false;
    structExpSel m_sel;
    int32_t m_videoIncl = 0, m_audioIncl = 0;
    int m_secur = ExpSecurNotProtected;
    int32_t m_fileNotes = 0, m_bookNotes = 0, m_privNotes = 0, m_attach = 0;
    int32_t m_chnlMask = -1, m_strmMask = -1;
    int m_strmCount = 0;
    std::string m_proposedName;
    std::string m_path;
};
