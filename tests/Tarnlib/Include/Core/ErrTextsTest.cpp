/*
 * Checks how error codes of several families become readable text, and the dumps and descriptions
 * built around them. Most tests call a text function directly; KindText goes through
 * ErPr_SetErrDescr instead, which picks the family by a kind number. The language, the last server
 * response, the environment and g_MessErr are state shared between calls, so the order of steps
 * inside a test matters. Some expected strings are the C library's own English messages.
 */
#include "ErrDescr.h"
#include "ErrTexts.h"
#include "FileException.h"
#include "LogFont.h"
#include "MessError.h"
#include "StringTable.h"
#include "WaveFormatText.h"
#include "Win32Error.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The language is global and one test switches it to French, so it is set again before each test.
class ErrTexts : public ::testing::Test {
protected:
    void SetUp() override { SetStrLanguage(StrLanguage::English); }
};

// Returns the text a descriptor gets for a kind and code, and optionally the module named as its
// source. Codes such as 0x80072EE2 pass through int with their bits unchanged.
std::string KindText(uint32_t kind, uint32_t code, std::string* source = nullptr)
{
    ErPr_ERR_DESCR d;
    ErPr_SetErrDescr(&d, static_cast<int>(kind), static_cast<int>(code));
    if (source)
        *source = d.textSource;
    return d.sysText;
}

// An expected id of 0 means that the code has no string of its own and reads as the unknown error.
struct MmCase {
    uint32_t code;
    unsigned id;
    const char* text;
};

class MmErrTextTest : public ErrTexts, public ::testing::WithParamInterface<MmCase> { };

TEST_P(MmErrTextTest, CodeGivesIdAndText)
{
    EXPECT_EQ(GetParam().id, MmErrStrId(GetParam().code)) << GetParam().code;
    EXPECT_EQ(GetParam().text, MmErrText(GetParam().code)) << GetParam().code;
}

// Within a group of codes the id is the code plus a fixed offset: 1 gives 64545 and 165 gives
// 64709, both 64544 more. Groups with other offsets can land on the same string, as 48 and 64 do
// on 64592, and 528 and 1024 on 64736. Codes 15 and 66 have ids although their text is the unknown
// error.
INSTANTIATE_TEST_SUITE_P(Table, MmErrTextTest,
    ::testing::Values(MmCase {1, 64545, "Undefined external error."},
        MmCase {2, 64546, "Specified device identifier is out of range for your system."},
        MmCase {11, 64555, "One or more parameters are invalid."}, MmCase {15, 64559, "Unknown error."},
        MmCase {32, 64576, "This waveform-audio format is unsupported by your audio driver."},
        MmCase {35, 64579, "The device is synchronous but function was called without using the synchronous flag."},
        MmCase {48, 64592, "The header pointed has not been prepared."},
        MmCase {64, 64592, "The header pointed has not been prepared."}, MmCase {66, 64594, "Unknown error."},
        MmCase {70, 64598, "The application sent a message without a status byte to a stream handle."},
        MmCase {100, 0, "Unknown error."}, MmCase {165, 64709, "The specified joystick device identifier is invalid."},
        MmCase {167, 64711, "The specified joystick is not connected to the system."},
        MmCase {176, 64720, "The requested operation cannot be performed."}, MmCase {300, 0, "Unknown error."},
        MmCase {512, 64720, "The requested operation cannot be performed."},
        MmCase {515, 64723, "The user chose the Cancel button to close the dialog box."},
        MmCase {528, 64736, "The audio line reference is invalid."},
        MmCase {1024, 64736, "The audio line reference is invalid."},
        MmCase {1025, 64737, "The control reference is invalid."},
        MmCase {194, 64738, "The value reference is invalid."}, MmCase {2000, 0, "Unknown error."},
        // Near the top of the range the id must not wrap onto a known one.
        MmCase {0xFFFFFFFFu - 63712u + 64546u + 1u, 0, "Unknown error."}));

struct IcCase {
    int icErr;
    uint32_t sysCode;
};

class IcErrTextTest : public ErrTexts, public ::testing::WithParamInterface<IcCase> { };

