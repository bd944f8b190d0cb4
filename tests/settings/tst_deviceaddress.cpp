/*
 * Types into the address form and checks the text kept, the check icon and the JSON file behind
 * it, then tests which stored addresses are released for sending. Form and file are tied together:
 * each edit is stored at once, even when incomplete, and a new page reads the file again. Storing
 * is therefore lenient, while the icon and getSendableDeviceAddress() demand complete addresses.
 * Every case starts without a file, and cases that need one write it before they call the code.
 */
#include "testmain.h"

#include "utilities/utilities.h"
#include "zrsetting/zrdeviceaddress.h"

#include <QAction>
#include <QDir>
#include <QJsonDocument>
#include <QLineEdit>

namespace {

// The raw bytes, not parsed JSON, so that spacing and the order of members are checked as well.
QByteArray fileBytes()
{
    return TestEnv::readFile(ZRDeviceAddress::addressFilePath());
}

// Compares pixels, since icons loaded separately cannot be compared as objects; both are rendered
// at 16 so that the images can match. The result is false for another icon and also when the field
// has no action of that name.
bool showsOk(QLineEdit *edit, const QString &actionName)
{
    const QImage ok = QIcon(QStringLiteral(":/images/check_ok_icon.png")).pixmap(16).toImage();
    for (QAction *action : edit->actions()) {
        if (action->objectName() == actionName)
            return action->icon().pixmap(16).toImage() == ok;
    }
    return false;
}

} // namespace

// The network pad's address form: what typing stores, what the fields accept,
// the check icons, and which addresses may be sent to the pad.
class TestDeviceAddress : public QObject
{
    Q_OBJECT

private slots:
    // Removing the file keeps addresses stored by one case, or by one data row, out of the next.
    void init()
    {
        QDir().mkpath(Utilities::getCorvalinthConfigPath());
        QFile::remove(ZRDeviceAddress::addressFilePath());
    }

    void firstEditCreatesTheFile()
    {
        ZRDeviceAddress page;
        auto *mask = page.findChild<QLineEdit *>(QStringLiteral("Mask"));
        QVERIFY(mask && mask->text().isEmpty());
        QVERIFY(!showsOk(mask, QStringLiteral("CheckMaskAction")));
        QTest::keyClicks(mask, QStringLiteral("1"));
        // One key press is enough to create the file, and it holds only the field that was edited.
        // The text "1" is a possible beginning of a mask, so it is stored but gets no check icon.
        QCOMPARE(fileBytes(), QByteArray("{\"Mask\":\"1\"}"));
        QVERIFY(!showsOk(mask, QStringLiteral("CheckMaskAction")));
    }

