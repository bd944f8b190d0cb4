/*
 * Checks the random values that Utilities makes: one UUID per device model, strings over chosen
 * alphabets and server ports. The UUIDs are shared by the whole process and come into being with
 * initDeviceUUID, so the order of the slots and the place of that call matter. Strings and ports
 * are tested by drawing many samples and looking at the set of results, which leaves a failure by
 * chance possible in theory but far too rare to matter.
 */
#include "testmain.h"
#include "utilities/utilities.h"

#include <QRegularExpression>
#include <QSet>

namespace {

// The digits recur between the letters: 26 letters and 26 digits make 52 characters, of which 36
// differ. The test compares sets, so it checks which characters can occur and not how often.
const QString kUpper = QStringLiteral("ABCD0123EFGH4567IJKL8901MNOP2345QRST6789UVWX0123YZ45");
const QString kLower = QStringLiteral("abcd0123efgh4567ijkl8901mnop2345qrst6789uvwx0123yz45");
const QString kMixed = QStringLiteral(
    "ABCDabcd0123EFGHefgh4567IJKLijkl8901MNOPmnop2345QRSTqrst6789UVWXuvwx0123YZyz45");
const QString kDigits = QStringLiteral("0123456789");

// Turns a text into its distinct characters, which makes order and repeats drop out of the
// comparison.
QSet<QChar> charsOf(const QString &text)
{
    return QSet<QChar>(text.begin(), text.end());
}

} // namespace

