// The range, sealed-segment and content choices of an export, on a recording the test sets up.
#include "DayTime.h"
#include "ExpDataModel.h"
#include "ExpSecur.h"
#include "ExpSel.h"
#include "ExpSelModel.h"
#include "FakeExpSource.h"
#include "StdClasses2.h"

#include <gtest/gtest.h>

namespace {

// Two recorded parts on one day: 9:00:00 for 10 minutes, then after a pause 9:30:00 for 10.
FakeExpSource TwoParts()
{
    FakeExpSource s;
    s.endSec = 1200;
    // Each part is its clock time, its offset in the recording and its length in seconds. The
    // pause takes up no offsets: the second part starts at 600 although its clock is 1800 seconds
    // after the first. The two lengths add up to endSec, so a new part must raise that too.
    s.parts
        = {{FakeExpSource::Clock(2026, 3, 2, 9, 0, 0), 0, 600}, {FakeExpSource::Clock(2026, 3, 2, 9, 30, 0), 600, 600}};
    return s;
}

} // namespace

TEST(ExpSel, ToSecondsRoundsTheLengthAndOpensTheEnds)
{
    FakeExpSource src;
    // The fraction makes the rounding visible: 3599.6 becomes 3600, where cutting it off would
    // give 3599 and the first row would no longer end exactly at the length.
    src.endSec = 3599.6;
    EXPECT_EQ(ExpSelLength(src), 3600);
    const struct {
        structExpSel sel;
        // In start and stop, -1 stands for an open end, while length is resolved against the
        // recording: from 65 to the end is 3600 - 65 = 3535.
        int start, stop, length;
    } rows[] = {
        {{0, 3600, 0, 0}, -1, -1, 3600}, // 0:00:00 to 1:00:00 is the whole recording
        {{0, 65, 0, 0}, -1, 65, 65},     // start 0 is "from the beginning"
        {{65, 130, 0, 0}, 65, 130, 65},
        {{65, -1, 0, 0}, 65, -1, 3535},
        {{}, -1, -1, 3600},
    };
    for (const auto& r : rows) {
        // Starting from 0 shows that the call writes -1 itself for an open end.
        int s = 0, e = 0, l = 0;
        ExpSelToSec(&src, r.sel, &s, &e, &l);
        EXPECT_EQ(s, r.start) << r.sel.start << ".." << r.sel.stop;
        EXPECT_EQ(e, r.stop) << r.sel.start << ".." << r.sel.stop;
        EXPECT_EQ(l, r.length) << r.sel.start << ".." << r.sel.stop;
    }
    EXPECT_EQ(ExpSelText(&src, &rows[0].sel), "Entire file");
    EXPECT_EQ(ExpSelText(&src, &rows[2].sel), "1:05 - 2:10");
    // Without a source the text is empty, even for a range that has one above.
    EXPECT_EQ(ExpSelText(nullptr, &rows[2].sel), "");
}

TEST(ExpSel, ClockTimesLookUpWithoutFallback)
{
    FakeExpSource src = TwoParts();
    structExpSel sel;
    sel.absStart = FakeExpSource::Clock(2026, 3, 2, 9, 35, 0); // 5 minutes into the second part
    sel.absStop = FakeExpSource::Clock(2026, 3, 2, 9, 20, 0);  // in the pause: not found
    int s = 0, e = 0;
    // The length is optional: a null pointer is accepted for it.
    ExpSelToSec(&src, sel, &s, &e, nullptr);
    // The second part starts at offset 600, and 5 minutes into it is 600 + 300 = 900.
    EXPECT_EQ(s, 900);
    // 9:20 lies after the first part's end at 9:10 and before 9:30. The result is -1, the same
    // value an open end gives, and not the nearest recorded second; CExpSelModel does that move
    // before it hands out a range.
    EXPECT_EQ(e, -1);
    // One day: the stop shows as a time alone.
    setenv("LC_ALL", "C", 1);
    sel.absStop = FakeExpSource::Clock(2026, 3, 2, 9, 38, 0);
    // The month-first date with a two-digit year is the form of the C locale, hence LC_ALL above.
    // Nothing here sets it back, so it holds for later tests in the same process.
    EXPECT_EQ(ExpSelText(&src, &sel), "03/02/26 09:35:00 - 09:38:00");
}

