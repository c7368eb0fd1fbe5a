/*
 * Turns a docket's definition and stored values into rows, and the entered inputs back into a
 * result. The constructor fixes the rows; SetServerItem and LoadHistory then add the server record
 * and the histories, so they belong before the first OnOK. OnOK fills m_result from m_values on
 * each attempt, which leaves the stored values as they were when a check fails. A server case is
 * sent only after the rows have passed, and its record changes only when the server took the text.
 */
#include "DocketForm.h"

#include "BookWndStrings.h"
#include "FormatMask.h"
#include "OptHost.h"

#include <algorithm>

namespace {
constexpr int kCaseKind = 1;
} // namespace

DocketForm::DocketForm(const CHvkDockDef* def, const CHvkDockVal& values, bool editing)
    : m_values(values), m_result(values), m_editing(editing)
{
    // Sealing a docket from this dialog is not offered.
    m_values.m_nSealReq = 0;
    // Without a definition the kind of the values selects the one built here. A given definition
    // is copied, so the steps below work on the local one.
    CHvkDockDef local(def ? def->m_nBaseKind : values.m_nKind);
    if (def)
        local.Copy(def);
    local.UseFieldsWithValues(&m_values);
    m_notesTitle = local.m_notes.str1.empty() ? std::string(CHvkDockDef::NotesTitle()) : local.m_notes.str1;
    CHvkDockFldPrm prms[kHvkDockSlots];
    const int count = local.GetFields(prms, nullptr, &m_protected, true);
    // The second bound keeps the index inside prms, whatever count comes back.
    for (int i = 0; i < count && i < kHvkDockSlots; ++i) {
        DocketRow row;
        row.prm = prms[i];
        // A stored value that is not a date is shown and edited as text.
        const int slot = row.prm.nSlot;
        if (row.prm.nType == DockType::kDate && !m_values.IsEmpty(slot) && !m_values.GetDate(slot, nullptr)) {
            row.prm.nType = DockType::kText;
            // The row is a text row by now, so only a cleared nHist makes LoadHistory pass it
            // over.
            row.prm.nHist = 0;
        }
        m_rows.push_back(std::move(row));
    }
}

void DocketForm::SetServerItem(bool restricted, const CBookItem& item)
{
    // For another kind m_serverItem stays empty, and with it IsLocked is false and OnOK sends
    // nothing.
    if (m_values.m_nKind != kCaseKind)
        return;
    m_restricted = restricted;
    m_serverItem = item;
}

void DocketForm::LoadHistory(IHvkDockHistStore* store, bool selFromList)
{
    if (!store)
        return;
    std::vector<CHvkDockFldPrm> prms;
    for (const DocketRow& r : m_rows)
        prms.push_back(r.prm);
    // The lists are indexed by slot, not by row, hence the lookup through nSlot below.
    std::vector<std::string> lists[kHvkDockSlots];
    CHvkDockDef::LoadHistory(prms.data(), int(prms.size()), lists, store);
    for (DocketRow& r : m_rows) {
        if (r.prm.nType == DockType::kList || r.prm.nType == DockType::kDate || !r.prm.nHist)
            continue;
        r.history = lists[r.prm.nSlot];
        r.preselect = -1;
        if (r.history.empty() || !selFromList)
            continue;
        // An empty newest entry is dropped and nothing is selected: "", "A" becomes "A" with
        // preselect -1, while "A", "B" stays whole with preselect 0.
        if (r.history.front().empty())
            r.history.erase(r.history.begin());
        else
            r.preselect = 0;
    }
}

bool DocketForm::HoldsValue(const DocketRow& row) const
{
    const int slot = row.prm.nSlot;
    return row.prm.nType == DockType::kDate ? !m_values.IsEmptyOrToday(slot) : !m_values.IsEmpty(slot);
}

bool DocketForm::LoadsValues() const
{
    return !m_values.GetComment().empty()
        || std::any_of(m_rows.begin(), m_rows.end(), [this](const DocketRow& r) { return HoldsValue(r); });
}

