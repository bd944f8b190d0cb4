/*
 * Drives the manifest code with written files and raw bytes and compares the outcome with fixed
 * values or with Qt's own JSON parser. The reading and writing tests go through ZRProfileManager
 * on files in m_dir, a temporary folder that init() makes and cleanup() deletes around each row.
 * The tests of isPlainObject(), actionIDsOfText() and replaceIsOrdered() pass bytes straight in.
 * For the two text checks false leaves the decision to the parser, so a true must agree with the
 * parser while a false need not mean broken text.
 */
#include "profilefixture.h"

#include "zrprofilemanager/zrmanifestfile.h"
#include "zrprofilemanager/zrprofilecache.h"

#include <QJsonArray>
#include <QTemporaryDir>

using namespace ProfileFixture;

// Reading and writing manifests: the conversion of old state keys, which
// files are rewritten, and writes that fail without costing the old file.
class TestManifestFile : public QObject
{
    Q_OBJECT

    QTemporaryDir *m_dir = nullptr;

    // Builds a path without creating anything, and is usable only between init() and cleanup(), as
    // m_dir is null outside them.
    QString path(const QString &name) const { return m_dir->filePath(name); }

    // A manifest with one action whose first state is the fixture and whose
    // second state has no old key.
    static QJsonObject manifestWith(const QJsonObject &state)
    {
        // FontSize is text under its new key; oldStateKeys() expects this state back unchanged, so
        // only values found under old keys are converted to numbers.
        const QJsonObject plain{{"Image", "a.png"}, {"ShowTitle", true}, {"FontSize", "12"}};
        const QJsonObject action{{"ActionID", "id"},
                                 {"Name", "n"},
                                 {"States", QJsonArray{state, plain}},
                                 {"UUID", "com.vostrel.corvalinth.hotkey"}};
        return QJsonObject{{"Actions", QJsonObject{{"1,0", action}}},
                           {"DeviceUUID", "Corvalinth[K15]"},
                           {"Name", "Mine"},
                           {"Pages", QJsonObject{{"Current", "x"}}}};
    }

    static QJsonObject firstState(const QJsonObject &manifest)
    {
        // Follows the slot "1,0" that manifestWith() fills; index 0 is the state under test, index
        // 1 the one without old keys.
        return dig(manifest, {"Actions", "1,0", "States"}).toArray().at(0).toObject();
    }

private slots:
    void init()
    {
        m_dir = new QTemporaryDir;
        QVERIFY(m_dir->isValid());
    }
    void cleanup()
    {
        delete m_dir;
        m_dir = nullptr;
    }

