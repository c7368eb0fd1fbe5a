// The search filter of recordings: over the stream of one recording it hands the indexer each
// text of the recording twice, once as the full-text contents and once as one of the fifteen
// properties of the recording set, each but the event dates followed by its MetaPhone and
// SoundEx word lists. The walk goes group by group of the table below, item code by item code,
// text by text in the order of the recording. Nothing is written back.
#pragma once
#include "FilterBase.h"
#include "FilterRecording.h"
#include "MessError.h"
#include "ShellRefs.h"

#include <array>
#include <memory>
#include <string>

// One row of the property groups: the key of the group's texts, the word-list keys and the
// item codes the group's texts come from.
struct FilterPropGroup {
    PROPERTYKEY MainKey {};
    FMTID WordListFmtid {};
    bool Split = false;
    uint32_t MetaPhonePid = 0;
    uint32_t SoundExPid = 0;
    uint32_t ItemCodes[16] {};
    uint32_t ItemCodeCount = 0;
};

class CHvkFilter final : public CFilterBase {
public:
    static constexpr int kGroups = 16;
    // The recording set: the property set of the texts and word lists.
    static const FMTID kOwnFmtid;
    // System.Search.Contents.
    static const PROPERTYKEY kContentsKey;

    // For the class factory: a new filter asked for the interface (the creation reference is
    // released), E_OUTOFMEMORY when it cannot be made.
    static HRESULT CreateInstance(const IID* iid, void** out);

    CHvkFilter();

    HRESULT QueryInterface(const IID* iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    // Produces the next text: its key and UTF-8 text; false when all groups are done.
    bool NextPropertyText(FMTID* fmtid, uint32_t* pid, std::string* text);
    // The name the log gives a key: "System.Search.Contents", "Orlent.HVK.[mp|se]<group>" or "?".
    static std::string CanonicalPropName(const FMTID& fmtid, uint32_t pid);
    // The name of a group of the recording set ("Contents", "Speaker", ... "Prop10").
    static const char* GroupName(int group);
    // Why the last stream could not be read.
    const CMessError& Error() const { return m_err; }

protected:
    HRESULT OpenStream() override;
    HRESULT NextChunkValue(FilterChunkValue* chunk) override;

private:
    ~CHvkFilter() override;
    void InitPropTable();
    void StartDebugLog();
    void Log(const std::string& line) const;
    void ResetWalk();
    bool ProduceFirstOrNext(const FilterPropGroup& g, std::string* text);

    CShellRefs m_refs;
    // This filter's failures: filters on other threads never mix into its error record.
    CMessError m_err;
    uint32_t m_codePage = 65001;
    std::unique_ptr<FilterRecording> m_rec;
    bool m_logOn = false;
    std::array<FilterPropGroup, kGroups> m_groups {};
    int m_group = 0;
    uint32_t m_item = 0;
    int m_list = 0;
    bool m_first = true;
    std::string m_lists[2];
    // The texts under way are private notes: the log shows their length only.
    bool m_private = false;
};
