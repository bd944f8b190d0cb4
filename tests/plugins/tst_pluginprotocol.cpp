// The plugin protocol both ways, against the real server on loopback with the
// plugin test client as a separate process: every writer's frame, every
// received frame with the signal or effect it gives (lamp bytes in the fake
// pad's records, web addresses at the platform), and the frames a plugin or an
// inspector may not send for keys that are not its own.

#include "../web/logcapture.h"
#include "pluginserverfixture.h"

#include <QFile>

#include <algorithm>

#include <functional>

#include <sys/stat.h>

namespace {

// The two actions differ in one manifest flag: initTestCase declares SingleAction with
// SupportedInMultiActions false and gives MultiAction no such flag. The first two writer rows rest
// on that difference. Context is the one key the protocol plugin is told about.
const QString SingleAction = QStringLiteral("com.tests.protocol.single");
const QString MultiAction = QStringLiteral("com.tests.protocol.multi");
const QString Context = QStringLiteral("0f1e2d3c4b5a69788796a5b4c3d2e1f0");

// The ids under which the two test clients registered. Writer rows get them as an argument when
// the row runs, and use them to address one client by its registration.
struct Registrations
{
    QString plugin;
    QString inspector;
};

using WriterCall = std::function<void(ZRWebSocketServer *, const Registrations &)>;

// Column comes first, as in the server's calls: the arguments 3, 1 there give column 3 and row 1
// here.
QJsonObject coordinates(int column, int row)
{
    return QJsonObject{{QStringLiteral("column"), column}, {QStringLiteral("row"), row}};
}

// Reads the current device at each call, so a pad must be open. The data functions may use it
// because Qt Test runs initTestCase, which opens the pad, before them.
QString deviceUUID()
{
    return Utilities::getDeviceUUID(Utilities::getCurrentDevice());
}

// The members every key event starts with.
QJsonObject keyHead(const QString &event, const QString &action)
{
    return QJsonObject{{QStringLiteral("event"), event},
                       {QStringLiteral("action"), action},
                       {QStringLiteral("context"), Context},
                       {QStringLiteral("device"), deviceUUID()}};
}

// Takes the object by value, so the caller's copy stays as it was and calls can be nested: the
// dialRotate row adds ticks to a dial payload and then pressed to that result.
QJsonObject with(QJsonObject object, const QString &key, const QJsonValue &value)
{
    object.insert(key, value);
    return object;
}

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Frames received before the sentinel event's frame; false when it never came.
bool framesBefore(PluginClientProcess &client, const QString &sentinel, QList<QJsonObject> *out)
{
    // Looks only at payload.application, not at the event name. The writer rows use the
    // application name Mail, so a row's own frame can't be taken for a sentinel such as
    // sentinel-4.
    const auto isSentinel = [&sentinel](const QJsonObject &frame) {
        return frame.value(QLatin1String("payload"))
                   .toObject()
                   .value(QLatin1String("application")) == sentinel;
    };
    // On a timeout the output list and the client's frames are left untouched.
    if (!client.waitForFrame(isSentinel))
        return false;
    out->clear();
    // Frames are walked in the order they arrived, and the sentinel itself is not handed out.
    for (const QJsonObject &frame : client.frames()) {
        if (isSentinel(frame))
            break;
        out->append(frame);
    }
    // Drops the sentinel along with the frames already copied, so the next row starts with an
    // empty list.
    client.clearFrames();
    return true;
}

} // namespace

// Lets QTest::addColumn and QFETCH store the callable and check its type. The macro specializes a
// Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(WriterCall)

class TestPluginProtocol : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs these slots in the order they are declared, with each _data slot before its
    // test. All of them share the one server, pad and pair of clients set up here, so every row
    // has to clear the records it compares before or after its work.
    void initTestCase();
    void cleanupTestCase();
    void writerFrames_data();
    void writerFrames();
    void receivedFrames_data();
    void receivedFrames();
    void lampCommands_data();
    void lampCommands();
    void openUrl_data();
    void openUrl();
    // Declared last, so the second plugin it adds and the timing it changes come after the
    // table-driven tests, whose exact comparisons expect only the first plugin.
    void foreignKeysRefused();

private:
    PluginServerFixture f;
    PluginServerFixture::Plugin m_plugin;
    // Filled once in initTestCase and then only read.
    Registrations m_ids;
    PluginClientProcess m_pluginClient;
    PluginClientProcess m_inspectorClient;
    // Records what the server emits. It is built on f.server, so it can be made only after setUp
    // and is dropped before tearDown.
    std::unique_ptr<ServerSignalLog> m_signals;
    // Counts up across all tests and rows and is never reset, so each sentinel text is unique and
    // a late one from an earlier row can't end the wait of a later one. The first is sentinel-1.
    int m_sentinel = 0;
};

void TestPluginProtocol::initTestCase()
{
    QVERIFY(f.setUp());
    // The pad is opened before any client registers, because the waits for deviceDidConnect below
    // count on a pad that is already there at registration.
    QVERIFY(f.openPad());
    // The plugin has to be known to the server before its client registers, since the client does
    // so under the uuid this call returns.
    m_plugin = f.addPlugin(
        QStringLiteral("com.tests.protocol"),
        QJsonArray{PluginServerFixture::action(
                       SingleAction, {{QStringLiteral("SupportedInMultiActions"), false}}),
                   PluginServerFixture::action(MultiAction)});
    QVERIFY(!m_plugin.uuid.isEmpty());
    m_ids.plugin = m_plugin.uuid;
    // An inspector has no manifest entry here. Its id is issued separately and is then registered
    // with its own event name.
    m_ids.inspector = PluginServerFixture::issueInspectorUUID();
    QVERIFY(f.registerClient(m_pluginClient, m_ids.plugin));
    QVERIFY(f.registerClient(m_inspectorClient, m_ids.inspector,
                             QStringLiteral("registerPropertyInspector")));
    // The plugin learns of its key.
    f.server->willAppear(SingleAction, Context, {}, 1, 2, 0, false);
    // Later tests depend on this step: the server gives a signal for a plugin's frame only if the
    // key was announced to that plugin, as the row with an unknown key in receivedFrames_data
    // shows.
    QVERIFY(m_pluginClient.waitForEvent(QStringLiteral("willAppear")));
    // Both were told of the open pad when they registered.
    QVERIFY(m_pluginClient.waitForEvent(QStringLiteral("deviceDidConnect")));
    QVERIFY(m_inspectorClient.waitForEvent(QStringLiteral("deviceDidConnect")));
    // writerFrames compares everything that arrived before its sentinel, so frames left from the
    // setup would fail its first row.
    m_pluginClient.clearFrames();
    m_inspectorClient.clearFrames();
    m_signals = std::make_unique<ServerSignalLog>(f.server);
}

