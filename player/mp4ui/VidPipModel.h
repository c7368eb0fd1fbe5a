// The rules of the "Select Video Stream" dialog without its widgets: for every video stream
// whether it is exported and whether it is drawn as an inset inside another exported stream.
// The selection keeps the relation as "the stream drawn inside host i" (insetOf); the dialog
// edits it the other way round, "the host of stream i" (hostOf, -1 unchanged).
#pragma once
#include "VStrmSelPrm.h"

#include <array>
#include <string>
#include <vector>

class CVidPipModel {
public:
    static constexpr int kUnchanged = -1;

    CVidPipModel(const CVStrmSelPrm& sel, std::vector<std::string> names);

    int Count() const { return int(std::min<uint32_t>(m_sel.count, CVStrmSelPrm::kMaxStreams)); }
    bool Included(int i) const { return m_sel.IsSelected(i); }
    int HostOf(int i) const { return m_hostOf[size_t(i)]; }
    const std::string& Name(int i) const;
    // "", "Unchanged stream" or "Subpicture in <host>".
    std::string RowText(int i) const;
    // The choices of stream i's export list: -1 and every other included stream.
    std::vector<int> Choices(int i) const;
    static std::string ChoiceText(const CVidPipModel& m, int choice);

    // Ticking a stream includes it; clearing it also turns it and its insets back to unchanged.
    void SetIncluded(int i, bool on);
    void SetHost(int i, int host) { m_hostOf[size_t(i)] = host; }

    // The first included stream whose setting cannot be drawn (an inset that hosts another,
    // two insets in one host, an inset inside an inset), or -1 when all can.
    int FindRefused() const;
    // The selection with the masks cut to the streams offered and the insets rebuilt.
    CVStrmSelPrm Result(uint32_t pipPos, uint32_t pipSize) const;

private:
    CVStrmSelPrm m_sel;
    std::vector<std::string> m_names;
    std::array<int, CVStrmSelPrm::kMaxStreams> m_hostOf {};
};