TEST(ExpSel, FromTheViewTakesOffsetsOrClockTimes)
{
    FakeExpSource plain;
    // Without parts there are no clock times, so the view's seconds go into the offsets. They are
    // cut and not rounded: 12.7 gives 12.
    plain.selection = true, plain.selBgn = 12.7, plain.selEnd = 30.2;
    structExpSel sel;
    ExpSelFromView(&plain, &sel);
    EXPECT_EQ(sel, (structExpSel {12, 30, 0, 0}));
    FakeExpSource timed = TwoParts();
    // With parts the offsets are looked up as clock times: 60 is 9:01:00, and 660 is 60 seconds
    // into the second part, so 9:31:00.
    timed.selection = true, timed.selBgn = 60, timed.selEnd = 660;
    ExpSelFromView(&timed, &sel);
    // sel still held 12 and 30 from the call before; the offsets must be reset or the record would
    // carry two ranges at once.
    EXPECT_EQ(sel.start, -1);
    EXPECT_EQ(sel.absStart, FakeExpSource::Clock(2026, 3, 2, 9, 1, 0));
    EXPECT_EQ(sel.absStop, FakeExpSource::Clock(2026, 3, 2, 9, 31, 0));
    timed.selEnd = 5000; // beyond the recording: no clock time, no range
    ExpSelFromView(&timed, &sel);
    // The start at 60 could still be found, but one end without a clock time drops both, and the
    // values of the call before are cleared as well.
    EXPECT_EQ(sel, structExpSel {});
}

TEST(ExpSelModel, OffsetFieldsAreCorrectedCheckedAndWrittenBack)
{
    FakeExpSource src;
    src.endSec = 3599.6;
    CExpSelModel m(src, {});
    EXPECT_EQ(m.mode, CExpSelModel::kEntire);
    EXPECT_EQ(m.EntireLengthText(), "(length: 1:00:00)");
    // A minute above the range goes to 59 and a negative second to 0, while hours have no such
    // limit at 59: 75 stays 75.
    EXPECT_EQ(CExpSelModel::CorrectField(CExpSelModel::kStartM, 75), 59);
    EXPECT_EQ(CExpSelModel::CorrectField(CExpSelModel::kStopS, -3), 0);
    EXPECT_EQ(CExpSelModel::CorrectField(CExpSelModel::kStopH, 75), 75);

    m.mode = CExpSelModel::kOffsets;
    // The six fields are hours, minutes and seconds of the start, then the same of the stop: here
    // 0:00:00 to 1:00:00.
    m.fields = {0, 0, 0, 1, 0, 0};
    std::string warning;
    int focus = 0;
    EXPECT_TRUE(m.Check(&warning, &focus));
    // The stop of 3600 equals the rounded length and is handed out as -1. Compared with the raw
    // 3599.6 it would lie past the end.
    EXPECT_EQ(m.GetSelection(), (structExpSel {0, -1, 0, 0})); // 1:00:00 is the end
    EXPECT_EQ(m.OffsetLengthText(), "(length: 1:00:00)");

    // A start of 1:00:00 equals the length and leaves nothing to export, so it counts as empty
    // although the stop is an hour later. One second more, 3601, and the start itself is outside.
    // Check refuses 60 minutes as typed; it does not apply CorrectField.
    const struct {
        std::array<int, 6> fields;
        const char* warning;
    } refused[] = {
        {{0, 1, 0, 0, 1, 0}, "The selection is empty."},
        {{1, 0, 0, 2, 0, 0}, "The selection is empty."}, // start at the end
        {{1, 0, 1, 2, 0, 0}, "Start position exceeds file length."},
        {{0, 60, 0, 0, 1, 0}, "Value you entered is incorrect."},
    };
    for (const auto& r : refused) {
        m.fields = r.fields;
        EXPECT_FALSE(m.Check(&warning, &focus)) << r.warning;
        EXPECT_EQ(warning, r.warning);
        EXPECT_EQ(focus, CExpSelModel::kFocusStartFields);
    }
    // A stop before the start passes here; the export dialog refuses it.
    m.fields = {0, 2, 0, 0, 1, 0};
    EXPECT_TRUE(m.Check(&warning, &focus));
    // From 0:02:00 to 0:01:00 would be -60 seconds; the text stops at zero.
    EXPECT_EQ(m.OffsetLengthText(), "(length: 0:00)");
}

