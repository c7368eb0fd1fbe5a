// The docket form without its widgets: the rows a definition and its values give, what OK does
// with the entered texts (in row order, into a copy), and the send of a server case.
#include "BookWndStrings.h"
#include "DockHistStoreFake.h"
#include "DocketForm.h"

#include <gtest/gtest.h>

namespace {

// A definition of kind 0 with one field of each type: a required text with history, a list, a
// template of four digits, a date.
CHvkDockDef FourTypes()
{
    CHvkDockDef def(0);
    CHvkDockFldPrm p[4];
    p[0].nUse = 1, p[0].nReq = 1, p[0].nHist = 1, p[0].strName = "Docket No.";
    p[1].nUse = 1, p[1].nType = 1, p[1].strName = "Judge", p[1].arrFixed = {"Smith", "Jones"};
    p[2].nUse = 1, p[2].nType = 2, p[2].strName = "Room", p[2].strTemplate = "nnnn";
    p[3].nUse = 1, p[3].nType = 3, p[3].strName = "Hearing";
    // Only slots 0 to 3 are in use, so a value in a later slot belongs to no defined field.
    def.SetFields(p, 4, nullptr, nullptr);
    return def;
}

HvkSysTime Date(int y, int m, int d)
{
    // Zeroes the weekday and the time, so only the three date parts are set.
    HvkSysTime t {};
    t.wYear = uint16_t(y), t.wMonth = uint16_t(m), t.wDay = uint16_t(d);
    return t;
}

std::vector<DocketRowInput> Inputs(const char* no, const char* judge, const char* room, HvkSysTime date)
{
    // One input per row in row order; only the date row carries a date, the others a zeroed one.
    return {{no, {}}, {judge, {}}, {room, {}}, {"", date}};
}

TEST(DocketForm, RowsFollowTheDefinitionAndTheValues)
{
    const CHvkDockDef def = FourTypes();
    CHvkDockVal v(0);
    // Row 3 then becomes a text row, since a date control could not show these words and OK would
    // lose them.
    v.m_str[3] = "next week"; // a date field holding no date
    // Gets a text row of its own after the defined ones: row 4 stands for slot 7, so from here on
    // row and slot numbers differ.
    v.m_str[7] = "kept";      // an unused slot that holds a value
    const DocketForm form(&def, v, false);
    ASSERT_EQ(form.Rows().size(), 5u);
    const int types[] = {DockType::kText, DockType::kList, DockType::kTemplate, DockType::kText, DockType::kText};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(form.Rows()[i].prm.nType, types[i]) << i;
    EXPECT_EQ(form.Rows()[4].prm.nSlot, 7);
    EXPECT_EQ(form.Caption(), "New Docket");
    EXPECT_TRUE(form.LoadsValues());

    CHvkDockVal todayOnly(0);
    // Formatted just as a stored date, so the form can recognise it as today's default. Any other
    // content, such as a note, counts as a value again.
    const HvkSysTime today = CHvkDockVal::LocalDate(std::time(nullptr));
    todayOnly.m_str[3] = CHvkDockVal::FormatDate(&today);
    EXPECT_FALSE(DocketForm(&def, todayOnly, true).LoadsValues()) << "a default date is no value";
    todayOnly.m_str[kHvkDockNotes] = "a note";
    EXPECT_TRUE(DocketForm(&def, todayOnly, true).LoadsValues());
}

TEST(DocketForm, HistoriesOfferTheirEntries)
{
    const CHvkDockDef def = FourTypes();
    DockHistStoreFake store;
    // An empty newest entry is not offered, and it also stops the preselection: {"", "A-1"} offers
    // only "A-1" and selects nothing, although selFromList is true.
    struct Row {
        std::vector<std::string> stored;
        bool selFromList;
        std::vector<std::string> offered;
        int preselect;
    } rows[] = {
        {{"B-2", "A-1"}, true, {"B-2", "A-1"}, 0},
        {{"B-2", "A-1"}, false, {"B-2", "A-1"}, -1},
        {{"", "A-1"}, true, {"A-1"}, -1},
        {{}, true, {}, -1},
    };
    // The history is loaded into a new form for each row, so no entries carry over from the row
    // before.
    for (const Row& r : rows) {
        store.lists["DocketHist00"] = r.stored;
        DocketForm form(&def, CHvkDockVal(0), false);
        form.LoadHistory(&store, r.selFromList);
        EXPECT_EQ(form.Rows()[0].history, r.offered);
        EXPECT_EQ(form.Rows()[0].preselect, r.preselect);
        EXPECT_TRUE(form.Rows()[1].history.empty()) << "a list keeps no history";
    }
}

TEST(DocketForm, OkChecksTheRowsInOrderIntoACopy)
{
    const CHvkDockDef def = FourTypes();
    struct Row {
        const char* what;
        std::vector<DocketRowInput> in;
        DocketOkResult::Action action;
        // The first row that fails, where the input goes back to; -1 when all pass.
        int focusRow;
        std::string message;
    } rows[] = {
        {"a required row empty", Inputs("", "Smith", "12", Date(2024, 3, 7)), DocketOkResult::StayOpen, 0,
            "The \"Docket No.\" field cannot be empty."},
        {"a template mismatch", Inputs("CR-1", "Smith", "12a", Date(2024, 3, 7)), DocketOkResult::StayOpen, 2,
            "The format of the specified fields \"Room\" is not correct.\r\nYou must enter this field in the format "
            "\"nnnn\"."},
        {"an empty template row, not required", Inputs("CR-1", "", "", Date(2024, 3, 7)), DocketOkResult::StayOpen, 2,
            ""},
        {"all rows pass", Inputs(" CR-1 ", "", "12", Date(2024, 3, 7)), DocketOkResult::Close, -1, ""},
    };
    for (const Row& r : rows) {
        CHvkDockVal values(0);
        values.m_str[0] = "old";
        DocketForm form(&def, values, true);
        // No send function is passed, so OK ends with the checks and the copy.
        const DocketOkResult res = form.OnOK(r.in, " note ", nullptr);
        EXPECT_EQ(res.action, r.action) << r.what;
        EXPECT_EQ(res.focusRow, r.focusRow) << r.what;
        // Rows without a text check only the action and the row to focus.
        if (!r.message.empty()) {
            EXPECT_EQ(res.message, r.message) << r.what;
        }
        EXPECT_EQ(form.Values().m_str[0], "old") << r.what << ": the form's own values stay";
        // Only a Close has filled in the result, so the other rows stop here.
        if (res.action != DocketOkResult::Close)
            continue;
        const CHvkDockVal& out = form.Result();
        EXPECT_EQ(out.m_str[0], "CR-1");
        EXPECT_EQ(out.m_str[1], "") << "a list without selection stores nothing";
        EXPECT_EQ(out.m_str[2], "0012") << "normalised by its template";
        EXPECT_EQ(out.m_str[3], "3/7/2024*");
        EXPECT_EQ(out.GetComment(), "note");
    }
}

TEST(DocketForm, ServerCaseIsSentUntilTheServerTakesIt)
{
    // SetFields is not called, so the five rows expected below are the ones a definition of kind 1
    // has by itself.
    CHvkDockDef def(1);
    // Locks go by field name: "Officer" is row 1.
    def.m_locked = {"Officer", "Nobody"};
    CHvkDockVal values(1);
    CBookItem item;
    // The text the server is taken to hold at the start, here that of empty values. OK compares
    // against it to decide whether there is anything to send.
    item.PublNote = values.FormatText(nullptr, false);
    DocketForm form(&def, values, false);
    form.SetServerItem(true, item);
    ASSERT_EQ(form.Rows().size(), 5u);
    EXPECT_FALSE(form.IsLocked(0));
    EXPECT_TRUE(form.IsLocked(1)) << "Officer is protected";

    std::vector<DocketRowInput> in(5);
    in[0].text = "C-7";
    in[1].text = "Sgt. Pepper";
    in[4].date = Date(2024, 2, 29);
    int sends = 0;
    bool refuse = true;
    int result = 1;
    // Stands in for the server. A positive result means it answered, and refused then tells
    // whether it took the values; -1 and 0 are the two kinds of failure tested at the end.
    auto send = [&](const CHvkDockVal& v, bool* refused) {
        ++sends;
        EXPECT_EQ(v.m_str[1], "Sgt. Pepper");
        *refused = refuse;
        return result;
    };

    DocketOkResult r = form.OnOK(in, "", send);
    EXPECT_EQ(r.action, DocketOkResult::StayOpen);
    EXPECT_EQ(r.message, "You do not have rights to specify such values:\r\n'Officer' : 'Sgt. Pepper'.");
    EXPECT_EQ(form.ServerItem()->PublNote, item.PublNote) << "a refused text is not kept as sent";
    // OK again with the same values: sent again, refused again.
    r = form.OnOK(in, "", send);
    // Had the refused text been kept as sent, this OK would have found no difference and closed
    // without asking the server.
    EXPECT_EQ(sends, 2);
    EXPECT_EQ(r.action, DocketOkResult::StayOpen);

    refuse = false;
    r = form.OnOK(in, "", send);
    EXPECT_EQ(r.action, DocketOkResult::Close);
    // After a success the item holds the sent text, which becomes the new basis for comparison.
    EXPECT_EQ(form.ServerItem()->PublNote, form.Result().FormatText(nullptr, false));
    r = form.OnOK(in, "", send);
    EXPECT_EQ(sends, 3) << "what the server has is not sent again";

    // A new value, because unchanged ones would not reach send and the failure could not occur.
    in[0].text = "C-8";
    result = -1;
    r = form.OnOK(in, "", send);
    EXPECT_EQ(r.action, DocketOkResult::Cancel);
    EXPECT_TRUE(r.postWebChange);
    // The values stay the same: the failed send left the item's text as it was, so they are sent
    // once more.
    result = 0;
    r = form.OnOK(in, "", send);
    EXPECT_EQ(r.action, DocketOkResult::Cancel);
    EXPECT_TRUE(r.showAppError);
}

TEST(DocketForm, OnlyACaseTakesTheServerItem)
{
    const CHvkDockDef def = FourTypes();
    DocketForm form(&def, CHvkDockVal(0), false);
    // The definition is of kind 0, so the item is dropped and no row can be locked by it.
    form.SetServerItem(true, CBookItem());
    EXPECT_FALSE(form.ServerItem());
    EXPECT_FALSE(form.IsLocked(0));
}

} // namespace
