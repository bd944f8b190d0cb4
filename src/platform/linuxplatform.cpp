#include "linuxplatform.h"

#include "platformfixture.h"
#include "platformjournal.h"

#include <QDesktopServices>

#include <optional>

bool LinuxPlatform::openUrl(const QUrl &url)
{
    const QString address = url.toString(QUrl::FullyEncoded);
    PlatformJournal::append(QStringLiteral("openUrl"), {{QStringLiteral("url"), address}});
    if (const std::optional<bool> scripted = PlatformFixture::openUrlAnswer(address))
        return *scripted;
    return QDesktopServices::openUrl(url);
}
