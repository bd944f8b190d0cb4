/*
 * Checks the AES class and the text handler built on it by comparing them with published vectors,
 * with runs of the openssl command line tool and with hand-built padding. Qt Test runs each slot
 * once per row of the table filled by the slot of the same name ending in _data, so a new case is
 * mostly a new row. The known answers fix the bare cipher first; padding, refusals and the handler
 * are then tested on top of it. An openssl program must be found on the path. The settings file is
 * the one state changed outside the process, and the last test puts it back to the defaults.
 */
#include "testmain.h"
#include "aes/qaesencryption.h"
#include "aes/qtaeshandler.h"
#include "utilities/utilities.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QSettings>

// Test columns are stored as QVariant, so an enum needs a metatype before addColumn and QFETCH can
// carry it. The declarations must stand at global scope, ahead of the first use.
Q_DECLARE_METATYPE(QAESEncryption::Aes)
Q_DECLARE_METATYPE(QAESEncryption::Mode)
Q_DECLARE_METATYPE(QAESEncryption::Padding)

namespace {

// The same operation done by openssl, without padding.
QByteArray opensslEncrypt(const QString &cipher, const QByteArray &key, const QByteArray &iv,
                          const QByteArray &plain)
{
    // The key is given as raw hex with -K, so openssl derives nothing from a password and writes
    // no salt header. With -nopad, ECB and CBC input must already be a multiple of 16 bytes, or
    // openssl fails.
    QStringList args{QStringLiteral("enc"), QStringLiteral("-") + cipher, QStringLiteral("-K"),
                     QString::fromLatin1(key.toHex()), QStringLiteral("-nopad")};
    // ECB takes no IV; an empty one leaves the option out instead of passing an empty argument.
    if (!iv.isEmpty())
        args << QStringLiteral("-iv") << QString::fromLatin1(iv.toHex());
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), args);
    openssl.write(plain);
    // openssl reads its input up to the end of the stream. With the channel left open it would
    // keep waiting, and the wait below would run out after 20 seconds.
    openssl.closeWriteChannel();
    // A failure comes back as text in place of the cipher bytes, so the caller's comparison fails
    // and carries the reason with it. If the program could not start, nothing follows the prefix.
    if (!openssl.waitForFinished(20000) || openssl.exitCode() != 0)
        return QByteArray("openssl failed: ") + openssl.readAllStandardError();
    return openssl.readAllStandardOutput();
}

// Builds names such as aes-192-cfb. Both enums are used as array indexes, so the order of the two
// tables must follow the values of the enumerators; a reordered or extended enum needs the same
// change here.
QString opensslName(QAESEncryption::Aes level, QAESEncryption::Mode mode)
{
    static const char *const bits[] = {"128", "192", "256"};
    static const char *const modes[] = {"ecb", "cbc", "cfb", "ofb"};
    return QStringLiteral("aes-%1-%2").arg(QLatin1String(bits[level]), QLatin1String(modes[mode]));
}

// Four blocks, 64 bytes. More than one block is needed to see chaining, because an error in
// passing state from block to block leaves the first block right.
const QByteArray Sp800Plain = QByteArray::fromHex("6bc1bee22e409f96e93d7e117393172a"
                                                  "ae2d8a571e03ac9c9eb76fac45af8e51"
                                                  "30c81c46a35ce411e5fbc1191a0a52ef"
                                                  "f69f2445df4f9b17ad2b417be66c3710");
const QByteArray Sp800Iv = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
// The keys are 16, 24 and 32 bytes long, one for each AES level.
const QByteArray Key128 = QByteArray::fromHex("2b7e151628aed2a6abf7158809cf4f3c");
const QByteArray Key192 = QByteArray::fromHex("8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b");
const QByteArray Key256 =
    QByteArray::fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");

} // namespace

