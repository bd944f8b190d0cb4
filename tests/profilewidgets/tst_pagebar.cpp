#include "panelfixture.h"

#include "zrprofilewidgets/zrpages.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QSignalSpy>

using namespace PanelFixture;

namespace {

QJsonObject manifestPages(const ProfileInformation &profile)
{
    QFile file(profile.FolderPath + QStringLiteral("/manifest.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value("Pages").toObject();
}

QStringList pageIds(const ZRPages &bar)
{
    QStringList ids;
    for (QPushButton *button : bar.pageButtons())
        ids << button->property("PageID").toString();
    return ids;
}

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
        QSignalSpy changed(&bar, &ZRPages::sigPageChanged);
        bar.initPageWidget();

        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().at(0).toString(), scene.FolderName);
        const QJsonObject pages = manifestPages(scene);
        QCOMPARE(pages.value("Current").toString(), scene.FolderName);
        const QJsonArray ids = pages.value("Pages").toArray();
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
        const QStringList ids = pageIds(bar);
        QSignalSpy changed(&bar, &ZRPages::sigPageChanged);

        bar.previousPage(); // page 1 -> page 6
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.last().at(0).toString(), ids.at(5));
        QCOMPARE(markedButton(bar), 5);
        QCOMPARE(manifestPages(scene).value("Current").toString(), ids.at(5));
        bar.nextPage(); // page 6 -> page 1
        QCOMPARE(changed.last().at(0).toString(), ids.at(0));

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
        QSignalSpy announced(&again, &ZRPages::sigPageChanged);
        again.initPageWidget();
        QCOMPARE(announced.first().at(0).toString(), ids.at(3));
        QCOMPARE(markedButton(again), 3);
    }

    void buttonsBeyondTheScenesPagesAreCleared()
    {
        const QList<ProfileInformation> scenes = makeScenes(2);
        ZRPages bar;
        show(scenes[0]);
        bar.initPageWidget();
        const QStringList firstIds = pageIds(bar);

        // The second scene names three pages only.
        show(scenes[1]);
        QStringList secondIds{scenes[1].FolderName};
        for (int i = 0; i < 2; ++i)
            secondIds << store()->createPageProfile(kDevice, scenes[1].FolderName).FolderName;
        QVERIFY(
            store()->saveProfilePages(QJsonObject{{"Current", secondIds.at(2)},
                                                  {"Pages", QJsonArray::fromStringList(secondIds)}},
                                      scenes[1].FolderName, scenes[1].FolderPath));
        QSignalSpy changed(&bar, &ZRPages::sigPageChanged);
        bar.initPageWidget();
        QCOMPARE(changed.last().at(0).toString(), secondIds.at(2));
        QCOMPARE(markedButton(bar), 2);
        QCOMPARE(pageIds(bar), secondIds + QStringList(3, QString()));

        // A button without a page of this scene shows nothing and stores nothing.
        bar.pageButtons().at(4)->click();
        bar.nextPage();
        QCOMPARE(changed.size(), 1);
        QCOMPARE(manifestPages(scenes[1]).value("Current").toString(), secondIds.at(2));
        QVERIFY(!pageIds(bar).contains(firstIds.at(4)));
    }

    void moreThanSixPagesUseTheFirstSix()
    {
        const ProfileInformation scene = makeScenes(1).first();
        QStringList ids{scene.FolderName};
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
