#include "linuxplatform.h"

#include "platformfixture.h"
#include "platformjournal.h"

#include <QDesktopServices>
#include <QMutexLocker>

bool LinuxPlatform::openUrl(const QUrl &url)
{
    const QString address = url.toString(QUrl::FullyEncoded);
    record(QStringLiteral("openUrl"), {{QStringLiteral("url"), address}});

    const QJsonValue scripted = PlatformFixture::read().value(QStringLiteral("openUrl"));
    if (scripted.isBool())
        return scripted.toBool();
    if (scripted.isObject())
        return scripted.toObject().value(address).toBool(false);
    return QDesktopServices::openUrl(url);
}

QList<LinuxPlatform::Call> LinuxPlatform::calls() const
{
    QMutexLocker locker(&m_mutex);
    return m_calls;
}

void LinuxPlatform::clearCalls()
{
    QMutexLocker locker(&m_mutex);
    m_calls.clear();
}

void LinuxPlatform::record(const QString &name, const QJsonObject &args)
{
    {
        QMutexLocker locker(&m_mutex);
        m_calls.append({name, args});
    }
    PlatformJournal::append(name, args);
}
