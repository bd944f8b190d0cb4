#pragma once

#include <QTextEdit>

// A path field that takes files dropped on it: a file manager's drop
// ("text/uri-list", percent-encoded, any characters) or a text that is one
// "file:///" address. A dropped path that names an existing file or folder
// replaces the field's text (the canonical path for executables, shortcuts and
// links); anything else, plain text included, is refused and changes nothing,
// and the field's own text dragged onto itself is refused too.
class ZRDropTextEdit : public QTextEdit
{
    Q_OBJECT

public:
    explicit ZRDropTextEdit(QWidget *parent = nullptr);

    // The path a drop would put into the field; empty when it is refused.
    static QString acceptedDropPath(const QMimeData *mime);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};
