#include "padsocketprotocol.h"

#include <QJsonDocument>
#include <QtEndian>

namespace PadSocketProtocol {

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
    if (m_buffer.size() < int(4 + length))
        return false;
    message->kind = static_cast<unsigned char>(m_buffer.at(4));
    message->payload = m_buffer.mid(5, int(length) - 1);
    m_buffer.remove(0, int(4 + length));
    // The length of the message now at the front is checked on the next call.
    return true;
}

QJsonObject PadDescription::toJson() const
{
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

bool PadDescription::fromJson(const QByteArray &json, PadDescription *description)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject object = document.object();
    PadDescription d;
    d.model = object.value(QStringLiteral("model")).toString();
    d.vendorId = object.value(QStringLiteral("vendorId")).toInt(-1);
    d.productId = object.value(QStringLiteral("productId")).toInt(-1);
    d.reportLength = object.value(QStringLiteral("reportLength")).toInt(-1);
    d.endpointSize = object.value(QStringLiteral("endpointSize")).toInt(d.reportLength);
    d.serialNumber = object.value(QStringLiteral("serialNumber")).toString();
    d.manufacturer = object.value(QStringLiteral("manufacturer")).toString();
    d.product = object.value(QStringLiteral("product")).toString();
    const bool inRange = d.vendorId >= 0 && d.vendorId <= 0xFFFF && d.productId >= 0 &&
                         d.productId <= 0xFFFF && d.reportLength > 0 && d.reportLength <= 4096 &&
                         d.endpointSize >= 0 && d.endpointSize <= 4096;
    if (!inRange)
        return false;
    *description = d;
    return true;
}

} // namespace PadSocketProtocol
