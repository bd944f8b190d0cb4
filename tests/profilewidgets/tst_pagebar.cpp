/*
 * Checks the page bar from three sides that must agree: the page ids on its buttons, the id
 * announced by sigPageChanged, and the manifest.json read back from disk. A test prepares a scene
 * in the store, calls initPageWidget, which fills the buttons and announces the current page, and
 * then moves about by page number, by step or by click. The scene itself is the first page and
 * goes by its own folder name; the others are folders below its "profiles" folder. The store is
 * reset before each test, so folders can be counted.
 */
#include "panelfixture.h"
#include "../profiles/profilefixture.h"

#include "zrprofilewidgets/zrpages.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QSignalSpy>

using namespace PanelFixture;

namespace {

// Gives the manifest's outer "Pages" object, which holds the id "Current" and an inner array, also
// named "Pages". The file is read anew at each call, so the result is what is stored and not what
// the bar remembers. An unreadable file gives an empty object, and the comparisons then fail.
QJsonObject manifestPages(const ProfileInformation &profile)
{
    QFile file(profile.FolderPath + QStringLiteral("/manifest.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value("Pages").toObject();
}

// Lists the ids in button order. A button without a page gives an empty string and keeps its
// place, which fewerPagesWrap counts on.
QStringList pageIds(const ZRPages &bar)
{
    QStringList ids;
    for (QPushButton *button : bar.pageButtons())
        ids << button->property("PageID").toString();
    return ids;
}

// Gives the index, counted from 0, of the button drawn as current, -1 for none and -2 for several.
// The mark is known only by its colour in the style sheet, so a new colour in the bar needs the
// same change here.
int markedButton(const ZRPages &bar)
{
    int marked = -1;
    for (int i = 0; i < bar.pageButtons().size(); ++i) {
        if (bar.pageButtons().at(i)->styleSheet().contains("rgb(200, 200, 200)")) {
            if (marked >= 0)
                return -2; // more than one
            marked = i;
        }
    }
    return marked;
}

// Makes the scene the current device's main profile.
void show(const ProfileInformation &scene)
{
    // initPageWidget takes no scene and works on the one stored for the device, so this has to
    // come before it when a test switches scenes.
    Utilities::saveDeviceConfig(kDevice, scene.FolderName, scene.FolderPath);
}

} // namespace

// The page bar on the real profile store: pages made on first use, the page
// shown stored in the manifest, navigation wrapping.
class TestPageBar : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        useLanguage(QStringLiteral("en"));
        resetStore();
    }
    void cleanupTestCase() { ZRProfileManager::release(); }

    void newSceneGetsFivePages()
    {
        const ProfileInformation scene = makeScenes(1).first();
        ZRPages bar;
        // Connected before initPageWidget, since the bar announces its page during that call.
        QSignalSpy changed(&bar, &ZRPages::sigPageChanged);
        bar.initPageWidget();

        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().at(0).toString(), scene.FolderName);
        const QJsonObject pages = manifestPages(scene);
        QCOMPARE(pages.value("Current").toString(), scene.FolderName);
        const QJsonArray ids = pages.value("Pages").toArray();
        // Six ids for five new pages: the first is the scene itself. The loop below starts at 1
        // because the scene's own manifest does not lie under "profiles".
        QCOMPARE(ids.size(), 6);
        QCOMPARE(pageIds(bar).first(), scene.FolderName);
        for (int i = 1; i < 6; ++i) {
            const QString page = ids.at(i).toString();
            QCOMPARE(pageIds(bar).at(i), page);
            QVERIFY(QFileInfo::exists(scene.FolderPath + "/profiles/" + page + "/manifest.json"));
        }
        QCOMPARE(markedButton(bar), 0);