// The text must be that of the mapped system code, so the two functions cannot drift apart.
TEST_P(IcErrTextTest, MapsToSystemCode)
{
    EXPECT_EQ(GetParam().sysCode, IcErrToSysCode(GetParam().icErr));
    EXPECT_EQ(SysErrText(GetParam().sysCode), IcErrText(GetParam().icErr));
}

// Codes 2, 3, 4, -9 and -300 pass through with their bits unchanged; the others are translated,
// such as -1 to 1764.
INSTANTIATE_TEST_SUITE_P(Map, IcErrTextTest,
    ::testing::Values(IcCase {1, 0x80040140u}, IcCase {2, 2}, IcCase {3, 3}, IcCase {4, 4},
        IcCase {-9, static_cast<uint32_t>(-9)}, IcCase {-1, 1764}, IcCase {-2, 10}, IcCase {-3, 14},
        IcCase {-4, 0x8001FFFFu}, IcCase {-5, 1004}, IcCase {-6, 87}, IcCase {-7, 9}, IcCase {-8, 6},
        IcCase {-10, 0x80004004u}, IcCase {-100, 1}, IcCase {-300, static_cast<uint32_t>(-300)}));

TEST_F(ErrTexts, SysErrTextOfZeroAndUnknownCodes)
{
    EXPECT_EQ("Unknown error.", SysErrText(0));
    EXPECT_EQ("Unknown error.", SysErrText(0x12345));
    EXPECT_EQ("No such file or directory", SysErrText(2));
    // The low 16 bits of 0x80070005 are 5, so it reads like the plain system code 5.
    EXPECT_EQ("Permission denied", SysErrText(0x80070005u));
    // The argument list ends with a null pointer.
    const char* args[] = {"tool.exe", nullptr};
    EXPECT_EQ("tool.exe is not a program this system can run.", SysErrText(193, args));
    // Without arguments the placeholder stays in the text as it is.
    EXPECT_EQ("%1 is not a program this system can run.", SysErrText(193));
    SetStrLanguage(StrLanguage::French);
    // The switch takes effect at the next call.
    EXPECT_EQ("Erreur inconnue.", SysErrText(0));
}

// A code that stands for an errno reads as the C library describes that errno; a code our
// layers also raise for conditions of their own has a description of its own, never the text
// of an errno it happens to be mapped from.
struct ErrnoCase {
    int err;
    bool errnoText;
};

class ErrnoCodeText : public ErrTexts, public ::testing::WithParamInterface<ErrnoCase> { };

// Turns an errno into a system code and reads that code's text, which must equal or differ from
// strerror as the row says.
TEST_P(ErrnoCodeText, TextFollowsTheCodesMeaning)
{
    const int err = GetParam().err;
    const uint32_t code = hvk::platform::Win32FromErrno(err);
    const std::string text = SysErrText(code);
    if (GetParam().errnoText)
        EXPECT_EQ(std::strerror(err), text) << code;
    else
        EXPECT_NE(std::strerror(err), text) << code;
    // Holds for both sorts of row: a code with a description of its own must really have one.
    EXPECT_NE("Unknown error.", text) << code;
    // A descriptor of kind 1 must give the same text as the direct call.
    EXPECT_EQ(text, KindText(1, code)) << code;
}

INSTANTIATE_TEST_SUITE_P(Codes, ErrnoCodeText,
    ::testing::Values(ErrnoCase {ENOENT, true}, ErrnoCase {EACCES, true}, ErrnoCase {ENOSPC, true},
        ErrnoCase {EEXIST, true}, ErrnoCase {EINVAL, true}, ErrnoCase {ECANCELED, true}, ErrnoCase {ENAMETOOLONG, true},
        ErrnoCase {EROFS, true}, ErrnoCase {ENOTDIR, false}, ErrnoCase {ETXTBSY, false}, ErrnoCase {EAGAIN, false},
        ErrnoCase {EIO, false}, ErrnoCase {EILSEQ, false}, ErrnoCase {EPERM, false}));