TEST(ExpSelModel, OpensInTheModeOfTheRange)
{
    FakeExpSource src = TwoParts();
    EXPECT_EQ(CExpSelModel(src, {65, -1, 0, 0}).mode, CExpSelModel::kOffsets);
    // The range 0 to 1200 has numbers in it but covers the full length, so it opens as the entire
    // file.
    EXPECT_EQ(CExpSelModel(src, {0, 1200, 0, 0}).mode, CExpSelModel::kEntire);
    // One clock time is enough for the absolute mode, even with the stop left open.
    CExpSelModel abs(src, {-1, -1, FakeExpSource::Clock(2026, 3, 2, 9, 5, 0), 0});
    EXPECT_EQ(abs.mode, CExpSelModel::kAbsolute);
    EXPECT_EQ(abs.Days().size(), 1u); // one day: the dialog shows date boxes
    // Without recording times the absolute mode cannot be chosen and a clock range opens as
    // the entire file.
    FakeExpSource plain;
    CExpSelModel noTimes(plain, {-1, -1, FakeExpSource::Clock(2026, 3, 2, 9, 5, 0), 0});
    // The source has no parts here, so there is nothing to look a clock time up in.
    EXPECT_FALSE(noTimes.CanAbsolute());
    EXPECT_EQ(noTimes.mode, CExpSelModel::kEntire);
}

TEST(ExpSelModel, ClockTimesInAPauseMoveToRecordedTimes)
{
    FakeExpSource src = TwoParts();
    CExpSelModel m(src, {});
    // An empty range opens as the entire file, so the mode has to be set before the clock fields
    // count.
    m.mode = CExpSelModel::kAbsolute;
    // The first part's clock only supplies the day; DayWithTime puts the given time of day in
    // place of 9:00:00.
    const uint64_t day = src.parts[0].clock;
    m.absStart = DayWithTime(day, 9, 20, 0); // in the pause
    m.absStop = DayWithTime(day, 9, 35, 0);
    std::string warning;
    int focus = 0;
    ASSERT_TRUE(m.Check(&warning, &focus)) << warning;
    const structExpSel sel = m.GetSelection();
    // A start in the pause moves forward to the next recorded time, the beginning of the second
    // part. The stop at 9:35 is recorded already and stays.
    EXPECT_EQ(sel.absStart, FakeExpSource::Clock(2026, 3, 2, 9, 30, 0));
    EXPECT_EQ(sel.absStop, FakeExpSource::Clock(2026, 3, 2, 9, 35, 0));
    // Both ends in the same pause: the stop goes back before the start and becomes it.
    m.absStart = DayWithTime(day, 9, 15, 0);
    m.absStop = DayWithTime(day, 9, 20, 0);
    const structExpSel pause = m.GetSelection();
    // The start moves on to 9:30:00 and the stop back to the first part, which would make a range
    // that runs backwards; setting the stop to the start prevents that.
    EXPECT_EQ(pause.absStop, pause.absStart);

    // The times are minutes after nine, and the recording ends at 9:40. After 9:50 there is no
    // recorded time to move forward to, unlike 9:20 in the pause, so that start is refused.
    const struct {
        int startMin, stopMin;
        const char* warning;
        int focus;
    } refused[] = {
        {40, 35, "Start position exceeds stop position.", CExpSelModel::kFocusStartTime},
        {35, 35, "The selection is empty.", CExpSelModel::kFocusStartTime},
        {50, 55, "Start position exceeds file length.", CExpSelModel::kFocusStartTime},
    };
    for (const auto& r : refused) {
        m.absStart = DayWithTime(day, 9, r.startMin, 0);
        m.absStop = DayWithTime(day, 9, r.stopMin, 0);
        EXPECT_FALSE(m.Check(&warning, &focus)) << r.warning;
        EXPECT_EQ(warning, r.warning);
        EXPECT_EQ(focus, r.focus);
    }
    // Both times lie before the recording. The start can move forward to 9:00, but there is
    // nothing recorded before 8:30 for the stop to go back to, so the warning and the focus are
    // the stop's.
    m.absStart = DayWithTime(day, 8, 0, 0);
    m.absStop = DayWithTime(day, 8, 30, 0);
    EXPECT_FALSE(m.Check(&warning, &focus));
    EXPECT_EQ(warning, "Stop position exceeds file length.");
    EXPECT_EQ(focus, CExpSelModel::kFocusStopTime);
}

