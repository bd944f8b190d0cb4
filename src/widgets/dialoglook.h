#pragma once

#include <QObject>
#include <QString>

class QWidget;

// The application's dark look for its dialogs and windows that have no look
// of their own (message boxes, file dialogs, the cropper, progress dialogs):
// dark grounds, light text, the accent colour on selections.
class DialogLook : public QObject
{
    Q_OBJECT

public:
    static QString styleSheet();
    // Gives the window that look (its children inherit it).
    static void apply(QWidget *window);
    // Gives that look to every dialog the application shows without a look
    // of its own: the file, colour and input dialogs of Qt among them.
    static void install(QObject *owner);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};
