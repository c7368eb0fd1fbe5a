// The "Docket Fields" options page in the options dialog: what an empty or a stored definition
// shows, the checks before the page is left, and what saving writes.
#include "BookWndTestHost.h"
#include "OptNota.h"
#include "player/options/OptTestHost.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Checks one page of the options dialog from the stored definition to the saved one. The host's
// factory method creates the page and keeps a pointer to it, which is how the tests reach a page
// that sits inside the dialog. Open stores a definition as XML under "DocketNota", builds the
// dialog and selects the page; a test then changes rows and calls LeavePage, which refuses bad
// input with a message box, and SaveOpt, which writes to the dialog's working options. The page
// pointer is good only as long as the dialog it was made for.
class NotaHost : public FakeHost {
public:
    COptExt* CreateNotaPage(COpt* owner) override
    {
        page = new COptNota(owner);
        return page;
    }
    COptNota* page = nullptr;
};

class OptNotaTest : public OptStoreEnv {
protected:
    void SetUp() override
    {
        OptStoreEnv::SetUp();
        BookWndTestApp();
        ASSERT_TRUE(host.app.ReadRegOpt(kProduct, Hkcu()));
    }
    void TearDown() override
    {
        // The dialog holds a reference to the host and its page, so it is destroyed before the
        // environment is taken down.
        dlg.reset();
        OptStoreEnv::TearDown();
    }
    COptNota& Open(const std::string& stored = {})
    {
        // Stored before the dialog is built, so that the page finds this definition when it loads.
        host.app.SetOptStr("DocketNota", stored);
        dlg = std::make_unique<COpt>(nullptr, host, false);
        dlg->show();
        // A widget has the focus only in the active window, and the refusal tests ask for
        // hasFocus().
        QApplication::setActiveWindow(dlg.get());
        dlg->SelectPage(COpt::kNota);
        return *host.page;
    }
    // Gives the default definition as XML with only the first fields in use: StoredDef(4) uses
    // slots 0 to 3 and leaves 4 and 5 out. Each nHist is set to 0, so that a flag kept from the
    // stored definition can be told from a default one.
    static std::string StoredDef(int fields)
    {
        CHvkDockDef def(0);
        CHvkDockFldPrm p[kHvkDockSlots];
        // Reads the slots first, so that titles and other members keep their defaults and only the
        // two flags below differ.
        def.GetFields(p, nullptr, nullptr, false);
        for (int i = 0; i < kHvkDockSlots; ++i)
            p[i].nUse = i < fields, p[i].nHist = 0;
        def.SetFields(p, kHvkDockSlots, nullptr, nullptr);
        std::string xml;
        EXPECT_TRUE(def.ToXml(&xml, nullptr));
        return xml;
    }
    void Type(QLineEdit* e, const QString& text)
    {
        e->setText(text);
        // setText() does not emit textEdited, which Qt keeps for input by the user, so the signal
        // is sent by hand.
        emit e->textEdited(text);
    }

    // Declared before the dialog so that it is destroyed after it.
    NotaHost host;
    std::unique_ptr<COpt> dlg;
};

TEST_F(OptNotaTest, AnEmptyDefinitionShowsTheSixDefaults)
{
    COptNota& page = Open();
    const char* titles[] = {"Docket No.", "Judge", "Plaintiff Attorney", "Plaintiff", "Defense Attorney", "Defendant"};
    for (int i = 0; i < COptNota::kRows; ++i) {
        EXPECT_TRUE(page.UseBox(i)->isChecked()) << i;
        EXPECT_EQ(page.TitleEdit(i)->text(), titles[i]);
        EXPECT_TRUE(page.TitleEdit(i)->isEnabled());
    }
    EXPECT_FALSE(page.UseBox(0)->isEnabled()) << "the first field is always used";
    EXPECT_FALSE(page.DefaultsButton()->isEnabled()) << "at the defaults";
    EXPECT_TRUE(page.IsDefault());

    // The click switches the row off, which locks its title and takes the page away from its
    // defaults.
    page.UseBox(3)->click();
    EXPECT_FALSE(page.TitleEdit(3)->isEnabled());
    page.UpdateDefBtn();
    EXPECT_TRUE(page.DefaultsButton()->isEnabled());
}