void TestPluginProtocol::cleanupTestCase()
{
    // The order matters: the log goes while the server it was built on still exists, then the
    // client processes stop, and the fixture that owns the server comes down last.
    m_signals.reset();
    m_pluginClient.stop();
    m_inspectorClient.stop();
    f.tearDown();
}

void TestPluginProtocol::writerFrames_data()
{
    // A row holds the server call to make and the one frame each client should get from it. Both
    // clients are checked in each row, so a frame that goes to the wrong client fails as well as
    // one that is missing.
    QTest::addColumn<WriterCall>("call");
    QTest::addColumn<QJsonObject>("toPlugin");
    QTest::addColumn<QJsonObject>("toInspector");

    const QJsonObject settings{{QStringLiteral("volume"), 7}};
    // The empty object stands for no frame at all, not for a frame without members. writerFrames
    // turns it into an empty list.
    const QJsonObject none;
    // The device info is taken from the same helper for the current device, so the rows check that
    // it is passed on whole, not what its members hold.
    const QJsonObject connectFrame{
        {QStringLiteral("event"), QStringLiteral("deviceDidConnect")},
        {QStringLiteral("device"), deviceUUID()},
        {QStringLiteral("deviceInfo"), Utilities::getDeviceInfo(Utilities::getCurrentDevice())}};
    const QJsonObject disconnectFrame{
        {QStringLiteral("event"), QStringLiteral("deviceDidDisconnect")},
        {QStringLiteral("device"), deviceUUID()}};
    const QJsonObject wakeFrame{{QStringLiteral("event"), QStringLiteral("systemDidWakeUp")}};
    const auto applicationFrame = [](const char *event) {
        return QJsonObject{{QStringLiteral("event"), QLatin1String(event)},
                           {QStringLiteral("payload"),
                            QJsonObject{{QStringLiteral("application"), QStringLiteral("Mail")}}}};
    };
    // Matches the arguments settings, 3, 1, 1, true that the rows using it pass to the server. A
    // negative userDesiredState leaves the member out. That is not the same as sending a value,
    // because whole objects are compared and an extra member fails the row.
    const auto keyPayload = [&](bool withController, int userDesiredState) {
        QJsonObject payload{{QStringLiteral("settings"), settings},
                            {QStringLiteral("coordinates"), coordinates(3, 1)},
                            {QStringLiteral("state"), 1},
                            {QStringLiteral("isInMultiAction"), true}};
        if (withController)
            payload.insert(QStringLiteral("controller"), QStringLiteral("Keypad"));
        if (userDesiredState >= 0)
            payload.insert(QStringLiteral("userDesiredState"), userDesiredState);
        return payload;
    };
    // Only the font style differs between the title rows. Their other arguments are fixed: size
    // 12, underline on, title not shown, aligned to the bottom.
    const auto titlePayload = [&](const char *fontStyle) {
        return QJsonObject{
            {QStringLiteral("coordinates"), coordinates(3, 1)},
            {QStringLiteral("settings"), settings},
            {QStringLiteral("state"), 0},
            {QStringLiteral("title"), QStringLiteral("Title")},
            {QStringLiteral("titleParameters"),
             QJsonObject{{QStringLiteral("fontFamily"), QStringLiteral("Sans")},
                         {QStringLiteral("fontSize"), 12},
                         {QStringLiteral("fontStyle"), QLatin1String(fontStyle)},
                         {QStringLiteral("fontUnderline"), true},
                         {QStringLiteral("showTitle"), false},
                         {QStringLiteral("titleAlignment"), QStringLiteral("bottom")},
                         {QStringLiteral("titleColor"), QStringLiteral("#ff8800")}}}};
    };
    // Dial payloads carry neither state nor isInMultiAction. The controller is optional because
    // dialRotate sends none.
    const auto dialPayload = [&](bool withController) {
        QJsonObject payload{{QStringLiteral("settings"), settings},
                            {QStringLiteral("coordinates"), coordinates(0, 0)}};
        if (withController)
            payload.insert(QStringLiteral("controller"), QStringLiteral("Knob"));
        return payload;
    };

    // The lambda is stored in the row and runs after this function has returned, so it captures by
    // value; a reference to settings would dangle. The plugin should get userDesiredState 1, the
    // state passed in, as the action is declared not to support multi-actions.
    QTest::newRow("keyDown of an action not for multi-actions")
        << WriterCall([=](ZRWebSocketServer *s, const Registrations &) {
               s->keyDown(SingleAction, Context, QStringLiteral("Keypad"), settings, 3, 1, 1, true);
           })
        << with(keyHead(QStringLiteral("keyDown"), SingleAction), QStringLiteral("payload"),
                keyPayload(true, 1))
        << none;
    // The same state 1 inside a multi-action gives userDesiredState 0 here. The member is still
    // present, so leaving it out would fail the row.
    QTest::newRow("keyUp of an action without the flag")
        << WriterCall([=](ZRWebSocketServer *s, const Registrations &) {
               s->keyUp(MultiAction, Context, QStringLiteral("Keypad"), settings, 3, 1, 1, true);
           })
        << with(keyHead(QStringLiteral("keyUp"), MultiAction), QStringLiteral("payload"),
                keyPayload(true, 0))
        << none;
    // The action picks the receiver. With no plugin declaring it, the frame is dropped and does
    // not go to the plugins at large.
    QTest::newRow("keyDown of an action nobody declares")
        << WriterCall([=](ZRWebSocketServer *s, const Registrations &) {
               s->keyDown(QStringLiteral("com.tests.nobody"), Context, QStringLiteral("Keypad"),
                          settings, 3, 1, 1, true);
           })
        << none << none;
    // Unlike the key presses, this frame has neither controller nor userDesiredState, even with
    // state 1 in a multi-action. willDisappear has the same shape.
    QTest::newRow("willAppear") << WriterCall([=](ZRWebSocketServer *s, const Registrations &) {
        s->willAppear(SingleAction, Context, settings, 3, 1, 1, true);
    })
                                << with(keyHead(QStringLiteral("willAppear"), SingleAction),
                                        QStringLiteral("payload"), keyPayload(false, -1))
                                << none;
    QTest::newRow("willDisappear") << WriterCall([=](ZRWebSocketServer *s, const Registrations &) {
        s->willDisappear(SingleAction, Context, settings, 3, 1, 1, true);
    })
                                   << with(keyHead(QStringLiteral("willDisappear"), SingleAction),
                                           QStringLiteral("payload"), keyPayload(false, -1))
                                   << none;
    QTest::newRow("titleParametersDidChange bold and italic")
        << WriterCall([=](ZRWebSocketServer *s, const Registrations &) {
               s->titleParametersDidChange(SingleAction, Context, settings, 3, 1, 0,
                                           QStringLiteral("Title"), QStringLiteral("Sans"), 12,
                                           true, true, true, false, QStringLiteral("bottom"),
                                           QStringLiteral("#ff8800"));
           })
        << with(keyHead(QStringLiteral("titleParametersDidChange"), SingleAction),
                QStringLiteral("payload"), titlePayload("Bold Italic"))
        << none;
    // This row shows the order of the style flags: true, false gives Italic, so italic comes first
    // and bold second, although the text puts Bold first. The row before passes true for both and
    // could not reveal a swap. The two flags that follow are underline and showTitle.
    QTest::newRow("titleParametersDidChange italic")
        << WriterCall([=](ZRWebSocketServer *s, const Registrations &) {
               s->titleParametersDidChange(SingleAction, Context, settings, 3, 1, 0,
                                           QStringLiteral("Title"), QStringLiteral("Sans"), 12,
                                           true, false, true, false, QStringLiteral("bottom"),
                                           QStringLiteral("#ff8800"));
           })
        << with(keyHead(QStringLiteral("titleParametersDidChange"), SingleAction),
                QStringLiteral("payload"), titlePayload("Italic"))
        << none;
    QTest::newRow("titleParametersDidChange regular")
        << WriterCall([=](ZRWebSocketServer *s, const Registrations &) {
               s->titleParametersDidChange(SingleAction, Context, settings, 3, 1, 0,
                                           QStringLiteral("Title"), QStringLiteral("Sans"), 12,
                                           false, false, true, false, QStringLiteral("bottom"),
                                           QStringLiteral("#ff8800"));
           })
        << with(keyHead(QStringLiteral("titleParametersDidChange"), SingleAction),
                QStringLiteral("payload"), titlePayload("Regular"))
        << none;
    QTest::newRow("dialDown") << WriterCall([=](ZRWebSocketServer *s, const Registrations &) {
        s->dialDown(SingleAction, Context, QStringLiteral("Knob"), settings, 0, 0);
    })
                              << with(keyHead(QStringLiteral("dialDown"), SingleAction),
                                      QStringLiteral("payload"), dialPayload(true))
                              << none;
    QTest::newRow("dialUp") << WriterCall([=](ZRWebSocketServer *s, const Registrations &) {
        s->dialUp(SingleAction, Context, QStringLiteral("Knob"), settings, 0, 0);
    })
                            << with(keyHead(QStringLiteral("dialUp"), SingleAction),
                                    QStringLiteral("payload"), dialPayload(true))
                            << none;
    // The sign of the ticks has to survive: -3 goes in and -3 comes out. The pressed flag is put
    // next to it in the payload.
    QTest::newRow("dialRotate has no controller")
        << WriterCall([=](ZRWebSocketServer *s, const Registrations &) {
               s->dialRotate(SingleAction, Context, settings, 0, 0, -3, true);
           })
        << with(keyHead(QStringLiteral("dialRotate"), SingleAction), QStringLiteral("payload"),
                with(with(dialPayload(false), QStringLiteral("ticks"), -3),
                     QStringLiteral("pressed"), true))
        << none;
    // The expected object is the bare head. A payload member would fail the comparison even if it
    // were empty.
    QTest::newRow("propertyInspectorDidAppear has no payload")
        << WriterCall([=](ZRWebSocketServer *s, const Registrations &) {
               s->propertyInspectorDidAppear(SingleAction, Context);
           })
        << keyHead(QStringLiteral("propertyInspectorDidAppear"), SingleAction) << none;
    QTest::newRow("propertyInspectorDidDisappear")
        << WriterCall([=](ZRWebSocketServer *s, const Registrations &) {
               s->propertyInspectorDidDisappear(SingleAction, Context);
           })
        << keyHead(QStringLiteral("propertyInspectorDidDisappear"), SingleAction) << none;
    // The first argument names the receiver. With the inspector's registration the frame goes
    // there alone, and the plugin that owns the action gets nothing.
    QTest::newRow("didReceiveSettings to the inspector")
        << WriterCall([=](ZRWebSocketServer *s, const Registrations &ids) {
               s->didReceiveSettings(ids.inspector, SingleAction, Context, settings, 3, 1, 1, true);
           })
        << none
        << with(keyHead(QStringLiteral("didReceiveSettings"), SingleAction),
                QStringLiteral("payload"), keyPayload(false, -1));
    // With an empty registration the receiver is found through the action instead, so the same
    // frame reaches the plugin and not the inspector.
    QTest::newRow("didReceiveSettings to the plugin")
        << WriterCall([=](ZRWebSocketServer *s, const Registrations &) {
               s->didReceiveSettings(QString(), SingleAction, Context, settings, 3, 1, 1, true);
           })
        << with(keyHead(QStringLiteral("didReceiveSettings"), SingleAction),
                QStringLiteral("payload"), keyPayload(false, -1))
        << none;
    // Global settings belong to no key, so the frame has no action, context or device, only the
    // settings wrapped in a payload.
    QTest::newRow("didReceiveGlobalSettings")
        << WriterCall([=](ZRWebSocketServer *s, const Registrations &ids) {
               s->didReceiveGlobalSettings(ids.plugin, settings);
           })
        << QJsonObject{{QStringLiteral("event"), QStringLiteral("didReceiveGlobalSettings")},
                       {QStringLiteral("payload"),
                        QJsonObject{{QStringLiteral("settings"), settings}}}}
        << none;
    // The overload with a registration reaches that client alone. The overload without one,
    // further down, reaches plugins and not inspectors.
    QTest::newRow("deviceDidConnect to one registration")
        << WriterCall([=](ZRWebSocketServer *s, const Registrations &ids) {
               s->deviceDidConnect(ids.inspector);
           })
        << none << connectFrame;
    QTest::newRow("applicationDidLaunch to one registration")
        << WriterCall([=](ZRWebSocketServer *s, const Registrations &ids) {
               s->applicationDidLaunch(ids.plugin, QStringLiteral("Mail"));
           })
        << applicationFrame("applicationDidLaunch") << none;
    QTest::newRow("applicationDidTerminate to one registration")
        << WriterCall([=](ZRWebSocketServer *s, const Registrations &ids) {
               s->applicationDidTerminate(ids.plugin, QStringLiteral("Mail"));
           })
        << applicationFrame("applicationDidTerminate") << none;
    QTest::newRow("systemDidWakeUp to one registration")
        << WriterCall([=](ZRWebSocketServer *s, const Registrations &ids) {
               s->systemDidWakeUp(ids.plugin);
           })
        << wakeFrame << none;
    // SingleAction only selects the receiving plugin. In the message itself the context "old" is
    // replaced by the key passed to the call, while the action "a" and the payload go through
    // unchanged.
    QTest::newRow("sendToPlugin forwards with its own context")
        << WriterCall([=](ZRWebSocketServer *s, const Registrations &) {
               s->sendToPlugin(SingleAction, Context,
                               QStringLiteral(R"({"event":"sendToPlugin","context":"old",)"
                                              R"("action":"a","payload":{"n":[1,2]}})"));
           })
        << QJsonObject{{QStringLiteral("event"), QStringLiteral("sendToPlugin")},
                       {QStringLiteral("context"), Context},
                       {QStringLiteral("action"), QStringLiteral("a")},
                       {QStringLiteral("payload"),
                        QJsonObject{{QStringLiteral("n"), QJsonArray{1, 2}}}}}
        << none;
    // Text that can't be parsed still gives a frame, with the context as its only member. An empty
    // message, in the next row, gives no frame at all.
    QTest::newRow("sendToPlugin with a text that is no JSON")
        << WriterCall([=](ZRWebSocketServer *s, const Registrations &) {
               s->sendToPlugin(SingleAction, Context, QStringLiteral("not json"));
           })
        << QJsonObject{{QStringLiteral("context"), Context}} << none;
    QTest::newRow("sendToPlugin with an empty message")
        << WriterCall([=](ZRWebSocketServer *s, const Registrations &) {
               s->sendToPlugin(SingleAction, Context, QString());
           })
        << none << none;
    // The message has no context, so this row shows that one is added and not just replaced. No
    // action or device is added with it.
    QTest::newRow("sendToPropertyInspector")
        << WriterCall([=](ZRWebSocketServer *s, const Registrations &ids) {
               s->sendToPropertyInspector(ids.inspector, Context,
                                          QStringLiteral(R"({"event":"sendToPropertyInspector",)"
                                                         R"("payload":{"x":true}})"));
           })
        << none
        << QJsonObject{{QStringLiteral("event"), QStringLiteral("sendToPropertyInspector")},
                       {QStringLiteral("context"), Context},
                       {QStringLiteral("payload"), QJsonObject{{QStringLiteral("x"), true}}}};
    // A global event goes to every registered client, the inspector included, and for the device
    // events the server builds the full frame from the name alone.
    QTest::newRow("global deviceDidConnect reaches inspectors")
        << WriterCall([=](ZRWebSocketServer *s, const Registrations &) {
               s->sendGlobalEvent(QStringLiteral("deviceDidConnect"));
           })
        << connectFrame << connectFrame;
    QTest::newRow("global deviceDidDisconnect")
        << WriterCall([=](ZRWebSocketServer *s, const Registrations &) {
               s->sendGlobalEvent(QStringLiteral("deviceDidDisconnect"));
           })
        << disconnectFrame << disconnectFrame;
    QTest::newRow("global systemDidWakeUp")
        << WriterCall([=](ZRWebSocketServer *s, const Registrations &) {
               s->sendGlobalEvent(QStringLiteral("systemDidWakeUp"));
           })
        << wakeFrame << wakeFrame;
    // sendGlobalEvent is no general broadcast: keyDown is a valid event name elsewhere in the
    // protocol, yet nothing is sent for it here.
    QTest::newRow("global event of another name")
        << WriterCall([=](ZRWebSocketServer *s, const Registrations &) {
               s->sendGlobalEvent(QStringLiteral("keyDown"));
           })
        << none << none;
    QTest::newRow("deviceDidConnect to plugins")
        << WriterCall([=](ZRWebSocketServer *s, const Registrations &) { s->deviceDidConnect(); })
        << connectFrame << none;
    QTest::newRow("deviceDidDisconnect to plugins")
        << WriterCall(
               [=](ZRWebSocketServer *s, const Registrations &) { s->deviceDidDisconnect(); })
        << disconnectFrame << none;
    QTest::newRow("applicationDidLaunch to plugins")
        << WriterCall([=](ZRWebSocketServer *s, const Registrations &) {
               s->applicationDidLaunch(QStringLiteral("Mail"));
           })
        << applicationFrame("applicationDidLaunch") << none;
    QTest::newRow("applicationDidTerminate to plugins")
        << WriterCall([=](ZRWebSocketServer *s, const Registrations &) {
               s->applicationDidTerminate(QStringLiteral("Mail"));
           })
        << applicationFrame("applicationDidTerminate") << none;
    // The exception among the calls without a registration: waking up is told to inspectors too,
    // while the device and application calls above stop at the plugins.
    QTest::newRow("systemDidWakeUp to all")
        << WriterCall([=](ZRWebSocketServer *s, const Registrations &) { s->systemDidWakeUp(); })
        << wakeFrame << wakeFrame;
}

