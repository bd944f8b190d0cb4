#include "testmain.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>

namespace TestEnv {

namespace {
QTemporaryDir *s_home = nullptr;
}

void isolateHome()
{
    if (s_home)
        return;
    s_home = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/corvalinth-test-XXXXXX"));
    const QByteArray home = QFile::encodeName(s_home->path());
    qputenv("HOME", home);
    qputenv("XDG_DATA_HOME", home + "/.local/share");
    qputenv("XDG_CONFIG_HOME", home + "/.config");
    qputenv("XDG_CACHE_HOME", home + "/.cache");
    std::atexit([] { delete s_home; s_home = nullptr; });
}

QString homePath()
{
    return s_home ? s_home->path() : QString();
}

QString sourceDir()
{
    return qEnvironmentVariable("CORVALINTH_SOURCE_DIR");
}

QString binaryDir()
{
    return qEnvironmentVariable("CORVALINTH_BINARY_DIR");
}

} // namespace TestEnv
