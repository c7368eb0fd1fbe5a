/*
 * Builds the framed text; each rule brings its own line breaks, so the text needs none.
 */
#include "ClipText.h"

#include <QClipboard>
#include <QGuiApplication>

QString FramedCopy(const QString& text)
{
    const QString rule = "\n" + QString(30, '-') + "\n";
    return rule + text + rule;
}

void CopyFramed(const QString& text)
{
    if (QClipboard* clip = QGuiApplication::clipboard())
        clip->setText(FramedCopy(text));
}