TEST(ExpSecur, ChoicesFollowLockAndCopyKind)
{
    // Keeping the segments and setting a new password need both container and unlocked; unsealing
    // needs only unlocked. Delete is on in all four rows, so a locked recording still has a choice
    // left.
    const struct {
        bool container, unlocked;
        bool keep, newPass, del, unseal;
    } rows[] = {
        {true, true, true, true, true, true},
        {true, false, false, false, true, false}, // locked: only delete
        {false, true, false, false, true, true},
        {false, false, false, false, true, false},
    };
    for (const auto& r : rows) {
        CExpSecurModel m(ExpSecurDelete, r.container, r.unlocked);
        EXPECT_EQ(m.IsEnabled(ExpSecurKeep), r.keep) << r.container << r.unlocked;
        EXPECT_EQ(m.IsEnabled(ExpSecurNewPass), r.newPass) << r.container << r.unlocked;
        EXPECT_EQ(m.IsEnabled(ExpSecurDelete), r.del) << r.container << r.unlocked;
        EXPECT_EQ(m.IsEnabled(ExpSecurUnseal), r.unseal) << r.container << r.unlocked;
    }
    // A mode of -1 opens as ExpSecurNoSealed.
    EXPECT_EQ(CExpSecurModel(-1, true, true).mode, ExpSecurNoSealed);
    EXPECT_EQ(ExpSecurText(ExpSecurNotProtected), "File is not password protected.");
    EXPECT_EQ(ExpSecurText(ExpSecurNewPass), "Export with sealed segments and a new password");
}

TEST(ExpSecur, NewPasswordNeedsSixCharactersAndItsConfirmation)
{
    CExpSecurModel m(ExpSecurNewPass, true, true);
    std::string error;
    EXPECT_FALSE(m.Check("abcde", "other", &error)); // refused before the confirmation
    EXPECT_EQ(error, "A password cannot contain less than 6 characters.");
    // In UTF-8 the first letter takes two bytes, so this is six bytes but five characters and
    // still too short.
    EXPECT_FALSE(m.Check("äbcde", "äbcde", &error)); // characters, not bytes
    // The confirmation is compared with upper and lower case told apart.
    EXPECT_FALSE(m.Check("abcdef", "abcdeF", &error));
    EXPECT_EQ(error, "The new Recording password has not been confirmed correctly.");
    EXPECT_TRUE(m.Check("abcdef", "abcdef", &error));
    // Passwords matter only while a new one is chosen; in the delete mode two empty texts pass.
    m.mode = ExpSecurDelete;
    EXPECT_TRUE(m.Check("", "", &error));
}

namespace {

// Two recorded channels and two described with video streams 0 and 1.
std::vector<ExpChnl> VideoChannels()
{
    // Each entry is the channel's number as text, its description, its video stream or -1, and its
    // bit in the channel mask: channel 3 has bit 4 and shows stream 0.
    return {{"1", "", -1, 1}, {"2", "", -1, 2}, {"3", "Bench", 0, 4}, {"4", "Witness", 1, 8}};
}

structExpDataPrm VideoPrm()
{
    structExpDataPrm p;
    p.videoIncl = 1, p.strmCount = 2, p.notesAllowed = 1, p.attachAllowed = 0;
    return p;
}

} // namespace