    void oldStateKeys_data()
    {
        QTest::addColumn<QJsonObject>("state");
        QTest::addColumn<QJsonObject>("expected");
        QTest::addColumn<bool>("rewritten");
        // clang-format off
        QTest::newRow("TitleShow true stays a boolean") << QJsonObject{{"TitleShow", true}} << QJsonObject{{"ShowTitle", true}} << true;
        QTest::newRow("TitleShow false") << QJsonObject{{"TitleShow", false}} << QJsonObject{{"ShowTitle", false}} << true;
        // The text is read for its meaning: "false" is not empty, yet it becomes the boolean
        // false.
        QTest::newRow("TitleShow as text") << QJsonObject{{"TitleShow", "false"}} << QJsonObject{{"ShowTitle", false}} << true;
        QTest::newRow("FFamily text") << QJsonObject{{"FFamily", "Arial"}} << QJsonObject{{"FontFamily", "Arial"}} << true;
        QTest::newRow("FStyle text") << QJsonObject{{"FStyle", "Bold"}} << QJsonObject{{"FontStyle", "Bold"}} << true;
        QTest::newRow("FStyle not text") << QJsonObject{{"FStyle", QJsonArray{}}} << QJsonObject{{"FontStyle", ""}} << true;
        QTest::newRow("FSize decimal text") << QJsonObject{{"FSize", "24"}} << QJsonObject{{"FontSize", 24}} << true;
        QTest::newRow("FSize number") << QJsonObject{{"FSize", 18}} << QJsonObject{{"FontSize", 18}} << true;
        QTest::newRow("FSize not a number") << QJsonObject{{"FSize", "abc"}} << QJsonObject{{"FontSize", 0}} << true;
        // The text is a whole number but exceeds 2147483647, the largest 32-bit int, and becomes 0
        // instead of a wrapped value.
        QTest::newRow("FSize beyond 32 bits") << QJsonObject{{"FSize", "99999999999"}} << QJsonObject{{"FontSize", 0}} << true;
        // 12.5 has no exact int, so it becomes 0 and is not cut to 12.
        QTest::newRow("FSize fraction") << QJsonObject{{"FSize", 12.5}} << QJsonObject{{"FontSize", 0}} << true;
        QTest::newRow("FUnderline true") << QJsonObject{{"FUnderline", true}} << QJsonObject{{"FontUnderline", true}} << true;
        QTest::newRow("FUnderline not boolean") << QJsonObject{{"FUnderline", QJsonObject{}}} << QJsonObject{{"FontUnderline", false}} << true;
        // Where both keys stand, the old one is dropped without converting: FSize "40" disappears
        // and FontSize keeps "30", still as text.
        QTest::newRow("both keys: the new value stays")
            << QJsonObject{{"TitleShow", false}, {"ShowTitle", true}, {"FSize", "40"}, {"FontSize", "30"}, {"Title", "t"}}
            << QJsonObject{{"ShowTitle", true}, {"FontSize", "30"}, {"Title", "t"}} << true;
        QTest::newRow("all five")
            << QJsonObject{{"TitleShow", true}, {"FFamily", "A"}, {"FStyle", "B"}, {"FSize", "9"}, {"FUnderline", false}}
            << QJsonObject{{"ShowTitle", true}, {"FontFamily", "A"}, {"FontStyle", "B"}, {"FontSize", 9}, {"FontUnderline", false}} << true;
        QTest::newRow("no old key") << QJsonObject{{"ShowTitle", false}, {"FontSize", "8"}} << QJsonObject{{"ShowTitle", false}, {"FontSize", "8"}} << false;
        // clang-format on
    }

    void oldStateKeys()
    {
        QFETCH(QJsonObject, state);
        QFETCH(QJsonObject, expected);
        QFETCH(bool, rewritten);
        const QString file = path("manifest.json");
        QVERIFY(writeJson(file, manifestWith(state)));
        const QByteArray before = TestEnv::readFile(file);

        const QJsonObject read = ZRProfileManager::readProfile(file).object();
        QCOMPARE(firstState(read), expected);
        // Everything else is untouched.
        const QJsonObject original = manifestWith(state);
        QCOMPARE(dig(read, {"Actions", "1,0", "States"}).toArray().at(1),
                 dig(original, {"Actions", "1,0", "States"}).toArray().at(1));
        QCOMPARE(read.value("Pages"), original.value("Pages"));
        QCOMPARE(read.value("Name"), original.value("Name"));
        QCOMPARE(dig(read, {"Actions", "1,0", "ActionID"}),
                 dig(original, {"Actions", "1,0", "ActionID"}));

        if (rewritten) {
            QCOMPARE(readJson(file), read);
        } else {
            // Bytes and not parsed values are compared, so a rewrite that changed just the layout
            // would be noticed too.
            QCOMPARE(TestEnv::readFile(file), before);
        }
    }

    // A file that can be read but not written is still read (and converted
    // in memory); the file itself stays as it was.
    void unwritableManifestIsRead()
    {
        QDir().mkpath(path("ro"));
        const QString file = path("ro/manifest.json");
        QVERIFY(writeJson(file, manifestWith(QJsonObject{{"FSize", "24"}})));
        const QByteArray before = TestEnv::readFile(file);
        // Locked after the manifest is written, as the test needs the file in place; it is the
        // folder that is locked, since creating or renaming a file needs write permission there.
        LOCK_FOLDER_OR_SKIP(lock, path("ro"));
        const QJsonObject read = ZRProfileManager::readProfile(file).object();
        QCOMPARE(firstState(read), (QJsonObject{{"FontSize", 24}}));
        QCOMPARE(TestEnv::readFile(file), before);
    }