// Kind 1 tries a message text first, then a symbolic name, and at last prints the bare number in
// hex.
TEST_F(ErrTexts, KindOneLookupOrder)
{
    std::string source;
    // The low 16 bits, 0x2EE2, are 12002, the Internet code for a timeout.
    EXPECT_EQ("The server did not answer in time.", KindText(1, 0x80072EE2u, &source));
    EXPECT_EQ("WININET.DLL", source);
    EXPECT_EQ("AUDCLNT_E_DEVICE_INVALIDATED", KindText(1, 0x88890004u, &source));
    // A symbolic name comes without a source module.
    EXPECT_EQ("", source);
    EXPECT_EQ("SysErr.0x8889000D", KindText(1, 0x8889000Du));
    EXPECT_EQ("WMAAECMA_E_NO_ACTIVE_RENDER_STREAM", KindText(1, 0x87CC000Au));
    EXPECT_EQ("AUDCLNT_E_INVALID_DEVICE_PERIOD", KindText(1, 0x88890020u));
    EXPECT_EQ("SysErr.0x8889001A", SysCodeText(0x8889001Au));
    EXPECT_EQ("Permission denied", SysCodeText(5));
}

TEST_F(ErrTexts, OtherKinds)
{
    std::string source;
    // Kind 5 prints an unknown code as a signed decimal, while kind 2 below uses eight hex digits:
    // 1000 is 0x000003E8.
    EXPECT_EQ("VfwErr.-300", KindText(5, static_cast<uint32_t>(-300)));
    EXPECT_EQ("ICERR_BADIMAGESIZE", KindText(5, static_cast<uint32_t>(-201)));
    EXPECT_EQ("MmErr.0x000003E8", KindText(2, 1000));
    // This code yields just its name and no source, unlike code 3 below, which has a sentence from
    // the module.
    EXPECT_EQ("JOYERR_NOCANDO", KindText(2, 166, &source));
    EXPECT_EQ("", source);
    EXPECT_EQ("ACMERR_BUSY", KindText(2, 513));
    EXPECT_EQ("The driver is not enabled.", KindText(2, 3, &source));
    EXPECT_EQ("Winmm.dll", source);
    EXPECT_EQ(std::strerror(ENOENT), KindText(4, ENOENT));
    // Kind 0 gives no text, whatever the code.
    EXPECT_EQ("", KindText(0, 5));
    // Kinds 6 and 7 are given negated errno values. The wording is left open, and only an empty
    // text fails.
    EXPECT_FALSE(KindText(6, static_cast<uint32_t>(-EAGAIN)).empty());
    EXPECT_FALSE(KindText(7, static_cast<uint32_t>(-EPIPE)).empty());
}

TEST_F(ErrTexts, DescriptionFieldsAreCutAndFileNamePointsIntoTheCopy)
{
    const std::string longArg(400, 'a');
    ErPr_ERR_DESCR d;
    ErPr_SetErrDescr(&d, 1, -5, "Fn", longArg.c_str(), "C:\\src\\dir\\Mod.cpp", 12, 1, "x", 2, nullptr, 3, "z");
    // The argument had 400 characters; 255 are kept, which leaves room for the terminator.
    EXPECT_EQ(255u, std::strlen(d.argument));
    // -5 is shown by its 32-bit pattern.
    EXPECT_STREQ("0xFFFFFFFB", d.codeText);
    EXPECT_STREQ("Mod.cpp", d.fileName);
    EXPECT_EQ(2, d.extra[1].value);
    // A null extra text is stored as an empty one.
    EXPECT_STREQ("", d.extra[1].text);
    // fileName points into the object's own sourceFile, so copying has to move the pointer to the
    // new buffer. A plain member copy would leave it pointing into d.
    ErPr_ERR_DESCR copy = d;
    EXPECT_STREQ("Mod.cpp", copy.fileName);
    EXPECT_TRUE(copy.fileName >= copy.sourceFile && copy.fileName < copy.sourceFile + 256);
    copy.Clear();
    // Both sides are addresses: after Clear the name starts at the beginning of the emptied
    // buffer.
    EXPECT_EQ(copy.sourceFile, copy.fileName);
    EXPECT_STREQ("z", copy.extra[2].text) << "clearing keeps the extra texts";
    EXPECT_EQ(0, copy.extra[2].value);

    ErPr_SetErrDescr(&d, 1, 7, nullptr, nullptr, "TrailingSlash\\", 1);
    // Cutting after a final backslash would leave an empty name, so the whole path is kept.
    EXPECT_STREQ("TrailingSlash\\", d.fileName);
    ErPr_SetErrDescr(&d, 1, 7, nullptr, nullptr, "C:\\src\\gen\\", 1);
    EXPECT_STREQ("C:\\src\\gen\\", d.fileName) << "nothing follows the last backslash";
    const char* plain = "Mod.cpp";
    // Compares addresses, not characters: without a backslash the very same pointer comes back.
    EXPECT_EQ(plain, ErPr_FileNamePart(plain));
    EXPECT_EQ(nullptr, ErPr_FileNamePart(nullptr));
    // A null descriptor has to be ignored, so reaching the end of the test is the check.
    ErPr_SetErrDescr(nullptr, 1, 7);
}