    // What the input validators let through, typed key by key.
    void typing_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<bool>("ok");
        QTest::newRow("full MAC") << "MAC"
                                  << "0A:1B:2C:3D:4E:5F"
                                  << "0A:1B:2C:3D:4E:5F" << true;
        QTest::newRow("MAC with hyphens") << "MAC"
                                          << "0A-1B-2C-3D-4E-5F"
                                          << "0A-1B-2C-3D-4E-5F" << true;
        // A group of one digit is accepted while typing, as it may still grow, but the finished
        // address needs two digits per group.
        QTest::newRow("single digits stored, not ok") << "MAC"
                                                      << "1:2:3:4:5:6"
                                                      << "1:2:3:4:5:6" << false;
        QTest::newRow("no lower case") << "MAC"
                                       << "0a"
                                       << "0" << false;
        // The first separator decides for the rest. After "0A:1B" the hyphen is rejected, and so
        // are "2" and "C", because the group already has two digits and only a colon could follow.
        QTest::newRow("mixed separators stop") << "MAC"
                                               << "0A:1B-2C"
                                               << "0A:1B" << false;
        QTest::newRow("IP ending in 25") << "IP Address"
                                         << "192.168.1.25"
                                         << "192.168.1.25" << true;
        // The final 6 would make 256 and is dropped as it is typed. What remains ends in 25 and is
        // a complete address, so the icon shows ok.
        QTest::newRow("no 256") << "IP Address"
                                << "192.168.1.256"
                                << "192.168.1.25" << true;
    }
    void typing()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(bool, ok);
        ZRDeviceAddress page;
        auto *edit = page.findChild<QLineEdit *>(field);
        QVERIFY(edit);
        // Keys are sent one at a time because the validator judges every key press; setText()
        // would not go through it.
        QTest::keyClicks(edit, typed);
        QCOMPARE(edit->text(), kept);
        const QString action = field == QLatin1String("MAC") ? QStringLiteral("CheckMACAction")
                                                             : QStringLiteral("CheckIPAction");
        QCOMPARE(showsOk(edit, action), ok);
        // The file holds the text that was kept, not the one typed, and this applies to incomplete
        // entries too.
        QCOMPARE(ZRDeviceAddress::getDeviceAddress().object().value(field).toString(), kept);
    }

    void editsKeepEachOtherAndTheFileIsCompactAndSorted()
    {
        ZRDeviceAddress page;
        QTest::keyClicks(page.findChild<QLineEdit *>(QStringLiteral("MAC")), QStringLiteral("0A"));
        QTest::keyClicks(page.findChild<QLineEdit *>(QStringLiteral("Gateway")),
                         QStringLiteral("10.0.0.1"));
        QTest::keyClicks(page.findChild<QLineEdit *>(QStringLiteral("IP Address")),
                         QStringLiteral("10.0.0.2"));
        // The fields were edited in the order MAC, Gateway, IP Address, but QJsonObject keeps its
        // keys sorted. Each edit must add to the stored object, or only the last field would be
        // left.
        QCOMPARE(fileBytes(),
                 QByteArray(R"({"Gateway":"10.0.0.1","IP Address":"10.0.0.2","MAC":"0A"})"));

        // A new page shows what is stored, with the icons of those texts.
        ZRDeviceAddress again;
        auto *gateway = again.findChild<QLineEdit *>(QStringLiteral("Gateway"));
        QCOMPARE(gateway->text(), QStringLiteral("10.0.0.1"));
        QVERIFY(showsOk(gateway, QStringLiteral("CheckGatewayAction")));
        QVERIFY(!showsOk(again.findChild<QLineEdit *>(QStringLiteral("MAC")),
                         QStringLiteral("CheckMACAction")));
    }

    // A file that is not JSON is kept aside, not replaced by one member.
    void damagedFileIsSetAside()
    {
        QVERIFY(TestEnv::writeFile(ZRDeviceAddress::addressFilePath(), "{\"MAC\": \"0A:"));
        // ignoreMessage() has to come before the code that warns, covers one message per call, and
        // fails the test if that message does not appear. The damage is reported twice: when the
        // page loads the file and again when the first edit reads it before storing.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Damaged device address file"));
        ZRDeviceAddress page;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Damaged device address file"));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^The damaged device address file was kept as"));
        QTest::keyClicks(page.findChild<QLineEdit *>(QStringLiteral("Mask")), QStringLiteral("2"));
        QCOMPARE(fileBytes(), QByteArray("{\"Mask\":\"2\"}"));
        // The end of the name varies, so the copy is found by pattern. It must hold the damaged
        // bytes unchanged.
        const QStringList aside =
            QDir(Utilities::getCorvalinthConfigPath())
                .entryList({QStringLiteral("CorvalinthDeviceAddress.json.damaged-*")});
        QCOMPARE(aside.size(), 1);
        QCOMPARE(
            TestEnv::readFile(QDir(Utilities::getCorvalinthConfigPath()).filePath(aside.first())),
            QByteArray("{\"MAC\": \"0A:"));
    }

    void onlyWellFormedAddressesAreSent_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("sent");
        QTest::newRow("complete")
            << QByteArray(
                   R"({"Gateway":"10.0.0.1","IP Address":"10.0.0.2","MAC":"0A:1B:2C:3D:4E:5F","Mask":"255.255.255.0"})")
            << true;
        QTest::newRow("half a MAC") << QByteArray(R"({"MAC":"0A:1B"})") << false;
        QTest::newRow("bad mask") << QByteArray(R"({"Mask":"255.255.255.256"})") << false;
        // Valid JSON of the wrong type: a number must not pass as an address.
        QTest::newRow("not a text") << QByteArray(R"({"IP Address":7})") << false;
        // Digits of another script are digits, but not of an address the pad reads.
        QTest::newRow("Arabic-Indic digits") << QByteArray(R"({"IP Address":"١٠.٠.٠.٢"})") << false;
    }
    void onlyWellFormedAddressesAreSent()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, sent);
        QVERIFY(TestEnv::writeFile(ZRDeviceAddress::addressFilePath(), file));
        // Only refused rows expect the warning; in the accepted row it would count as a missing
        // message.
        if (!sent)
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression("^The network address is not sent"));
        // A refusal shows as an empty object.
        QCOMPARE(!ZRDeviceAddress::getSendableDeviceAddress().isEmpty(), sent);
    }

    void writeFailureIsReported()
    {
        QJsonObject object{{QStringLiteral("Mask"), QStringLiteral("1")}};
        // The same object is saved successfully first, so the later failure can only come from the
        // folder in the way.
        QVERIFY(ZRDeviceAddress::saveDeviceAddress(object));
        QFile::remove(ZRDeviceAddress::addressFilePath());
        // A folder cannot be opened as a file for writing, whatever rights the user running the
        // test has.
        QVERIFY(QDir().mkpath(ZRDeviceAddress::addressFilePath())); // a folder in the file's place
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Cannot write"));
        QVERIFY(!ZRDeviceAddress::saveDeviceAddress(object));
        // init() uses QFile::remove(), which does not delete folders, so this case has to clear
        // its own away for those that follow.
        QDir(ZRDeviceAddress::addressFilePath()).removeRecursively();
    }

    void ipFallsBackToLoopback()
    {
        // The address depends on the machine running the test, so only its form is checked and
        // that it is not the unspecified address.
        const QString ip = ZRDeviceAddress::getIP();
        QVERIFY(ZRDeviceAddress::isWellFormedIPv4(ip));
        QVERIFY(ip != QLatin1String("0.0.0.0"));
    }
};

CORVALINTH_TEST_MAIN(TestDeviceAddress)
#include "tst_deviceaddress.moc"
