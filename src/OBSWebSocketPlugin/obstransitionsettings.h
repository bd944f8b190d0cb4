#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>

// One transition: GetCurrentSceneTransition's response data or an element of a transition list.
class OBSTransitionSettings
{
public:
    OBSTransitionSettings() = default;
    explicit OBSTransitionSettings(const QJsonObject &data);

    QString transitionName() const;
    QString transitionKind() const;
    int transitionDuration() const;
    bool transitionFixed() const;
    bool transitionConfigurable() const;
    QJsonObject transitionSettings() const;

private:
    QJsonObject d;
};

Q_DECLARE_METATYPE(OBSTransitionSettings)