TEST_F(ErrTexts, InetAndAmTexts)
{
    EXPECT_EQ("The server did not answer in time.", InetErrText(12002));
    EXPECT_EQ("Unknown error.", InetErrText(12199));
    // The server's response is kept between calls and used as the text of 12003, with a full stop
    // added.
    InetSetLastResponseInfo("550 No such file");
    EXPECT_EQ("550 No such file.", InetErrText(12003));
    InetSetLastResponseInfo("");
    // With an empty response, 12003 falls back to the unknown error.
    EXPECT_EQ("Unknown error.", InetErrText(12003));
    // The layer could not get the server's response at all: the reason follows as a note.
    InetSetLastResponseError(0x2EF3);
    EXPECT_EQ("Unknown error.\r\n\r\nUnable to get Internet error. Error: 0x2EF3", InetErrText(12003));
    InetSetLastResponseInfo("550 No such file");
    EXPECT_EQ("550 No such file.", InetErrText(12003)) << "a new response replaces the failure";
    EXPECT_EQ("Unknown Error: 0x80040217", AmErrText(0x80040217u));
}

TEST_F(ErrTexts, Dumps)
{
    EXPECT_EQ("[x]\r\n", BracketLine("x"));
    EXPECT_EQ("[]\r\n", BracketLine(nullptr));
    EXPECT_EQ("[NULL]\r\n", BinToHexText(nullptr, 4));
    // A length of 0 gives the same mark as a null pointer.
    EXPECT_EQ("[NULL]\r\n", BinToHexText("a", 0));
    // After the offset and the hex digits, 41 spaces fill the line so that the readable column
    // starts at character 51 even for two bytes.
    EXPECT_EQ("0000: 6162" + std::string(41, ' ') + "ab\r\n", BinToHexText("ab", 2));
    EXPECT_EQ("HKEY: HKLM\r\n", HKeyText(0x80000002u));
    EXPECT_EQ("HKEY: 0x00001234\r\n", HKeyText(0x1234));
    EXPECT_EQ("[NULL]\r\n", FileExcText(nullptr));

    LOGFONT f;
    f.lfHeight = -12;
    f.lfWeight = 700;
    // Six bytes are the five letters and the terminator.
    std::memcpy(f.lfFaceName, "Arial", 6);
    // With 1 as the second argument the text ends in a space; with 0, as below, it ends in a line
    // break.
    EXPECT_EQ("Height=-12 Width=0 Escapement=0 Orientation=0 Weight=700 Italic=0 Underline=0 "
              "StrikeOut=0 CharSet=0 OutPrecision=0 ClipPrecision=0 Quality=0 PitchAndFamily=0 "
              "FaceName=[Arial] ",
        LogFontText(&f, 1));
    EXPECT_EQ("LOGFONT = NULL\r\n", LogFontText(nullptr, 0));
    // Fills the name with no terminator at all. Reading must stop after the 32 characters of the
    // array.
    std::memset(f.lfFaceName, 'A', sizeof f.lfFaceName);
    EXPECT_NE(std::string::npos, LogFontText(&f, 0).find("FaceName=[" + std::string(32, 'A') + "]\r\n"));
}

