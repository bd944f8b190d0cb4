/*
 * Turns the signals an OBS client emits into lines of text that a test can compare with an
 * expected list. The constructor finds the signals through the meta-object and gives each a spy
 * that keeps the arguments, plus a connection to one shared slot. On an emission that slot takes
 * the newest arguments from the matching spy, formats them by type and appends a line. Spies and
 * read positions share the signal's method index as key, so both maps must be filled together.
 */
#pragma once

#include "OBSWebSocketPlugin/obswebsocketclient.h"

#include <QJsonDocument>
#include <QMetaMethod>
#include <QObject>
#include <QSignalSpy>
#include <QStringList>

#include <memory>
#include <vector>

// Records every "sig" signal of a client but the status of every reply
// (sigRequestDone) in emission order, as text such as
// "sigSceneNameChanged(Old,New)", so a table row can state what one frame
// must emit.
class ObsSignalTrace : public QObject
{
    Q_OBJECT

public:
    explicit ObsSignalTrace(OBSWebSocketClient *client)
    {
        const QMetaObject *meta = client->metaObject();
        // The slot takes no arguments, so it can be connected to a signal of any signature; the
        // values come from the spy instead.
        const QMetaMethod record = metaObject()->method(metaObject()->indexOfSlot("record()"));
        // Starting at methodOffset() leaves out inherited signals such as destroyed().
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            // The status that comes with every reply is checked on its own.
            if (method.methodType() != QMetaMethod::Signal || !method.name().startsWith("sig") ||
                method.name() == "sigRequestDone")
                continue;
            // The spy must connect before the slot does: Qt calls direct connections in the order
            // they were made, so the arguments are already stored when record() reads them.
            m_spies[i] = std::make_unique<QSignalSpy>(client, method);
            m_used[i] = 0;
            connect(client, method, this, record);
        }
    }

    QStringList lines() const { return m_lines; }
    // Drops the text only. The spies keep their old emissions and m_used its positions, so the
    // next line still reads the right entry.
    void clear() { m_lines.clear(); }

    static QString format(const QVariant &value)
    {
        const int type = value.userType();
        if (type == qMetaTypeId<OBSInput>())
            return compact(value.value<OBSInput>().getInputData());
        if (type == qMetaTypeId<QList<OBSSceneItem>>()) {
            QJsonArray items;
            for (const OBSSceneItem &item : value.value<QList<OBSSceneItem>>())
                items.append(item.getSceneItemData());
            return QString::fromUtf8(QJsonDocument(items).toJson(QJsonDocument::Compact));
        }
        if (type == qMetaTypeId<QList<OBSInput>>()) {
            QStringList names;
            for (const OBSInput &input : value.value<QList<OBSInput>>())
                names.append(input.inputName());
            return QLatin1Char('[') + names.join(QLatin1Char('|')) + QLatin1Char(']');
        }
        if (type == qMetaTypeId<OBSScenes>()) {
            const OBSScenes scenes = value.value<OBSScenes>();
            // Program scene, number of scenes, number of scene items: "Main/3/5" for scene Main
            // with 3 scenes and 5 items.
            return scenes.currentProgramSceneName() + QLatin1Char('/') +
                   QString::number(scenes.scenes().size()) + QLatin1Char('/') +
                   QString::number(scenes.sceneItemCount());
        }
        if (type == qMetaTypeId<OBSVersion>())
            return value.value<OBSVersion>().obsVersion();
        if (type == qMetaTypeId<OBSOutputStatus>()) {
            const OBSOutputStatus status = value.value<OBSOutputStatus>();
            return QStringLiteral("%1/%2/%3")
                .arg(status.outputActive() ? "true" : "false")
                .arg(status.outputBytes())
                .arg(status.outputDuration());
        }
        if (type == qMetaTypeId<OBSTransition>())
            return value.value<OBSTransition>().currentSceneTransitionName() + QLatin1Char('/') +
                   QString::number(value.value<OBSTransition>().transitions().size());
        if (type == qMetaTypeId<OBSTransitionSettings>())
            return value.value<OBSTransitionSettings>().transitionName();
        if (type == QMetaType::QJsonObject)
            return compact(value.toJsonObject());
        if (type == QMetaType::QJsonArray)
            return QString::fromUtf8(
                QJsonDocument(value.toJsonArray()).toJson(QJsonDocument::Compact));
        if (type == QMetaType::QStringList)
            return QLatin1Char('[') + value.toStringList().join(QLatin1Char('|')) +
                   QLatin1Char(']');
        if (type == QMetaType::Bool)
            return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        // Strings and numbers end up here; a type that QVariant can't convert to a string gives an
        // empty text.
        return value.toString();
    }

private slots:
    void record()
    {
        const int index = senderSignalIndex();
        QSignalSpy &spy = *m_spies.at(index);
        // The position moves on with each emission: the third one of a signal reads entry 2 and
        // leaves 3 for the next.
        const QList<QVariant> arguments = spy.at(m_used[index]++);
        QStringList texts;
        for (const QVariant &argument : arguments)
            texts.append(format(argument));
        m_lines.append(QString::fromLatin1(sender()->metaObject()->method(index).name()) +
                       QLatin1Char('(') + texts.join(QLatin1Char(',')) + QLatin1Char(')'));
    }

private:
    static QString compact(const QJsonObject &object)
    {
        return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    }

    std::map<int, std::unique_ptr<QSignalSpy>> m_spies;
    // Per signal, how many of its spy's emissions have already become lines.
    std::map<int, int> m_used;
    QStringList m_lines;
};
