/*
 * Filters what reaches a text edit so that it holds hexadecimal digits and blanks. Typed keys go
 * through keyPressEvent, which hands editing keys to QTextEdit, checks the rest one character at a
 * time and adds the blank between pairs. Pasted and dropped text goes through the mime data
 * overrides, which accept or refuse it as a whole and add no blanks. Both routes end in the same
 * error box.
 */
#include "zrtextedit.h"

#include "custommessagebox.h"
#include "language/languageutilities.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QRegularExpression>

namespace {

bool isPassedToBase(int key)
{
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backspace:
    case Qt::Key_Insert:
    case Qt::Key_Delete:
    case Qt::Key_Pause:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Menu:
        return true;
    default:
        return false;
    }
}

// Keys that produce no text, such as F5, give an empty string and fail on the size check, as does
// input of several characters at once.
bool isHexDigit(const QString &text)
{
    if (text.size() != 1)
        return false;
    const QChar c = text.at(0);
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

} // namespace

ZRTextEdit::ZRTextEdit(QWidget *parent) : QTextEdit(parent) {}

ZRTextEdit::~ZRTextEdit() = default;

void ZRTextEdit::setTextFormatting(TextFormatting formatting)
{
    m_textFormatting = formatting;
}

void ZRTextEdit::keyPressEvent(QKeyEvent *event)
{
    if (isPassedToBase(event->key())) {
        QTextEdit::keyPressEvent(event);
        return;
    }
    if (event->modifiers() == Qt::ControlModifier &&
        (event->key() == Qt::Key_A || event->key() == Qt::Key_C)) {
        QTextEdit::keyPressEvent(event);
        return;
    }
    // Left unaccepted, so this shortcut inserts nothing and shows no error box.
    if (event->modifiers() == Qt::ControlModifier && event->key() == Qt::Key_V) {
        event->ignore();
        return;
    }
    const QString text = event->text();
    if (!isHexDigit(text)) {
        event->ignore();
        showFormatError();
        return;
    }
    const QString all = toPlainText();
    const int n = int(all.size());
    // The blank goes in before the digit that starts a new pair. With "01" n is 2, so typing 0
    // gives "01 0". There n is 4 and the character at 2 is a blank, so the next digit completes
    // the pair.
    if (n == 2 || (n >= 3 && all.at(n - 2) != QLatin1Char(' ')))
        insertPlainText(QStringLiteral(" "));
    insertPlainText(text);
    event->accept();
}

// Empty text passes, because the pattern accepts zero characters.
bool ZRTextEdit::isHexText(const QString &text)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F ]*$"));
    return hex.match(text).hasMatch();
}

bool ZRTextEdit::canInsertFromMimeData(const QMimeData *source) const
{
    return source->hasText() && isHexText(source->text());
}

// Text from the clipboard or a drop goes through the same rule as typing.
void ZRTextEdit::insertFromMimeData(const QMimeData *source)
{
    if (!source->hasText() || !isHexText(source->text())) {
        showFormatError();
        return;
    }
    insertPlainText(source->text());
}

void ZRTextEdit::showFormatError()
{
    CustomMessageBox::error(
        nullptr, LanguageUtilities::getTranslation(QStringLiteral("Error"), QStringLiteral("错误")),
        LanguageUtilities::getTranslation(
            QStringLiteral("PleaseEnterCorrectFormat"),
            QStringLiteral("请输入正确的格式 0-9 a-f A-F 例如01 0a 0F")),
        QMessageBox::Ok);
}
