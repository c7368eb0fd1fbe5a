/*
 * Keeps the table of the player's options, with type, default value and limits for each name, and
 * answers lookups by name that ignore ASCII case. Small constexpr builders make the rows, and
 * calls chained onto a row add its ranges, shapes, value texts and other traits. The first lookup
 * expands the rows into names and builds a hash index whose entries point back into the table;
 * later lookups go straight to that index. Table and index are constant once built, so the
 * functions here share no changing state and need no call order.
 */
#include "OptTable.h"

#include "ProgramGlobals.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <unordered_map>

namespace {

// Common base of the typed builders below. It is constexpr so that kOptions can be a compile-time
// constant and is ready before any run-time initialisation that might ask for an option.
constexpr OptDef Row(const char* name, OptType type, double num = 0, const char* text = "")
{
    // Members not set below keep the defaults of OptDef. The calls chained in the table, such as
    // Range or Hist, add to the row after it is returned.
    OptDef d;
    d.name = name;
    d.type = type;
    // One double serves the Int, Bool and Double rows. It holds every int32_t exactly, so defaults
    // such as -1 or 0xD8FFD8 lose nothing on the way.
    d.num = num;
    d.text = text;
    return d;
}
// Leaving out v gives the default 0, so Int("FCDevMainID") and Int("FCDevMainID", 0) make the same
// row.
constexpr OptDef Int(const char* n, int32_t v = 0)
{
    return Row(n, OptType::Int, v);
}
// The default travels as a number like that of an Int row: true becomes 1 and false becomes 0. The
// type tag is what tells the two kinds apart.
constexpr OptDef Bool(const char* n, bool v = false)
{
    return Row(n, OptType::Bool, v ? 1 : 0);
}
// Takes limits and defaults as plain doubles; an omitted default is 0, as in the SoundImScale row.
constexpr OptDef Dbl(const char* n, double v = 0)
{
    return Row(n, OptType::Double, v);
}
// Without a second argument the default is the empty text. The number stays 0 and has no meaning
// for this type.
constexpr OptDef Text(const char* n, const char* v = "")
{
    return Row(n, OptType::Text, 0, v);
}
// Sets no default entries itself. Rows that need some chain List with one of the arrays below, or
// Fill, as PlayChLevPlaying does with Fill(100, 32).
constexpr OptDef IntArr(const char* n)
{
    return Row(n, OptType::IntArray);
}
// A type of its own for arrays read with a count fixed by the caller rather than by the stored
// value. The rows built with it in the table also chain FixMinus1.
constexpr OptDef IntArrFix(const char* n)
{
    return Row(n, OptType::IntArrayFix);
}
// Carries neither a number nor a text as default. Rows that need a computed block name its source
// with Default, as ViewFontNoteLog and PrintLogFont do.
constexpr OptDef Bytes(const char* n)
{
    return Row(n, OptType::Bytes);
}
// Gives the row no default texts. Some of these rows chain Numbered, which turns one row into ten
// option names (see OptDefNames).
constexpr OptDef TextList(const char* n)
{
    return Row(n, OptType::TextList);
}

// Packs four characters into one number, the first in the lowest byte: "xvid" (0x78, 0x76, 0x69,
// 0x64) gives 0x64697678. The parameter is an array of exactly five chars, four plus the
// terminating zero, so a literal of another length does not compile.
constexpr int32_t FourCC(const char (&c)[5])
{
    // The step through uint8_t keeps a negative char from spreading its sign bit over the other
    // bytes, and shifting as uint32_t keeps the move by 24 out of the sign bit of a signed int.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint8_t>(c[0]))
        | static_cast<uint32_t>(static_cast<uint8_t>(c[1])) << 8
        | static_cast<uint32_t>(static_cast<uint8_t>(c[2])) << 16
        | static_cast<uint32_t>(static_cast<uint8_t>(c[3])) << 24);
}

