/*
 * Puts a recording platform in place of the process's real one and turns its call log into short
 * strings a test can compare. The constructor points an environment variable at a path in a
 * temporary directory and installs the platform; the destructor undoes both. write() replaces the
 * file's contents between steps, and events() reads the log back in order.
 */
#pragma once

#include "platform/platformfixture.h"
#include "platform/recordingplatform.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest/QtTest>

// A recording platform installed as the process's platform for one test
// object, with a fixture file the test can rewrite at any time.
class RecordingPlatformFixture
{
public:
    RecordingPlatformFixture()
    {
        m_fixture = m_dir.filePath(QStringLiteral("fixture.json"));
        qputenv(PlatformFixture::EnvironmentVariable, QFile::encodeName(m_fixture));
        Platform::setInstance(&platform);
    }
    ~RecordingPlatformFixture()
    {
        // The platform is a member, so the global pointer has to be cleared before the member is
        // destroyed.
        Platform::setInstance(nullptr);
        qunsetenv(PlatformFixture::EnvironmentVariable);
    }

    // Keys left out of the new object are gone, as the file is truncated. A failed open returns
    // from this function only, not from the calling test.
    void write(const QJsonObject &fixture)
    {
        QFile file(m_fixture);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(fixture).toJson());
    }

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // The calls named so, each as a short text: "d55" / "u55" for keys,
    // "U61d" for text units, "m<type>:<button>@x,y#state" for mouse events.
    QStringList events() const
    {
        QStringList out;
        // Calls with other names are skipped, so indexes here can differ from those of calls().
        // Units are unpadded hex followed by d or u: "Ud83dd" is unit d83d going down.
        for (const auto &call : platform.calls()) {
            const QJsonObject &a = call.args;
            if (call.name == QLatin1String("postKey"))
                out << QStringLiteral("%1%2")
                           .arg(a["down"].toBool() ? "d" : "u")
                           .arg(a["code"].toInt());
            else if (call.name == QLatin1String("postUnicodeUnit"))
                out << QStringLiteral("U%1%2")
                           .arg(a["unit"].toInt(), 0, 16)
                           .arg(a["down"].toBool() ? "d" : "u");
            else if (call.name == QLatin1String("postMouseEvent"))
                out << QStringLiteral("m%1:%2@%3,%4#%5")
                           .arg(a["type"].toInt())
                           .arg(a["button"].toInt())
                           .arg(a["x"].toDouble())
                           .arg(a["y"].toDouble())
                           .arg(a["clickState"].toInt());
            else if (call.name == QLatin1String("postScrollWheel"))
                out << QStringLiteral("w%1,%2")
                           .arg(a["vertical"].toInt())
                           .arg(a["horizontal"].toInt());
            else if (call.name == QLatin1String("postAuxKey"))
                out << QStringLiteral("a%1%2")
                           .arg(a["key"].toInt())
                           .arg(a["down"].toBool() ? "d" : "u");
        }
        return out;
    }

    RecordingPlatform platform;

private:
    QTemporaryDir m_dir;
    QString m_fixture;
};
