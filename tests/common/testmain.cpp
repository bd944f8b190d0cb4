/*
 * Gives a test process a throwaway HOME and small helpers for paths and files. The folder object
 * in s_home is the shared state: isolateHome() creates it, homePath() reads it and an exit handler
 * deletes it. The source and build folders come from environment variables, so they are empty when
 * the variables are unset.
 */
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThreadPool>

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>

namespace TestEnv {

namespace {
QTemporaryDir *s_home = nullptr;
}

void isolateHome()
{
    // A repeated call keeps the first folder, so paths already handed out stay valid and one exit
    // handler is registered.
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

void limitQtThreadPool()
{
#if defined(__SANITIZE_THREAD__)
    QThreadPool::globalInstance()->setMaxThreadCount(1);
#endif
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

bool rewriteKeepingIdentity(const QString &path, const QByteArray &bytes)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat before = {};
    if (::stat(name.constData(), &before) != 0 || before.st_size != bytes.size())
        return false;
    QFile file(path);
    // ReadWrite neither truncates nor replaces the file, which is why the length was compared
    // first: a shorter text would leave the old tail behind.
    if (!file.open(QIODevice::ReadWrite) || file.write(bytes) != bytes.size())
        return false;
    // Closing flushes Qt's buffer; a flush after utimensat() would move the modification time
    // again.
    file.close();
    const timespec times[2] = {before.st_atim, before.st_mtim};
    return ::utimensat(AT_FDCWD, name.constData(), times, 0) == 0;
}

} // namespace TestEnv
