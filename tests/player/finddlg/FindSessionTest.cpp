// The dialog's passes without widgets: around the recording from the caret back to the first
// hit, Previous, the questions about hidden places, and the replacement of the shown hit.
#include "FindFixture.h"

#include <gtest/gtest.h>

namespace {

// Drives a CFindSession through a fake view and a fake dialog, over notes and bookmarks held in
// memory. A test places the caret in the view, calls a find, Previous or replace step, and then
// compares the last shown position, the list of shown hits and the messages. The session gets its
// callbacks and the dialog when it is built, and its values and target before the first step.
// Where hits are to be shown, the view must also point at the same models.
constexpr int kYes = 6;

// Notes with "alpha" at 0 and 12; a bookmark, a docket and a bookmark with it in their note,
// first docket field and private note.
struct PassFixture : ::testing::Test {
    FindModels m;
    FakeNoteView view;
    FakeFindUi ui;
    uint32_t a = 0, b = 0, c = 0;

    void SetUp() override
    {
        // The words lie at 0 to 5, 6 to 11 and 12 to 17, each end excluded; the positions expected
        // in the notes are these numbers.
        m.notes.SetText("alpha notes alpha");
        a = m.Bookmark(1, "", "alpha in A", "");
        b = m.Docket(2, "Alpha field", "");
        c = m.Bookmark(3, "", "", "alpha private");
        view.models = &m;
    }
    // The replacement tests build their sessions with form 1 instead, and ReplaceEnabled is
    // checked only on those.
    CFindSession Session(int form, const char* text)
    {
        CFindSession s(form, view.Callbacks(), ui);
        FindValues v;
        v.strFind = text;
        s.SetValues(v);
        s.SetTarget(&m.wb, &m.notes);
        return s;
    }
    // Item numbers are unsigned in the models but signed in a position, where -1 stands for the
    // file notes. A caret without a selection has -1 as its end.
    CFindPos At(uint32_t id, int part, int begin, int end) const { return CFindPos(int32_t(id), part, begin, end); }
};

TEST_F(PassFixture, GoesRoundFromTheCaretThenEndsAndRestarts)
{
    CFindSession s = Session(0, "alpha");
    // The caret stands inside A's only hit, 0 to 5. That hit begins before the caret, so it must
    // come last, after the items behind A and both hits in the notes.
    view.caret = At(a, FP_NOTE, 3, -1);
    const std::vector<CFindPos> expected = {At(b, FP_DOCKFIELD, 0, 5), At(c, FP_PRIVNOTE, 0, 5),
        CFindPos(-1, FP_FILENOTES, 0, 5), CFindPos(-1, FP_FILENOTES, 12, 17), At(a, FP_NOTE, 0, 5)};
    for (const CFindPos& want : expected) {
        s.OnFindNext();
        EXPECT_EQ(view.LastShown(), want);
    }
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(s.ShownHits(), expected);
    EXPECT_TRUE(s.PreviousEnabled());

    // The end of the pass: the message, and the last hit shown again.
    s.OnFindNext();
    ASSERT_EQ(ui.messages.size(), 1u);
    // rfind with position 0 compares only the beginning of the message, so more text may follow
    // this sentence.
    EXPECT_EQ(ui.messages[0].rfind("All unique text entries have been displayed.", 0), 0u);
    EXPECT_EQ(view.shown.size(), expected.size() + 1);
    EXPECT_EQ(view.LastShown(), expected.back());
    EXPECT_TRUE(s.IsRestartPending());

    // A new pass from the caret.
    s.OnFindNext();
    // The pass starts behind the hit in A, so B comes first again. The list of shown hits starts
    // over with it, which leaves Previous nothing to go back to.
    EXPECT_EQ(view.LastShown(), At(b, FP_DOCKFIELD, 0, 5));
    EXPECT_EQ(s.ShownHits().size(), 1u);
    EXPECT_FALSE(s.PreviousEnabled());
    EXPECT_EQ(ui.findHistory.back(), "alpha");
}

TEST_F(PassFixture, CaretMovedAwayStartsANewPass)
{
    CFindSession s = Session(0, "alpha");
    view.caret = At(a, FP_NOTE, 3, -1);
    s.OnFindNext();
    s.OnFindNext();
    view.caret = CFindPos(-1, FP_FILENOTES, 13, -1);
    s.OnFindNext();
    // Seen from 13, the notes hit at 12 begins before the caret, so the search goes on round to A.
    // The start place is this hit too, which shows that the pass begun at B was given up.
    EXPECT_EQ(view.LastShown(), At(a, FP_NOTE, 0, 5));
    EXPECT_EQ(s.StartPlace(), At(a, FP_NOTE, 0, 5));
}

TEST_F(PassFixture, OnlyHitUnderTheCaretIsFound)
{
    CFindSession s = Session(0, "private");
    view.caret = At(c, FP_PRIVNOTE, 8, -1); // inside the word
    s.OnFindNext();
    // The word covers 6 to 13 and the caret is at 8, so the round has to come back into the text
    // it started from. A search forward from the caret alone would report nothing.
    EXPECT_EQ(view.LastShown(), At(c, FP_PRIVNOTE, 6, 13));
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(PassFixture, NothingFoundSaysSo)
{
    CFindSession s = Session(0, "qq%nx"); // taken as text, never as a format
    s.OnFindNext();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0], "Cannot find the string \"qq%nx\".");
    EXPECT_TRUE(view.shown.empty());
}