bool DocketForm::IsProtectedName(const std::string& name) const
{
    // The test for an empty string keeps an unset protected name from matching a field without a
    // name.
    return (!m_protected.str1.empty() && name == m_protected.str1)
        || (!m_protected.str2.empty() && name == m_protected.str2);
}

bool DocketForm::IsLocked(int row) const
{
    return m_serverItem && m_restricted && row >= 0 && row < int(m_rows.size())
        && IsProtectedName(m_rows[size_t(row)].prm.strName);
}

std::string DocketForm::Caption() const
{
    if (m_values.m_nKind == 0)
        return BookWndText(m_editing ? BookWndStr::kEditDocket : BookWndStr::kNewDocket);
    if (m_values.m_nKind == kCaseKind)
        return BookWndText(m_editing ? BookWndStr::kEditCase : BookWndStr::kNewCase);
    return {};
}

std::string DocketForm::RefusedList() const
{
    std::string list;
    for (const DocketRow& r : m_rows) {
        if (!IsProtectedName(r.prm.strName))
            continue;
        if (!list.empty())
            list += "\r\n";
        // Taken from m_result, so the user sees the values just entered and not the stored ones.
        list += "'" + r.prm.strName + "' : '" + m_result.GetPlainText(r.prm.nSlot) + "'";
    }
    return list;
}

DocketOkResult DocketForm::OnOK(
    const std::vector<DocketRowInput>& inputs, const std::string& notes, const ServerSend& send)
{
    DocketOkResult res;
    // Starting over from the stored values removes what an earlier failed attempt had put in.
    m_result = m_values;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const CHvkDockFldPrm& p = m_rows[i].prm;
        // A row without an input counts as empty, so a required text row is then refused.
        const DocketRowInput in = i < inputs.size() ? inputs[i] : DocketRowInput {};
        if (p.nType == DockType::kDate) {
            m_result.SetDate(p.nSlot, &in.date);
            continue;
        }
        std::string text = in.text;
        if (p.nReq && text.empty()) {
            res.message = BookWndText(BookWndStr::kFieldEmpty, p.strName.c_str());
            res.boxIcon = kMbIconWarning;
            res.focusRow = int(i);
            return res;
        }
        if (p.nType == DockType::kTemplate) {
            std::string normal;
            if (!MatchFormatMask(text.c_str(), p.strTemplate.c_str(), &normal)) {
                res.message = BookWndText(BookWndStr::kFieldFormat, p.strName.c_str(), p.strTemplate.c_str());
                res.boxIcon = kMbIconError;
                res.focusRow = int(i);
                return res;
            }
            // The normalised form is stored, not the text as typed.
            text = normal;
        }
        m_result.SetText(p.nSlot, text.c_str());
    }
    m_result.m_str[kHvkDockNotes] = notes;
    // Trimming comes before FormatText, so the comparison and the send use the same values that
    // Result returns.
    m_result.TrimAll();
    if (m_serverItem && m_result.m_nKind == kCaseKind) {
        // Compared with what the server last took, so refused values are sent (and refused)
        // again rather than kept as if they had been accepted.
        const std::string text = m_result.FormatText(nullptr, false);
        if (text != m_serverItem->PublNote) {
            bool refused = false;
            // Without a send function the outcome is 0, which ends in Cancel with the
            // application's error box.
            const int sent = send ? send(m_result, &refused) : 0;
            // The action is still StayOpen here and PublNote is unchanged, so the next OK sends
            // again.
            if (sent == 1 && refused) {
                res.message = BookWndText(BookWndStr::kNoRights, RefusedList().c_str());
                res.boxIcon = kMbIconWarning;
                return res;
            }
            if (sent != 1) {
                res.action = DocketOkResult::Cancel;
                (sent < 0 ? res.postWebChange : res.showAppError) = true;
                return res;
            }
            m_serverItem->PublNote = text;
        }
    }
    res.action = DocketOkResult::Close;
    return res;
}
