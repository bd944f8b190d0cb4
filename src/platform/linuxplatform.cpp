#include "linuxplatform.h"

#include "platformfixture.h"
#include "platformjournal.h"

#include <QDesktopServices>
#include <QJsonObject>
#include <QMutexLocker>

#include <optional>

bool LinuxPlatform::openUrl(const QUrl &url)
{
    const QString address = url.toString(QUrl::FullyEncoded);
    PlatformJournal::append(QStringLiteral("openUrl"), {{QStringLiteral("url"), address}});
    if (const std::optional<bool> scripted = PlatformFixture::openUrlAnswer(address))
        return *scripted;
    return QDesktopServices::openUrl(url);
}

int LinuxPlatform::processorCount()
{
    const QJsonValue scripted = PlatformFixture::read().value(QStringLiteral("processorCount"));
    if (!scripted.isUndefined())
        return scripted.toInt(0);
    return Platform::processorCount();
}

bool LinuxPlatform::processorTicks(QList<SystemFigures::ProcessorTicks> *ticks)
{
    const QJsonValue scripted = PlatformFixture::read().value(QStringLiteral("processorTicks"));
    if (!scripted.isArray())
        return Platform::processorTicks(ticks);

    QJsonValue sample;
    {
        QMutexLocker locker(&m_mutex);
        const QJsonArray samples = scripted.toArray();
        if (samples != m_tickSamples) {
            m_tickSamples = samples;
            m_nextTickSample = 0;
        }
        if (samples.isEmpty())
            return false;
        sample = samples.at(qMin(m_nextTickSample, samples.size() - 1));
        ++m_nextTickSample;
    }
    if (!sample.isArray())
        return false;
    QList<SystemFigures::ProcessorTicks> answer;
    for (const QJsonValue &processor : sample.toArray()) {
        const QJsonArray n = processor.toArray();
        answer << SystemFigures::ProcessorTicks{
            quint64(n.at(0).toDouble()), quint64(n.at(1).toDouble()), quint64(n.at(2).toDouble()),
            quint64(n.at(3).toDouble())};
    }
    *ticks = answer;
    return true;
}

bool LinuxPlatform::memoryUse(SystemFigures::MemoryUse *use)
{
    const QJsonObject fixture = PlatformFixture::read();
    if (!fixture.contains(QStringLiteral("memory")))
        return Platform::memoryUse(use);
    const QJsonObject memory = fixture.value(QStringLiteral("memory")).toObject();
    if (memory.isEmpty())
        return false;
    use->usedBytes = quint64(memory.value(QStringLiteral("used")).toDouble());
    use->totalBytes = quint64(memory.value(QStringLiteral("total")).toDouble());
    return true;
}