TEST_F(PassFixture, PreviousWalksBackAndDropsHitsThatAreGone)
{
    CFindSession s = Session(0, "alpha");
    view.caret = At(a, FP_NOTE, 3, -1);
    for (int i = 0; i < 4; ++i)
        s.OnFindNext(); // B, C, notes 0, notes 12
    s.OnPrevious();
    EXPECT_EQ(view.LastShown(), CFindPos(-1, FP_FILENOTES, 0, 5));
    EXPECT_TRUE(s.PreviousEnabled());

    // Previous looks at the text again before it shows a stored position. With the word gone from
    // C, one step leads from the notes past C to B, and the list shrinks to a single entry.
    m.wb.SetItemPrivNote(c, "beta private"); // C's hit is gone
    s.OnPrevious();
    EXPECT_EQ(view.LastShown(), At(b, FP_DOCKFIELD, 0, 5));
    EXPECT_EQ(s.ShownHits().size(), 1u);
    EXPECT_FALSE(s.PreviousEnabled());

    s.OnPrevious(); // nothing before the first hit
    EXPECT_EQ(view.LastShown(), At(b, FP_DOCKFIELD, 0, 5));
    EXPECT_FALSE(s.PreviousEnabled());
}

TEST_F(PassFixture, HiddenPrivateNoteAsksOnceAndNoSkipsTheRest)
{
    m.Bookmark(4, "", "", "alpha again");
    view.privShown = 0;
    CFindSession s = Session(0, "private again"); // two words, each only in a private note
    // No answer is queued for the question, and the outcome is that of a No: the hit is not shown.
    s.OnFindNext();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].find("found in a \"Private\" field"), std::string::npos);
    EXPECT_TRUE(view.shown.empty());

    s.OnFindNext(); // passed over without a question: nothing else holds the words
    // Bookmark 4 also has a hit in its private note, yet the second message is not another
    // question. The No holds for private notes as a whole, not for one hit.
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[1], "Cannot find the string \"private again\".");
    EXPECT_TRUE(view.shown.empty());
}

TEST_F(PassFixture, HiddenWindowYesShowsTheHit)
{
    view.notesWnd = 0;
    ui.answers = {kYes};
    CFindSession s = Session(0, "notes");
    s.OnFindNext();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].find("\"File Notes\" window"), std::string::npos);
    // After Yes the same step goes on to show the hit, so a single OnFindNext is enough.
    EXPECT_EQ(view.LastShown(), CFindPos(-1, FP_FILENOTES, 6, 11));
}

