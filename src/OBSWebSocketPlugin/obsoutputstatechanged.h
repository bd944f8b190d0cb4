#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>

// An output state read from a message's response data.
// Built from the full text of a RequestResponse message (its "d"."responseData"),
// or from the response data object itself.
class OBSOutputStateChanged
{
public:
    OBSOutputStateChanged() = default;
    explicit OBSOutputStateChanged(const QString &message);
    explicit OBSOutputStateChanged(const QJsonObject &responseData);

    bool outputActive() const;
    QString outputPath() const;
    QString outputState() const;

private:
    QJsonObject d;
};

Q_DECLARE_METATYPE(OBSOutputStateChanged)
