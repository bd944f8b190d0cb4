// The plugin that docs/plugins.md shows, run as it stands: its manifest and
// its Python program in a user plugin folder, started with a native plugin's
// command line against the real server. It registers, and answers its key's
// events with titles.

#include "pluginserverfixture.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>

class TestPluginDocExample : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void documentedPluginCountsPresses();

private:
    PluginServerFixture f;
    // A member, so that cleanupTestCase() can still end the program when a failed check leaves the
    // test early.
    QProcess m_plugin;
};

// The server has to be up before the pad is opened, and both before the plugin starts, because it
// is told about an open pad after registering.
void TestPluginDocExample::initTestCase()
{
    QVERIFY(f.setUp());
    QVERIFY(f.openPad());
}

void TestPluginDocExample::cleanupTestCase()
{
    // The program goes before the server it is connected to. Waiting after the kill lets the
    // process be reaped before the fixture is torn down.
    m_plugin.kill();
    m_plugin.waitForFinished(10000);
    f.tearDown();
}

void TestPluginDocExample::documentedPluginCountsPresses()
{
    const QString page = QString::fromUtf8(
        TestEnv::readFile(TestEnv::sourceDir() + QStringLiteral("/docs/plugins.md")));
    // Returns the text of the first fenced block in that language. The lazy match stops at the
    // nearest closing fence, and the dot has to match line breaks because the block spans lines.
    // Without such a block the result is empty, which the check below reports.
    const auto block = [&page](const char *language) {
        const QRegularExpression pattern(
            QStringLiteral("```%1\n(.*?)```").arg(QLatin1String(language)),
            QRegularExpression::DotMatchesEverythingOption);
        return pattern.match(page).captured(1);
    };
    const QByteArray manifestText = block("json").toUtf8();
    const QString program = block("python");
    QVERIFY2(!manifestText.isEmpty() && !program.isEmpty(),
             "docs/plugins.md has no manifest or no Python example");
    const QJsonObject manifest = QJsonDocument::fromJson(manifestText).object();
    QVERIFY2(!manifest.isEmpty(), "the documented manifest is no JSON object");
    // The code file name and the action UUID are read from the documented manifest, so the test
    // follows the page when they change there.
    const QString codePath = manifest.value(QLatin1String("CodePath")).toString();
    const QString action = manifest.value(QLatin1String("Actions"))
                               .toArray()
                               .at(0)
                               .toObject()
                               .value(QLatin1String("UUID"))
                               .toString();

    PluginServerFixture::Plugin plugin;
    plugin.name = QStringLiteral("com.example.counter.sdPlugin");
    plugin.path = CatalogueFixture::userRoot() + QLatin1Char('/') + plugin.name;
    QVERIFY(TestEnv::writeFile(plugin.path + QStringLiteral("/manifest.json"), manifestText));
    const QString code = plugin.path + QLatin1Char('/') + codePath;
    QVERIFY(TestEnv::writeFile(code, program.toUtf8()));
    // The file is started directly and not passed to an interpreter, so it needs the executable
    // bit.
    QVERIFY(QFile::setPermissions(code, QFile::permissions(code) | QFileDevice::ExeOwner));
    QVERIFY(!ZRPluginManager::instance()->addThirdPartyPlugin(plugin.path).first.isEmpty());
    // Gives the UUID that the program must register with; it is passed on the command line below.
    plugin.uuid = f.startRecord(plugin);
    QVERIFY(!plugin.uuid.isEmpty());

    // Created before the program starts, so that its registration cannot come too early to be
    // logged.
    ServerSignalLog signalLog(f.server);
    const QJsonObject info{
        {QStringLiteral("application"),
         QJsonObject{{QStringLiteral("language"), QStringLiteral("en")},
                     {QStringLiteral("version"), QStringLiteral("2.9.176.112")}}},
        {QStringLiteral("plugin"),
         QJsonObject{{QStringLiteral("uuid"), QStringLiteral("com.example.counter")}}}};
    m_plugin.setWorkingDirectory(plugin.path);
    // The program's output goes to the test's own, where a Python error can be read.
    m_plugin.setProcessChannelMode(QProcess::ForwardedChannels);
    m_plugin.start(code,
                   {QStringLiteral("-port"), QString::number(f.port), QStringLiteral("-pluginUUID"),
                    plugin.uuid, QStringLiteral("-registerEvent"), QStringLiteral("registerPlugin"),
                    QStringLiteral("-info"),
                    QString::fromUtf8(QJsonDocument(info).toJson(QJsonDocument::Compact))});
    QVERIFY2(m_plugin.waitForStarted(30000), "python3 is needed for this test");

    // Waits up to 30 seconds for a signal with exactly these arguments. It searches the whole log
    // and removes nothing, so an emission from before the call counts and the order of calls does
    // not matter.
    const auto emitted = [&signalLog](const QString &name, const QVariantList &args) {
        return QTest::qWaitFor(
            [&] {
                for (const ServerSignalLog::Emission &e : std::as_const(signalLog.emissions)) {
                    if (e.name == name && e.args == args)
                        return true;
                }
                return false;
            },
            30000);
    };
    QVERIFY(emitted(QStringLiteral("sigRegisterPlugin"), {plugin.uuid}));
    // The pad is open: it is told so, and says so in the debug window.
    QTRY_VERIFY_WITH_TIMEOUT(
        std::any_of(signalLog.emissions.cbegin(), signalLog.emissions.cend(),
                    [](const ServerSignalLog::Emission &e) {
                        // Just the beginning is compared, which leaves the pad's details open. The
                        // "en" matches the language given in the info argument.
                        return e.name == QLatin1String("sigPrintLog") &&
                               e.args.value(0).toString().startsWith(
                                   QLatin1String("Counter (en) sees the pad "));
                    }),
        30000);

    const QString context = QStringLiteral("5f0c3e1a9b2d4c6e8f1a3b5c7d9e0f12");
    // Sent after the registration was seen, when the plugin has a connection to receive it. The
    // key's first title is then 0.
    f.server->willAppear(action, context, {}, 2, 1, 0, false);
    QVERIFY(emitted(QStringLiteral("sigSetTitle"), {context, QStringLiteral("0"), 0, -1}));
    f.server->keyDown(action, context, QStringLiteral("Keypad"), {}, 2, 1, 0, false);
    f.server->keyUp(action, context, QStringLiteral("Keypad"), {}, 2, 1, 0, false);
    // A second press after one release: the count goes from 0 to 1 and then to 2.
    f.server->keyDown(action, context, QStringLiteral("Keypad"), {}, 2, 1, 0, false);
    QVERIFY(emitted(QStringLiteral("sigSetTitle"), {context, QStringLiteral("2"), 0, -1}));
    // Title 1 was sent before title 2 but is looked up after it, which works because the log keeps
    // earlier emissions.
    QVERIFY(emitted(QStringLiteral("sigSetTitle"), {context, QStringLiteral("1"), 0, -1}));
}

CORVALINTH_TEST_MAIN(TestPluginDocExample)
#include "tst_plugindocexample.moc"
