#pragma once

#include <QList>
#include <QString>

class QJsonArray;
class QJsonObject;

// How the members of a plugin's message are read: texts are empty and numbers
// take the caller's default when a member is missing or of another JSON type;
// a number counts only when it is a whole number within the 32-bit signed range.
class PluginMessageFields
{
public:
    PluginMessageFields() = delete;

    static QString text(const QJsonObject &object, const QString &key);
    static int wholeNumber(const QJsonObject &object, const QString &key, int fallback);

    // The bytes of a "lampControlArray": each number truncated toward zero and
    // reduced to its low 8 bits (a value outside the 32-bit signed range and
    // any other element give 0). At most maxCount elements are read.
    static QList<unsigned char> lampBytes(const QJsonArray &array, int maxCount);

    // A text from outside as it may appear in one log line: line breaks and
    // other control characters escaped, cut after maxLength characters.
    static QString forLog(const QString &text, int maxLength = 1024);
};