// Runs one row's call and proves what each client got, including nothing, without waiting for a
// timeout: a sentinel follows on the same connections, and whatever the call sent must have
// arrived before it.
void TestPluginProtocol::writerFrames()
{
    QFETCH(WriterCall, call);
    QFETCH(QJsonObject, toPlugin);
    QFETCH(QJsonObject, toInspector);

    call(f.server, m_ids);
    const QString sentinel = QStringLiteral("sentinel-%1").arg(++m_sentinel);
    // Both clients get a sentinel even if the row expects nothing for one of them, since silence
    // can be told only by what comes after it. These two calls have to follow the row's call, or
    // its frames would land behind the sentinel.
    f.server->applicationDidLaunch(m_ids.plugin, sentinel);
    f.server->applicationDidLaunch(m_ids.inspector, sentinel);

    QList<QJsonObject> pluginFrames;
    QList<QJsonObject> inspectorFrames;
    QVERIFY(framesBefore(m_pluginClient, sentinel, &pluginFrames));
    QVERIFY(framesBefore(m_inspectorClient, sentinel, &inspectorFrames));
    // Whole lists are compared, so a frame sent twice or an additional one fails as much as a
    // wrong one.
    QCOMPARE(pluginFrames,
             toPlugin.isEmpty() ? QList<QJsonObject>{} : QList<QJsonObject>{toPlugin});
    QCOMPARE(inspectorFrames,
             toInspector.isEmpty() ? QList<QJsonObject>{} : QList<QJsonObject>{toInspector});
}

