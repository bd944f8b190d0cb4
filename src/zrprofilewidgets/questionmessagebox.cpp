/*
 * Forwards a question with its buttons to CustomMessageBox and returns the answer, so callers
 * depend on this one function instead of that class.
 */
#include "questionmessagebox.h"

#include "widgets/custommessagebox.h"

QMessageBox::StandardButton showQuestionMessageBox(QWidget *parent, const QString &title,
                                                   const QString &text,
                                                   QMessageBox::StandardButtons buttons,
                                                   QMessageBox::StandardButton defaultButton)
{
    return CustomMessageBox::showQuestionMessageBox(parent, title, text, buttons, defaultButton);
}