class TestRandomValues : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs slots in the order of their declaration. Placed below a slot that calls
    // initDeviceUUID, this one would find the values already made and fail.
    void deviceUUIDsBeforeInitAreEmpty()
    {
        // Must run first: nothing has made the values yet.
        const QStringList models = Utilities::getAllDevices();
        for (const QString &model : models)
            QVERIFY2(Utilities::getDeviceUUID(model).isEmpty(), qPrintable(model));
    }

    void deviceUUIDs()
    {
        Utilities::initDeviceUUID();
        static const QRegularExpression format(QStringLiteral("^[A-Z0-9]{32}$"));
        QSet<QString> seen;
        const QStringList models = Utilities::getAllDevices();
        // A new model in the catalogue changes this number and the one below, and needs its own
        // row in namedGetters_data.
        QCOMPARE(models.size(), 22);
        for (const QString &model : models) {
            const QString uuid = Utilities::getDeviceUUID(model);
            QVERIFY2(format.match(uuid).hasMatch(), qPrintable(model + ": " + uuid));
            seen.insert(uuid);
        }
        // A set keeps equal values once, so 22 entries mean that no two models share a UUID.
        QCOMPARE(seen.size(), 22);
    }

    void namedGetters_data()
    {
        // clang-format off
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("uuid");
        // The rows copy the UUIDs while the table is built, so the values must exist by now. The
        // test slot must not call initDeviceUUID again: that would replace the values and leave
        // the rows with old ones.
        Utilities::initDeviceUUID();
        QTest::newRow("K15") << "Corvalinth[K15]" << Utilities::getDeviceUUIDK15();
        QTest::newRow("DVB7701") << "DV-B7701" << Utilities::getDeviceUUIDDVB7701();
        QTest::newRow("K15V2") << "Corvalinth[K15V2]" << Utilities::getDeviceUUIDK15V2();
        QTest::newRow("QuillRevaOne") << "QuillRevaOne" << Utilities::getDeviceUUIDQuillRevaOne();
        QTest::newRow("Q3") << "Q3" << Utilities::getDeviceUUIDQ3();
        QTest::newRow("ZM42") << "ZM42" << Utilities::getDeviceUUIDZM42();
        QTest::newRow("K15S") << "Corvalinth[K15S]" << Utilities::getDeviceUUIDK15S();
        QTest::newRow("DVB7703A") << "DV-B7703A" << Utilities::getDeviceUUIDDVB7703A();
        QTest::newRow("VXK310") << "VXK310" << Utilities::getDeviceUUIDVXK310();
        QTest::newRow("VXK310E") << "VXK310E" << Utilities::getDeviceUUIDVXK310E();
        QTest::newRow("VXK310R") << "VXK310R" << Utilities::getDeviceUUIDVXK310R();
        QTest::newRow("TR270") << "TR270" << Utilities::getDeviceUUIDTR270();
        QTest::newRow("BENO") << "BENO" << Utilities::getDeviceUUIDBENO();
        QTest::newRow("K17") << "Corvalinth[K17]" << Utilities::getDeviceUUIDK17();
        QTest::newRow("K18") << "Corvalinth[K18]" << Utilities::getDeviceUUIDK18();
        QTest::newRow("K15M") << "Corvalinth[K15M]" << Utilities::getDeviceUUIDK15M();
        QTest::newRow("K19") << "Corvalinth[K19]" << Utilities::getDeviceUUIDK19();
        QTest::newRow("VXK620") << "VXK620" << Utilities::getDeviceUUIDVXK620();
        QTest::newRow("K19A") << "Corvalinth[K19A]" << Utilities::getDeviceUUIDK19A();
        QTest::newRow("J05") << "Corvalinth[J05]" << Utilities::getDeviceUUIDJ05();
        QTest::newRow("J07") << "Corvalinth[J07]" << Utilities::getDeviceUUIDJ07();
        QTest::newRow("W4") << "W4" << Utilities::getDeviceUUIDW4();
        // clang-format on
    }

    // The lookup by model text and the getter named after the model must give the same value; two
    // getters exchanged by mistake would show up here.
    void namedGetters()
    {
        QFETCH(QString, model);
        QFETCH(QString, uuid);
        QVERIFY(!uuid.isEmpty());
        QCOMPARE(Utilities::getDeviceUUID(model), uuid);
    }

    void lookupEdges()
    {
        // With the values made first, an empty answer below is due to the model text and not to
        // missing UUIDs. "q3" finds nothing although "Q3" exists, as the case counts.
        Utilities::initDeviceUUID();
        QVERIFY(Utilities::getDeviceUUID(QStringLiteral("UnknownDevice")).isEmpty());
        QVERIFY(Utilities::getDeviceUUID(QStringLiteral("q3")).isEmpty());
        // The empty text stands for the saved current device.
        QVERIFY(Utilities::getDeviceUUID(QString()).isEmpty()); // nothing saved: UnknownDevice
        // From here on the empty text means W4, since the saved device is looked up at the time of
        // the call.
        Utilities::saveCurrentDevice(QStringLiteral("W4"));
        QCOMPARE(Utilities::getDeviceUUID(QString()), Utilities::getDeviceUUIDW4());
    }

    // Each new value is compared with the whole list of old ones, so a mere reshuffle among the
    // models would fail as well.
    void secondInitReplacesAll()
    {
        Utilities::initDeviceUUID();
        QStringList first;
        for (const QString &model : Utilities::getAllDevices())
            first.append(Utilities::getDeviceUUID(model));
        Utilities::initDeviceUUID();
        for (const QString &model : Utilities::getAllDevices())
            QVERIFY(!first.contains(Utilities::getDeviceUUID(model)));
    }

    // Each letter choice draws from its own alphabet and, over a long text,
    // reaches every character of it.
    void alphabets_data()
    {
        // clang-format off
        QTest::addColumn<bool>("upper");
        QTest::addColumn<bool>("lower");
        QTest::addColumn<QString>("alphabet");
        QTest::newRow("upper") << true << false << kUpper;
        QTest::newRow("lower") << false << true << kLower;
        QTest::newRow("mixed") << true << true << kMixed;
        // With neither case chosen the text consists of digits; there is no choice that leaves the
        // alphabet empty.
        QTest::newRow("digits") << false << false << kDigits;
        // clang-format on
    }

    void alphabets()
    {
        QFETCH(bool, upper);
        QFETCH(bool, lower);
        QFETCH(QString, alphabet);
        // The largest alphabet has 78 characters, so with an even draw 5000 give a letter that
        // stands in it once about 64 hits. A much shorter text would make the comparison of sets
        // fail now and then.
        const QString text = Utilities::getRandomString(5000u, upper, lower);
        QCOMPARE(text.size(), 5000);
        QCOMPARE(charsOf(text), charsOf(alphabet));
        QVERIFY(Utilities::getRandomString(0u, upper, lower).isEmpty());
    }

    void lengthRange_data()
    {
        // clang-format off
        QTest::addColumn<uint>("minLength");
        QTest::addColumn<uint>("maxLength");
        QTest::addColumn<QList<int>>("lengths");
        QTest::newRow("4 to 5") << 4u << 5u << QList<int>{4, 5};
        QTest::newRow("3 to 3") << 3u << 3u << QList<int>{3};
        // When the bounds are reversed, the second one is the length: 6 to 3 gives 3 and nothing
        // between.
        QTest::newRow("reversed 6 to 3") << 6u << 3u << QList<int>{3};
        QTest::newRow("0 to 2") << 0u << 2u << QList<int>{0, 1, 2};
        // clang-format on
    }

    void lengthRange()
    {
        QFETCH(uint, minLength);
        QFETCH(uint, maxLength);
        QFETCH(QList<int>, lengths);
        // Both bounds are inclusive, and the comparison of sets works in both directions: a length
        // outside the range fails, and so does one that does not turn up in 400 draws.
        QSet<int> seen;
        for (int i = 0; i < 400; ++i)
            seen.insert(Utilities::getRandomString(minLength, maxLength, false, false).size());
        QCOMPARE(seen, QSet<int>(lengths.begin(), lengths.end()));
    }

    // Three properties of 2000 draws: ports below 1024, which systems commonly reserve for
    // privileged services, do not occur, the values reach five digits, and they vary.
    void serverPort()
    {
        QSet<quint16> ports;
        bool fiveDigits = false;
        for (int i = 0; i < 2000; ++i) {
            const quint16 port = Utilities::getsARandomServerPort();
            QVERIFY2(port >= 1024, qPrintable(QString::number(port)));
            fiveDigits = fiveDigits || port >= 10000;
            ports.insert(port);
        }
        // Needed besides the count below: ports drawn evenly from 1024 to 9999 would still give
        // about 1790 different ones and pass it.
        QVERIFY(fiveDigits);
        QVERIFY(ports.size() > 1000);
    }
};

CORVALINTH_TEST_MAIN(TestRandomValues)
#include "tst_randomvalues.moc"