class TestQAESEncryption : public QObject
{
    Q_OBJECT

private slots:
    void knownAnswers_data()
    {
        // clang-format off
        QTest::addColumn<QAESEncryption::Aes>("level");
        QTest::addColumn<QAESEncryption::Mode>("mode");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("iv");
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QByteArray>("expected");
        using A = QAESEncryption;

        // FIPS-197, appendix C: one block under keys 00 01 02 ...
        const QByteArray fipsPlain = QByteArray::fromHex("00112233445566778899aabbccddeeff");
        // The full 32 bytes are the AES-256 key; the first 16 and 24 of them serve as the shorter
        // keys in the rows below.
        const QByteArray fipsKey = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f1011121314151617"
                                                       "18191a1b1c1d1e1f");
        QTest::newRow("FIPS-197 C.1 AES-128") << A::AES_128 << A::ECB << fipsKey.left(16) << QByteArray() << fipsPlain
                                             << QByteArray::fromHex("69c4e0d86a7b0430d8cdb78070b4c55a");
        QTest::newRow("FIPS-197 C.2 AES-192") << A::AES_192 << A::ECB << fipsKey.left(24) << QByteArray() << fipsPlain
                                             << QByteArray::fromHex("dda97ca4864cdfe06eaf70a0ec0d7191");
        QTest::newRow("FIPS-197 C.3 AES-256") << A::AES_256 << A::ECB << fipsKey << QByteArray() << fipsPlain
                                             << QByteArray::fromHex("8ea2b7ca516745bfeafc49904b496089");

        // SP 800-38A, appendix F: four blocks per mode and key length.
        struct Row { const char *name; A::Aes level; A::Mode mode; const char *cipher; };
        // Each cipher text is 128 hex digits, 64 bytes, like the plain text. For the same key, the
        // CFB and OFB rows share their first block (3b3fd92e... for AES-128), since both XOR the
        // plain text with the enciphered IV; they part from the second block on, where the
        // feedback differs.
        const Row rows[] = {
            {"F.1.1 ECB-AES128", A::AES_128, A::ECB, "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4"},
            {"F.1.3 ECB-AES192", A::AES_192, A::ECB, "bd334f1d6e45f25ff712a214571fa5cc974104846d0ad3ad7734ecb3ecee4eefef7afd2270e2e60adce0ba2face6444e9a4b41ba738d6c72fb16691603c18e0e"},
            {"F.1.5 ECB-AES256", A::AES_256, A::ECB, "f3eed1bdb5d2a03c064b5a7e3db181f8591ccb10d410ed26dc5ba74a31362870b6ed21b99ca6f4f9f153e7b1beafed1d23304b7a39f9f3ff067d8d8f9e24ecc7"},
            {"F.2.1 CBC-AES128", A::AES_128, A::CBC, "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b273bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
            {"F.2.3 CBC-AES192", A::AES_192, A::CBC, "4f021db243bc633d7178183a9fa071e8b4d9ada9ad7dedf4e5e738763f69145a571b242012fb7ae07fa9baac3df102e008b0e27988598881d920a9e64f5615cd"},
            {"F.2.5 CBC-AES256", A::AES_256, A::CBC, "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
            {"F.3.13 CFB128-AES128", A::AES_128, A::CFB, "3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b26751f67a3cbb140b1808cf187a4f4dfc04b05357c5d1c0eeac4c66f9ff7f2e6"},
            {"F.3.15 CFB128-AES192", A::AES_192, A::CFB, "cdc80d6fddf18cab34c25909c99a417467ce7f7f81173621961a2b70171d3d7a2e1e8a1dd59b88b1c8e60fed1efac4c9c05f9f9ca9834fa042ae8fba584b09ff"},
            {"F.3.17 CFB128-AES256", A::AES_256, A::CFB, "dc7e84bfda79164b7ecd8486985d386039ffed143b28b1c832113c6331e5407bdf10132415e54b92a13ed0a8267ae2f975a385741ab9cef82031623d55b1e471"},
            {"F.4.1 OFB-AES128", A::AES_128, A::OFB, "3b3fd92eb72dad20333449f8e83cfb4a7789508d16918f03f53c52dac54ed8259740051e9c5fecf64344f7a82260edcc304c6528f659c77866a510d9c1d6ae5e"},
            {"F.4.3 OFB-AES192", A::AES_192, A::OFB, "cdc80d6fddf18cab34c25909c99a4174fcc28b8d4c63837c09e81700c11004018d9a9aeac0f6596f559c6d4daf59a5f26d9f200857ca6c3e9cac524bd9acc92a"},
            {"F.4.5 OFB-AES256", A::AES_256, A::OFB, "dc7e84bfda79164b7ecd8486985d38604febdc6740d20b3ac88f6ad82a4fb08d71ab47a086e86eedf39d1c5bba97c4080126141d67f37be8538f5a8be740e484"},
        };
        // Indexed by the row's level, so the order must be that of the enum: 128, 192, 256.
        const QByteArray keys[] = {Key128, Key192, Key256};
        for (const Row &row : rows)
            QTest::newRow(row.name) << row.level << row.mode << keys[row.level]
                                    << (row.mode == A::ECB ? QByteArray() : Sp800Iv) << Sp800Plain
                                    << QByteArray::fromHex(row.cipher);
        // clang-format on
    }

    // Published vectors, each also checked against openssl. With whole blocks
    // the zero and 0x80 schemes add nothing, so the output is the bare cipher.
    void knownAnswers()
    {
        QFETCH(QAESEncryption::Aes, level);
        QFETCH(QAESEncryption::Mode, mode);
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, iv);
        QFETCH(QByteArray, plain);
        QFETCH(QByteArray, expected);

        // openssl is compared with the table before the class is, so a mistyped vector shows up
        // here and is not blamed on the class. Hex keeps the failure message readable.
        QCOMPARE(opensslEncrypt(opensslName(level, mode), key, iv, plain).toHex(),
                 expected.toHex());
        // PKCS7 is left out because it adds a full block to whole-block input: 64 bytes would
        // become 80 and no longer match the vector.
        for (const auto padding : {QAESEncryption::ZERO, QAESEncryption::ISO}) {
            QCOMPARE(QAESEncryption::Crypt(level, mode, plain, key, iv, padding).toHex(),
                     expected.toHex());
            QCOMPARE(QAESEncryption::Decrypt(level, mode, expected, key, iv, padding).toHex(),
                     plain.toHex());
        }
        // The object form gives the same, also when used twice.
        QAESEncryption aes(level, mode, QAESEncryption::ZERO);
        QCOMPARE(aes.encode(plain, key, iv), expected);
        // The second call would differ if the first left a chaining block or other state behind in
        // the object.
        QCOMPARE(aes.encode(plain, key, iv), expected);
    }

