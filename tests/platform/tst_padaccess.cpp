// The udev rules that give the seat's user the pads and /dev/uinput, and the
// log line the device link writes when a pad is there but may not be opened.

#include "testmain.h"
#include "usblink/usblinkfixture.h"
#include "usbmanager/udevrules.h"
#include "utilities/utilities.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QtTest/QtTest>

namespace {

// Both ids are kept as four lowercase hex digits, the spelling the rules file uses, so a pair read
// from the text equals a pair formatted from a model's numbers. Equality here and qHash below are
// what QSet needs, and the set folds two models with the same ids into one entry.
struct IdPair
{
    QString vid;
    QString pid;
    bool operator==(const IdPair &other) const { return vid == other.vid && pid == other.pid; }
};
// Hashes the joined "vid:pid" text, so pairs that compare equal also hash equal.
size_t qHash(const IdPair &pair, size_t seed = 0)
{
    return ::qHash(pair.vid + QLatin1Char(':') + pair.pid, seed);
}

// The id pairs one kind of rule names, read from the file's text.
QSet<IdPair> pairsIn(const QByteArray &rules, const QString &kind)
{
    QSet<IdPair> pairs;
    // The S is optional, so both ATTR and ATTRS keys match. The digits must be lowercase and the
    // product key must follow the vendor key directly; a rule written otherwise adds no pair to
    // the result.
    static const char *const idPattern =
        R"re(ATTRS?\{idVendor\}=="([0-9a-f]{4})", ATTRS?\{idProduct\}=="([0-9a-f]{4})")re";
    const QRegularExpression pattern(QString::fromLatin1(idPattern));
    for (const QString &line : QString::fromUtf8(rules).split(QLatin1Char('\n'))) {
        // Comment lines are passed over even if they quote a rule, and a line counts only when it
        // holds the text of the wanted kind.
        if (line.startsWith(QLatin1Char('#')) || !line.contains(kind))
            continue;
        const QRegularExpressionMatch m = pattern.match(line);
        if (m.hasMatch())
            pairs.insert({m.captured(1), m.captured(2)});
    }
    return pairs;
}

// Names the copy in the source tree, not one installed on this machine, so the result does not
// depend on what /etc holds.
QString shippedRulesPath()
{
    return TestEnv::sourceDir() + QStringLiteral("/dist/udev/") + UdevRules::fileName();
}

} // namespace

class TestPadAccess : public QObject
{
    Q_OBJECT

private slots:
    void shippedFileIsTheCataloguesRules();
    void everyModelsIdsAreGranted();
    void onlyTaggedNodesNeverWorldWritable();
    void generatorWritesTheSameFile();
    void runScriptInstallsTheRule_data();
    void runScriptInstallsTheRule();
    void deniedOpenLogsTheRuleToInstall();
    void otherOpenFailuresDoNotBlameTheRule();
};

// Compares byte for byte: a change to what UdevRules::text() returns fails here until the shipped
// file is written again.
void TestPadAccess::shippedFileIsTheCataloguesRules()
{
    // Regenerate with: build/bin/corvalinth-udev-rules --output dist/udev/70-corvalinth.rules
    QCOMPARE(TestEnv::readFile(shippedRulesPath()), UdevRules::text());
}

// Builds the expected pairs from the device list and compares them with the parsed ones as sets,
// so a model without a rule fails and so does a rule for ids that no model has.
void TestPadAccess::everyModelsIdsAreGranted()
{
    const QByteArray rules = TestEnv::readFile(shippedRulesPath());
    QSet<IdPair> expected;
    QMap<QString, QStringList> modelsPerPair;
    const QStringList models = Utilities::getAllDevices();
    // Pinned on purpose: a new model changes this number, and the rule count in
    // onlyTaggedNodesNeverWorldWritable may have to follow it.
    QCOMPARE(models.size(), 22);
    for (const QString &model : models) {
        int vid = 0;
        int pid = 0;
        QVERIFY(Utilities::getDeviceVidPid(model, &vid, &pid));
        // Padded with zeros to four hex digits: vendor 1155 is 0x483 and becomes "0483", the form
        // the pattern in pairsIn captures. Without the padding such a pair would never match.
        const IdPair pair{QStringLiteral("%1").arg(vid, 4, 16, QLatin1Char('0')),
                          QStringLiteral("%1").arg(pid, 4, 16, QLatin1Char('0'))};
        expected.insert(pair);
        modelsPerPair[pair.vid + QLatin1Char(':') + pair.pid] << model;
        // The comment above the pair's rules names the model.
        QVERIFY2(rules.contains(model.toUtf8()), qPrintable(model));
    }
    // Each pair needs a rule for its hidraw node and another for its usb node, so both kinds are
    // held against the same full set.
    QCOMPARE(pairsIn(rules, QStringLiteral("SUBSYSTEM==\"hidraw\"")), expected);
    QCOMPARE(pairsIn(rules, QStringLiteral("SUBSYSTEM==\"usb\"")), expected);

    // Both shared pairs are there once, for both of their models.
    QStringList shared;
    for (auto it = modelsPerPair.cbegin(); it != modelsPerPair.cend(); ++it) {
        if (it.value().size() > 1)
            shared << it.key();
    }
    shared.sort();
    QCOMPARE(shared, (QStringList{QStringLiteral("0483:5750"), QStringLiteral("5548:6670")}));
    // The pair has a hidraw rule and a usb rule, but this exact ATTRS spelling may appear in one
    // of them only. A second block written for the second model would raise the count to 2.
    QCOMPARE(rules.count("ATTRS{idVendor}==\"0483\", ATTRS{idProduct}==\"5750\""), 1);
    QVERIFY(rules.contains("# Corvalinth[K15], DV-B7701\n"));
    QVERIFY(rules.contains("# Corvalinth[K15S], DV-B7703A\n"));
}

