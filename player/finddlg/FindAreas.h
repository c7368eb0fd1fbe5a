// Which text parts of a recording belong to which window and field, and whether the user still
// wants to be asked before a hit there is revealed while that window or field is hidden.
// Window 0 is the file notes window (section 0: the notes); window 1 the bookmark window
// (section 1: the speaker, 2: the notes and docket fields, 3: the private note).
#pragma once
#include <vector>

struct FindAreaSect {
    int nId = 0;
    int bAsk = 1;
    std::vector<int> parts;
    unsigned nameId = 0; // its name in questions, 0 none
};

struct FindAreaWnd {
    int nId = 0;
    int bAsk = 1;
    std::vector<FindAreaSect> sects;
    unsigned nameId = 0;
};

class CFindAreas {
public:
    // The table with every ask flag set.
    CFindAreas();

    // The window and the section of a text part; null for a part of neither.
    FindAreaWnd* WndOf(int part);
    FindAreaSect* SectOf(int part);
    // The first section of the other window: 1 for a part of window 0, 0 for one of window 1.
    int OtherWndFirstSect(int part) const;
    // The section after the part's one in its window; after the last the first, with wrapped set.
    int NextSect(int part, bool* wrapped) const;
    // The first text part of a section (section 2 begins with the first docket field on a docket).
    static int FirstPart(int sect, bool docket);

private:
    const FindAreaWnd* WndOfPart(int part) const;
    FindAreaWnd m_wnds[2];
};
