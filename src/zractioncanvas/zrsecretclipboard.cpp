/*
 * Puts a marked text on the clipboard and starts a timer that clears it, provided no later secret
 * was copied and the clipboard still holds this one.
 */
#include "zrsecretclipboard.h"

#include "utilities/timings.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>

namespace {

// Counts the secrets put on the clipboard, so that only the latest is cleared.
quint64 secretSerial = 0;

// Both mark and text must match, so the same text copied elsewhere without the mark stays.
bool clipboardHoldsSecret(const QString &text)
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    return data && data->hasFormat(QLatin1String(ZRSecretClipboard::HintFormat)) &&
           data->text() == text;
}

} // namespace

void ZRSecretClipboard::copySecret(const QString &text)
{
    auto *data = new QMimeData;
    data->setText(text);
    data->setData(QLatin1String(HintFormat), QByteArray(HintValue));
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);

    const quint64 serial = ++secretSerial;
    // When one secret is copied twice, the serial keeps the first timer from cutting the second
    // copy's time short.
    QTimer::singleShot(Timings::ms(Timings::SecretClear), qApp, [serial, text] {
        if (serial == secretSerial && clipboardHoldsSecret(text))
            QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    });
}
