#pragma once

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>

#include "OBSWebSocketPlugin/obstransitionsettings.h"

// The response data of GetSceneTransitionList. Built from the full text of a
// RequestResponse message, or from the response data object itself.
class OBSTransition
{
public:
    OBSTransition() = default;
    explicit OBSTransition(const QString &message);
    explicit OBSTransition(const QJsonObject &responseData);

    QString currentSceneTransitionName() const;
    QString currentSceneTransitionKind() const;
    // One record per element of "transitions", each element read as an object.
    QList<OBSTransitionSettings> transitions() const;

private:
    QJsonObject d;
};

Q_DECLARE_METATYPE(OBSTransition)
