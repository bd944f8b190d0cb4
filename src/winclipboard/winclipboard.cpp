/*
 * Puts text on the system clipboard and reads it back, and hands out the key lists for copy and
 * paste.
 */
#include "winclipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

WinClipboard::WinClipboard()
    : m_copyCommand{QString::fromUtf8("⌘"), QStringLiteral("C")}, m_pasteCommand{
                                                                      QString::fromUtf8("⌘"),
                                                                      QStringLiteral("V")}
{}

void WinClipboard::copy(const QString &text)
{
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

QString WinClipboard::paste() const
{
    return QGuiApplication::clipboard()->text(QClipboard::Clipboard);
}

QList<QString> WinClipboard::getCopyCommand() const
{
    return m_copyCommand;
}

QList<QString> WinClipboard::getPasteCommand() const
{
    return m_pasteCommand;
}

void WinClipboard::clearClipboard()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    const QMimeData *data = clipboard->mimeData(QClipboard::Clipboard);
    // The name marks a copied key action. Text set by copy() replaces the mime data and carries no
    // such name, so it stays on the clipboard. The null check covers a clipboard that offers no
    // data.
    if (data && data->objectName() == QLatin1String(CopyActionName))
        clipboard->clear(QClipboard::Clipboard);
}
