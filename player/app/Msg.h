// The program's private window messages. Their numbers are fixed for the whole program (every
// sender and receiver uses the same number), so they are listed here once; control ids live
// elsewhere and never share this list.
#pragma once

enum class Msg : int {
    ShowSpeaker = 1025,
    FindTopMost = 1026, // main frame -> find-in-files window, no parameters
    UpdateScroll = 1027,
    OpenFile = 1028,
    TrayIcon = 1029,
    BookItemNew = 1030,
    CadStart = 1034,
    CadEnd = 1035,
    HotKeysReload = 1036,
    FootCtrl = 1038,
    FootCtrlDev = 1039,
    OptFCtrlReload = 1042,
    ThinIcons = 1043,
    ThinCreated = 1044,    // main frame -> thin window
    CompactRefresh = 1045, // view -> compact view
    CompactChnlPage = 1046,
    PlayStop = 1049,
    PlayPause = 1050,
    BookScroll = 1051,
    LongOpEnd = 1052,
    BookPane = 1054, // passed on to the bookmark list pane unchanged
    OptShowError = 1055,
    GraphEvent = 1056,
    ListFocus = 1058,
    SelectBookItem = 1059,
    PedalRedirect = 1061,
    GetBookItem = 1062,
    FootBackPlay = 1063,
    Progress = 1064,
    CompactOpened = 1065,
    FFindStop = 1066,
    OpenFileReq = 1068,
    OpenUrlReq = 1069,
    OpenUrlDo = 1070,
    FFindDocketChanged = 1071,
    SkipArea = 1072,
    InsertSymbol = 1074,
    OnlineWait = 1075,
    FFindEnable = 1078,
    OpenFileDo = 1079,
    SpeechOpt = 1080,
    FWebEnable = 1084,
    InsertDisc = 1085,
    BurnNextDisc = 1086,
    BookItemAttach = 1087,
    PlayedPos = 1088,
    FNoteUpdate = 1089,
    BookUpdate = 1090,
    VideoWndAttach = 1091,
    VideoRectChange = 1092,
    UpdateStatus = 1095,
    UpdateView = 1096,
    VideoMenuBar = 1097,
    VideoStream = 1098,
    VideoEvent = 1100,
    VideoDecEvent = 1101,
    SpeechOptImg = 1106,
    WebEditChange = 1107,
    WebEditBookList = 1108, // view -> bookmark list: server editing began or was reset
    ReopenFile = 1109,
};

constexpr int kMsgFirst = 1025;
constexpr int kMsgLast = 1109;