void TestPluginProtocol::receivedFrames_data()
{
    // The signal column is empty where the server should ignore the frame. Otherwise the row
    // expects exactly one signal with these arguments, compared by value.
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("signal");
    QTest::addColumn<QVariantList>("args");

    // $CTX the plugin's key, $UUID its registration, $FRAME the frame as sent.
    const QString ctx = QStringLiteral("$CTX");
    // A missing target counts as 0 and a missing state as -1, so the receiver can tell a title
    // without a state from one meant for state 0.
    QTest::newRow("setTitle with a title only")
        << R"({"event":"setTitle","context":"$CTX","payload":{"title":"Hi"}})"
        << "sigSetTitle" << QVariantList{ctx, QStringLiteral("Hi"), 0, -1};
    QTest::newRow("setTitle with target and state")
        << R"({"event":"setTitle","context":"$CTX","payload":{"title":"T","target":2,"state":1}})"
        << "sigSetTitle" << QVariantList{ctx, QStringLiteral("T"), 2, 1};
    // A value of the wrong type doesn't stop the signal. The number 5 is not turned into text but
    // gives an empty title.
    QTest::newRow("setTitle with a title that is no text")
        << R"({"event":"setTitle","context":"$CTX","payload":{"title":5}})"
        << "sigSetTitle" << QVariantList{ctx, QString(), 0, -1};
    // A number that is not whole is not rounded: 1.5 falls back to the default -1, as a missing
    // state would, and the text target falls back to 0.
    QTest::newRow("setImage with a fractional state and a text target")
        << R"({"event":"setImage","context":"$CTX","payload":{"image":"data:image/png;base64,AA==","state":1.5,"target":"x"}})"
        << "sigSetImage" << QVariantList{ctx, QStringLiteral("data:image/png;base64,AA=="), 0, -1};
    // 3000000000 is above 2147483647 and -3000000000 is below -2147483648, so neither fits an int.
    // Each gives its default instead of a wrapped value.
    QTest::newRow("setImage with numbers beyond 32 bits")
        << R"({"event":"setImage","context":"$CTX","payload":{"image":"","state":3000000000,"target":-3000000000}})"
        << "sigSetImage" << QVariantList{ctx, QString(), 0, -1};
    // The default differs by event: a missing state is 0 here but -1 in setTitle and setImage.
    QTest::newRow("setState without a state")
        << R"({"event":"setState","context":"$CTX","payload":{}})"
        << "sigSetState" << QVariantList{ctx, 0};
    QTest::newRow("setState 1") << R"({"event":"setState","context":"$CTX","payload":{"state":1}})"
                                << "sigSetState" << QVariantList{ctx, 1};
    QTest::newRow("showAlert") << R"({"event":"showAlert","context":"$CTX"})"
                               << "sigShowAlert" << QVariantList{ctx};
    QTest::newRow("showOk") << R"({"event":"showOk","context":"$CTX"})"
                            << "sigShowOk" << QVariantList{ctx};
    QTest::newRow("getSettings") << R"({"event":"getSettings","context":"$CTX"})"
                                 << "sigGetSettings" << QVariantList{ctx};
    QTest::newRow("setSettings")
        << R"({"event":"setSettings","context":"$CTX","payload":{"a":[1]}})"
        << "sigSetSettings"
        << QVariantList{true, ctx, QJsonObject{{QStringLiteral("a"), QJsonArray{1}}}};
    // The array is taken as an empty object and the signal is still given, so a receiver sees
    // settings without members and not an absent call.
    QTest::newRow("setSettings with a payload that is no object")
        << R"({"event":"setSettings","context":"$CTX","payload":[1]})"
        << "sigSetSettings" << QVariantList{true, ctx, QJsonObject()};
    // For global settings the context holds the plugin's registration, not a key. The last row of
    // this table sends another registration and gets no signal.
    QTest::newRow("getGlobalSettings under its own registration")
        << R"({"event":"getGlobalSettings","context":"$UUID"})"
        << "sigGetGlobalSettings" << QVariantList{QStringLiteral("$UUID")};
    QTest::newRow("setGlobalSettings under its own registration")
        << R"({"event":"setGlobalSettings","context":"$UUID","payload":{"k":"v"}})"
        << "sigSetGlobalSettings"
        << QVariantList{true, QStringLiteral("$UUID"),
                        QJsonObject{{QStringLiteral("k"), QStringLiteral("v")}}};
    QTest::newRow("switchToProfile")
        << R"({"event":"switchToProfile","context":"$CTX","device":"D","payload":{"profile":"P"}})"
        << "sigSwitchToProfile"
        << QVariantList{ctx, QString(), QStringLiteral("D"), QStringLiteral("P")};
    // The text has to arrive exactly as sent. QJsonObject keeps its keys sorted, so a frame parsed
    // and written again would start with action instead of event and fail the comparison.
    QTest::newRow("sendToPropertyInspector passes the frame as sent")
        << R"({"event":"sendToPropertyInspector","context":"$CTX","action":"com.tests.protocol.single","payload":{"z":1}})"
        << "sigSendToPropertyInspector"
        << QVariantList{ctx, QStringLiteral("$FRAME"), SingleAction};
    // No action is named in the frame, so the signal has an empty string in its place. The payload
    // is handed over parsed, next to the raw text.
    QTest::newRow("sendToPlugin passes the frame and its payload")
        << R"({"event":"sendToPlugin","context":"$CTX","payload":{"z":1}})"
        << "sigSendToPlugin"
        << QVariantList{ctx, QStringLiteral("$FRAME"), QString(),
                        QJsonObject{{QStringLiteral("z"), 1}}};
    // In the raw literal \n is a JSON escape, so the server reads real line breaks. It turns them
    // back into a backslash and a letter, which keeps a plugin's message on one log line.
    QTest::newRow("logMessage has its line breaks escaped")
        << R"({"event":"logMessage","payload":{"message":"one\ntwo\r\nthree"}})"
        << "sigPrintLog" << QVariantList{QStringLiteral("one\\ntwo\\r\\nthree")};
    QTest::newRow("setText") << R"({"event":"setText","payload":{"message":"text"}})"
                             << "sigPrintLog" << QVariantList{QStringLiteral("text")};
    // keyDown is an event the server sends, not one it takes from a plugin, so it is ignored. The
    // rows from here on all expect no signal.
    QTest::newRow("keyDown from a plugin") << R"({"event":"keyDown","context":"$CTX"})"
                                           << "" << QVariantList{};
    QTest::newRow("setFeedback") << R"({"event":"setFeedback","context":"$CTX"})"
                                 << "" << QVariantList{};
    // Event names are matched by case: SetTitle is not setTitle.
    QTest::newRow("event of another case") << R"({"event":"SetTitle","context":"$CTX"})"
                                           << "" << QVariantList{};
    QTest::newRow("no event") << R"({"context":"$CTX"})"
                              << "" << QVariantList{};
    QTest::newRow("not JSON") << R"({"event":"setTitle",)"
                              << "" << QVariantList{};
    // The object inside is a valid frame by itself, but the top level must be an object, so the
    // array is not searched.
    QTest::newRow("array at the top") << R"([{"event":"setTitle","context":"$CTX"}])"
                                      << "" << QVariantList{};
    QTest::newRow("null at the top") << "null"
                                     << "" << QVariantList{};
    QTest::newRow("setTitle for a key it was never told about")
        << R"({"event":"setTitle","context":"ffffffffffffffffffffffffffffffff","payload":{}})"
        << "" << QVariantList{};
    // The key is the plugin's own and so is the named action, yet they don't belong together:
    // Context was announced for SingleAction. The action is therefore checked against the key and
    // not just against the plugin.
    QTest::newRow("setTitle naming another action for its key")
        << R"({"event":"setTitle","context":"$CTX","action":"com.tests.protocol.multi"})"
        << "" << QVariantList{};
    QTest::newRow("getGlobalSettings under another registration")
        << R"({"event":"getGlobalSettings","context":"OTHERREGISTRATION0000000000000000"})"
        << "" << QVariantList{};
}

