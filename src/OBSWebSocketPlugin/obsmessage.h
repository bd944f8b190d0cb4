#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// Helpers that read obs-websocket messages and the JSON values inside them.

// The member "d" of a message text as an object; empty when the text is no
// JSON object or has no such member.
QJsonObject messageData(const QString &message);

// The member "responseData" of messageData(message); empty when missing.
QJsonObject responseDataOf(const QString &message);

namespace OBSJson {

// One entry per element of the array under key; an element that is not a
// string gives an empty text. A missing array gives an empty list.
QStringList stringList(const QJsonObject &object, const QString &key);

// A whole number within the 32-bit signed range; 0 otherwise.
int int32(const QJsonObject &object, const QString &key);

// A whole number that a double holds exactly (byte counts, durations); 0
// when missing, not a number or not whole.
qint64 int64(const QJsonObject &object, const QString &key);

} // namespace OBSJson