// The fifth pedal function is 0 (no function), as the settings upgrade writes it; callers read
// five entries.
constexpr int32_t kPedalFunc[] = {0, 1, 6, 4, 0};
// Default of ToneBandsVal. Its row also has Shape(3, 3), which matches the three entries here, so
// change the two together.
constexpr int32_t kToneBands[] = {750, 1500, 3000};
// Default of BookVisibleCol. Its three entries, 0 to 2, must stay within the Shape(1, 5, 0, 4)
// given in that row.
constexpr int32_t kBookVisibleCol[] = {0, 1, 2};
// Default of ViewCustomClr: sixteen entries, matching Shape(16, 16) in its row. The first one,
// 0xD8FFD8, is also the default of BookCurrClr.
constexpr int32_t kCustomColours[] = {0xD8FFD8, 0xD8FFF8, 0xD8FFFF, 0xD8D8FF, 0xF8D8FF, 0xFFD8FF, 0xFFD8D8, 0xFFFFD8,
    0xD8FFE8, 0xD8F8FF, 0xD8E8FF, 0xE8D8FF, 0xFFD8F0, 0xFFF0D8, 0xF0FFD8, 0xE8E8E8};
// Default of ExpAVIEncoder. Codes are compared as numbers, so upper and lower case differ: "xvid"
// is 0x64697678 but "XVID" is 0x44495658. That is why several codes appear in both spellings.
constexpr int32_t kAviEncoders[] = {FourCC("xvid"), FourCC("XVID"), FourCC("x264"), FourCC("divx"), FourCC("DIVX"),
    FourCC("div3"), FourCC("DIV3"), FourCC("H264")};

// This and the following arrays pair option values with texts. OptValueTextOf searches them by
// value and not by position, so values may start above 0 or have gaps. The texts are literals,
// which keeps the pointers it returns valid for the whole run.
constexpr OptValueText kFoldTempType[] = {{0, "def"}, {1, "this"}};
// Cannot share the array above although both use 0 and 1: here 0 means "last-used", there it means
// "def".
constexpr OptValueText kFoldDefType[] = {{0, "last-used"}, {1, "this"}};
constexpr OptValueText kMinMode[] = {{0, "norm"}, {1, "tray"}, {2, "thin"}};
constexpr OptValueText kTVTypePos[] = {{0, "PosBeg"}, {1, "PosEnd"}, {2, "Time"}};
// The default of PlayMethMix is 1, which is the second entry here.
constexpr OptValueText kPlayMethMix[] = {{0, "simple"}, {1, "enhanced with limiter"}};
// The values have gaps, so the ExpWavFType row uses OneOf with this array instead of Range. A
// range from 1 to 128 would also let through numbers such as 2 or 33. A new file type therefore
// has to be added here.
constexpr OptValueText kExpWavFType[] = {{1, "wav"}, {32, "hvk"}, {64, "avi"}, {128, "wmv"}};
constexpr OptValueText kPageNumbAlign[] = {{0, "left"}, {1, "center"}, {2, "right"}};
constexpr OptValueText kPageNumbPos[] = {{0, "top"}, {1, "bottom"}};
constexpr OptValueText kPrevZoom[] = {{0, "out"}, {1, "middle"}, {2, "in"}};
// Values start at 1, in step with Range(1, 2) in the FFindPhoneticAlg row; 0 has no text.
constexpr OptValueText kPhoneticAlg[] = {{1, "MetaPhone"}, {2, "SoundEx"}};
// Also starts at 1, in step with Range(1, 2) in the ExpCDDAFileType row.
constexpr OptValueText kCddaFileType[] = {{1, "wav"}, {2, "mp3"}};
constexpr OptValueText kCddaSplitBook[] = {{0, "docket"}, {1, "any"}};
constexpr OptValueText kPipPos[]
    = {{0, "bottom_left"}, {1, "bottom_right"}, {2, "top_left"}, {3, "PosInCadr_top_right"}};
constexpr OptValueText kPipSize[] = {{0, "Big"}, {1, "Middle"}, {2, "Small"}};
// The five values cover Range(0, 4) of the VideoDSDecoder row. Its default 1 reads "vcm mft ds".
constexpr OptValueText kVideoDSDecoder[]
    = {{0, "vcm only"}, {1, "vcm mft ds"}, {2, "ds only"}, {3, "mft ds vcm"}, {4, "mft only"}};
constexpr OptValueText kVideoRenderer[] = {{0, "VR"}, {1, "VMR7"}, {2, "VMR9"}};

