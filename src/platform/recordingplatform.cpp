#include "recordingplatform.h"

#include "platformfixture.h"
#include "platformjournal.h"

#include <QMutexLocker>

#include <optional>

bool RecordingPlatform::openUrl(const QUrl &url)
{
    const QString address = url.toString(QUrl::FullyEncoded);
    record(QStringLiteral("openUrl"), {{QStringLiteral("url"), address}});
    return PlatformFixture::openUrlAnswer(address).value_or(true);
}

QList<RecordingPlatform::Call> RecordingPlatform::calls() const
{
    QMutexLocker locker(&m_mutex);
    return m_calls;
}

void RecordingPlatform::clearCalls()
{
    QMutexLocker locker(&m_mutex);
    m_calls.clear();
}

void RecordingPlatform::record(const QString &name, const QJsonObject &args)
{
    {
        QMutexLocker locker(&m_mutex);
        m_calls.append({name, args});
    }
    PlatformJournal::append(name, args);
}
