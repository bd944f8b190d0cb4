/*
 * Lets a drag hover over the field whatever it carries and decides only at the drop, where
 * acceptedDropPath turns the data into a path or refuses it. Drags that start in the field itself
 * are ignored at each stage.
 */
#include "zrdroptextedit.h"

#include "zractioncanvas/zractioncanvaslabel.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>

ZRDropTextEdit::ZRDropTextEdit(QWidget *parent) : QTextEdit(parent)
{
    setAcceptDrops(true);
}

QString ZRDropTextEdit::acceptedDropPath(const QMimeData *mime)
{
    const QString path = ZRActionCanvasLabel::droppedFilePath(mime);
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    // A link whose target is gone does not exist for QFileInfo, yet passes here as a link; its
    // canonical path is then empty, so it is refused after all.
    if (!info.exists() && !info.isSymLink())
        return {};
    if (info.isExecutable() || info.isShortcut() || info.isSymLink()) {
        const QString canonical = info.canonicalFilePath();
        return canonical.isEmpty() ? QString() : canonical;
    }
    return path;
}

void ZRDropTextEdit::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->source() == this) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void ZRDropTextEdit::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->source() == this) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void ZRDropTextEdit::dropEvent(QDropEvent *event)
{
    if (event->source() == this) {
        event->ignore();
        return;
    }
    const QString path = acceptedDropPath(event->mimeData());
    if (path.isEmpty()) {
        qInfo() << "Drop refused: no existing file or folder";
        event->ignore();
        return;
    }
    setPlainText(path);
    event->acceptProposedAction();
}
