#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
    std::atexit([] {
        delete s_home;
        s_home = nullptr;
    });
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

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace TestEnv