    void keyExpansion()
    {
        // FIPS-197 A.1: the last round key word of the AES-128 example key.
        const QByteArray expanded =
            QAESEncryption::ExpandKey(QAESEncryption::AES_128, QAESEncryption::ECB, Key128);
        // One 16-byte round key per round plus one for the start: 10 rounds give 11 * 16 = 176
        // bytes. In the same way 12 rounds give 208 and 14 rounds give 240.
        QCOMPARE(expanded.size(), 176);
        // The schedule begins with the key itself; the words after it are derived from it.
        QCOMPARE(expanded.left(16), Key128);
        QCOMPARE(expanded.right(4).toHex(), QByteArray("b6630ca6"));
        QCOMPARE(
            QAESEncryption::ExpandKey(QAESEncryption::AES_192, QAESEncryption::ECB, Key192).size(),
            208);
        // A.3: the last word for the AES-256 example key.
        const QByteArray expanded256 =
            QAESEncryption::ExpandKey(QAESEncryption::AES_256, QAESEncryption::ECB, Key256);
        QCOMPARE(expanded256.size(), 240);
        QCOMPARE(expanded256.right(4).toHex(), QByteArray("706c631e"));
        // AES-256 needs 32 bytes, so a 16-byte key is refused with an empty result, not stretched.
        QCOMPARE(QAESEncryption::ExpandKey(QAESEncryption::AES_256, QAESEncryption::ECB, Key128),
                 QByteArray());
    }

