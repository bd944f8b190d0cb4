#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

// Asks a question in the application's message box (the question icon) and
// returns the button the user clicked: NoButton when the box was closed
// without one, Cancel when it could not be run.
QMessageBox::StandardButton showQuestionMessageBox(
    QWidget *parent, const QString &title, const QString &text,
    QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