// Every option of the player. Ranges include both ends; a refused value reads as the default.
constexpr OptDef kOptions[] = {
    // Playback (audio output, speed, positions, automatic pause, notification tone)
    Dbl("PlayAPausePlay", 15.0).Range(1, 1000),
    Dbl("PlayAPauseSize", 5.0).Range(0, 1000),
    Dbl("PlayAPauseStep", 3.0).Range(0, 1000),
    Bool("PlayAPauseUse", false),
    Dbl("PlayBackNoKeyLimit", 60.0),
    IntArr("PlayChLevPlaying").Fill(100, 32).Shape(32, 32, 10, 1000),
    Int("PlayCheckPlayed", 3000).Range(1000, 60000),
    Int("PlayChnls", -1).Min(1).BitSet(),
    Text("PlayDev", kSystemDefaultDevice).Check(OptCheck::DevName).Adjust(OptAdjust::DevMatch),
    Bool("PlayJoined", false),
    Bool("PlayKeepSpeed", false),
    Int("PlayLastPosCntMax", 10).Range(10, 100),
    TextList("PlayLastPosLst").Hist(),
    Bool("PlayLastPosUse", true),
    Int("PlayLevel", 40960).Range(0, 65535),
    Int("PlayMethMix", 1).Range(0, 1).Texts(kPlayMethMix),
    Int("PlayNeedFreq"),
    Bool("PlayNotifyBeep", false),
    Int("PlayNotifyBeepAmpl", 50).Range(10, 100),
    Int("PlayNotifyBeepFreq", 2000).Range(100, 5000),
    Int("PlayNotifyBeepLen", 100).Range(10, 500),
    Bool("PlaySelectStop", false),
    Dbl("PlaySpeedMinus", 0.1).Range(0.01, 0.5),
    Dbl("PlaySpeedPlus", 0.5).Range(0.01, 1.0),
    Bool("PlaySpeedTone", true),
    Dbl("PlayStepBackSize", 5.0).Range(0.1, 1000),
    Bool("PlayStepBackUse", false),
    Int("PlayStereLeft"),
    Int("PlayStereRight"),
    Bool("PlayStereo", false),
    Int("PlayVBufAftDecDelta", 50),
    Int("PlayVBufAftDecMax", 2000),
    Int("PlayVBufAftDecMin", 1500),
    Int("PlayVBufDecCheckFps", 2),
    Bool("PlayVideoInPause", true),
    Int("PlayWaitStop", 3000),
    // Speech processing, limiter, low-cut filter, tone control, mixing and channel activity
    Int("CadDelay", 1000).Range(0, 10000),
    Int("CadSens").Range(-1, 1),
    Int("CadWaitReply", 600).Range(10, 6000),
    Int("LmtrCAttack", 0).Range(0, 500),
    Int("LmtrCRelease", 300).Range(0, 5000),
    Int("LmtrCTreshGate", -42).Range(-96, 0),
    Int("LmtrCTreshLmtr", -3).Range(-96, 0),
    Int("LmtrCTypeGate", 0).Range(0, 1),
    Bool("LmtrCUseGate", false),
    Int("LowCutFreq", 125).Range(1, 1000),
    Int("LowCutSlope", 48).Range(1, 96),
    Bool("LowCutUse", true),
    Int("MMixBigVBufMax", 3000),
    Int("MMixBigVBufMin", 1000),
    Int("MiddleCalcTimeBgn", 30),
    Int("MiddleCalcTimeEnd", 300),
    Int("MiddleKeyInterv", 300),
    Bool("MixerInit", true),
    Bool("SpeechAgcUse", true),
    Int("SpeechBackLen", 4000).Range(0, 6000),
    Int("SpeechKeepLen", 30000).Range(0, 60000),
    Int("SpeechLowReleaseLen", 5000).Range(0, 10000),
    Int("SpeechReduc", 800).Range(0, 1000),
    Bool("SpeechUse", true),
    Bool("SpeechVadUse", true),
    Int("ToneAccur", 1).Range(0, 1),
    IntArr("ToneBandsVal").List(kToneBands).Shape(3, 3),
    Int("ToneLevel").Range(-12, 12),
    Bool("ToneUse", false),
    // Views, windows and editing aids
    Bool("ConfirmDelItem", true),
    Bool("FindExactly", false),
    TextList("FindItems").Hist(),
    IntArrFix("HKListCol").FixMinus1(),
    Bool("HKUse", false),
    IntArr("HKValue"),
    Text("InsSymbHistory").Hist(),
    Int("InsSymbLast").Hist(),
    IntArr("JumpTimeItemData").Hist(),
    Bytes("JumpTimeLastDate").ExactBytes(8).Hist(),
    Int("MinMode", 0).Range(0, 2).Texts(kMinMode),
    Int("RecTablPosStep", 10).Range(1, 256),
    Int("ReplaceDelay", 750).Range(0, 5000),
    TextList("ReplaceItems").Hist(),
    Bool("ReplaceMatchCase", false),
    Int("TVTypePos", 0).Range(0, 2).Texts(kTVTypePos),
    IntArr("Toolbar-Book"),
    IntArr("Toolbar-BookMenu"),
    IntArr("Toolbar-Tool"),
    IntArr("Toolbar-ToolMenu"),
    Bool("ViewAccMode", false),
    Bool("ViewAlwaysTop", false),
    Bool("ViewAutoVideo", true),
    Text("ViewCustToolbar", "Tool"),
    IntArr("ViewCustomClr").List(kCustomColours).Shape(16, 16),
    Bytes("ViewFontNoteLog").Default(OptDefault::FontGui).Check(OptCheck::FontBlock),
    Bool("ViewFontNoteUse", true),
    Bool("ViewFontScriptSel", false),
    Int("ViewHideLineMenu"),
    Bool("ViewNoteWordWrap", true),
    Int("ViewOptLastPage").Hist(),
    Int("ViewRecentFilesCnt", 8).Range(1, 16),
    Int("ViewRecentFilesLen", 60).Range(10, 256),
    Bool("ViewShowAuto", true),
    Bool("ViewShowBook", false),
    Bool("ViewShowFNote", false),
    Bool("ViewShowIcon", true),
    Bool("ViewShowPlayCh", true),
    Bool("ViewShowRecLv1", false).FalseWhile("ViewShowRecLv2"),
    Bool("ViewShowRecLv2", true),
    Bool("ViewShowSelect", false),
    Bool("ViewShowSoundIm", false),
    Bool("ViewShowTips", true),
    Int("ViewShowVideo").BitSet(),
    Dbl("ViewStepValue", 10.0),
    Bool("ViewThinView", false),
    // Bookmarks, dockets and notes
    Bool("BookAutoShow", true),
    Int("BookCurrClr", 0xD8FFD8),
    IntArrFix("BookListCol").FixMinus1(),
    Bool("BookPrivInNote", true),
    Bool("BookScroll", true),
    Bool("BookShowDate", false),
    Bool("BookShowPriv", false),
    Bool("BookShowSpeak", true),
    Int("BookSplitRow0", -1),
    Int("BookSplitRow1", -1),
    IntArr("BookVisibleCol").List(kBookVisibleCol).Shape(1, 5, 0, 4),
    Bool("DocketFirstPosToEnd", false),
    TextList("DocketHist").Numbered().Hist(),
    Text("DocketNota"),
    Bool("DocketSelFromList", true),
    Bool("FNoteAutoShow", true),
    Text("FNoteFixHist").Hist(),
    // Sound image
    Bool("SndImgBookInUp", false),
    Int("SndImgTypeDraw"),
    Bool("SoundImFull", false),
    Bool("SoundImLevFull", false),
    Dbl("SoundImLevScale"),
    Dbl("SoundImScale"),
    // Video
    Int("FAnalyzFpsPart", 30).Min(1), // parts of a recording in the analyser's statistics
    Bool("VidDSDecH264toRgb", false),
    Int("VidDecReusFileLen", 20),
    Int("VidRendererMode", 0).Range(0, 1),
    Int("VideoDSDecoder", 1).Range(0, 4).Texts(kVideoDSDecoder),
    Int("VideoPlayTextSize", 2).Range(1, 4),
    Int("VideoRenderer", 2).Range(0, 3).Texts(kVideoRenderer),
    Int("VideoXWndStatBar", 15).BitSet(),
    Int("VideoXWndStretch").BitSet(),
    // Foot control
    Dbl("FCBackSpeed", 1.5).Range(g_FCBackSpeedMin, g_FCBackSpeedMax),
    Int("FCBackStep", 5),
    Int("FCDevMainID"),
    Text("FCDevName"),
    Bool("FCEnable", false),
    Int("FCForwBack"),
    Dbl("FCForwSpeed", 1.5).Range(g_FCForwSpeedMin, g_FCForwSpeedMax),
    Int("FCForwStep", 5),
    Int("FCMaskSupp"),
    Int("FCNumbPedal", 3).Range(2, 3),
    IntArr("FCPedalEvent"),
    IntArr("FCPedalFunc").List(kPedalFunc),
    Int("FCStopStep", 2),
    Int("FCTimeCloseCOM", 50).Min(10),
    Int("FCTimeScan", 50).Min(10),
    // Export to audio, video and document files
    IntArr("ExpAVIEncoder").List(kAviEncoders),
    Int("ExpCadrNoExistTime", 3000),
    Int("ExpDeltaPos", 2000),
    Bool("ExpMP4Meta", false),
    Bool("ExpMP4MultiStrm", false),
    Bool("ExpMP4OneMultiStrm", true),
    Int("ExpMP4PipPos", 0).Range(0, 4).Texts(kPipPos),
    Int("ExpMP4PipSize", 0).Range(0, 2).Texts(kPipSize),
    Bool("ExpMP4Reverse", false),
    Bool("ExpMP4Video", true),
    Int("ExpMp4AudBitrate", 96000),
    Bool("ExpMp4PrepforInet", true),
    Bool("ExpMp4UseElemSrc", true),
    Int("ExpMp4VidQuality", 70),
    Bool("ExpPdfAddCont", false),
    Bool("ExpPdfAttach", true),
    Bool("ExpPdfAudio", true),
    Int("ExpPdfBM", 3).Adjust(OptAdjust::SetBit4),
    Bool("ExpPdfFNote", true),
    Text("ExpPdfFoldCont"),
    Text("ExpPdfFont"),
    Bool("ExpPdfVideo", true),
    Text("ExpPdfWmaFrmtDescr"),
    Text("ExpPdfWmaSubtype"),
    Int("ExpPdfWmvFourCC"),
    TextList("ExpPdfWmvPrefix").Adjust(OptAdjust::Trim),
    Int("ExpPdfWmvQuality", 15).Range(1, 100),
    Bool("ExpPdfWmvSeparate", false),
    Int("ExpReaderDecQueue", 40),
    Int("ExpReaderFictCadrCnt", 300),
    Int("ExpVCMKeyInSec", 1),
    Bool("ExpVideoReEnc", false),
    Int("ExpVideoSizeMaxX", 1920),
    Int("ExpVideoSizeMaxY", 1088),
    Bool("ExpVideoSizeUnlim", false),
    Bool("ExpWavAddCont", false),
    Bool("ExpWavAttach", true),
    Int("ExpWavBM", 3).Adjust(OptAdjust::ExpWavBM),
    Bool("ExpWavFNote", true).Adjust(OptAdjust::AndNotesEnab),
    Int("ExpWavFType", 1).OneOf(kExpWavFType),
    Text("ExpWavFoldCont"),
    Bool("ExpWavNotesEnab", true),
    Bool("ExpWavVideo", true),
    Bytes("ExpWavWFmtList").Hist(),
    Bool("ExpWavWFmtOrig", true),
    Text("ExpWmaFrmtDescr"),
    Text("ExpWmaSubtype"),
    Int("ExpWmvBufferWindow", 3000),
    Int("ExpWmvFourCC"),
    Int("ExpWmvKeyFrameSpacing", 3000),
    Int("ExpWmvQuality", 15).Range(1, 100),
    Int("ExpWmvStreamQuality", 100),
    // Audio CD export and disc handling
    Bool("CopyCDEject", true),
    Bool("EjectDisDismount", false),
    Int("EjectLockRetries", 10).Range(1, 100),
    Int("EjectLockTimeout", 10000).Range(100, 60000),
    Text("ExpCDDABurnDrive"),
    Bool("ExpCDDABurnUse", true),
    Int("ExpCDDAFileType", 1).Range(1, 2).Texts(kCddaFileType),
    Text("ExpCDDAFold"),
    Int("ExpCDDALimitMax", 4200),
    Int("ExpCDDAMax", 300).Range(60, 0).Check(OptCheck::CddaMax),
    Int("ExpCDDAMin", 60).Range(0, 4200),
    Int("ExpCDDASplitBook", 0).Range(0, 1).Texts(kCddaSplitBook),
    Bool("ExpCDDASplitUse", false),
    Int("ExpCDDAZeroBord", 60),
    Int("ExpCDDAZeroMin", 5),
    // Import of auto-bookmark files
    Bool("ImpKtbCopyToPriv", true),
    Bool("ImpKtbDelFNote", false),
    Bool("ImpKtbDelMark", false),
    // Copying and printing
    Int("CopyTxtBM").Default(OptDefault::BookTextMask).Range(0, 127),
    Bool("CopyTxtFNote", true),
    Bool("CopyTxtSelMark", false),
    Bool("CopyTxtSpeakInNote", false),
    Bool("PrintColorUse", true),
    Int("PrintDefColWidth", 30).Range(5, 100),
    Text("PrintFooterVal"),
    Text("PrintHeaderVal"),
    Bytes("PrintLogFont").Default(OptDefault::FontCourier).Check(OptCheck::FontBlock),
    Int("PrintMarginBottom", 2540),
    Int("PrintMarginLeft", 2540),
    Int("PrintMarginRight", 2540),
    Int("PrintMarginTop", 2540),
    Int("PrintPageNumbAlign", 1).Range(0, 2).Texts(kPageNumbAlign),
    Int("PrintPageNumbPos", 1).Range(0, 1).Texts(kPageNumbPos),
    Bool("PrintPageNumbUse", true),
    Int("PrintPrevZoom", 0).Range(0, 2).Texts(kPrevZoom),
    Text("PrintTitleVal"),
    Int("PrintTxtBM").Default(OptDefault::BookTextMask).Range(0, 127),
    Bool("PrintTxtFNote", true),
    Bool("PrintTxtFooter", false),
    Bool("PrintTxtHeader", false),
    Bool("PrintTxtSelMark", false),
    Bool("PrintTxtSpeakInNote", false),
    Bool("PrintTxtTitle", true),
    // Search in files
    IntArr("FFindDTPickUse"),
    IntArr("FFindDTPickVal").Numbered(),
    IntArr("FFindDatBgn"),
    IntArr("FFindDatEnd"),
    Int("FFindDateType"),
    Int("FFindDetDlgWidth"),
    Bool("FFindExtDlg", true),
    IntArrFix("FFindFoldsCol").FixMinus1(),
    TextList("FFindHistDock").Numbered().Hist(),
    TextList("FFindHistFile").Hist(),
    TextList("FFindHistFold").Hist(),
    TextList("FFindHistText").Hist(),
    Int("FFindLastTab").Hist(),
    IntArrFix("FFindListColDock").FixMinus1(),
    IntArrFix("FFindListColFile").FixMinus1(),
    Bool("FFindNoTipsDock", false),
    Int("FFindPhoneticAlg", 1).Range(1, 2).Texts(kPhoneticAlg),
    Bool("FFindSeparateWord", false),
    Bool("FFindSubfold", true),
    Bool("FFindUseIS", true),
    Bool("FFindUsePhonetic", true),
    Bool("FindUsePhonetic", true),
    // Web access server and files opened over the network
    Text("FWebAccountName"),
    IntArr("FWebDTPickUse"),
    IntArr("FWebDatBgn"),
    IntArr("FWebDatEnd"),
    Int("FWebDateType"),
    // Hosts besides the search page's that the server's file links may name.
    TextList("FWebFileHosts"),
    Bool("FWebExtDlg", true),
    Int("FWebGLinkType", 1),
    Int("FWebGLinkValid", 4),
    TextList("FWebHistDock").Numbered().Hist(),
    TextList("FWebHistText").Hist(),
    IntArr("FWebListColFile").FixMinus1(),
    Bytes("FWebPassword").Secret(),
    Text("FWebSearchPage"),
    Bool("FWebUseWinAccount", true),
    Int("IFileCachePlay", 5),
    Int("IFileCacheSize", 15),
    Bool("IFileHidePath", false),
    TextList("IFileLogonUser"),
    TextList("IFileOpenList").Hist(),
    // Hosts of share links of three cloud storage services and the hosts that serve their files.
    Text("IFileShareHostA", "1drv.ms"),
    Text("IFileShareApiA", "api.onedrive.com"),
    Text("IFileShareHostB", "drive.google.com"),
    Text("IFileShareHostC", "www.dropbox.com"),
    Text("IFileShareDirectC", "dl.dropboxusercontent.com"),
    // Hosts ending so serve signed addresses that accept only GET.
    Text("IFileGetOnlySuffix", ".amazonaws.com"),
    Int("IFileTimeOut", 15000),
    Bool("IFileUseIEProxy", true),
    // Certificate authorities the network requests trust (a PEM file); empty: the system's.
    Text("NetCAFile"),
    Int("OnlineDelay", 5000).Range(0, 20000),
    Bool("OnlineOpen", false),
    Bool("Strm2ReadAndClose", true),
    Int("Strm2ReadInterval", 6000).ZeroOrRange(1000, 300000),
    // Folders
    Text("FoldDefThis").Default(OptDefault::DocumentsFolder),
    Int("FoldDefType", 0).Range(0, 1).Texts(kFoldDefType),
    Text("FoldLastAttach").Default(OptDefault::DocumentsFolder).Adjust(OptAdjust::TrailBackslash).Hist(),
    Text("FoldLastKtb").Default(OptDefault::DocumentsFolder).Adjust(OptAdjust::TrailBackslash).Hist(),
    Text("FoldLastBook").Default(OptDefault::DocumentsFolder).Adjust(OptAdjust::TrailBackslash).Hist(),
    Text("FoldLastExp").Default(OptDefault::DocumentsFolder).Adjust(OptAdjust::TrailBackslash).Hist(),
    Text("FoldLastUse").Default(OptDefault::DocumentsFolder).Adjust(OptAdjust::TrailBackslash),
    Text("FoldTempThis"),
    Int("FoldTempType", 0).Range(0, 1).Texts(kFoldTempType),
    // Debug log and diagnostics
    Int("Debug1AutoClearDays", 7).Range(0, 30),
    Int("Debug1HideProtLen", 10000).ZeroOrRange(100, 30000),
    Int("DebugEventViewerDays", 7),
    Text("DebugFile0").Default(OptDefault::DebugFile, "sys_"),
    Text("DebugFile1").Default(OptDefault::DebugFile, "gen_"),
    Int("DebugLockRetryDelay", 50).Range(0, 1000),
    Int("DebugLockTimeOut", 10000).Range(0, 60000),
    Bool("DebugMultiAccess", true),
    Int("DebugStartOn1"),
    Bool("DebugUse1", false),
    Int("DebugWaitAutoOff", 30),
    // Start-up and program modes
    Bool("CoreUse", false),
    Text("SULoadFile"),
    Bool("SULoadLast", false),
    Bool("SULoadThis", false).FalseWhile("SULoadLast"),
    Bool("SUMin", false),
    Bool("SUPlay", false),
    // Recording protection and signatures
    Bool("SecurEnab", true),
    Bytes("SecurPassRec").Secret(),
    IntArrFix("SignCertListCol").FixMinus1(),
    Bytes("SignCertManual"),
    Int("SignTimeOutside", 15),
    Bool("SignVerifyNoMess", true),
    Bool("SignVerifyOpenFile", false),
    Bool("SignVerifyTrust", true),
};