// The reverse of writerFrames: the plugin sends the row's frame and then a log message as sentinel
// over the same connection. The server reads them in that order, so all signals recorded before
// the sentinel come from the row.
void TestPluginProtocol::receivedFrames()
{
    QFETCH(QString, frame);
    QFETCH(QString, signal);
    QFETCH(QVariantList, args);

    // The frame is completed first, because $FRAME in the expected arguments stands for the text
    // that is really sent, with its own placeholders filled in.
    frame.replace(QLatin1String("$CTX"), Context).replace(QLatin1String("$UUID"), m_ids.plugin);
    for (QVariant &arg : args) {
        // Only strings are rewritten. Passing the numbers, flags and objects through toString
        // would change their type and break the comparison below.
        if (arg.typeId() != QMetaType::QString)
            continue;
        QString text = arg.toString();
        text.replace(QLatin1String("$CTX"), Context)
            .replace(QLatin1String("$UUID"), m_ids.plugin)
            .replace(QLatin1String("$FRAME"), frame);
        arg = text;
    }
    m_signals->emissions.clear();
    // Sent as plain text, since several rows are not valid JSON or not an object and could not be
    // built as a QJsonObject.
    m_pluginClient.sendRaw(frame);
    const QString sentinel = QStringLiteral("sentinel-%1").arg(++m_sentinel);
    m_pluginClient.sendFrame(QJsonObject{
        {QStringLiteral("event"), QStringLiteral("logMessage")},
        {QStringLiteral("payload"), QJsonObject{{QStringLiteral("message"), sentinel}}}});

    QList<ServerSignalLog::Emission> before;
    QVERIFY(m_signals->takeUntilSentinel(sentinel, &before));
    // The sentinel has been seen by now, so an empty list means the frame was handled and gave
    // nothing, not that it is still on its way.
    if (signal.isEmpty()) {
        QCOMPARE(before.size(), 0);
        return;
    }
    QCOMPARE(before.size(), 1);
    QCOMPARE(before.at(0).name, signal);
    QCOMPARE(before.at(0).args, args);
}