// Lays out a wave format header byte by byte, so no struct padding gets in: 2+2+4+4+2+2+2 makes 18
// bytes. cbSize is only what the header claims and extraBytes what really follows, so a test can
// let them disagree.
std::vector<uint8_t> PackedWfx(uint16_t tag, uint16_t ch, uint32_t rate, uint32_t byteRate, uint16_t align,
    uint16_t bits, uint16_t cbSize, size_t extraBytes)
{
    std::vector<uint8_t> b;
    // Low byte first, and p32 builds on this with the low half first.
    auto p16 = [&](uint16_t v) {
        b.push_back(v & 0xFF);
        b.push_back(v >> 8);
    };
    auto p32 = [&](uint32_t v) {
        p16(v & 0xFFFF);
        p16(v >> 16);
    };
    p16(tag);
    p16(ch);
    p32(rate);
    p32(byteRate);
    p16(align);
    p16(bits);
    p16(cbSize);
    b.resize(b.size() + extraBytes, 0xAB);
    return b;
}

TEST_F(ErrTexts, WfmtTextOfPcmDumpsEighteenBytesOnly)
{
    // 40 bytes in all, 18 of header and 22 extra. For PCM the extra bytes are left out of the
    // dump.
    const auto pcm = PackedWfx(1, 2, 44100, 176400, 4, 16, 22, 22);
    const std::string t = CMessError::WfmtText(pcm.data(), pcm.size());
    EXPECT_EQ(0u, t.find("WFMT: [PCM][44100 Hz, 16 Bit, Stereo]\r\n"));
    // The dump starts right after the first line break.
    EXPECT_EQ(t.substr(t.find("\r\n") + 2), BinToHexText(pcm.data(), 18));
    EXPECT_EQ("WFMT: []\r\n", CMessError::WfmtText(nullptr, 0));

    const auto adpcm = PackedWfx(2, 1, 8000, 4096, 256, 4, 32, 32);
    const std::string a = CMessError::WfmtText(adpcm.data(), adpcm.size());
    // 4096 bytes a second are 32768 bits, shown rounded as 33 kBit/s.
    EXPECT_EQ(0u, a.find("WFMT: [Microsoft ADPCM][33 kBit/s, 8000 Hz, 4 Bit, Mono]\r\n"));
    // Other formats include the extra bytes: 18 + 32 = 50.
    EXPECT_EQ(a.substr(a.find("\r\n") + 2), BinToHexText(adpcm.data(), 50));

    // A claimed extra size beyond the bytes given is never read.
    const auto cut = PackedWfx(0x55, 1, 8000, 1000, 1, 0, 500, 4);
    // The header claims 500 extra bytes but only 4 follow, so the dump ends at 18 + 4 = 22. No
    // format details are found, and their brackets stay empty.
    const std::string c = CMessError::WfmtText(cut.data(), cut.size());
    EXPECT_EQ(0u, c.find("WFMT: [MPEG Layer-3][]\r\n"));
    EXPECT_EQ(c.substr(c.find("\r\n") + 2), BinToHexText(cut.data(), 22));
}

TEST_F(ErrTexts, FormatTagNames)
{
    // Starts with old text to show that a failed lookup empties the output. Zero means success, as
    // in the calls below.
    std::string name = "stale";
    EXPECT_NE(0u, FormatTagName(nullptr, 0, name));
    EXPECT_EQ("", name);
    const auto speex = PackedWfx(0xA109, 1, 16000, 2000, 1, 0, 0, 0);
    EXPECT_EQ(0u, FormatTagName(speex.data(), speex.size(), name));
    EXPECT_EQ("SPEEX", name);
    const auto unknown = PackedWfx(0x7777, 1, 16000, 2000, 1, 0, 0, 0);
    EXPECT_NE(0u, FormatTagName(unknown.data(), unknown.size(), name));
    EXPECT_EQ("", name);
    std::string details = "stale";
    EXPECT_NE(0u, FormatDetailsText(unknown.data(), unknown.size(), details));
    EXPECT_EQ("", details);
}