// The uaccess tag has the login manager grant the node to the user active at the seat. MODE, GROUP
// or OWNER would hand out access by another way, so no rule may carry them.
void TestPadAccess::onlyTaggedNodesNeverWorldWritable()
{
    const QByteArray rules = TestEnv::readFile(shippedRulesPath());
    int ruleLines = 0;
    for (const QByteArray &line : rules.split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        ++ruleLines;
        QVERIFY2(line.endsWith("TAG+=\"uaccess\""), line.constData());
        QVERIFY2(!line.contains("MODE") && !line.contains("GROUP") && !line.contains("OWNER"),
                 line.constData());
        // A rule tied to neither a vendor id nor uinput would tag devices that have nothing to do
        // with the pads.
        QVERIFY2(line.contains("idVendor") || line.startsWith("KERNEL==\"uinput\""),
                 line.constData());
    }
    // Two rules per distinct pair (20 pairs for 22 models) and one for uinput.
    QCOMPARE(ruleLines, 2 * 20 + 1);
    QVERIFY(rules.contains("KERNEL==\"uinput\", SUBSYSTEM==\"misc\""));
}

void TestPadAccess::generatorWritesTheSameFile()
{
    const QString tool = TestEnv::binaryDir() + QStringLiteral("/bin/corvalinth-udev-rules");
    if (!QFileInfo::exists(tool))
        QSKIP("corvalinth-udev-rules is not built");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString out = dir.filePath(UdevRules::fileName());
    // execute() returns the tool's exit code, or a negative value when it cannot start or crashes,
    // so the comparison with 0 covers all three.
    QCOMPARE(QProcess::execute(tool, {QStringLiteral("--output"), out}), 0);
    QCOMPARE(TestEnv::readFile(out), TestEnv::readFile(shippedRulesPath()));
}