void TestPluginProtocol::lampCommands_data()
{
    QTest::addColumn<QString>("payload");
    QTest::addColumn<QList<QByteArray>>("frames"); // the plugin's bytes of each lamp frame

    // The same bytes that lampCommands writes to lamp.bin. The rows hold only names and expected
    // bytes, so the files need not exist yet when this table is built.
    const QByteArray fileBytes = QByteArray::fromHex("102030");
    const QString dir = m_plugin.path;
    // The most bytes a plugin can place in one lamp frame: the frame length less the three bytes
    // of the CRT header.
    const int callerBytes = UsbManager::instance()->getFrameLength() - 3;

    // Each element becomes one byte: 1 gives 01, 2.9 is cut to 02, -1 gives ff, 300 is 0x12c and
    // keeps 2c, true is no number and gives 00, -2.5 is cut to -2 and gives fe, and 1e12 gives 00.
    // An odd value does not shift the ones after it.
    QTest::newRow("array")
        << R"({"controlType":"lampControl","lampControlArray":[1,2.9,-1,300,true,-2.5,1e12]})"
        << QList<QByteArray>{QByteArray::fromHex("0102ff2c00fe00")};
    QTest::newRow("another control type")
        << R"({"controlType":"lamp","lampControlArray":[1,2,3]})" << QList<QByteArray>{};
    QTest::newRow("file in its folder")
        << R"({"controlType":"lampControl","lampControlFile":"lamp.bin"})"
        << QList<QByteArray>{fileBytes};
    QTest::newRow("file in its folder by full path")
        << QStringLiteral(R"({"controlType":"lampControl","lampControlFile":"%1/lamp.bin"})")
               .arg(dir)
        << QList<QByteArray>{fileBytes};
    // Each source gives a frame of its own, and the file's goes first. The bytes are not joined.
    QTest::newRow("file then array")
        << R"({"controlType":"lampControl","lampControlFile":"lamp.bin","lampControlArray":[5,6]})"
        << QList<QByteArray>{fileBytes, QByteArray::fromHex("0506")};
    QTest::newRow("file outside by dots")
        << R"({"controlType":"lampControl","lampControlFile":"../outside-lamp.bin"})"
        << QList<QByteArray>{};
    // The link itself lies in the plugin's folder and its target exists, so the missing frame
    // shows that the place the link leads to counts, not the name.
    QTest::newRow("link in its folder to a file outside")
        << R"({"controlType":"lampControl","lampControlFile":"link-lamp.bin"})"
        << QList<QByteArray>{};
    QTest::newRow("system file")
        << R"({"controlType":"lampControl","lampControlFile":"/etc/hostname"})"
        << QList<QByteArray>{};
    QTest::newRow("missing file") << R"({"controlType":"lampControl","lampControlFile":"none.bin"})"
                                  << QList<QByteArray>{};
    // Nothing that would wait for a writer, or is no file, is opened.
    QTest::newRow("FIFO in its folder")
        << R"({"controlType":"lampControl","lampControlFile":"fifo-lamp.bin"})"
        << QList<QByteArray>{};
    QTest::newRow("folder in its folder")
        << R"({"controlType":"lampControl","lampControlFile":"folder-lamp.bin"})"
        << QList<QByteArray>{};
    // The file holds 4096 bytes of 0x11. The part that fits is sent and the rest is dropped, with
    // no second frame for it.
    QTest::newRow("file longer than a frame")
        << R"({"controlType":"lampControl","lampControlFile":"long-lamp.bin"})"
        << QList<QByteArray>{QByteArray(callerBytes, '\x11')};
    QJsonArray longArray;
    // Takes its length from the frame, so the array is 500 elements too long whatever the frame
    // length is.
    for (int i = 0; i < callerBytes + 500; ++i)
        longArray.append(0x22);
    QTest::newRow("array longer than a frame")
        << compact(QJsonObject{{QStringLiteral("controlType"), QStringLiteral("lampControl")},
                               {QStringLiteral("lampControlArray"), longArray}})
        << QList<QByteArray>{QByteArray(callerBytes, '\x22')};
}

