/*
 * Turns command and icon ids into pictures. An id is looked up in kFiles, which names an SVG in
 * the compiled resources, and RenderImage draws that file into a square transparent image. The
 * icon functions wrap its result, and BuildStrip lays such icons side by side in the item order of
 * a toolbar resource. BuildStripOfId first translates a strip id into resource, size and state. No
 * picture is cached, so each request renders afresh, and an id without a picture gives a null
 * image or an empty icon.
 */
#include "ImageSet.h"

#include "CommandIds.h"
#include "DpiInfo.h"
#include "ToolBarResources.h"

#include <QPainter>
#include <QSvgRenderer>
#include <vector>

// Stands outside the unnamed namespace because Q_INIT_RESOURCE declares a function that must be
// found at global scope. The static local makes the registration run once, however often pictures
// are asked for.
static void InitImageResources()
{
    // The pictures are compiled into this static library; its resources need registering.
    static const bool once = [] {
        Q_INIT_RESOURCE(ToolbarImages);
        return true;
    }();
    (void)once;
}

namespace {

// One id and the base name of its SVG. Several ids may share a file, as 337 and Cmd::kVideo both
// do with "video".
struct ImageFile {
    int id;
    const char* file;
};

// Commands of toolbars 237, 230 and 272, then the icons the frames and schemes name.
constexpr ImageFile kFiles[] = {
    {Cmd::kOpen, "open"},
    {Cmd::kOpenUrl, "open-url"},
    {Cmd::kClose, "close"},
    {Cmd::kExport, "export"},
    {Cmd::kExportCd, "export-cd"},
    {Cmd::kExportPdf, "export-pdf"},
    {Cmd::kExportDvd, "export-dvd"},
    {Cmd::kSign, "sign"},
    {Cmd::kVerify, "verify"},
    {Cmd::kAPauseUse, "auto-pause"},
    {Cmd::kJump, "jump-time"},
    {Cmd::kNotesPane, "notes"},
    {Cmd::kBookPane, "bookmarks"},
    {Cmd::kVideo, "video"},
    {Cmd::kThinView, "thin-view"},
    {Cmd::kOptions, "options"},
    {Cmd::kInsertSymbol, "symbol"},
    {Cmd::kFindFiles, "find-files"},
    {Cmd::kFindVqs, "find-vqs"},
    {Cmd::kSndImgPane, "sound-image"},
    {419, "sound-image"},
    // The sound image view's zoom bar.
    {Cmd::kSndImgCurPos, "sndimg-current"},
    {Cmd::kZoomTimeDefault, "zoom-time-default"},
    {Cmd::kZoomTimeIn, "zoom-time-in"},
    {Cmd::kZoomTimeOut, "zoom-time-out"},
    {Cmd::kZoomTimeFull, "zoom-time-full"},
    {Cmd::kZoomLevelIn, "zoom-level-in"},
    {Cmd::kZoomLevelOut, "zoom-level-out"},
    {Cmd::kZoomLevelFull, "zoom-level-full"},
    {Cmd::kHelpTopics, "help"},
    {Cmd::kNewBookmark, "new-bookmark"},
    {Cmd::kNewDocket, "new-docket"},
    {Cmd::kAttach, "attach"},
    {Cmd::kSealBegin, "seal-begin"},
    {Cmd::kSealEnd, "seal-end"},
    {Cmd::kBookExtra, "bookmark-extra"},
    {Cmd::kBookDelete, "delete"},
    {Cmd::kBookReposition, "reposition"},
    {Cmd::kHighlight, "highlight"},
    {Cmd::kGoPrevious, "go-previous"},
    {Cmd::kGoCurrent, "go-current"},
    {Cmd::kGoNext, "go-next"},
    {Cmd::kAutoScroll, "auto-scroll"},
    {Cmd::kFindInNotes, "find"},
    {Cmd::kPrintTxt, "print"},
    {Cmd::kExpTxt, "export-text"},
    {Cmd::kCopyTxt, "copy-clipboard"},
    {Cmd::kMenuPopup, "menu-button"},
    {330, "program"},
    {398, "play-marker"},
    {379, "play"},
    {368, "speed-up"},
    {367, "speed-down"},
    {362, "pause"},
    {365, "stop"},
    {375, "go-home"},
    {371, "go-left"},
    {373, "go-right"},
    {377, "go-end"},
    {394, "video-shown"},
    {337, "video"},
    {392, "color-frame"},
    {393, "color-template"},
    {389, "pause-play-length"},
    {390, "pause-size"},
    {391, "pause-step-back"},
    {380, "play-disabled"},
    {381, "browse"},
    {382, "browse-disabled"},
    {387, "restore-defaults"},
    {388, "at-defaults"},
    {359, "symbol"},
    {334, "notes"},
    // The kinds of the bookmark list, in the order of its icon index.
    {336, "book-plain"},
    {335, "book-event"},
    {340, "book-docket"},
    {343, "book-seal-begin"},
    {342, "book-seal-end"},
    {348, "book-muted"},
    {349, "book-unmuted"},
    {350, "book-attach"},
    {351, "book-attach-sealed"},
    {353, "book-motion-none"},
    {354, "book-motion"},
    {355, "book-redact-begin"},
    {356, "book-redact-end"},
    {344, "book-cad"},
    {385, "book-restrict"},
    {409, "book-flag2"},
    {410, "book-flag3"},
};

// What a strip id stands for: the toolbar resource that gives the items, the edge of a cell in
// pixels, and whether the pictures are the disabled ones. Strip 235, for example, is resource 230
// at 24 pixels, disabled.
struct StripId {
    int stripId, resourceId, edge;
    bool disabled;
};
constexpr StripId kStrips[] = {
    {231, 230, 16, false},
    {232, 230, 24, false},
    {233, 230, 32, false},
    {234, 230, 16, true},
    {235, 230, 24, true},
    {236, 230, 32, true},
    {238, 237, 16, false},
    {239, 237, 24, false},
    {240, 237, 32, false},
    {241, 237, 16, true},
    {242, 237, 24, true},
    {243, 237, 32, true},
    {273, 272, 16, false},
    {274, 272, 24, false},
    {275, 272, 32, false},
};

} // namespace

