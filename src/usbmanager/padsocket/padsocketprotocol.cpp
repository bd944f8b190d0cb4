/*
 * Turns framed bytes into messages and back, and pad descriptions into JSON and back. Received
 * bytes go in through Reader::append(), and next() can then be called until it returns false,
 * since one append may complete several messages. Both share a buffer and a broken flag that is
 * never cleared, so after a bad length the stream can only go on with a new Reader.
 * PadDescription::fromJson() collects and checks the fields in a local object before the caller's
 * one changes.
 */
#include "padsocketprotocol.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtEndian>

#include <cmath>

namespace PadSocketProtocol {

// The length counts the kind byte, so it is at least 1: a 3-byte payload gives length 4 and 8
// bytes in all. Reader accepts the result only while the payload is at most MaxMessageLength - 1
// bytes.
QByteArray encode(unsigned char kind, const QByteArray &payload)
{
    QByteArray message(4, '\0');
    qToBigEndian<quint32>(quint32(payload.size() + 1), message.data());
    message.append(char(kind));
    message.append(payload);
    return message;
}

bool Reader::append(const QByteArray &bytes)
{
    if (m_broken)
        return false;
    m_buffer.append(bytes);
    // The front length is checked as soon as its four bytes are in, so a bad one is refused
    // without buffering the body it announces.
    if (m_buffer.size() >= 4) {
        const quint32 length = qFromBigEndian<quint32>(m_buffer.constData());
        if (length == 0 || length > quint32(MaxMessageLength))
            m_broken = true;
    }
    return !m_broken;
}

bool Reader::next(Message *message)
{
    if (m_broken || m_buffer.size() < 4)
        return false;
    const quint32 length = qFromBigEndian<quint32>(m_buffer.constData());
    if (length == 0 || length > quint32(MaxMessageLength)) {
        m_broken = true;
        return false;
    }
    // The limit above keeps 4 + length within int. An incomplete message stays buffered and
    // *message stays untouched.
    if (m_buffer.size() < int(4 + length))
        return false;
    message->kind = static_cast<unsigned char>(m_buffer.at(4));
    // With 00 00 00 03 13 AA BB, length 3 gives kind 0x13 and payload AA BB; length 1 gives an
    // empty payload.
    message->payload = m_buffer.mid(5, int(length) - 1);
    m_buffer.remove(0, int(4 + length));
    // The length of the message now at the front is checked on the next call.
    return true;
}

QJsonObject PadDescription::toJson() const
{
    // The keys must stay the same as those fromJson() reads.
    return QJsonObject{
        {QStringLiteral("model"), model},
        {QStringLiteral("vendorId"), vendorId},
        {QStringLiteral("productId"), productId},
        {QStringLiteral("reportLength"), reportLength},
        {QStringLiteral("endpointSize"), endpointSize},
        {QStringLiteral("serialNumber"), serialNumber},
        {QStringLiteral("manufacturer"), manufacturer},
        {QStringLiteral("product"), product},
    };
}

namespace {

// A field's value as JSON text, cut short for a log line.
QString shortJson(const QJsonValue &value)
{
    // QJsonDocument takes only an array or an object at the top, so the value is wrapped in an
    // array and the brackets are cut off again: [70000] becomes 70000.
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    const QString inner = QString::fromUtf8(text.mid(1, text.size() - 2));
    return inner.size() > 40 ? inner.left(40) + QStringLiteral("...") : inner;
}

// Reads a whole number from min to max; false with the reason otherwise.
bool readNumber(const QJsonObject &object, const QString &name, int min, int max, int *value,
                QString *reason)
{
    const QJsonValue field = object.value(name);
    // Only an absent name is undefined; a JSON null passes here and is refused by the type check
    // below.
    if (field.isUndefined()) {
        *reason = QStringLiteral("\"%1\" is missing").arg(name);
        return false;
    }
    const double number = field.toDouble(-1);
    // The range first: a number outside it may not fit any integer type.
    if (!field.isDouble() || !(number >= min && number <= max) || number != std::trunc(number)) {
        *reason = QStringLiteral("\"%1\" must be a whole number from %2 to %3, not %4")
                      .arg(name)
                      .arg(min)
                      .arg(max)
                      .arg(shortJson(field));
        return false;
    }
    *value = int(number);
    return true;
}

bool readText(const QJsonObject &object, const QString &name, bool mayBeEmpty, QString *value,
              QString *reason)
{
    const QJsonValue field = object.value(name);
    if (field.isUndefined()) {
        *reason = QStringLiteral("\"%1\" is missing").arg(name);
        return false;
    }
    if (!field.isString() || (!mayBeEmpty && field.toString().isEmpty())) {
        *reason = mayBeEmpty ? QStringLiteral("\"%1\" must be a text").arg(name)
                             : QStringLiteral("\"%1\" must be a text that is not empty").arg(name);
        return false;
    }
    *value = field.toString();
    return true;
}

} // namespace

bool PadDescription::fromJson(const QByteArray &json, PadDescription *description)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    QString reason;
    PadDescription d;
    if (error.error != QJsonParseError::NoError) {
        reason = QStringLiteral("not JSON (%1)").arg(error.errorString());
    } else if (!document.isObject()) {
        reason = QStringLiteral("not a JSON object");
    } else {
        const QJsonObject object = document.object();
        // The chain stops at the first field that fails, so reason describes that one. Keys not
        // named here are ignored.
        const bool ok =
            readText(object, QStringLiteral("model"), false, &d.model, &reason) &&
            readNumber(object, QStringLiteral("vendorId"), 0, 0xFFFF, &d.vendorId, &reason) &&
            readNumber(object, QStringLiteral("productId"), 0, 0xFFFF, &d.productId, &reason) &&
            readNumber(object, QStringLiteral("reportLength"), 1, MaxReportLength, &d.reportLength,
                       &reason) &&
            readNumber(object, QStringLiteral("endpointSize"), 1, MaxReportLength, &d.endpointSize,
                       &reason) &&
            readText(object, QStringLiteral("serialNumber"), true, &d.serialNumber, &reason) &&
            readText(object, QStringLiteral("manufacturer"), true, &d.manufacturer, &reason) &&
            readText(object, QStringLiteral("product"), true, &d.product, &reason);
        if (ok) {
            *description = d;
            return true;
        }
    }
    // noquote() keeps the quotation marks inside reason from being printed with backslashes.
    qWarning().noquote() << "Plug message refused:" << reason;
    return false;
}

} // namespace PadSocketProtocol