TEST(ExpData, ChecksTurnIntoMasksAndBack)
{
    // 15 is the four channel bits together, 1 + 2 + 4 + 8.
    CExpDataModel m(VideoPrm(), VideoChannels(), 15);
    // Item 0 is "All", so the four channels follow at 1 to 4. The stream list is built the same
    // way.
    ASSERT_EQ(m.ChnlItems().size(), 5u);
    EXPECT_EQ(m.ChnlItems()[3].text, "Channel 3 (Bench)");
    EXPECT_EQ(m.StrmItems()[2].text, "Stream 2 (Witness)");
    EXPECT_EQ(m.ChnlChecks(), (std::vector<bool> {true, true, true, true, true}));
    // "All" off clears every channel.
    m.OnCheckChannel({false, true, true, true, true});
    // The single checks passed in are all still on; the change of "All" outweighs them.
    EXPECT_EQ(m.Prm().chnlMask, 0);
    // Checking each channel one by one comes back to "All".
    m.OnCheckChannel({false, true, true, true, false});
    EXPECT_EQ(m.Prm().chnlMask, 7);
    // "All" is still off in this call, but bit 8 completes 7 to 15. The model then stores -1, the
    // value for all channels, and not 15, and shows "All" as checked.
    m.OnCheckChannel({false, true, true, true, true});
    EXPECT_EQ(m.ChnlChecks(), (std::vector<bool> {true, true, true, true, true}));
    EXPECT_EQ(m.Prm().chnlMask, -1);
}

TEST(ExpData, OkRefusesWhatCannotBeExported)
{
    // The masks use the bits of VideoChannels, and -1 is everything. 12 is channels 3 and 4, which
    // belong to video streams, so no continual audio is left. With 1 | 8 the bit 4 of channel 3 is
    // missing, and stream 1 needs that channel.
    const struct {
        int32_t chnls, strms;
        const char* warning; // empty: accepted
    } rows[] = {
        {0, -1, "You have not selected any channels to export."},
        {12, -1, "For export, you must select at least one continual audio channel."},
        {1 | 8, 2 | 1, "You cannot export video stream 'Stream 1 (Bench)' without audio channel 'Channel 3 (Bench)'."},
        {1 | 4, 2, "You cannot export video stream 'Stream 2 (Witness)' without audio channel 'Channel 4 (Witness)'."},
        {1 | 4, 1, ""}, {-1, 0, "You have not selected any streams."},
        {-1, 2, ""}, // all channels: no stream needs a check
    };
    for (const auto& r : rows) {
        structExpDataPrm p = VideoPrm();
        p.chnlMask = r.chnls, p.strmMask = r.strms;
        CExpDataModel m(p, VideoChannels(), 15);
        std::string warning;
        // An empty expected text means that Check returns true; it then leaves the warning empty
        // too.
        EXPECT_EQ(m.Check(&warning), *r.warning == 0) << r.chnls << "/" << r.strms;
        EXPECT_EQ(warning, r.warning);
    }
}

TEST(ExpData, NotesNotAllowedKeepTheCallersFlagsAndTheRecordIsACopy)
{
    structExpDataPrm p = VideoPrm();
    p.notesAllowed = 0;
    p.fileNotes = 1, p.bookNotes = 0, p.privNotes = 1;
    p.chnlMask = 3;
    CExpDataModel m(p, VideoChannels(), 15);
    m.OnCheckChannel({false, true, false, false, false});
    // The first three values are the opposite of the flags set above, so a flag taken over by
    // mistake would show.
    m.TakeFlags(false, true, false, true);
    EXPECT_EQ(m.Prm().fileNotes, 1);
    EXPECT_EQ(m.Prm().bookNotes, 0);
    EXPECT_EQ(m.Prm().privNotes, 1);
    // True was passed for the attachments, but VideoPrm sets attachAllowed to 0.
    EXPECT_EQ(m.Prm().attach, 0);
    // The caller's record is untouched until it takes the model's copy back.
    EXPECT_EQ(p.chnlMask, 3);
    EXPECT_EQ(m.Prm().chnlMask, 1);
}

TEST(ExpData, AllChannelsMask)
{
    EXPECT_EQ(AllChannelsMask(0), 0u);
    EXPECT_EQ(AllChannelsMask(3), 7u);
    // 32 is the edge case: shifting a 32-bit value by 32 is undefined in C++, so this count cannot
    // come from a plain shift and subtraction in that width. One channel more gives 0.
    EXPECT_EQ(AllChannelsMask(32), 0xFFFFFFFFu);
    EXPECT_EQ(AllChannelsMask(33), 0u);
}
