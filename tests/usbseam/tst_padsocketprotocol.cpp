/*
 * Checks how a pad's JSON description is parsed and written, without a socket or a simulator. The
 * field test starts from one valid object, changes or removes a single field per row, and expects
 * either a full round trip or a refusal that names that field. A second test covers payloads that
 * hold no JSON object at all.
 */
#include "testmain.h"

#include "usbmanager/padsocket/padsocketprotocol.h"

#include <QJsonDocument>
#include <QJsonObject>

using PadSocketProtocol::PadDescription;

namespace {

// Must stay acceptable as a whole: each refused row relies on its one changed field being the only
// fault. Its keys also produce the "missing" rows, so a field added here gets such a row by
// itself.
QJsonObject validPlug()
{
    return QJsonObject{
        {"model", "Corvalinth[K19]"}, {"vendorId", 0x5548},  {"productId", 0x6668},
        {"reportLength", 512},        {"endpointSize", 512}, {"serialNumber", "TEST1"},
        {"manufacturer", "Test"},     {"product", "Pad"},
    };
}

} // namespace

class TestPadSocketProtocol : public QObject
{
    Q_OBJECT

private slots:
    // A plug message is taken only when all eight fields are there and in
    // range; anything else is refused with a warning that names the field.
    void plugMessageFields_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QJsonValue>("value"); // Undefined: the field is left out
        QTest::addColumn<bool>("accepted");

        // The empty field name leaves the object as it is.
        QTest::newRow("as sent") << "" << QJsonValue(QJsonValue::Undefined) << true;
        QTest::newRow("endpoint 0") << "endpointSize" << QJsonValue(0) << false;
        QTest::newRow("endpoint 1") << "endpointSize" << QJsonValue(1) << true;
        QTest::newRow("endpoint 4096") << "endpointSize" << QJsonValue(4096) << true;
        QTest::newRow("endpoint 4097") << "endpointSize" << QJsonValue(4097) << false;
        QTest::newRow("endpoint -1") << "endpointSize" << QJsonValue(-1) << false;
        QTest::newRow("endpoint 1.5") << "endpointSize" << QJsonValue(1.5) << false;
        QTest::newRow("endpoint as text") << "endpointSize" << QJsonValue("64") << false;
        QTest::newRow("report length 0") << "reportLength" << QJsonValue(0) << false;
        QTest::newRow("report length 4097") << "reportLength" << QJsonValue(4097) << false;
        // Numbers beyond every integer type are refused by their range alone.
        QTest::newRow("report length 1e100") << "reportLength" << QJsonValue(1e100) << false;
        QTest::newRow("report length -1e100") << "reportLength" << QJsonValue(-1e100) << false;
        // 2^63 is one more than a signed 64-bit integer can hold, so the range has to be checked
        // on the double, before any conversion.
        QTest::newRow("vendor id 2^63") << "vendorId" << QJsonValue(9223372036854775808.0) << false;
        QTest::newRow("vendor id 65535") << "vendorId" << QJsonValue(65535) << true;
        QTest::newRow("vendor id 65536") << "vendorId" << QJsonValue(65536) << false;
        QTest::newRow("product id -1") << "productId" << QJsonValue(-1) << false;
        // A default QJsonValue is null, not undefined, so the field stays in the object with a
        // null value.
        QTest::newRow("product id null") << "productId" << QJsonValue() << false;
        QTest::newRow("model empty") << "model" << QJsonValue("") << false;
        QTest::newRow("model a number") << "model" << QJsonValue(19) << false;
        QTest::newRow("serial empty") << "serialNumber" << QJsonValue("") << true;
        QTest::newRow("product a number") << "product" << QJsonValue(1) << false;
        const QStringList fields = validPlug().keys();
        for (const QString &name : fields)
            QTest::addRow("%s missing", qPrintable(name))
                << name << QJsonValue(QJsonValue::Undefined) << false;
    }

    void plugMessageFields()
    {
        QFETCH(QString, field);
        QFETCH(QJsonValue, value);
        QFETCH(bool, accepted);
        QJsonObject object = validPlug();
        if (!field.isEmpty()) {
            if (value.isUndefined())
                object.remove(field);
            else
                object.insert(field, value);
        }
        PadDescription description;
        // A marker that shows whether a refused message has written to the caller's description.
        description.model = QStringLiteral("untouched");
        // The pattern wants the field's name in quotes right after the prefix, so a refusal for
        // another field's sake fails the row.
        if (!accepted)
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression("^Plug message refused: \"" + field + "\" "));
        QCOMPARE(PadDescription::fromJson(QJsonDocument(object).toJson(), &description), accepted);
        if (!accepted) {
            QCOMPARE(description.model, QStringLiteral("untouched"));
            return;
        }
        // Comparing with the changed object shows that the accepted value survived: in the row
        // with endpoint 4096, that number has to come back and not the 512 of the template. The
        // order of the keys plays no part.
        QCOMPARE(description.toJson(), object);
    }

    void plugMessageNotAnObject_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("broken") << QByteArray("{\"model\": ");
        // Valid JSON, but not an object, so checking only for parse errors would not be enough.
        QTest::newRow("array") << QByteArray("[1, 2]");
    }

    void plugMessageNotAnObject()
    {
        QFETCH(QByteArray, payload);
        PadDescription description;
        // Here the warning goes on with "not " where a refused field's name would stand.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Plug message refused: not "));
        QVERIFY(!PadDescription::fromJson(payload, &description));
    }
};

CORVALINTH_TEST_MAIN(TestPadSocketProtocol)
#include "tst_padsocketprotocol.moc"