// Puts the row's files in place, lets the plugin send the payload and compares the lamp frames
// that reached the fake pad. A second lamp command serves as sentinel, because a refused payload
// leaves no record to wait for.
void TestPluginProtocol::lampCommands()
{
    QFETCH(QString, payload);
    QFETCH(QList<QByteArray>, frames);

    // The target of the link. It is really written, so a row that expects nothing from it can't
    // pass just because the file is absent.
    const QString outside = CatalogueFixture::userRoot() + QStringLiteral("/outside-lamp.bin");
    QVERIFY(TestEnv::writeFile(m_plugin.path + QStringLiteral("/lamp.bin"),
                               QByteArray::fromHex("102030")));
    QVERIFY(TestEnv::writeFile(outside, QByteArray::fromHex("dead")));
    QVERIFY(TestEnv::writeFile(m_plugin.path + QStringLiteral("/long-lamp.bin"),
                               QByteArray(4096, '\x11')));
    // The files are set up again for every row, and QFile::link fails if the name is taken, so the
    // old link has to go first.
    QFile::remove(m_plugin.path + QStringLiteral("/link-lamp.bin"));
    QVERIFY(QFile::link(outside, m_plugin.path + QStringLiteral("/link-lamp.bin")));
    const QByteArray fifo = QFile::encodeName(m_plugin.path + QStringLiteral("/fifo-lamp.bin"));
    // mkfifo also fails on an existing name. From the second row on the FIFO is already there, and
    // that counts as success.
    QVERIFY(QFileInfo::exists(QFile::decodeName(fifo)) || ::mkfifo(fifo.constData(), 0600) == 0);
    QVERIFY(QDir().mkpath(m_plugin.path + QStringLiteral("/folder-lamp.bin")));

    // Has to come before the row's frame is sent, or lamp records of the previous row, its
    // sentinel included, would be read as this row's.
    f.pad->clearRecords();
    m_pluginClient.sendRaw(QStringLiteral(R"({"event":"sendToDevice","payload":%1})").arg(payload));
    // The sentinel's frame ends what this row gave.
    m_pluginClient.sendRaw(QStringLiteral(
        R"({"event":"sendToDevice","payload":{"controlType":"lampControl","lampControlArray":[119,119,119]}})"));
    // 119 is the letter w, so the sentinel reads www right behind the three header bytes, which
    // mid(3, 3) skips. A new row must not have lamp bytes that start with 77 77 77, or its frame
    // would end the search.
    const auto isSentinel = [](const PadMessage &m) {
        return m.tag == QLatin1String("lamp") && m.bytes.mid(3, 3) == QByteArray("www");
    };
    // The server reads the frames on this thread: wait with the event loop turning.
    QVERIFY(QTest::qWaitFor(
        [&] {
            const QList<PadMessage> messages = f.pad->messages();
            return std::any_of(messages.begin(), messages.end(), isSentinel);
        },
        15000));
    QList<QByteArray> seen;
    // Records with other tags are passed over, so only lamp frames count towards the row.
    for (const PadMessage &m : f.pad->messages()) {
        if (isSentinel(m))
            break;
        if (m.tag == QLatin1String("lamp"))
            seen.append(m.bytes);
    }
    // Compared before the loop, which reads seen at the indexes of the expected list and would run
    // past its end if frames were missing.
    QCOMPARE(seen.size(), frames.size());
    const int frameLength = UsbManager::instance()->getFrameLength();
    for (int i = 0; i < frames.size(); ++i) {
        // Builds the full frame from the row's bytes: for 102030 that is 43 52 54 10 20 30 and
        // then zeros up to the frame length. A row that fills the frame gets no zeros, as 3 plus
        // callerBytes is the whole length.
        QByteArray expected("CRT");
        expected += frames.at(i);
        expected.append(QByteArray(frameLength - expected.size(), '\0'));
        // Compared as hex so that a failure prints readable bytes.
        QCOMPARE(seen.at(i).toHex(), expected.toHex());
    }
}

void TestPluginProtocol::openUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("opened"); // empty: nothing is opened

    QTest::newRow("https") << "https://example.com/a?b=c"
                           << "https://example.com/a?b=c";
    // An address without a scheme is opened with http, not https.
    QTest::newRow("without a scheme") << "example.com/page"
                                      << "http://example.com/page";
    // The text before the colon could be read as a scheme named localhost. It has to be taken as
    // host and port and still get http in front.
    QTest::newRow("host and port without a scheme") << "localhost:8080/x"
                                                    << "http://localhost:8080/x";
    // Scheme and host come out in lower case, so the check of the scheme can't depend on how it
    // was typed.
    QTest::newRow("upper-case scheme") << "HTTPS://Example.com/"
                                       << "https://example.com/";
    // The address reaches the platform call character for character, with nothing in it expanded
    // or dropped.
    QTest::newRow("shell text stays a path") << "https://example.com/$(reboot)"
                                             << "https://example.com/$(reboot)";
    // This row and the next two have a scheme that is neither http nor https, and none of them
    // reaches the platform.
    QTest::newRow("script") << "javascript:alert(1)"
                            << "";
    QTest::newRow("local file") << "file:///etc/passwd"
                                << "";
    QTest::newRow("another scheme") << "smb://server/share"
                                    << "";
    // A real line break in the C++ string, sent as a JSON escape and decoded again by the server.
    // The whole address is refused, not cut at the break.
    QTest::newRow("line break") << "https://example.com/\nx"
                                << "";
    QTest::newRow("empty") << ""
                           << "";
}

// Sends the row's address and then one that is opened in any case. Once the second shows up among
// the platform's calls the first has been dealt with, so its absence means it was refused.
void TestPluginProtocol::openUrl()
{
    QFETCH(QString, url);
    QFETCH(QString, opened);

    f.platform.clearCalls();
    m_pluginClient.sendFrame(
        QJsonObject{{QStringLiteral("event"), QStringLiteral("openUrl")},
                    {QStringLiteral("payload"), QJsonObject{{QStringLiteral("url"), url}}}});
    const QString sentinel = QStringLiteral("https://sentinel.test/%1").arg(++m_sentinel);
    m_pluginClient.sendFrame(
        QJsonObject{{QStringLiteral("event"), QStringLiteral("openUrl")},
                    {QStringLiteral("payload"), QJsonObject{{QStringLiteral("url"), sentinel}}}});
    QStringList urls;
    QVERIFY(QTest::qWaitFor(
        [&] {
            // The predicate runs many times and reads the full list of calls each time, so it has
            // to start from an empty list or addresses would pile up.
            urls.clear();
            for (const RecordingPlatform::Call &call : f.platform.calls()) {
                if (call.name == QLatin1String("openUrl"))
                    urls.append(call.args.value(QLatin1String("url")).toString());
            }
            return urls.contains(sentinel);
        },
        15000));
    // What is left must be exactly the row's address in its expected form, or nothing.
    urls.removeAll(sentinel);
    QCOMPARE(urls, opened.isEmpty() ? QStringList{} : QStringList{opened});
}