        // Shown again: the same pages, none made anew.
        ZRPages again;
        // A second bar on the same scene must read the stored pages. Had it made its own, the
        // folder count below would be 10 and not 5.
        again.initPageWidget();
        QCOMPARE(pageIds(again), pageIds(bar));
        QCOMPARE(QDir(scene.FolderPath + "/profiles")
                     .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                     .size(),
                 5);
    }

    void navigationWrapsAndIsStored()
    {
        const ProfileInformation scene = makeScenes(1).first();
        ZRPages bar;
        bar.initPageWidget();
        // The ids are taken once, before moving: changing pages alters the mark and the stored
        // page but not which id a button has.
        const QStringList ids = pageIds(bar);
        QSignalSpy changed(&bar, &ZRPages::sigPageChanged);

        bar.previousPage(); // page 1 -> page 6
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.last().at(0).toString(), ids.at(5));
        QCOMPARE(markedButton(bar), 5);
        QCOMPARE(manifestPages(scene).value("Current").toString(), ids.at(5));
        bar.nextPage(); // page 6 -> page 1
        QCOMPARE(changed.last().at(0).toString(), ids.at(0));

        // gotoPage counts from 1 and the ids from 0, so page 4 is ids.at(3). Numbers outside 1 to
        // 6 are ignored, as 0 and 7 show below.
        bar.gotoPage(4);
        QCOMPARE(changed.last().at(0).toString(), ids.at(3));
        const int before = int(changed.size());
        bar.gotoPage(0);
        bar.gotoPage(7);
        bar.gotoPage(4);                  // the page shown: nothing
        bar.pageButtons().at(3)->click(); // the marked button: nothing
        QCOMPARE(changed.size(), before);

        // The stored page is the one shown next time.
        ZRPages again;
        // Listens to the new bar: the page it announces can have come only from the manifest, as
        // it shares nothing else with the first.
        QSignalSpy announced(&again, &ZRPages::sigPageChanged);
        again.initPageWidget();
        QCOMPARE(announced.first().at(0).toString(), ids.at(3));
        QCOMPARE(markedButton(again), 3);
    }

    // A scene naming fewer than six pages, or pages whose folder is gone,
    // gets the missing ones made again; the buttons never keep a page of the
    // scene shown before.
    void missingPagesAreMadeAgain()
    {
        const QList<ProfileInformation> scenes = makeScenes(2);
        ZRPages bar;
        show(scenes[0]);
        bar.initPageWidget();
        const QStringList firstIds = pageIds(bar);

        show(scenes[1]);
        // The manifest will name four pages: the scene, two that exist and one without a folder.
        // That covers both cases at once, a list that is too short and an entry that leads
        // nowhere.
        QStringList named{scenes[1].FolderName};
        for (int i = 0; i < 2; ++i)
            named << store()->createPageProfile(kDevice, scenes[1].FolderName).FolderName;
        named << QStringLiteral("GONE0000-1111-2222-3333-444444444444.sdProfile");
        QVERIFY(store()->saveProfilePages(
            QJsonObject{{"Current", named.at(2)}, {"Pages", QJsonArray::fromStringList(named)}},
            scenes[1].FolderName, scenes[1].FolderPath));
        QSignalSpy changed(&bar, &ZRPages::sigPageChanged);
        // The same bar object is used for the second scene, so ids left on its buttons from the
        // first would show up in firstIds.
        bar.initPageWidget();
        QCOMPARE(changed.last().at(0).toString(), named.at(2));
        QCOMPARE(markedButton(bar), 2);
        const QStringList ids = pageIds(bar);
        // The three good pages keep their places. The fourth id is replaced and two more are
        // added, which makes six again.
        QCOMPARE(ids.mid(0, 3), named.mid(0, 3));
        QVERIFY(!ids.contains(named.at(3)));
        for (const QString &id : ids.mid(1)) {
            QVERIFY(!firstIds.contains(id));
            QVERIFY(QFileInfo::exists(scenes[1].FolderPath + "/profiles/" + id + "/manifest.json"));
        }
        const QJsonObject stored = manifestPages(scenes[1]);
        // The repaired list is written back, so the new pages are found next time, and the current
        // page is still the third.
        QCOMPARE(stored.value("Pages").toArray(), QJsonArray::fromStringList(ids));
        QCOMPARE(stored.value("Current").toString(), named.at(2));
    }

    // Pages that cannot be made: the bar shows those there are and wraps
    // over them; a button without a page does nothing.
    void fewerPagesWrap()
    {
        const ProfileInformation scene = makeScenes(1).first();
        QStringList ids{scene.FolderName};
        for (int i = 0; i < 2; ++i)
            ids << store()->createPageProfile(kDevice, scene.FolderName).FolderName;
        QVERIFY(store()->saveProfilePages(
            QJsonObject{{"Current", ids.at(2)}, {"Pages", QJsonArray::fromStringList(ids)}},
            scene.FolderName, scene.FolderPath));
        // Locked only now, because the two pages above and the manifest that names them had to be
        // written first. From here on the bar cannot add the three that are missing.
        LOCK_FOLDER_OR_SKIP(locked, scene.FolderPath + "/profiles");
        ZRPages bar;
        bar.initPageWidget();
        QCOMPARE(pageIds(bar), ids + QStringList(3, QString()));
        QSignalSpy changed(&bar, &ZRPages::sigPageChanged);

        // Wrapping goes by the pages there are: counted over six buttons, the step from page 3
        // would land on the fourth, which has no page.
        bar.nextPage(); // page 3 -> page 1
        QCOMPARE(changed.last().at(0).toString(), ids.at(0));
        bar.previousPage(); // page 1 -> page 3
        QCOMPARE(changed.last().at(0).toString(), ids.at(2));
        // The fifth button has an empty id. The two signals counted are those of the two steps
        // above, and the mark stays on page 3.
        bar.pageButtons().at(4)->click();
        QCOMPARE(changed.size(), 2);
        QCOMPARE(markedButton(bar), 2);
    }

    void moreThanSixPagesUseTheFirstSix()
    {
        const ProfileInformation scene = makeScenes(1).first();
        QStringList ids{scene.FolderName};
        // Six pages besides the scene make seven ids. The last one gets no button, and the first
        // six keep their order.
        for (int i = 0; i < 6; ++i)
            ids << store()->createPageProfile(kDevice, scene.FolderName).FolderName;
        QVERIFY(store()->saveProfilePages(
            QJsonObject{{"Current", ids.at(0)}, {"Pages", QJsonArray::fromStringList(ids)}},
            scene.FolderName, scene.FolderPath));
        ZRPages bar;
        bar.initPageWidget();
        QCOMPARE(pageIds(bar), ids.mid(0, 6));
    }
};

CORVALINTH_TEST_MAIN(TestPageBar)
#include "tst_pagebar.moc"
