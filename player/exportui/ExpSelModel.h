// The rules of the "Change Selection" dialog without its widgets: the mode and fields taken
// from a range, the corrections of typed values, the length texts, the checks of OK and the
// range written back.
#pragma once
#include "ExpSel.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class IExpSource;

class CExpSelModel {
public:
    enum Mode { kEntire = 0, kOffsets = 1, kAbsolute = 2 };
    // The fields in order: start hours, minutes, seconds, stop hours, minutes, seconds.
    enum Field { kStartH, kStartM, kStartS, kStopH, kStopM, kStopS, kFieldCount };
    // Where a refusal puts the focus.
    enum Focus { kFocusStartFields = 1462, kFocusStartTime = 1473, kFocusStopTime = 1476 };

    CExpSelModel(IExpSource& src, const structExpSel& sel);

    int mode = kEntire;
    std::array<int, kFieldCount> fields {};
    uint64_t absStart = 0, absStop = 0;

    int Length() const { return m_length; }
    const std::vector<uint64_t>& Days() const { return m_days; }
    bool CanAbsolute() const { return !m_days.empty(); }

    // A typed value as it is kept: negative gives 0, minutes or seconds of 60 or more give 59.
    static int CorrectField(int field, int value);
    // "(length: %s)" of the whole recording, and of the offsets in the fields.
    std::string EntireLengthText() const;
    std::string OffsetLengthText() const;

    // OK's checks: true to close; otherwise the warning and the control to focus.
    bool Check(std::string* warning, int* focus) const;
    // The range the dialog's choice stands for.
    structExpSel GetSelection() const;

private:
    int64_t StartFieldsSec() const;
    int64_t StopFieldsSec() const;
    void SetFieldsFrom(int first, int64_t sec);

    IExpSource& m_src;
    int m_length = 0;
    std::vector<uint64_t> m_days;
};