// Folds the letters A to Z only and leaves other bytes alone, including those of multi-byte
// characters. Unlike tolower it does not depend on the locale and accepts negative char values.
// The hash and the comparison below must both go through it, or they would disagree about which
// names are equal.
char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Hash for option names that ignores ASCII case. Names that NoCaseEq calls equal must hash alike,
// otherwise a lookup would search the wrong bucket. The is_transparent tag, needed here and in
// NoCaseEq, lets find take a string_view without building a std::string first.
struct NoCaseHash {
    using is_transparent = void;
    // Mixes in one byte at a time by exclusive-or and multiplication, so the order of the letters
    // counts. Folding each byte first makes "PlayDev" and "PLAYDEV" come out the same. The cast to
    // unsigned char keeps a negative char from flipping the high bits of h.
    size_t operator()(std::string_view s) const
    {
        // An empty name hashes to this start value. Overflow in the multiplication simply wraps,
        // since the arithmetic is unsigned.
        size_t h = 1469598103934665603ull;
        for (char c : s)
            h = (h ^ static_cast<unsigned char>(Lower(c))) * 1099511628211ull;
        return h;
    }
};
// Equality that goes with NoCaseHash; change the folding in both or in neither.
struct NoCaseEq {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const
    {
        // The sizes must be compared first: std::equal is given no end for b and would read past
        // it if b were shorter than a.
        return a.size() == b.size()
            && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
    }
};

