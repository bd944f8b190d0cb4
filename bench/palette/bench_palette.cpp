// Cost of the action palette's two busy paths: one filter pass over 500 user
// action rows (a keystroke in the search field) and building the whole
// palette from a catalogue of 100 user plugins.

#include "language/languageutilities.h"
#include "utilities/utilities.h"
#include "zractiontree/zractiontreewidget.h"
#include "zrpluginmanager/zrpluginmanager.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest/QtTest>

namespace {

// QFile::open() does not create missing directories, so the parent path is made first. Even an
// empty object serialises to a few bytes, so a write of more than 0 bytes means success.
bool writeJson(const QString &path, const QJsonObject &object)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(object).toJson()) > 0;
}

// `plugins` user plugins of `actions` actions each, every one with an English
// localisation file; half of them name a category of their own.
void writeUserPlugins(int plugins, int actions)
{
    const QString root = Utilities::getCorvalinthPluginsPath();
    // Clears the whole plugins root first. Otherwise a smaller set written after a larger one
    // would leave the higher-numbered plugins in place and inflate the row count.
    QDir(root).removeRecursively();
    for (int p = 0; p < plugins; ++p) {
        const QString name = QStringLiteral("com.example.bench%1.sdPlugin").arg(p);
        QJsonArray entries;
        QJsonObject localised;
        for (int a = 0; a < actions; ++a) {
            const QString uuid = QStringLiteral("com.example.bench%1.action%2").arg(p).arg(a);
            QJsonObject entry{{"UUID", uuid},
                              {"Name", QStringLiteral("Action %1 of %2").arg(a).arg(p)},
                              {"Icon", "Images/icon"},
                              {"Tooltip", "A benchmark action"}};
            // Actions 1, 4, 7 and so on declare both controllers: 3 of 10 actions, or 2 of 5. The
            // others carry no Controllers key.
            if (a % 3 == 1)
                entry.insert("Controllers", QJsonArray{"Keypad", "Knob"});
            entries.append(entry);
            // Keyed by the action's UUID. The spelling differs from the manifest's "Action", so a
            // search for "Aktion" can find these rows only by their localised name.
            localised.insert(uuid, QJsonObject{{"Name", QStringLiteral("Aktion %1").arg(a)}});
        }
        QJsonObject manifest{{"Actions", entries}, {"Name", name}, {"Version", "1.0"}};
        if (p % 2 == 0) {
            manifest.insert("Category", QStringLiteral("Bench %1").arg(p));
            localised.insert("Category", QStringLiteral("Bench %1").arg(p));
        }
        writeJson(root + "/" + name + "/manifest.json", manifest);
        writeJson(root + "/" + name + "/en.json", localised);
    }
}

// Call this after writeUserPlugins(), since the plugin data is read here. The old manager is
// released and pending deferred deletes are run before instance() is used again, because control
// does not return to an event loop in between.
void freshCatalogue()
{
    ZRPluginManager::release();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ZRPluginManager::setPrivatePluginsRootForTesting(QStringLiteral(CORVALINTH_BUNDLE_PLUGINS));
    ZRPluginManager::instance()->getPrivatePluginsData();
    ZRPluginManager::instance()->getThirdPartyPluginsData();
}

// Counts the direct children of the top-level items. Rows hidden by a filter count too, as
// childCount() ignores visibility.
int actionRows(const ZRActionTreeWidget &palette)
{
    int rows = 0;
    for (int index = 0; index < palette.topLevelItemCount(); ++index)
        rows += palette.topLevelItem(index)->childCount();
    return rows;
}

} // namespace

class BenchPalette : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the benchmarks. The language "en" matches the en.json files
    // that writeUserPlugins() writes.
    void initTestCase()
    {
        LanguageUtilities::initLanguage();
        LanguageUtilities::setLanguageString(QStringLiteral("en"));
        Utilities::saveLanguage(1);
        Utilities::saveCurrentDevice(QStringLiteral("Corvalinth[K15]"));
    }

    // 50 plugins x 10 actions: 500 user rows beside the built-in ones.
    void filterOneKeystroke()
    {
        writeUserPlugins(50, 10);
        freshCatalogue();
        ZRActionTreeWidget palette;
        palette.setCurrentController(QStringLiteral("Keypad"));
        // 50 x 10 gives exactly 500 user rows, and built-in rows can only add to that. Checking
        // before the measurement keeps a half-empty palette from passing as a fast one.
        QVERIFY(actionRows(palette) >= 500);
        // Flips on each pass, so the text goes "Aktion", "Aktion 1", "Aktion" and no pass repeats
        // the search before it.
        bool longer = false;
        QBENCHMARK
        {
            palette.onSearchContentChanged(longer ? QStringLiteral("Aktion 1")
                                                  : QStringLiteral("Aktion"));
            longer = !longer;
        }
    }

    // Leaves the search text unset and alternates the controller, starting with Keypad, so each
    // pass filters for a different controller than the last.
    void filterWithoutSearch()
    {
        writeUserPlugins(50, 10);
        freshCatalogue();
        ZRActionTreeWidget palette;
        bool knob = false;
        QBENCHMARK
        {
            palette.setCurrentController(knob ? QStringLiteral("Knob") : QStringLiteral("Keypad"));
            knob = !knob;
        }
    }

    // 100 plugins x 5 actions, each with a localisation file.
    void buildWith100Plugins()
    {
        writeUserPlugins(100, 5);
        freshCatalogue();
        // Declared outside the measured block because each pass builds and destroys its own
        // palette; the last count is checked afterwards. The catalogue is already loaded by then,
        // so the figure covers the widget's construction, row count and destruction.
        int rows = 0;
        QBENCHMARK
        {
            ZRActionTreeWidget palette;
            rows = actionRows(palette);
        }
        QVERIFY(rows >= 500);
    }
};

int main(int argc, char *argv[])
{
    // Declared before the application, so the directory is removed only after the application is
    // destroyed. The environment has to be set before QApplication is constructed, which is when
    // Qt picks its platform plugin.
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vostrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Corvalinth"));
    BenchPalette bench;
    return QTest::qExec(&bench, argc, argv);
}

#include "bench_palette.moc"
