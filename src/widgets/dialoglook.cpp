/*
 * Styles dialogs through an event filter on the application object. install() creates the filter,
 * which watches for Show events and passes a dialog that has no style sheet to apply(). The sheet
 * set there also marks the dialog as done, so showing it again changes nothing. Windows that are
 * not a QDialog are not picked up by the filter and get the look only through a direct apply().
 */
#include "dialoglook.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>

QString DialogLook::styleSheet()
{
    // The order of the rules matters: a label matches both the QWidget and the QLabel rule, the
    // two weigh the same, and the later one wins, which keeps labels transparent.
    return QStringLiteral(
        "QDialog, QWidget { background-color: rgb(45, 45, 45); color: rgb(230, 230, 230); }"
        "QLabel { background-color: transparent; color: rgb(230, 230, 230); border: none; }"
        "QLineEdit, QAbstractItemView, QComboBox, QSpinBox, QTextEdit, QPlainTextEdit {"
        " background-color: rgb(35, 35, 35); color: rgb(230, 230, 230);"
        " border: 1px solid rgb(85, 85, 85); selection-background-color: rgb(0, 120, 255);"
        " selection-color: rgb(255, 255, 255); }"
        "QHeaderView::section { background-color: rgb(55, 55, 55); color: rgb(230, 230, 230);"
        " border: none; padding: 3px; }"
        "QPushButton { color: rgb(255, 255, 255); background-color: rgb(71, 71, 71);"
        " border: 1px solid rgb(100, 100, 100); border-radius: 4px; padding: 4px 12px; }"
        "QPushButton:hover { background-color: rgb(85, 85, 85); }"
        "QPushButton:pressed { background-color: rgb(40, 40, 40); }"
        "QPushButton:default { border-color: rgb(0, 120, 255); }"
        "QPushButton:focus { outline: none; }"
        "QToolButton { background-color: transparent; border: none; }"
        "QToolButton:hover { background-color: rgb(71, 71, 71); }"
        "QProgressBar { background-color: rgb(35, 35, 35); color: rgb(230, 230, 230);"
        " border: 1px solid rgb(85, 85, 85); text-align: center; }"
        "QProgressBar::chunk { background-color: rgb(0, 120, 255); }"
        "QCheckBox, QRadioButton { background-color: transparent; color: rgb(230, 230, 230); }");
}

void DialogLook::apply(QWidget *window)
{
    if (window)
        window->setStyleSheet(styleSheet());
}

void DialogLook::install(QObject *owner)
{
    // The owner is the filter's parent, so the look stops being handed out when the owner is
    // destroyed.
    qApp->installEventFilter(new DialogLook(owner));
}

bool DialogLook::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show) {
        auto *dialog = qobject_cast<QDialog *>(watched);
        // A dialog with a style sheet of its own keeps it.
        if (dialog && dialog->isWindow() && dialog->styleSheet().isEmpty())
            apply(dialog);
    }
    return QObject::eventFilter(watched, event);
}