TEST_F(ErrTexts, ExpandEnvText)
{
    setenv("HVK_CORE_TEST_DIR", "/srv/rec", 1);
    unsetenv("HVK_CORE_TEST_UNSET");
    std::string out;
    EXPECT_TRUE(ExpandEnvText("%HVK_CORE_TEST_DIR%/a.hvk", out));
    EXPECT_EQ("/srv/rec/a.hvk", out);
    EXPECT_TRUE(ExpandEnvText("%HVK_CORE_TEST_UNSET%/%HVK_CORE_TEST_DIR%", out));
    // An unknown variable stays as written, percent signs included, and the one after it is still
    // expanded.
    EXPECT_EQ("%HVK_CORE_TEST_UNSET%//srv/rec", out);
    EXPECT_TRUE(ExpandEnvText("100% sure", out));
    // A single percent sign opens no variable and is kept.
    EXPECT_EQ("100% sure", out);
    // A null input counts as an empty text, not as a failure.
    EXPECT_TRUE(ExpandEnvText(nullptr, out));
    EXPECT_EQ("", out);

    // Used twice this makes 40000 characters, more than the expansion accepts.
    setenv("HVK_CORE_TEST_BIG", std::string(20000, 'b').c_str(), 1);
    CMessError err;
    EXPECT_FALSE(ExpandEnvText("%HVK_CORE_TEST_BIG%%HVK_CORE_TEST_BIG%", out, &err));
    // On failure the output is emptied and holds no partial result.
    EXPECT_EQ("", out);
    EXPECT_EQ("JYGOPJ3GAI1H3R9", err.GetPoint());
    EXPECT_EQ(122u, err.GetCode());
    EXPECT_FALSE(ExpandEnvText("%HVK_CORE_TEST_BIG%%HVK_CORE_TEST_BIG%", out));
    EXPECT_FALSE(g_MessErr.IsError()) << "without an object the failure stays private";
}

TEST_F(ErrTexts, ExceptionMessages)
{
    EXPECT_EQ("", ExcMessageText(nullptr));
    CFileException fe(CFileException::fileNotFound, 2, "a.hvk");
    EXPECT_EQ("There is no file a.hvk.", ExcMessageText(&fe));
    // An exception with no message of its own still gives a readable text.
    CException plain;
    EXPECT_EQ("Unknown error.", ExcMessageText(&plain));
    // Standard exceptions go through the same function and give their what() text.
    std::runtime_error re("boom");
    EXPECT_EQ("boom", ExcMessageText(&re));
    EXPECT_EQ(CFileException::sharingViolation, CFileException::OsErrorToCause(32));
}

// Each cause has its own sentence naming the file; a file without a name still reads as a
// sentence.
TEST_F(ErrTexts, FileExceptionSentences)
{
    // One row gives a cause, a file name and the full sentence expected from them.
    struct Case {
        int cause;
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {CFileException::none, "a.hvk", "The file operation succeeded."},
        {CFileException::fileNotFound, "a.hvk", "There is no file a.hvk."},
        {CFileException::badPath, "/x/a.hvk", "The path /x/a.hvk names a folder that does not exist or is not valid."},
        {CFileException::tooManyOpenFiles, "a.hvk", "The program already has as many files open as the system allows."},
        {CFileException::accessDenied, "a.hvk", "Permission to use a.hvk was refused."},
        {CFileException::invalidFile, "a.hvk", "The file a.hvk is not open."},
        {CFileException::removeCurrentDir, "/x", "The folder /x is the current folder and cannot be removed."},
        {CFileException::directoryFull, "a.hvk", "The folder has no room for another entry, so a.hvk was not made."},
        {CFileException::badSeek, "a.hvk", "The position in a.hvk could not be changed."},
        {CFileException::hardIO, "a.hvk", "The device holding a.hvk failed to read or write."},
        {CFileException::sharingViolation, "a.hvk", "The file a.hvk is in use by another program."},
        {CFileException::lockViolation, "a.hvk", "Part of the file a.hvk is locked by another program."},
        {CFileException::diskFull, "a.hvk", "The disk has no space left for a.hvk."},
        {CFileException::endOfFile, "a.hvk", "The end of a.hvk came before the data that was to be read."},
        {CFileException::genericException, "a.hvk", "Using a.hvk failed for an unknown reason."},
        {CFileException::fileNotFound, "", "There is no file (no name)."},
    };
    for (const Case& c : cases) {
        // The system error is 0 in every row, so the sentence depends on the cause and the name
        // alone.
        const CFileException fe(c.cause, 0, c.name);
        std::string text;
        EXPECT_TRUE(fe.GetErrorMessage(text));
        // The cause is printed to tell which row failed; fileNotFound appears twice, the second
        // time with an empty name.
        EXPECT_EQ(text, c.text) << c.cause;
    }
}

} // namespace