TEST_F(PassFixture, EveryWindowDeclinedEndsTheStep)
{
    // The notes hold two hits and the items three, but a No counts for the whole window, so two
    // answers cover all five.
    view.notesWnd = view.bookWnd = 0;
    ui.answers = {7, 7};
    CFindSession s = Session(0, "alpha");
    s.OnFindNext(); // the notes window: No
    s.OnFindNext(); // the bookmark window: No
    EXPECT_EQ(ui.messages.size(), 2u);
    s.OnFindNext(); // both passed over: the step ends instead of going round for ever
    ASSERT_EQ(ui.messages.size(), 3u);
    EXPECT_EQ(ui.messages[2], "Cannot find the string \"alpha\".");
    EXPECT_TRUE(view.shown.empty());
}

struct ExactCase {
    const char* name;
    int exact;
    const char* text;
    int begin;
};

class ExactPhrase : public ::testing::TestWithParam<ExactCase> { };

TEST_P(ExactPhrase, FindsTheWordsTogetherOrAsTyped)
{
    const ExactCase& c = GetParam();
    FindModels m;
    // The words begin at 0, 6, 10, 14 and 18, so the phrase "two words" stands only at 14, while
    // one of its words already stands at 0.
    m.notes.SetText("words two and two words");
    FakeNoteView view;
    view.models = &m;
    FakeFindUi ui;
    CFindSession s(0, view.Callbacks(), ui);
    FindValues v;
    v.strFind = c.text;
    v.bExact = c.exact;
    s.SetValues(v);
    s.SetTarget(&m.wb, &m.notes);
    s.OnFindNext();
    EXPECT_EQ(view.LastShown().pos1, c.begin);
}

