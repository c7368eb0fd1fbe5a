// The ids of the player's commands that code names: the command table (player/app) gives each
// its menu text, tips, key, service and rule; the global hot keys (MainHotKeys), the toolbars,
// their images and the frames' own tables name them from here, so that no id is spelled twice.
#pragma once

namespace Cmd {
constexpr int kOpen = 32768, kWebEditBegin = 32769, kWebEditEnd = 32770, kExport = 32771, kClose = 32772;
constexpr int kProperties = 32773, kExportCd = 32774, kExportPdf = 32775, kExportDvd = 32776, kExportMp4 = 32777;
constexpr int kSign = 32778, kVerify = 32779, kPlay = 32780, kStop = 32781, kPause = 32782, kHome = 32783;
constexpr int kLeft = 32784, kRight = 32785, kEnd = 32786, kFaster = 32787, kSlower = 32788, kNormalSpeed = 32789;
constexpr int kAPauseUse = 32790, kAPauseSet = 32791, kPlayAll = 32792, kChnlFirst = 32793, kChnlLast = 32800;
constexpr int kJoined = 32801, kJump = 32802, kOpenUrl = 32803, kNotesFont = 32807, kCustomize = 32808;
constexpr int kAccMode = 32809, kOptions = 32810, kTips = 32811, kBookPane = 32812, kToolbar = 32813;
constexpr int kAlwaysTop = 32814, kThinView = 32815, kVideo = 32819, kVideoMenu = 32820, kWordWrap = 32821;
constexpr int kNotesPane = 32822, kInsertSymbol = 32825, kSpeech = 32826, kCad = 32827, kFindFiles = 32828;
constexpr int kExportOpt = 32829, kImportOpt = 32830, kSelShow = 32831, kSelClear = 32836, kAbout = 32838;
constexpr int kDebug = 32839, kValidate = 32840, kHelpTopics = 32841, kNextActFirst = 32842, kNextActLast = 32849;
constexpr int kToolItemsMenu = 32850, kMenuBar = 32851, kFindVqs = 32852, kSndImgPane = 32853, kStereo = 32854;
constexpr int kStereoSet = 32855, kBookHistory = 32861, kExpTxt = 32863, kCopyTxt = 32864, kPrintTxt = 32865;
constexpr int kNewBookmark = 32868, kFindInNotes = 32880, kReplaceInNotes = 32881, kNewDocket = 32882,
              kVideoFirst = 33001, kVideoLast = 33032;
constexpr int kShowPlayCh = 32816, kShowRecLv1 = 32817, kShowRecLv2 = 32818, kSelBegin = 32832, kSelGoBegin = 32833;
constexpr int kSelEnd = 32834, kSelGoEnd = 32835, kSelStop = 32837;
constexpr int kToolItemFirst = 33051, kToolItemLast = 33084, kMenuPopup = 33085;
constexpr int kRecentFirst = 57616, kRecentLast = 57631, kExit = 57665, kTrayRestore = 32960, kTrayQuit = 32961;

// A video window's own commands: its menu bar, status bar, picture fitting, zoom steps and close.
constexpr int kVideoStatusBar = 32908, kVideoStretch = 32909, kVideoPicture = 32910, kVideoCloseWnd = 32911;
constexpr int kVideoMenuBar = 32912, kVideoZoomFirst = 32971, kVideoZoomLast = 32975;

// The sound image window's zoom bar and its position command.
constexpr int kSndImgCurPos = 33087, kZoomTimeDefault = 33088, kZoomTimeIn = 33089, kZoomTimeOut = 33090;
constexpr int kZoomTimeFull = 33091, kZoomLevelIn = 33092, kZoomLevelOut = 33093, kZoomLevelFull = 33094;
constexpr int kSndImgSetPos = 33095;

// The bookmark window's commands on the toolbars.
constexpr int kBookDelete = 32869, kBookReposition = 32870, kSealBegin = 32871, kSealEnd = 32872;
constexpr int kHighlight = 32873, kAttach = 32876, kBookExtra = 32883, kGoPrevious = 32885, kGoCurrent = 32886;
constexpr int kGoNext = 32887, kAutoScroll = 32888;
constexpr int kImportKtb = 32862, kBookClose = 32866, kEditDocket = 32867, kCurrColor = 32874, kUpdColor = 32875;
constexpr int kOpenAttach = 32877, kBookProps = 32878, kAttachSeal = 32879, kSelectClosest = 32884;
constexpr int kShowAuto = 32897, kShowIcon = 32898, kChooseCols = 32901, kLastAlways = 32903;
constexpr int kColorFirst = 32941, kColorLast = 32950;
constexpr int kBookToolbar = 32899, kShowPrivate = 32900, kShowDate = 32902, kShowSpeaker = kLastAlways;
constexpr int kBookToolItems = 32904, kBookMenuBar = 32905, kEditFields = 32991;
// The bookmark list header's popup: a column's toggle at kBookColumnFirst + its id, and "More...".
constexpr int kBookColumnFirst = 32915, kBookColumnMore = 32936;
// The bookmark window's redaction commands.
constexpr int kRedactNew = 32889, kRedactDelete = 32890, kRedactMove = 32891, kRedactSelect = 32892;
constexpr int kRedactPerBook = 32893, kRedactPlay = 32894, kRedactSkip = 32895, kRedactBlackOut = 32896;

// The ranges other windows hand on: the main menu's commands and the bookmark window's.
constexpr int kMainRangeFirst = 32767, kMainRangeLast = 32856, kBookRangeFirst = 32860, kBookRangeLast = 32906;

// Commands this version no longer offers: no menu, toolbar or key shows them.
constexpr int kWithdrawn[]
    = {kExportDvd, 32823, 32824, kRedactNew, kRedactDelete, kRedactMove, kRedactSelect, kRedactPerBook, kRedactPlay,
        kRedactSkip, kRedactBlackOut, 32805, 32804, 32806, kWebEditBegin, kWebEditEnd, kVideoPicture, kBookExtra};
} // namespace Cmd