using Index = std::unordered_map<std::string, const OptDef*, NoCaseHash, NoCaseEq>;

// Maps each option name to its row. The index is built on the first call, and the language
// guarantees that threads arriving together wait until that is finished. It is const from then on,
// so concurrent lookups need no lock.
const Index& TheIndex()
{
    static const Index index = [] {
        Index ix;
        // Saves rehashing while the index fills. It is a size hint and not a limit, so the table
        // may grow beyond it.
        ix.reserve(400);
        // The loop must take d by reference, because the index keeps the address of the table row;
        // a copy would leave a dangling pointer. A numbered row adds ten keys with the same
        // address. Should two names differ only in case, emplace keeps the first and the later row
        // cannot be found by that name.
        for (const OptDef& d : kOptions)
            for (std::string& n : OptDefNames(d))
                ix.emplace(std::move(n), &d);
        return ix;
    }();
    return index;
}

} // namespace

// A view of the table itself, in table order, valid for the whole run. A numbered row appears
// once, under its base name; use OptDefNames to get the names it stands for.
std::span<const OptDef> AllOptDefs()
{
    return kOptions;
}

// Gives the full option names a row covers: ten for a numbered row, otherwise just its own.
// TheIndex builds its keys from this, so the naming scheme used here is the one FindOptDef
// understands.
std::vector<std::string> OptDefNames(const OptDef& def)
{
    std::vector<std::string> names;
    // The base name of a numbered row is not among the results, so looking up plain "DocketHist"
    // finds nothing while "DocketHist00" does.
    if (def.flags & kOptNumbered) {
        for (int i = 0; i < 10; ++i) {
            // Two digits with a leading zero, then the terminating zero: i = 7 gives "07", so the
            // names run from "DocketHist00" to "DocketHist09".
            char digits[3] = {static_cast<char>('0' + i / 10), static_cast<char>('0' + i % 10), 0};
            // The base has to become a std::string before the digits are appended. The sum is a
            // new string and the row stays unchanged.
            names.push_back(std::string(def.name) + digits);
        }
    } else {
        names.emplace_back(def.name);
    }
    return names;
}

