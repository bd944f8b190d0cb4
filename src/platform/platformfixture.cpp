/*
 * Loads the scripted answers from disk for each question and turns a failure into an empty object,
 * so a broken fixture acts like an absent one.
 */
#include "platformfixture.h"

#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>

QJsonObject PlatformFixture::read()
{
    const QString path = qEnvironmentVariable(EnvironmentVariable);
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "platform fixture cannot be opened:" << path << file.errorString();
        return {};
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qWarning() << "platform fixture is not a JSON object:" << path << error.errorString();
        return {};
    }
    return document.object();
}

std::optional<bool> PlatformFixture::openUrlAnswer(const QString &address)
{
    const QJsonValue scripted = read().value(QStringLiteral("openUrl"));
    if (scripted.isBool())
        return scripted.toBool();
    // The address must match a key exactly: given {"a": true}, "a" answers true and "b" false, as
    // does an entry that is not a boolean.
    if (scripted.isObject())
        return scripted.toObject().value(address).toBool(false);
    return std::nullopt;
}