namespace {
// A folder of stand-in programs put first on PATH: each records its name and
// arguments in calls.log and exits with the status its name is given.
bool writeStandIn(const QString &folder, const QString &name, int status)
{
    const QString path = folder + QLatin1Char('/') + name;
    // For "id" with status 0 the script logs its call, prints 1000 as an ordinary user's id and
    // exits 0. A "sudo" with status 0 would replace itself with the command it was given, so its
    // own exit line is not reached.
    const QByteArray body = "#!/bin/sh\necho \"" + name.toUtf8() + " $*\" >> \"" + folder.toUtf8() +
                            "/calls.log\"\n" + (name == QLatin1String("id") ? "echo 1000\n" : "") +
                            (name == QLatin1String("sudo") && status == 0 ? "exec \"$@\"\n" : "") +
                            "exit " + QByteArray::number(status) + "\n";
    // The file must exist before its mode can be set, and without the execute bit the search
    // through PATH would not run it.
    return TestEnv::writeFile(path, body) &&
           QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
} // namespace

void TestPadAccess::runScriptInstallsTheRule_data()
{
    QTest::addColumn<QByteArray>("installed"); // "-" for none
    QTest::addColumn<bool>("userWithoutSudo");
    QTest::addColumn<bool>("expectInstalled");
    QTest::addColumn<bool>("expectReload");
    QTest::addColumn<QString>("expectSaid");

    QTest::newRow("missing") << QByteArray("-") << false << true << true
                             << QStringLiteral("udev rule installed");
    QTest::newRow("outdated") << QByteArray("# an older rule\n") << false << true << true
                              << QStringLiteral("udev rule installed");
    // Empty stands for the shipped file's own bytes. The script must then stay silent and leave
    // udevadm's reload and trigger alone.
    QTest::newRow("up to date") << QByteArray() << false << true << false << QString();
    QTest::newRow("no rights") << QByteArray("-") << true << false << false
                               << QStringLiteral("udev rule not installed: to use the pads "
                                                 "without root run: sudo install");
}

void TestPadAccess::runScriptInstallsTheRule()
{
    QFETCH(QByteArray, installed);
    QFETCH(bool, userWithoutSudo);
    QFETCH(bool, expectInstalled);
    QFETCH(bool, expectReload);
    QFETCH(QString, expectSaid);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString bin = dir.filePath(QStringLiteral("bin"));
    // Only named here, not created: in the "missing" row the folder does not exist when the script
    // starts, yet the rule must be in it afterwards.
    const QString rulesDir = dir.filePath(QStringLiteral("rules.d"));
    QVERIFY(QDir().mkpath(bin));
    QVERIFY(writeStandIn(bin, QStringLiteral("udevadm"), 0));
    if (userWithoutSudo) {
        QVERIFY(writeStandIn(bin, QStringLiteral("id"), 0));
        QVERIFY(writeStandIn(bin, QStringLiteral("sudo"), 1));
    }
    const QString target = rulesDir + QLatin1Char('/') + UdevRules::fileName();
    const QByteArray shipped = TestEnv::readFile(shippedRulesPath());
    if (installed != "-")
        QVERIFY(TestEnv::writeFile(target, installed.isEmpty() ? shipped : installed));

    QProcess script;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PATH"), bin + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    env.insert(QStringLiteral("CORVALINTH_UDEV_RULES_DIR"), rulesDir);
    script.setProcessEnvironment(env);
    // A question asked on standard input meets end of file at once instead of holding up the test.
    script.setStandardInputFile(QProcess::nullDevice());
    script.start(QStringLiteral("bash"),
                 {TestEnv::sourceDir() + QStringLiteral("/scripts/install-udev-rules.sh")});
    QVERIFY(script.waitForFinished(60000));
    QCOMPARE(script.exitCode(), 0);
    const QString said = QString::fromUtf8(script.readAllStandardOutput());
    // Empty means no output at all. It needs its own comparison because contains() with an empty
    // string is true for any text.
    if (expectSaid.isEmpty())
        QCOMPARE(said, QString());
    else
        QVERIFY2(said.contains(expectSaid), qPrintable(said));
    if (userWithoutSudo) // what to run, in one line
        QCOMPARE(said.count(QLatin1Char('\n')), 1);

    // Comparing the equality with a bool lets one line check both outcomes: the shipped bytes are
    // in place, or they are not.
    QCOMPARE(TestEnv::readFile(target) == shipped, expectInstalled);
    if (expectInstalled)
        QCOMPARE(QFileInfo(target).permissions() & QFile::WriteOther, QFile::Permissions());
    const QByteArray calls = TestEnv::readFile(bin + QStringLiteral("/calls.log"));
    QCOMPARE(calls.contains("udevadm control --reload"), expectReload);
    QCOMPARE(calls.contains("udevadm trigger"), expectReload);
}

void TestPadAccess::deniedOpenLogsTheRuleToInstall()
{
    UsbLinkFixture f;
    f.pad = f.world->plug(QStringLiteral("Corvalinth[K15S]"));
    f.world->setOpenDenied(true);
    f.manager->setUsbDevice(QStringLiteral("Corvalinth[K15S]"));
    static const char *const linePattern =
        R"re(^Corvalinth\[K15S\] \(5548:6670\) is plugged in but \S+ cannot be opened: )re"
        R"re(permission denied\. Install the udev rule /etc/udev/rules\.d/70-corvalinth\.rules )re"
        R"re(\(run "bash scripts/install-udev-rules\.sh" in the Corvalinth source folder\))re";
    // Has to be announced before the open that logs it. The test also fails if the line never
    // comes, so this is a check and not just a way to quiet the output.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QString::fromLatin1(linePattern)));
    QVERIFY(!f.manager->openHidDevice(QStringLiteral("Corvalinth[K15S]")));
    QVERIFY(!f.manager->isHidDeviceOpen());
    // The debug window gets the same line.
    QVERIFY(QTest::qWaitFor([&] { return !f.log->isEmpty(); }, 30000));
    QVERIFY(f.log->at(0).at(0).toString().contains(QLatin1String("permission denied")));

    // Once the rule is in place the same pad opens.
    f.world->setOpenDenied(false);
    QVERIFY(f.manager->openHidDevice(QStringLiteral("Corvalinth[K15S]")));
}

void TestPadAccess::otherOpenFailuresDoNotBlameTheRule()
{
    UsbLinkFixture f;
    f.pad = f.world->plug(QStringLiteral("Corvalinth[K15]"));
    f.world->setOpenFails(true);
    f.manager->setUsbDevice(QStringLiteral("Corvalinth[K15]"));
    // A message handler is a plain function pointer, so the lambda cannot capture a local list. A
    // static one outlives the call, hence the clear().
    static QStringList lines;
    lines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &text) { lines << text; });
    const bool opened = f.manager->openHidDevice(QStringLiteral("Corvalinth[K15]"));
    // Put back before the first check, because a failing QVERIFY returns at once and would leave
    // the collecting handler installed for the tests that follow.
    qInstallMessageHandler(previous);
    QVERIFY(!opened);
    // Without a logged line the loop below would have nothing to look at and would pass.
    QVERIFY(!lines.isEmpty());
    for (const QString &line : std::as_const(lines))
        QVERIFY2(!line.contains(QLatin1String("udev")), qPrintable(line));
}

CORVALINTH_TEST_MAIN(TestPadAccess)
#include "tst_padaccess.moc"
