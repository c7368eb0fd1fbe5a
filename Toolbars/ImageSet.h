// The program's own toolbar and menu pictures: one SVG per toolbar command and per icon,
// rendered at the size a DPI level asks for. Strips (one picture per toolbar item side by
// side) are built from them; disabled pictures come from the icon's disabled mode.
#pragma once
#include <QIcon>
#include <QImage>
#include <QString>

// Resource path of the picture of a command or icon id; empty when there is none.
QString ImageFileOf(int id);
// The picture at edge x edge pixels; null when the id has none.
QImage RenderImage(int id, int edge);
QIcon ImageIcon(int id, int edge);
// Makes this set the source of the toolkit's icons by resource id (LoadIconSmall and kin).
void InstallImageSetIcons();
// Every id with a picture, in table order.
std::vector<int> ImageIds();

// The strip of a toolbar resource: one picture per item, edge pixels high.
QImage BuildStrip(int resourceId, int edge, bool disabled = false);
// The strip of a strip id of the image schemes (normal or disabled); null for unknown ids.
QImage BuildStripOfId(int stripId);
// The picture of a toolbar resource's image index.
QIcon StripImage(int resourceId, int imageIndex, int edge);