// Finds the row for a name in any ASCII case, or null for an unknown name, so check the result
// before use. The pointer leads into the constant table and must not be freed. For a numbered
// option the row is shared: "FFindHistDock03" returns the row whose name is "FFindHistDock".
const OptDef* FindOptDef(std::string_view name)
{
    const Index& ix = TheIndex();
    // Works on the string_view directly thanks to the is_transparent tags, so a lookup allocates
    // nothing.
    auto it = ix.find(name);
    return it == ix.end() ? nullptr : it->second;
}

// An unknown name counts as not secret. A new option whose value must stay out of logs therefore
// needs a row with Secret(), as FWebPassword and SecurPassRec have.
bool IsSecretOptName(std::string_view name)
{
    const OptDef* d = FindOptDef(name);
    // The null test has to come first, since FindOptDef returns null for names outside the table.
    return d && d->IsSecret();
}

// Turns a value into its text by a linear search, which is enough for these short lists. For the
// MinMode row, 1 gives "tray".
const char* OptValueTextOf(const OptDef& def, int32_t value)
{
    for (const OptValueText& t : def.texts)
        if (t.value == value)
            return t.text;
    // Reached when the value has no text, and also when the row has no texts at all, as with
    // PlayLevel. Callers must be ready for null.
    return nullptr;
}