    void unreadableContent_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not JSON") << QByteArray("{ \"Actions\": ");
        // Valid JSON, but a manifest has to be an object; the parser alone would give a document
        // that is not empty.
        QTest::newRow("array") << QByteArray("[1, 2]");
        QTest::newRow("empty file") << QByteArray();
    }

    void unreadableContent()
    {
        QFETCH(QByteArray, content);
        const QString file = path("manifest.json");
        QVERIFY(TestEnv::writeFile(file, content));
        QVERIFY(ZRProfileManager::readProfile(file).isEmpty());
        QCOMPARE(TestEnv::readFile(file), content);
        QVERIFY(ZRProfileManager::readProfile(path("missing.json")).isEmpty());
    }

    // The check that lets the start skip parsing a manifest: it accepts the
    // form manifests are written in, never a text the parser turns down, and
    // leaves texts it is unsure of to the parser.
    void plainObjectCheck_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("plain");
        // The title holds characters of two, three and four UTF-8 bytes and the escapes that
        // toJson() writes for quote, backslash, newline and tab; the check has to accept all of
        // these.
        const QJsonObject written = manifestWith(
            {{"Title", QString::fromUtf8("Ünï \xE6\xBC\xA2 \xF0\x9F\x8E\xB9 \"q\" \\ /\n\t")},
             {"FontSize", 12},
             {"Scale", -0.5},
             {"Empty", QJsonArray{}},
             {"Nothing", QJsonValue::Null}});
        QTest::newRow("indented, as written") << QJsonDocument(written).toJson() << true;
        QTest::newRow("compact") << QJsonDocument(written).toJson(QJsonDocument::Compact) << true;
        QTest::newRow("empty object, blanks around") << QByteArray(" \r\n\t{ }\n") << true;
        // Broken: the parser turns them down too.
        QTest::newRow("truncated") << QJsonDocument(written).toJson().chopped(40) << false;
        QTest::newRow("unterminated string") << QByteArray("{\"a\": \"b}") << false;
        QTest::newRow("trailing comma") << QByteArray("{\"a\": 1,}") << false;
        QTest::newRow("missing colon") << QByteArray("{\"a\" 1}") << false;
        QTest::newRow("key without quotes") << QByteArray("{a: 1}") << false;
        QTest::newRow("garbage after") << QByteArray("{\"a\": 1} x") << false;
        QTest::newRow("two objects") << QByteArray("{}{}") << false;
        QTest::newRow("bad literal") << QByteArray("{\"a\": tru}") << false;
        QTest::newRow("leading zero") << QByteArray("{\"a\": 01}") << false;
        QTest::newRow("no fraction digits") << QByteArray("{\"a\": 1.}") << false;
        QTest::newRow("lone minus") << QByteArray("{\"a\": -}") << false;
        QTest::newRow("bad escape") << QByteArray("{\"a\": \"\\x\"}") << false;
        QTest::newRow("control character") << QByteArray("{\"a\": \"b\x01\"}") << false;
        // 0xC3 opens a two-byte character, but 0x28 is a plain bracket and no continuation byte.
        QTest::newRow("bad UTF-8") << QByteArray("{\"a\": \"\xC3\x28\"}") << false;
        QTest::newRow("overlong UTF-8") << QByteArray("{\"a\": \"\xC0\xAF\"}") << false;
        QTest::newRow("cut UTF-8") << QByteArray("{\"a\": \"\xE6\xBC\"}") << false;
        // These three bytes encode U+D800, half of a surrogate pair, which is no character by
        // itself.
        QTest::newRow("surrogate in UTF-8") << QByteArray("{\"a\": \"\xED\xA0\x80\"}") << false;
        QTest::newRow("array") << QByteArray("[{}]") << false;
        QTest::newRow("text") << QByteArray("\"{}\"") << false;
        QTest::newRow("empty") << QByteArray() << false;
        // Parsed well, but left to the parser.
        QTest::newRow("unicode escape") << QByteArray("{\"a\": \"\\u0041\"}") << false;
        QTest::newRow("exponent") << QByteArray("{\"a\": 1e5}") << false;
        // Sixteen digits still fit a double exactly, being below 9007199254740992; the check
        // declines for the length and not because the value is lost.
        QTest::newRow("long number") << QByteArray("{\"a\": 1234567890123456}") << false;
        QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF{}") << false;
        // One object and 64 arrays make 65 levels, which the parser accepts.
        QTest::newRow("deep nesting")
            << QByteArray("{\"a\":") + QByteArray(64, '[') + QByteArray(64, ']') + "}" << false;
    }

    void plainObjectCheck()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, plain);
        QCOMPARE(ZRManifestFile::isPlainObject(text), plain);
        // Just the accepted texts are held against the parser; a false is allowed for good JSON,
        // as the last rows show.
        if (plain) {
            QJsonParseError error;
            QVERIFY(QJsonDocument::fromJson(text, &error).isObject());
            QCOMPARE(error.error, QJsonParseError::NoError);
        }
    }

    // The identifiers gathered from a manifest's text are those its document
    // gives; where the text could mislead the scan, it declines.
    void actionIDsFromText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("gathered");
        const QJsonObject item{{"ActionID", "item-1"}, {"UUID", "com.x.item"}};
        const QJsonObject multi{{"ActionID", "multi"},
                                {"UUID", kMultiActionRoutineUUID},
                                {"Actions", QJsonArray{item, QJsonObject{{"ActionID", ""}}, 5}}};
        // The nested list and the ActionID in Settings sit under a UUID other than
        // kMultiActionRoutineUUID, where taking every "ActionID" in the text could give more than
        // the document does.
        const QJsonObject notMulti{{"ActionID", "plain"},
                                   {"UUID", "com.x.a"},
                                   {"Actions", QJsonArray{QJsonObject{{"ActionID", "hidden"}}}},
                                   {"Settings", QJsonObject{{"ActionID", "in-settings"}}}};
        const QJsonObject actions{
            {"0,0", multi},
            {"1,0", notMulti},
            {"2,0", QJsonObject{{"ActionID", 7}}},
            {"3,0", "not an action"},
            {"4,0", QJsonObject{{"UUID", kMultiActionRoutineUUID}, {"Actions", "no list"}}}};
        // Pages holds a second key called Actions; the scan has to tell it from the one at the top
        // level.
        const QJsonObject manifest{{"Actions", actions},
                                   {"Name", QString::fromUtf8("Sc\xC3\xA8ne")},
                                   {"Pages", QJsonObject{{"Actions", QJsonArray{"x"}}}}};
        QTest::newRow("as written") << QJsonDocument(manifest).toJson() << true;
        QTest::newRow("compact") << QJsonDocument(manifest).toJson(QJsonDocument::Compact) << true;
        QTest::newRow("no actions") << QByteArray("{\"Name\": \"x\"}") << true;
        QTest::newRow("actions not an object") << QByteArray("{\"Actions\": [1]}") << true;
        // In the text the identifier is a, backslash, t, b, while the document holds a tab; the
        // raw bytes would be the wrong identifier.
        QTest::newRow("escaped identifier")
            << QByteArray("{\"Actions\": {\"0,0\": {\"ActionID\": \"a\\tb\"}}}") << false;
        // A QJsonObject holds one value per key, so a scan gathering both "a" and "b" would give
        // one more than the document.
        QTest::newRow("identifier given twice")
            << QByteArray("{\"Actions\": {\"0,0\": {\"ActionID\": \"a\", \"ActionID\": \"b\"}}}")
            << false;
        QTest::newRow("slot given twice")
            << QByteArray("{\"Actions\": {\"0,0\": {\"ActionID\": \"a\"}, \"0,0\": {}}}") << false;
        QTest::newRow("actions given twice")
            << QByteArray("{\"Actions\": {}, \"Actions\": {\"0,0\": {\"ActionID\": \"a\"}}}")
            << false;
        QTest::newRow("old state key")
            << QJsonDocument(manifestWith({{"FSize", 9}})).toJson() << false;
        // "a" is complete before the text breaks off, and must still not reach the list.
        QTest::newRow("broken") << QByteArray("{\"Actions\": {\"0,0\": {\"ActionID\": \"a\"}")
                                << false;
    }

    void actionIDsFromText()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, gathered);
        // A marker: when the scan declines, it has to be there still, and after a success it has
        // to be gone, since expected does not hold it.
        QStringList ids{"untouched"};
        QCOMPARE(ZRManifestFile::actionIDsOfText(text, &ids), gathered);
        if (!gathered) {
            QCOMPARE(ids, QStringList{"untouched"});
            return;
        }
        QStringList expected = ZRProfileCache::actionIDsOf(QJsonDocument::fromJson(text));
        // Both lists are sorted since the order is not compared; as they stay lists, an identifier
        // gathered twice would still show.
        expected.sort();
        ids.sort();
        QCOMPARE(ids, expected);
    }

    // Writes replace the file whole and in indented form; a write that cannot
    // happen reports false and leaves the old file and no temporary beside it.
    void writeIsAtomic()
    {
        QDir().mkpath(path("p"));
        const QString file = path("p/manifest.json");
        const QJsonObject first{{"Name", "first"}};
        QVERIFY(ZRProfileManager::saveProfile(file, first));
        QCOMPARE(TestEnv::readFile(file), QJsonDocument(first).toJson(QJsonDocument::Indented));
        // On Unix the Owner and User flags come from the same mode bits, and permissions() reports
        // both, so both are needed for the comparison; together with ReadGroup this is mode 0640.
        const QFileDevice::Permissions own = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ReadUser | QFileDevice::WriteUser |
                                             QFileDevice::ReadGroup;
        QVERIFY(QFile::setPermissions(file, own));
        QVERIFY(
            ZRProfileManager::saveProfile(file, QJsonDocument(QJsonObject{{"Name", "second"}})));
        QCOMPARE(readJson(file).value("Name").toString(), QStringLiteral("second"));
        QCOMPARE(QFile::permissions(file), own);

        const QByteArray before = TestEnv::readFile(file);
        {
            LOCK_FOLDER_OR_SKIP(lock, path("p"));
            QVERIFY(!ZRProfileManager::saveProfile(file, QJsonObject{{"Name", "third"}}));
        }
        QCOMPARE(TestEnv::readFile(file), before);
        // Hidden files are listed too, so a temporary whose name starts with a dot would be found.
        QCOMPARE(QDir(path("p")).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"manifest.json"});
        QVERIFY(!ZRProfileManager::saveProfile(path("no/such/folder/manifest.json"), first));
    }

    // A write flushes the new file before it replaces the old one unless the
    // file system holding the folder orders the data before such a rename.
    void replaceOrderedByFileSystem_data()
    {
        // The text has the form of Linux's mountinfo table: the fifth field is the mount point,
        // and after the lone dash come file system type, device and its options.
        QTest::addColumn<QByteArray>("mounts");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("ordered");
        // This line has the optional field shared:1 before the dash and the rows with rw alone do
        // not, so the type has to be found from the dash and not by a fixed field number.
        const QByteArray root = "22 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw,discard\n";
        QTest::newRow("ext4 in its default mode") << root << "/home/u/profiles" << true;
        QTest::newRow("ext4 without the rename flush")
            << QByteArray("22 1 254:0 / / rw - ext4 /dev/vda rw,noauto_da_alloc\n") << "/home"
            << false;
        QTest::newRow("ext4 writing data back late")
            << QByteArray("22 1 254:0 / / rw - ext4 /dev/vda rw,data=writeback\n") << "/home"
            << false;
        QTest::newRow("btrfs") << QByteArray("30 1 0:31 / / rw,relatime - btrfs /dev/sda2 rw,ssd\n")
                               << "/srv" << true;
        // Both / and /home contain the folder; the deeper mount decides, so xfs and not the ext4
        // root gives the answer.
        QTest::newRow("xfs below an ext4 root")
            << root + "40 22 8:17 / /home rw,relatime shared:9 - xfs /dev/sdb1 rw,attr2\n"
            << "/home/u" << false;
        // /home2 shares its first five characters with the folder but does not contain it, so the
        // ext4 root decides.
        QTest::newRow("a mount point that only starts like the folder")
            << root + "40 22 8:17 / /home2 rw - xfs /dev/sdb1 rw\n"
            << "/home/u" << true;
        // The table writes a blank as \040, its octal code; undecoded it would not match the
        // folder, and the ext4 root would wrongly answer true.
        QTest::newRow("a mount point with a blank in its name")
            << root + "41 22 0:50 / /mnt/my\\040disk rw - vfat /dev/sdc1 rw\n"
            << "/mnt/my disk/p" << false;
        // The second line ends after its mount point, so it matches / but names no type; the good
        // line behind it still counts.
        QTest::newRow("damaged lines are passed over")
            << QByteArray("garbage\n22 1 254:0 / /\n") + root << "/x" << true;
        QTest::newRow("no table") << QByteArray() << "/x" << false;
    }

    void replaceOrderedByFileSystem()
    {
        QFETCH(QByteArray, mounts);
        QFETCH(QString, folder);
        QFETCH(bool, ordered);
        QCOMPARE(ZRManifestFile::replaceIsOrdered(mounts, folder), ordered);
    }
};

CORVALINTH_TEST_MAIN(TestManifestFile)
#include "tst_manifestfile.moc"
