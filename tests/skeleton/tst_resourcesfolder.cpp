/*
 * Checks, inside a running application, that the resources directory is found from the
 * executable's place and that the per-user data directory lies under the test home.
 */
#include "testmain.h"
#include "utilities/resourcesfolder.h"

#include <QDir>
#include <QStandardPaths>

class TestResourcesFolder : public QObject
{
    Q_OBJECT

private slots:
    void resourcesSitBesideBin()
    {
        // The executable's directory, unlike the working directory, is the same wherever the test
        // is started from.
        const QDir bin(QCoreApplication::applicationDirPath());
        QCOMPARE(QDir(ResourcesFolder::path()).absolutePath(),
                 QDir(bin.absoluteFilePath(QStringLiteral("../Resources"))).absolutePath());
        QVERIFY(QFileInfo(ResourcesFolder::path()).isDir());
    }

    void dataLocationIsIsolated()
    {
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QVERIFY2(data.startsWith(TestEnv::homePath()), qPrintable(data));
        QVERIFY(data.endsWith(QStringLiteral("Vostrel/Corvalinth")));
    }
};

CORVALINTH_TEST_MAIN(TestResourcesFolder)
#include "tst_resourcesfolder.moc"
