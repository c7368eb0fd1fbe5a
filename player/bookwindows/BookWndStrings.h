// Texts of the docket, note and symbol windows, in the program's string table.
#pragma once
#include "UiStrings.h"

#include <QString>

#include <string>

namespace BookWndStr {
constexpr unsigned kNewDocket = 60476, kNewCase = 60477, kEditDocket = 60478, kEditCase = 60479;
constexpr unsigned kFieldEmpty = 60654, kFieldFormat = 60849, kNoRights = 60036;
constexpr unsigned kInsertSymbol = 58437, kFileNotes = 60467;
constexpr unsigned kTitleEmpty = 60578, kOneFieldUsed = 60907, kDuplicateTitles = 60190;
// The bookmark window.
constexpr unsigned kBookmarks = 60305, kColTime = 60835, kColNotes = 60836, kColPrivNotes = 60837;
constexpr unsigned kColPosition = 60838, kColSpeaker = 60839, kOneColumn = 60576;
constexpr unsigned kUnknownApp = 60448, kTypeFile = 60449, kSealAttach = 60450, kUnsealAttach = 60451;
constexpr unsigned kSelectState = 58859, kAttachRefused = 60452;
// The text choice and the text, attach and import file dialogs.
constexpr unsigned kEmptyMark = 60284, kChoiceFileNotes = 60320, kChoiceFirstData = 60321;
constexpr unsigned kNoDataChosen = 60545, kNoBooksChosen = 60178, kTxtReadOnly = 60552, kTxtReplace = 60579;
constexpr unsigned kTxtFilter = 60358, kExportBooks = 60466, kAllFilter = 60350, kPathTooLong = 58990;
constexpr unsigned kAttachFile = 60886, kAttachExtRefused = 60887, kKtbFilter = 60357, kImportBooks = 58678;
constexpr unsigned kKtbNoAuto = 58679, kKtbImported = 58677;
// The print and print format dialogs and the preview bar.
constexpr unsigned kNoDataToPrint = 60179, kDefaultPrintFailed = 60176, kInsertHelp = 60250;
constexpr unsigned kInsertFilename = 58428, kInsertPrintTime = 58429;
constexpr unsigned kTopOfPage = 60184, kBottomOfPage = 60180, kLeft = 60182, kCenter = 60181, kRight = 60183;
constexpr unsigned kOnePage = 60186, kTwoPages = 60188;
// The list's commands.
constexpr unsigned kAskDeleteAttach = 60628, kAskDelete = 60586, kNoSealMark = 58700;
constexpr unsigned kSealPassWrong = 60168, kNoSealPass = 60169;
} // namespace BookWndStr

namespace BookUiStr {
constexpr unsigned kHistoryTitle = 62500;
constexpr unsigned kAsOf = 62501;
constexpr unsigned kMore = 62502;
constexpr unsigned kSpeaker = 62503;
constexpr unsigned kDuringPlayback = 62504;
constexpr unsigned kOpensWith = 62505;
constexpr unsigned kEditMore = 62506;
constexpr unsigned kPrivNotes = 62507;
constexpr unsigned kEditFields = 62508;
constexpr unsigned kFieldN = 62509;
constexpr unsigned kEditFieldsMenu = 62510;
constexpr unsigned kUseField = 62511;
constexpr unsigned kTitle = 62512;
constexpr unsigned kDefaultValue = 62513;
constexpr unsigned kSymbol = 62514;
constexpr unsigned kHistory = 62515;
constexpr unsigned kShortcutKey = 62516;
constexpr unsigned kSymbolCode = 62517;
constexpr unsigned kInsert = 62518;
constexpr unsigned kInsertClose = 62519;
constexpr unsigned kDocketNo = 62520;
constexpr unsigned kJudge = 62521;
constexpr unsigned kPlaintiffAttorney = 62522;
constexpr unsigned kPlaintiff = 62523;
constexpr unsigned kDefenseAttorney = 62524;
constexpr unsigned kDefendant = 62525;
constexpr unsigned kPlaySegment = 62526;
constexpr unsigned kSkipSegment = 62527;
constexpr unsigned kBlackOutSegment = 62528;
constexpr unsigned kDistortSegment = 62529;
// The list's row popup.
constexpr unsigned kPopNewBookmark = 62530;
constexpr unsigned kPopNewDocket = 62531;
constexpr unsigned kPopEditDocket = 62532;
constexpr unsigned kPopAttach = 62533;
constexpr unsigned kPopOpenAttach = 62534;
constexpr unsigned kPopDelete = 62535;
constexpr unsigned kPopReposition = 62536;
constexpr unsigned kPopHighlight = 62537;
constexpr unsigned kPopUpdColor = 62538;
constexpr unsigned kPopGoCurrent = 62539;
constexpr unsigned kPopProperties = 62540;
// The text choice of the copy, export and print dialogs.
constexpr unsigned kCopyTitle = 62541, kCopyLead = 62542, kExportLead = 62543, kPrintLead = 62544;
constexpr unsigned kIncludeData = 62545, kAllBooks = 62546, kSelBooks = 62547;
// The print dialog.
constexpr unsigned kPrint = 62548, kIncludeArea = 62549, kDocTitle = 62550, kHeader = 62551, kFooter = 62552;
constexpr unsigned kFilename = 62553, kPrintTime = 62554, kToInsert = 62555, kAdvancedPrint = 62556;
constexpr unsigned kPageSetup = 62557, kPreview = 62558, kFormat = 62559;
// The print format dialog.
constexpr unsigned kPrintFormat = 62560, kFont = 62561, kChangeFont = 62562, kPageNumbers = 62563;
constexpr unsigned kUsePageNumbers = 62564, kPosition = 62565, kAlignment = 62566, kUseColor = 62567;
// The preview bar.
constexpr unsigned kNextPage = 62568, kPrevPage = 62569, kZoomIn = 62570, kZoomOut = 62571;
// The attach and import file dialogs.
constexpr unsigned kSealAttachBox = 62572, kAppend = 62573, kOverwrite = 62574, kCopyInto = 62575;
constexpr unsigned kNotesChoice = 62576, kPrivNotesChoice = 62577;
} // namespace BookUiStr

// The text of an id, formatted with the arguments (LoadStr); registers the table on first use.
std::string BookWndText(unsigned id, ...);

// The text of a dialog control's id (these or the toolkit's shared ones) as a QString; texts
// with arguments use Qt's %1.
QString BookUiText(unsigned id);