// Only builds the path and does not register the resources; RenderImage sees to that. Id 330 gives
// ":/toolbars/images/program.svg".
QString ImageFileOf(int id)
{
    for (const ImageFile& f : kFiles)
        if (f.id == id)
            return QStringLiteral(":/toolbars/images/%1.svg").arg(QLatin1String(f.file));
    return {};
}

std::vector<int> ImageIds()
{
    std::vector<int> ids;
    for (const ImageFile& f : kFiles)
        ids.push_back(f.id);
    return ids;
}

QImage RenderImage(int id, int edge)
{
    // Must come before the renderer opens the file, or the path would not be found in the static
    // library's resources.
    InitImageResources();
    const QString file = ImageFileOf(id);
    if (file.isEmpty() || edge <= 0)
        return {};
    QSvgRenderer svg(file);
    if (!svg.isValid())
        return {};
    QImage img(edge, edge, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so without this the parts the SVG leaves open would show
    // garbage.
    img.fill(Qt::transparent);
    QPainter p(&img);
    svg.render(&p);
    return img;
}

// The icon holds one pixmap of the given size; the null test keeps a missing picture an empty
// icon, so callers can use isNull().
QIcon ImageIcon(int id, int edge)
{
    const QImage img = RenderImage(id, edge);
    return img.isNull() ? QIcon() : QIcon(QPixmap::fromImage(img));
}

void InstallImageSetIcons()
{
    // The provider captures nothing and renders at the time of each request, so it can outlive the
    // caller.
    SetIconResourceProvider([](int id) {
        QIcon icon;
        // With four sizes in one icon, QIcon can pick a close match for the size drawn instead of
        // scaling a single picture.
        for (int edge : {16, 24, 32, 48})
            icon.addPixmap(QPixmap::fromImage(RenderImage(id, edge)));
        // An id that cannot be rendered at 16 pixels has no picture at any size, so it is answered
        // with an empty icon.
        return RenderImage(id, 16).isNull() ? QIcon() : icon;
    });
}

QImage BuildStrip(int resourceId, int edge, bool disabled)
{
    const std::span<const int> items = ToolBarResourceItems(resourceId);
    if (items.empty())
        return {};
    // Five items at edge 24 make a strip of 120 x 24 pixels, with item i starting at x = i * 24.
    QImage strip(edge * static_cast<int>(items.size()), edge, QImage::Format_ARGB32);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    for (size_t i = 0; i < items.size(); ++i) {
        const QIcon icon = ImageIcon(items[i], edge);
        // An item without a picture yields a null pixmap and its cell stays transparent, so the
        // later items keep their index.
        const QPixmap pm = icon.pixmap(edge, edge, disabled ? QIcon::Disabled : QIcon::Normal);
        p.drawPixmap(static_cast<int>(i) * edge, 0, pm);
    }
    return strip;
}

QImage BuildStripOfId(int stripId)
{
    for (const StripId& s : kStrips)
        if (s.stripId == stripId)
            return BuildStrip(s.resourceId, s.edge, s.disabled);
    return {};
}

// The index is the item's place in the resource, the same as its cell in BuildStrip, but only this
// one picture is rendered.
QIcon StripImage(int resourceId, int imageIndex, int edge)
{
    const std::span<const int> items = ToolBarResourceItems(resourceId);
    if (imageIndex < 0 || static_cast<size_t>(imageIndex) >= items.size())
        return {};
    return ImageIcon(items[imageIndex], edge);
}