// Separate words stop at the first of either, 0; the exact option wants them side by side, 14. In
// the last case the quotes in the text itself decide, so the exact option does not join the words
// and the result is 0 again.
INSTANTIATE_TEST_SUITE_P(Texts, ExactPhrase,
    ::testing::Values(ExactCase {"Together", 1, "two words", 14}, ExactCase {"Separate", 0, "two words", 0},
        ExactCase {"QuotedAsTyped", 1, "\"two\" words", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Which hits the Replace button may act on.
struct ReplaceCase {
    const char* name;
    uint32_t kind;
    uint32_t flags;
    bool inNotes;
    bool enabled;
};

class ReplaceAllowed : public ::testing::TestWithParam<ReplaceCase> { };

TEST_P(ReplaceAllowed, ShownWithReplaceOnOrOff)
{
    const ReplaceCase& c = GetParam();
    FindModels m;
    // The notes are tested first, so the kind and flags of the FileNotes case play no part. The
    // text is the same in each place, with the word at 4.
    if (c.inNotes)
        m.notes.SetText("the omega");
    else if (c.kind == BK_BOOKMARK)
        m.Bookmark(1, "", "the omega", "", c.flags);
    else
        m.Item(c.kind, 1, "the omega");
    FakeNoteView view;
    view.models = &m;
    FakeFindUi ui;
    CFindSession s(1, view.Callbacks(), ui);
    FindValues v;
    v.strFind = "omega";
    s.SetValues(v);
    s.SetTarget(&m.wb, &m.notes);
    // Before a hit is shown the button is on for each kind of item, since its first press only
    // searches. What the item allows counts once its hit is shown.
    EXPECT_TRUE(s.ReplaceEnabled());
    s.OnFindNext();
    ASSERT_EQ(view.shown.size(), 1u);
    EXPECT_EQ(view.LastShown().pos1, 4);
    EXPECT_EQ(s.ReplaceEnabled(), c.enabled);
}

INSTANTIATE_TEST_SUITE_P(Items, ReplaceAllowed,
    ::testing::Values(ReplaceCase {"FileNotes", 0, 0, true, true},
        ReplaceCase {"Bookmark", BK_BOOKMARK, 0, false, true},
        ReplaceCase {"Restriction", BK_BOOKMARK, BOOKF_RESTRICTION, false, false},
        ReplaceCase {"RedactionBegin", BK_REDACT_BEGIN, 0, false, false},
        ReplaceCase {"Attachment", BK_ATTACH, 0, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct ReplaceFixture : PassFixture {
    CFindSession Replacer(const char* replaceWith, int delay)
    {
        CFindSession s(1, view.Callbacks(), ui);
        FindValues v;
        v.strFind = "alpha";
        v.strReplace = replaceWith;
        v.nReplaceDelay = delay;
        s.SetValues(v);
        s.SetTarget(&m.wb, &m.notes);
        return s;
    }
};

// PassFixture is already a ::testing::Test, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second Test base.
class ReplaceDelay : public ReplaceFixture, public ::testing::WithParamInterface<int> { };

TEST_P(ReplaceDelay, ReplacesTheShownHitThenFindsTheNextAfterThePause)
{
    CFindSession s = Replacer("omega", GetParam());
    s.OnReplace(); // nothing shown yet: finds the first hit only
    EXPECT_EQ(view.LastShown(), CFindPos(-1, FP_FILENOTES, 0, 5));
    EXPECT_EQ(m.notes.GetText(), "alpha notes alpha");

    s.OnReplace();
    // The new word is as long as the old one, so the second hit stays at 12 to 17.
    EXPECT_EQ(m.notes.GetText(), "omega notes alpha");
    EXPECT_EQ(ui.delays, std::vector<int> {GetParam()});
    EXPECT_EQ(view.shown.size(), 2u); // the next hit waits for the pause
    s.OnReplace();                    // ignored while the pause runs
    s.OnFindNext();
    EXPECT_EQ(m.notes.GetText(), "omega notes alpha");
    EXPECT_EQ(view.shown.size(), 2u);

    // Stands for the end of the pause, which the fake dialog only records. The next hit is
    // searched here and not in OnReplace.
    s.ContinueReplace();
    EXPECT_EQ(view.LastShown(), CFindPos(-1, FP_FILENOTES, 12, 17));
    EXPECT_EQ(ui.replaceHistory.back(), "omega");
}

// A pause of 0 takes the same path: it is requested as well, and the session waits for
// ContinueReplace.
INSTANTIATE_TEST_SUITE_P(Pauses, ReplaceDelay, ::testing::Values(0, 5000));

TEST_F(ReplaceFixture, EmptyTextRemovesTheHitInItemsAndDockets)
{
    CFindSession s = Replacer("", 0);
    view.caret = At(a, FP_NOTE, 3, -1);
    s.OnFindNext(); // the docket field
    s.OnReplace();
    s.ContinueReplace();
    EXPECT_EQ(m.ItemText(b, FP_DOCKFIELD), "field"); // the docket keeps its values trimmed
    EXPECT_EQ(view.LastShown(), At(c, FP_PRIVNOTE, 0, 5));
    s.OnReplace();
    s.ContinueReplace();
    // Only the word is removed, so the blank after it stays at the front of the private note,
    // unlike in the docket field.
    EXPECT_EQ(m.ItemText(c, FP_PRIVNOTE), " private");
}

TEST_F(ReplaceFixture, CaretMovedAwayReplacesNothing)
{
    CFindSession s = Replacer("omega", 0);
    s.OnFindNext();
    // The shown hit is in the notes, but the caret is now in A. Replace must not change text the
    // caret has left.
    view.caret = At(a, FP_NOTE, 3, -1);
    s.OnReplace();
    EXPECT_EQ(m.notes.GetText(), "alpha notes alpha");
    EXPECT_TRUE(ui.delays.empty());
    EXPECT_EQ(view.LastShown(), At(b, FP_DOCKFIELD, 0, 5)); // a find from the caret instead
}

TEST(FindSession, WithoutTargetTheButtonsAreOff)
{
    FakeNoteView view;
    FakeFindUi ui;
    CFindSession s(1, view.Callbacks(), ui);
    FindValues v;
    v.strFind = "alpha";
    s.SetValues(v);
    s.SetTarget(nullptr, nullptr);
    EXPECT_FALSE(s.FindEnabled());
    EXPECT_FALSE(s.ReplaceEnabled());
    s.OnFindNext();
    EXPECT_TRUE(view.shown.empty());

    FindModels m;
    // The first argument alone is enough as a target; the notes may be null.
    s.SetTarget(&m.wb, nullptr);
    EXPECT_TRUE(s.FindEnabled());
    // The text is a condition of its own: the target is still set, and clearing the text turns the
    // button off.
    v.strFind.clear();
    s.SetValues(v);
    s.ResetFind();
    EXPECT_FALSE(s.FindEnabled());
}

} // namespace
