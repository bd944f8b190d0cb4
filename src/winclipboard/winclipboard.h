#pragma once

#include <QList>
#include <QString>

// The system clipboard's text and the key lists that copy and paste it.
// GUI thread only.
class WinClipboard
{
public:
    // The object name of the mime data of a copied key action.
    static constexpr const char *CopyActionName = "zrCopyAction";

    WinClipboard();

    void copy(const QString &text);
    QString paste() const;
    QList<QString> getCopyCommand() const;
    QList<QString> getPasteCommand() const;

    // Empties the clipboard when it holds a copied key action, and only then.
    static void clearClipboard();

private:
    QList<QString> m_copyCommand;
    QList<QString> m_pasteCommand;
};
