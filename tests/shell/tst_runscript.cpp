#include "testmain.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

// scripts/run.sh with stand-ins for cmake, the package query and xvfb-run on
// a PATH of its own: what it builds and what it says before it starts the
// application without a display.
class TestRunScript : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_bin;

    bool writeStandIn(const QString &name, const QByteArray &body)
    {
        const QString path = m_bin.filePath(name);
        if (!TestEnv::writeFile(path, "#!/bin/bash\n" + body))
            return false;
        return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Runs the script without a display; its output, and the stand-ins'
    // records of their arguments, one call per line.
    QString run(const QStringList &extraEnvironment = {})
    {
        QProcess script;
        QProcessEnvironment env;
        env.insert("PATH", m_bin.path());
        env.insert("HOME", m_bin.path());
        env.insert("CALLS", m_bin.filePath("calls.txt"));
        env.insert("CORVALINTH_UDEV_RULES_DIR", m_bin.filePath("rules"));
        for (const QString &entry : extraEnvironment)
            env.insert(entry.section('=', 0, 0), entry.section('=', 1));
        script.setProcessEnvironment(env);
        script.setProcessChannelMode(QProcess::MergedChannels);
        script.start(QStandardPaths::findExecutable("bash"),
                     {TestEnv::sourceDir() + "/scripts/run.sh", "--one"});
        if (!script.waitForFinished(60000))
            return QStringLiteral("<timed out>");
        return QString::fromUtf8(script.readAll());
    }

    QStringList calls() const
    {
        return QString::fromUtf8(TestEnv::readFile(m_bin.filePath("calls.txt")))
            .split('\n', Qt::SkipEmptyParts);
    }

private slots:
    void initTestCase()
    {
        // The few real tools the scripts use, and the stand-ins.
        for (const char *tool : {"bash", "cat", "cmp", "dirname", "grep", "id", "nproc", "sed"}) {
            const QString real = QStandardPaths::findExecutable(QLatin1String(tool));
            QVERIFY2(!real.isEmpty(), tool);
            QVERIFY(QFile::link(real, m_bin.filePath(QLatin1String(tool))));
        }
        QVERIFY(writeStandIn("cmake", "echo \"cmake $*\" >> \"$CALLS\"\n"));
        QVERIFY(writeStandIn("xvfb-run", "echo \"xvfb-run $*\" >> \"$CALLS\"\n"));
        QVERIFY(writeStandIn("dpkg-query", "printf 'install ok installed'\n"));
        QVERIFY(writeStandIn("apt-get", "echo \"apt-get $*\" >> \"$CALLS\"\n"));
    }

    void init() { QFile::remove(m_bin.filePath("calls.txt")); }

    // Running builds the application and the pad simulator only (not the
    // tests and benchmarks), then says that the window will not be seen.
    void buildsWhatRunningNeeds()
    {
        const QString output = run();
        const QStringList builds = calls().filter("cmake --build");
        QCOMPARE(builds.size(), 1);
        QVERIFY2(builds.first().endsWith("--target Corvalinth corvalinth-padsim"),
                 qPrintable(builds.first()));
        QVERIFY(calls().filter("apt-get").isEmpty());
        const QStringList started = calls().filter("xvfb-run");
        QCOMPARE(started.size(), 1);
        QVERIFY2(started.first().endsWith(TestEnv::sourceDir() + "/build/bin/Corvalinth --one"),
                 qPrintable(started.first()));
        QVERIFY2(output.contains("The window is not visible"), qPrintable(output));
        QVERIFY2(output.contains("Stop it with Ctrl+C"), qPrintable(output));
    }

    // Another edition is built in a folder of its own and run from there.
    void anotherEdition()
    {
        run({"CORVALINTH_EDITION=CORVALINTH"});
        const QStringList configured = calls().filter("cmake --preset dev");
        QCOMPARE(configured.size(), 1);
        QVERIFY2(configured.first().contains("-B build-edition-CORVALINTH "
                                             "-DCORVALINTH_EDITION=CORVALINTH"),
                 qPrintable(configured.first()));
        const QStringList builds = calls().filter("cmake --build");
        QCOMPARE(builds.size(), 1);
        QVERIFY2(builds.first().startsWith("cmake --build build-edition-CORVALINTH "),
                 qPrintable(builds.first()));
        QVERIFY(calls()
                    .filter("xvfb-run")
                    .first()
                    .contains("/build-edition-CORVALINTH/bin/Corvalinth"));

        QVERIFY(run({"CORVALINTH_EDITION=../x"}).contains("is not an edition code"));
    }

    // The build takes the job count given in CORVALINTH_JOBS, else in
    // CMAKE_BUILD_PARALLEL_LEVEL, else one job per core; for another edition too.
    void jobCount_data()
    {
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QString>("jobs");
        QTest::newRow("CORVALINTH_JOBS") << QStringList{"CORVALINTH_JOBS=3"} << "-j3";
        QTest::newRow("CMAKE_BUILD_PARALLEL_LEVEL")
            << QStringList{"CMAKE_BUILD_PARALLEL_LEVEL=5"} << "-j5";
        QTest::newRow("CORVALINTH_JOBS first")
            << QStringList{"CORVALINTH_JOBS=2", "CMAKE_BUILD_PARALLEL_LEVEL=5"} << "-j2";
        QTest::newRow("another edition")
            << QStringList{"CMAKE_BUILD_PARALLEL_LEVEL=5", "CORVALINTH_EDITION=CORVALINTH"}
            << "-j5";
    }

    void jobCount()
    {
        QFETCH(QStringList, environment);
        QFETCH(QString, jobs);
        run(environment);
        const QStringList builds = calls().filter("cmake --build");
        QCOMPARE(builds.size(), 1);
        QVERIFY2(builds.first().split(' ').contains(jobs), qPrintable(builds.first()));
    }
};

CORVALINTH_TEST_MAIN(TestRunScript)
#include "tst_runscript.moc"
