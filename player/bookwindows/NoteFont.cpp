#include "NoteFont.h"

#include "MainOpt.h"
#include "MainOptFolders.h"
#include "SymbolKeys.h"

#include <QFont>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

bool GetNoteQFont(CMainOpt& options, QFont* font)
{
    LOGFONT lf;
    if (!GetNoteFont(options, lf))
        return false;
    if (font)
        *font = QFontFromLogFont(lf);
    return true;
}

QFont QFontFromLogFont(const LOGFONT& lf)
{
    // Heights are pixels of the character cell at 96 dots an inch, as the options keep them.
    QFont font(QString::fromUtf8(lf.lfFaceName, int(strnlen(lf.lfFaceName, sizeof lf.lfFaceName))));
    if (lf.lfHeight != 0)
        font.setPointSizeF(std::abs(lf.lfHeight) * 72.0 / 96.0);
    if (lf.lfWeight > 0)
        font.setWeight(QFont::Weight(std::clamp(int(lf.lfWeight), 100, 900)));
    font.setItalic(lf.lfItalic != 0);
    return font;
}

void LogFontFromQFont(const QFont& font, LOGFONT* lf)
{
    const std::string face = font.family().toStdString();
    std::memset(lf->lfFaceName, 0, sizeof lf->lfFaceName);
    std::memcpy(lf->lfFaceName, face.data(), std::min(face.size(), sizeof lf->lfFaceName - 1));
    lf->lfHeight = -int32_t(std::lround(font.pointSizeF() * 96.0 / 72.0));
    lf->lfWeight = font.weight();
    lf->lfItalic = font.italic() ? 1 : 0;
    lf->lfUnderline = lf->lfStrikeOut = 0;
}

uint8_t NoteCharset(CMainOpt& options)
{
    // Fonts chosen here carry no script (their set reads 0, the Western one), so only a font
    // that names another set overrides the locale's.
    LOGFONT lf;
    if (GetNoteFont(options, lf) && lf.lfCharSet != kCharsetDefault && lf.lfCharSet != kCharsetAnsi)
        return lf.lfCharSet;
    return CharsetFromCodePage(UserCodePage());
}