    void padding_data()
    {
        // clang-format off
        QTest::addColumn<QAESEncryption::Padding>("padding");
        QTest::addColumn<int>("length");
        QTest::addColumn<QByteArray>("tail"); // the padding bytes appended
        using A = QAESEncryption;
        // PKCS7 pads even a whole block, so that the last byte is a count in every padded message;
        // here it adds 16 bytes of value 16.
        QTest::newRow("pkcs7 whole block") << A::PKCS7 << 16 << QByteArray(16, char(16));
        QTest::newRow("zero whole block") << A::ZERO << 16 << QByteArray();
        QTest::newRow("iso whole block") << A::ISO << 16 << QByteArray();
        // 16 - 5 = 11 bytes are missing, and PKCS7 repeats that number as the value of each.
        QTest::newRow("pkcs7 5 bytes") << A::PKCS7 << 5 << QByteArray(11, char(11));
        QTest::newRow("zero 5 bytes") << A::ZERO << 5 << QByteArray(11, '\0');
        // The marker takes one of the 11 missing bytes and zeros fill the other 10.
        QTest::newRow("iso 5 bytes") << A::ISO << 5 << QByteArray("\x80", 1) + QByteArray(10, '\0');
        // Only one byte is free in the second block, so the marker stands alone with no zeros
        // after it.
        QTest::newRow("iso 31 bytes") << A::ISO << 31 << QByteArray("\x80", 1);
        // clang-format on
    }

    // What each scheme appends, seen through a round trip in every mode.
    void padding()
    {
        QFETCH(QAESEncryption::Padding, padding);
        QFETCH(int, length);
        QFETCH(QByteArray, tail);
        // The letter is neither zero nor 0x80, so zero and ISO removal cannot mistake the text for
        // padding when nothing was appended.
        const QByteArray plain(length, 'p');
        // CFB and OFB could work on partial blocks, but they are expected to pad just like ECB and
        // CBC.
        for (const auto mode :
             {QAESEncryption::ECB, QAESEncryption::CBC, QAESEncryption::CFB, QAESEncryption::OFB}) {
            const QByteArray enciphered = QAESEncryption::Crypt(QAESEncryption::AES_128, mode,
                                                                plain, Key128, Sp800Iv, padding);
            QCOMPARE(enciphered.size(), length + tail.size());
            const QByteArray deciphered = QAESEncryption::Decrypt(
                QAESEncryption::AES_128, mode, enciphered, Key128, Sp800Iv, padding);
            // Decrypt hands back the padding along with the text; taking it off is a separate step
            // for the caller.
            QCOMPARE(deciphered, plain + tail);
            QCOMPARE(QAESEncryption::RemovePadding(deciphered, padding), plain);
        }
    }

    void removePadding_data()
    {
        // clang-format off
        QTest::addColumn<QAESEncryption::Padding>("padding");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("expected");
        using A = QAESEncryption;
        // 15 bytes, so one more byte makes a whole block. Several rows go past that, as removal
        // looks at the end of the data and does not ask for whole blocks.
        const QByteArray body("0123456789abcde");
        QTest::newRow("empty") << A::PKCS7 << QByteArray() << QByteArray();
        QTest::newRow("pkcs7 count 3") << A::PKCS7 << body + "\x03\x03\x03" << body;
        // Zero is not a possible PKCS7 count, so the input comes back unchanged.
        QTest::newRow("pkcs7 ends in zero") << A::PKCS7 << body + QByteArray(1, '\0') << body + QByteArray(1, '\0');
        // 0x80 is 128 unsigned but negative as a signed char. Read either way it is no valid
        // count, and nothing may be cut.
        QTest::newRow("pkcs7 ends in 0x80") << A::PKCS7 << body + "\x80" << body + "\x80";
        // A count of 5 in 3 bytes would cut before the start, so the data stays whole. The next
        // row is the limit still accepted: 2 of 2 bytes, leaving nothing.
        QTest::newRow("pkcs7 count beyond length") << A::PKCS7 << QByteArray("ab\x05") << QByteArray("ab\x05");
        QTest::newRow("pkcs7 count equals length") << A::PKCS7 << QByteArray("\x02\x02") << QByteArray();
        QTest::newRow("zero trailing") << A::ZERO << body + QByteArray(3, '\0') << body;
        QTest::newRow("zero all") << A::ZERO << QByteArray(16, '\0') << QByteArray();
        QTest::newRow("iso marker") << A::ISO << body + "\x80" + QByteArray(4, '\0') << body;
        // 0x7f is one below the marker. Without a marker the zeros count as data and stay too.
        QTest::newRow("iso no marker") << A::ISO << body + "\x7f" + QByteArray(4, '\0') << body + "\x7f" + QByteArray(4, '\0');
        // The search for the marker runs through the whole input without finding it. Unlike the
        // zero scheme, which empties such input, ISO returns it as it was.
        QTest::newRow("iso all zero") << A::ISO << QByteArray(8, '\0') << QByteArray(8, '\0');
        // clang-format on
    }