// A second plugin and the inspector send frames for keys and registrations that are not theirs,
// mixed with a few they may send. Of the 13 frames under test only three may give a signal, and
// the signals are compared as a whole, so one that slips through shows up by name.
void TestPluginProtocol::foreignKeysRefused()
{
    const QString builtIn = QStringLiteral("com.tests.builtin.action");
    const QString otherAction = QStringLiteral("com.tests.other.action");
    // Another plugin, whose manifest also claims the built-in action.
    const PluginServerFixture::Plugin other = f.addPlugin(
        QStringLiteral("com.tests.other"),
        QJsonArray{PluginServerFixture::action(otherAction), PluginServerFixture::action(builtIn)});
    PluginClientProcess otherClient;
    QVERIFY(f.registerClient(otherClient, other.uuid));
    const QString otherContext = QStringLiteral("aaaaaaaabbbbccccddddeeeeeeeeeeee");
    const QString builtInContext = QStringLiteral("1111111122223333444455555555555");
    // Both keys are announced under actions the second plugin's manifest lists. That way the
    // frames for the built-in key are refused although the plugin claims its action, not because
    // the action is unknown.
    f.server->willAppear(otherAction, otherContext, {}, 0, 0, 0, false);
    f.server->willAppear(builtIn, builtInContext, {}, 0, 1, 0, false);
    QVERIFY(otherClient.waitForEvent(QStringLiteral("willAppear")));

    // Set before the frames go out, since the last check of this test looks for the log text they
    // cause.
    Timings::setForTesting(Timings::PluginWarnings, 0);
    // Has to exist before the first refused frame is sent, or its log line would be missed.
    LogCapture log;
    m_signals->emissions.clear();
    // None of these nine frames may give a signal. They cover a foreign key, an own key under a
    // foreign action name, a claimed built-in key and a foreign registration, with reading as well
    // as writing events.
    const QStringList refused{
        // The protocol plugin's key.
        QStringLiteral(R"({"event":"setTitle","context":"%1","payload":{"title":"x"}})")
            .arg(Context),
        QStringLiteral(R"({"event":"setSettings","context":"%1","payload":{"a":1}})").arg(Context),
        QStringLiteral(R"({"event":"setImage","context":"%1","payload":{"image":"x"}})")
            .arg(Context),
        QStringLiteral(R"({"event":"sendToPropertyInspector","context":"%1"})").arg(Context),
        // Its own key under the name of the other plugin's action.
        QStringLiteral(R"({"event":"setTitle","context":"%1","action":"%2"})")
            .arg(otherContext, SingleAction),
        // A built-in action's key, although its own manifest claims the action.
        QStringLiteral(R"({"event":"setSettings","context":"%1","payload":{"a":1}})")
            .arg(builtInContext),
        QStringLiteral(R"({"event":"setTitle","context":"%1","payload":{}})").arg(builtInContext),
        // Another registration's global settings.
        QStringLiteral(R"({"event":"setGlobalSettings","context":"%1","payload":{"a":1}})")
            .arg(m_ids.plugin),
        QStringLiteral(R"({"event":"getGlobalSettings","context":"%1"})").arg(m_ids.plugin),
    };
    for (const QString &frame : refused)
        otherClient.sendRaw(frame);
    // What it may do: its own key and its own global settings.
    otherClient.sendRaw(
        QStringLiteral(R"({"event":"setTitle","context":"%1","payload":{"title":"own"}})")
            .arg(otherContext));
    otherClient.sendRaw(
        QStringLiteral(R"({"event":"getGlobalSettings","context":"%1"})").arg(other.uuid));
    // An inspector only for its own key, which it names by its registration.
    m_inspectorClient.sendRaw(
        QStringLiteral(R"({"event":"setSettings","context":"%1","payload":{"a":1}})").arg(Context));
    // The registration stands in for the key here. The frame before names the key directly and is
    // refused, although that key is the protocol plugin's own.
    m_inspectorClient.sendRaw(
        QStringLiteral(R"({"event":"getSettings","context":"%1"})").arg(m_ids.inspector));
    // Each connection needs its own sentinel, because order is kept within a connection but not
    // between the two clients.
    m_inspectorClient.sendFrame(
        QJsonObject{{QStringLiteral("event"), QStringLiteral("logMessage")},
                    {QStringLiteral("payload"),
                     QJsonObject{{QStringLiteral("message"), QStringLiteral("i")}}}});
    otherClient.sendFrame(
        QJsonObject{{QStringLiteral("event"), QStringLiteral("logMessage")},
                    {QStringLiteral("payload"),
                     QJsonObject{{QStringLiteral("message"), QStringLiteral("o")}}}});

    QVERIFY(QTest::qWaitFor(
        [&] {
            // No other frame of this test is a log message, so a count of two means that both
            // clients' earlier frames have been read.
            int sentinels = 0;
            for (const auto &e : std::as_const(m_signals->emissions))
                sentinels += e.name == QLatin1String("sigPrintLog") ? 1 : 0;
            return sentinels == 2;
        },
        15000));
    QStringList names;
    for (const auto &e : std::as_const(m_signals->emissions)) {
        // Event name and first argument are enough to tell whose key or registration a signal is
        // for. value(0) gives an empty text if a signal has no arguments.
        if (e.name != QLatin1String("sigPrintLog"))
            names.append(e.name + QLatin1Char(' ') + e.args.value(0).toString());
    }
    // The signals of the two clients can come in either order, so both lists are sorted before
    // they are compared.
    names.sort();
    // The inspector's signal carries its registration as it was sent, not the key it stands for.
    QStringList expected{QStringLiteral("sigSetTitle ") + otherContext,
                         QStringLiteral("sigGetGlobalSettings ") + other.uuid,
                         QStringLiteral("sigGetSettings ") + m_ids.inspector};
    expected.sort();
    QCOMPARE(names.join(QLatin1Char('\n')), expected.join(QLatin1Char('\n')));
    // Asks only that some refusal was logged, not one line for each refused frame.
    QVERIFY(log.all().contains(QStringLiteral("refused")));
}

CORVALINTH_TEST_MAIN(TestPluginProtocol)
#include "tst_pluginprotocol.moc"