TEST_F(OptNotaTest, LeavingChecksTitlesAndUse)
{
    // The second case gives row 4 the title of row 1 in capitals; the focus goes to row 4, the one
    // just changed.
    struct Row {
        const char* what;
        std::function<void(COptNota&)> change;
        const char* box;
        int focusTitle;
    } rows[] = {
        {"a used title of blanks", [this](COptNota& p) { Type(p.TitleEdit(2), "   "); },
            "The title of the field cannot be empty.", 2},
        {"titles equal but for case", [this](COptNota& p) { Type(p.TitleEdit(4), "JUDGE"); },
            "Duplicate titles are not allowed.", 4},
    };
    for (const Row& r : rows) {
        // Each case expects exactly one message, so those of the case before are dropped.
        host.boxes.clear();
        COptNota& page = Open();
        r.change(page);
        EXPECT_FALSE(page.LeavePage(0)) << r.what;
        ASSERT_EQ(host.boxes.size(), 1u) << r.what;
        EXPECT_EQ(host.boxes[0], r.box);
        EXPECT_TRUE(page.TitleEdit(r.focusTitle)->hasFocus()) << r.what;
        dlg.reset();
    }
    // The same titles pass when one of the two rows is not used.
    COptNota& page = Open();
    Type(page.TitleEdit(4), "judge");
    page.UseBox(4)->click();
    EXPECT_TRUE(page.LeavePage(0));
}

TEST_F(OptNotaTest, NoUsedFieldIsRefused)
{
    // A stored definition whose first field is not used either.
    CHvkDockDef def(0);
    CHvkDockFldPrm p[kHvkDockSlots];
    def.GetFields(p, nullptr, nullptr, false);
    for (auto& f : p)
        f.nUse = 0;
    def.SetFields(p, kHvkDockSlots, nullptr, nullptr);
    std::string xml;
    ASSERT_TRUE(def.ToXml(&xml, nullptr));
    COptNota& page = Open(xml);
    // Switches the row on and off again, so the page is left with no used row after real clicks.
    // The first row's box cannot bring this about, since it is disabled.
    page.UseBox(2)->click();
    page.UseBox(2)->click();
    EXPECT_FALSE(page.LeavePage(0));
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0], "At least one field must be used.");
}

TEST_F(OptNotaTest, SavingKeepsTheHiddenHistoryFlags)
{
    // Rows 0 to 3 are in use with nHist 0; rows 4 and 5 are switched on below. The saved flags
    // must then be 0 for row 1, and the defaults for the two new rows.
    COptNota& page = Open(StoredDef(4));
    EXPECT_FALSE(page.UseBox(4)->isChecked());
    page.UseBox(4)->click();
    page.UseBox(5)->click();
    Type(page.TitleEdit(1), "  Presiding Judge ");
    ASSERT_TRUE(page.LeavePage(1));
    ASSERT_TRUE(page.SaveOpt());
    EXPECT_TRUE(dlg->m_bDocketChanged);
    CHvkDockDef saved(0);
    // Read from the dialog's working options, where SaveOpt puts the definition.
    ASSERT_TRUE(saved.FromXml(dlg->WorkOpt().GetOptStr("DocketNota").c_str(), true, nullptr));
    const CHvkDockDef defaults(0);
    EXPECT_EQ(saved.m_slots[1].strName, "Presiding Judge");
    EXPECT_EQ(saved.m_slots[1].nHist, 0) << "a row the stored definition had keeps its flag";
    for (int i : {4, 5}) {
        EXPECT_EQ(saved.m_slots[i].nUse, 1);
        EXPECT_EQ(saved.m_slots[i].nHist, defaults.m_slots[i].nHist) << i;
    }
}

} // namespace