    void removePadding()
    {
        QFETCH(QAESEncryption::Padding, padding);
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);
        QCOMPARE(QAESEncryption::RemovePadding(input, padding), expected);
        // The object form takes the scheme from its constructor and must agree with the static
        // one.
        QCOMPARE(QAESEncryption(QAESEncryption::AES_128, QAESEncryption::ECB, padding)
                     .removePadding(input),
                 expected);
    }

    // Bad keys, IVs, modes and lengths give an empty result, never a crash.
    void refusedInput_data()
    {
        // clang-format off
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("iv");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("decode");
        // The numbers follow the order used by opensslName: 0 is ECB, 1 CBC, 2 CFB and 3 OFB. Each
        // row has one thing wrong and the rest valid, so the refusal can only come from that.
        QTest::newRow("cbc 15-byte iv") << 1 << Key128 << Sp800Iv.left(15) << Sp800Plain << false;
        QTest::newRow("cfb empty iv") << 2 << Key128 << QByteArray() << Sp800Plain << false;
        QTest::newRow("ofb 17-byte iv decode") << 3 << Key128 << Sp800Iv + "x" << Sp800Plain << true;
        QTest::newRow("short key") << 0 << Key128.left(15) << QByteArray() << Sp800Plain << false;
        // A 24-byte key is valid for AES-192, but the object under test is set to AES-128, so it
        // must be refused rather than cut to 16 bytes.
        QTest::newRow("long key decode") << 0 << Key192 << QByteArray() << Sp800Plain << true;
        QTest::newRow("unknown mode") << 7 << Key128 << Sp800Iv << Sp800Plain << false;
        // 20 bytes are not a multiple of 16. Partial blocks are tried in decoding only, since
        // encoding pads them.
        QTest::newRow("ecb partial block") << 0 << Key128 << QByteArray() << Sp800Plain.left(20) << true;
        QTest::newRow("cbc partial block") << 1 << Key128 << Sp800Iv << Sp800Plain.left(20) << true;
        // clang-format on
    }

    void refusedInput()
    {
        QFETCH(int, mode);
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, iv);
        QFETCH(QByteArray, data);
        QFETCH(bool, decode);
        QAESEncryption aes(QAESEncryption::AES_128, QAESEncryption::Mode(mode),
                           QAESEncryption::PKCS7);
        QCOMPARE(decode ? aes.decode(data, key, iv) : aes.encode(data, key, iv), QByteArray());
    }

    void printArray()
    {
        const unsigned char bytes[] = {0x00, 0x0f, 0xa0, 0xff};
        // Each byte gives two lower-case digits with the leading zero kept, so 0x0f becomes 0f and
        // the text is twice as long as the data.
        QCOMPARE(QAESEncryption::printArray(bytes, 4), QStringLiteral("000fa0ff"));
        QCOMPARE(QAESEncryption::printArray(bytes, 0), QString());
    }

    void handlerRoundTrips_data()
    {
        // clang-format off
        QTest::addColumn<QString>("text");
        // Exactly 16 bytes in UTF-8, the case where neither the zero nor the ISO scheme adds
        // anything.
        QTest::newRow("ascii") << QStringLiteral("hello corvalinth");
        QTest::newRow("short") << QStringLiteral("x");
        // 9 UTF-16 units but 17 bytes in UTF-8, so padding worked out from the string length
        // instead of the byte count would be wrong.
        QTest::newRow("unicode") << QStringLiteral("\u4e2d\u6587 \u00e9t\u00e9 \U0001F600");
        QTest::newRow("long") << QString(1000, QLatin1Char('z'));
        QTest::newRow("empty") << QString();
        // clang-format on
    }

    void handlerRoundTrips()
    {
        QFETCH(QString, text);
        const QString ecb = QtAESHandler::encryptECB(text);
        const QString cbc = QtAESHandler::encryptCBC(text);
        QCOMPARE(QtAESHandler::decryptECB(ecb), text);
        QCOMPARE(QtAESHandler::decryptCBC(cbc), text);
        // Empty text stays empty in both directions, with no padding block. The checks below do
        // not apply, as both cipher texts equal the text.
        if (text.isEmpty()) {
            QCOMPARE(ecb, QString());
            QCOMPARE(cbc, QString());
            return;
        }
        QVERIFY(ecb != text && cbc != ecb);

        // The same as openssl with the hashed key and IV texts and the padding done by hand.
        const QByteArray utf8 = text.toUtf8();
        // The hash sizes fit the cipher: SHA-256 gives the 32-byte key of AES-256, and MD5 gives
        // the 16 bytes of the IV.
        const QByteArray key256 = QCryptographicHash::hash(QtAESHandler::secretKeyText().toUtf8(),
                                                           QCryptographicHash::Sha256);
        const QByteArray iv =
            QCryptographicHash::hash(QtAESHandler::ivText().toUtf8(), QCryptographicHash::Md5);
        QByteArray isoPadded = utf8;
        // One byte of text gets the marker and 15 - 1 = 14 zeros, 16 in all. A whole block is left
        // alone, as the ISO scheme does.
        if (isoPadded.size() % 16)
            isoPadded += QByteArray("\x80", 1) + QByteArray(15 - isoPadded.size() % 16, '\0');
        QCOMPARE(QByteArray::fromBase64(cbc.toLatin1()),
                 opensslEncrypt("aes-256-cbc", key256, iv, isoPadded));
        // The ECB form hashes the same key text with MD5 instead, which gives the 16-byte key of
        // AES-128.
        const QByteArray key128 = QCryptographicHash::hash(QtAESHandler::secretKeyText().toUtf8(),
                                                           QCryptographicHash::Md5);
        // The outer remainder turns a padding of 16 into 0 for whole blocks; 1000 bytes leave 8
        // over and get 8 zeros.
        QByteArray zeroPadded = utf8 + QByteArray((16 - utf8.size() % 16) % 16, '\0');
        QCOMPARE(QByteArray::fromBase64(ecb.toLatin1()),
                 opensslEncrypt("aes-128-ecb", key128, QByteArray(), zeroPadded));
    }

    // The key and IV texts come from the settings file, read on every call.
    void keyTextsAreSettings()
    {
        const QString defaultKey = QtAESHandler::secretKeyText();
        const QString defaultIv = QtAESHandler::ivText();
        QCOMPARE(defaultKey.size(), 24);
        QCOMPARE(defaultIv.size(), 23);
        const QString text = QStringLiteral("settings decide");
        // Kept from before the change, to compare with the result under other texts and again once
        // the defaults are back.
        const QString underDefaults = QtAESHandler::encryptCBC(text);

        {
            // The inner block ends the life of the QSettings object, whose destructor writes
            // pending changes to the file before the handler reads it.
            QSettings settings(Utilities::getCorvalinthConfigFilePath(), QSettings::IniFormat);
            settings.setValue("AES/secretKey", "another_key_for_testing1");
            settings.setValue("AES/iv", "anotherivfortesting0001");
        }
        QCOMPARE(QtAESHandler::secretKeyText(), QStringLiteral("another_key_for_testing1"));
        QCOMPARE(QtAESHandler::ivText(), QStringLiteral("anotherivfortesting0001"));
        const QString underSettings = QtAESHandler::encryptCBC(text);
        QVERIFY(underSettings != underDefaults);
        QCOMPARE(QtAESHandler::decryptCBC(underSettings), text);
        // Text enciphered under the old key and IV can no longer be read once the settings change.
        QVERIFY(QtAESHandler::decryptCBC(underDefaults) != text);

        {
            QSettings settings(Utilities::getCorvalinthConfigFilePath(), QSettings::IniFormat);
            // Removing the group drops both of its entries, so the handler falls back to its
            // built-in texts.
            settings.remove("AES");
        }
        QCOMPARE(QtAESHandler::secretKeyText(), defaultKey);
        // The same key, IV and text give the same cipher text, so equality proves that both
        // defaults are in force again.
        QCOMPARE(QtAESHandler::encryptCBC(text), underDefaults);
    }
};

// The moc include after this line is needed because a class with Q_OBJECT is defined in a source
// file, not a header.
CORVALINTH_TEST_MAIN(TestQAESEncryption)
#include "tst_qaesencryption.moc"
