/*
 * Tests the icon library widget with real pack folders on disk. Before each test init() writes one
 * built-in pack and two user packs and then builds the library, which shows a header and a grid of
 * icons for each pack. Tests then click headers, type into the search field or press mouse buttons
 * on a grid, and check visibility, heights, signals and the folders left on disk. Headers and
 * grids are two lists in the same order, so one index serves both. Later tests add packs with
 * oversized pictures, bad names or paths that lead out of the pack.
 */
#include "hostilepng.h"
#include "testmain.h"

#include "iconpackfixture.h"
#include "shellwidgets/zrsearchwidget.h"
#include "utilities/resourcesfolder.h"
#include "zriconlibrary/zriconlibrary.h"
#include "zriconlibrary/zriconlibrarycategory.h"
#include "zriconlistwidget/zriconlistwidget.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>
#include <tuple>

#include <sys/resource.h>

using IconPackFixture::Icon;

namespace {

// Gives i0.png, i1.png and so on, each with the same single tag.
QList<Icon> numberedIcons(int count, const QString &tag)
{
    QList<Icon> icons;
    for (int i = 0; i < count; ++i)
        icons.append({QStringLiteral("i%1.png").arg(i), {tag}});
    return icons;
}

// The header texts in display order, each with its icon count, such as "Zeta (3)".
QStringList titles(const ZRIconLibrary &library)
{
    QStringList texts;
    for (const ZRIconLibraryCategory *header : library.categories())
        texts.append(header->getCategory());
    return texts;
}

// Call this before the click that opens the menu. The timer fires from the next event loop that
// runs, so even a menu that blocks in a loop of its own gets closed. Without a popup it does
// nothing.
void closePopupSoon()
{
    QTimer::singleShot(0, [] {
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
    });
}

} // namespace

class TestIconLibrary : public QObject
{
    Q_OBJECT

    QTemporaryDir resources;
    QString builtIn;
    QString user;
    // The expected order of the two user packs, worked out in init() because it depends on the
    // file system.
    QStringList userOrder;
    std::unique_ptr<ZRIconLibrary> library;

    // Finds a pack by its folder name, since the order of the user packs can differ between file
    // systems. The result is valid for categories() too; -1 means that no such section exists.
    int indexOf(const QString &fileName) const
    {
        for (int i = 0; i < library->iconLists().size(); ++i)
            if (library->iconLists().at(i)->getIconPackFileName() == fileName)
                return i;
        return -1;
    }
    void openSection(int index)
    {
        // The grid takes its columns from the header's width, so the width is fixed before the
        // click to make the heights predictable. The click toggles, so calling this on an open
        // section would close it.
        library->categories().at(index)->setFixedWidth(464);
        library->categories().at(index)->click();
    }

private slots:
    void initTestCase()
    {
        // These settings are static and hold for every library the tests create, so setting them
        // once is enough.
        ZRIconLibrary::setQuietForTesting(true);
        ZRIconListWidget::setUninstallAnswerForTesting(1);
        // Must come before a library is built, as init() does after this, so that built-in packs
        // are looked for in the temporary folder.
        ResourcesFolder::setPathForTesting(resources.path());
        builtIn = resources.path() + QStringLiteral("/icons");
        user = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
               QStringLiteral("/icons");
    }

    // Three packs: one built in (10 icons), two of the user's written one
    // after the other, and folders that are no packs.
    void init()
    {
        // Both folders start out empty, so packs that an earlier test added or removed have no
        // effect on the next.
        QDir(builtIn).removeRecursively();
        QDir(user).removeRecursively();
        // Eight plain icons and the two below make the 10 that the tests count on. Their positions
        // matter too: index 8 has the tag "Arrow", and the last one has no tags at all.
        QList<Icon> builtInIcons = numberedIcons(8, QStringLiteral("plain"));
        builtInIcons.append({QStringLiteral("upper.png"), {QStringLiteral("Arrow")}});
        builtInIcons.append({QStringLiteral("notags.png"), {}, false});
        QVERIFY(IconPackFixture::writePack(builtIn, "Basics.sdIconPack", "Basics", builtInIcons));
        QVERIFY(IconPackFixture::writePack(user, "Zeta.sdIconPack", "Zeta",
                                           {{QStringLiteral("a.png"), {QStringLiteral("arrow")}},
                                            {QStringLiteral("sub/b.png"), {QStringLiteral("x")}},
                                            {QStringLiteral("c.png"), {QStringLiteral("y")}}}));
        // Creation times move in the file system's clock ticks: the second
        // pack is written once a new file is born later than the first.
        const QDateTime zetaBorn = QFileInfo(user + "/Zeta.sdIconPack").birthTime();
        // Without creation times the packs are sorted by name, and there is nothing to wait for.
        if (zetaBorn.isValid()) {
            // Tries again for up to 2 seconds. Two packs born in the same clock tick would have no
            // certain order.
            QVERIFY(QTest::qWaitFor(
                [&] {
                    const QString probe = user + QStringLiteral("/.born");
                    QFile file(probe);
                    if (!file.open(QIODevice::WriteOnly))
                        return false;
                    file.close();
                    const bool later = QFileInfo(probe).birthTime() > zetaBorn;
                    // The probe has to be created anew on each try, because an existing file keeps
                    // its old creation time when it is opened again.
                    QFile::remove(probe);
                    return later;
                },
                2000));
        }
        QVERIFY(IconPackFixture::writePack(user, "Alpha.sdIconPack", "Alpha",
                                           numberedIcons(2, QStringLiteral("dot"))));
        // Neither the suffix in the wrong case nor the loose folder may show up as a section; the
        // three expected titles prove that.
        QVERIFY(IconPackFixture::writePack(user, "Wrong.sdiconpack", "Wrong case", {}));
        QVERIFY(QDir(user).mkpath(QStringLiteral("Loose folder")));
        // Oldest first where the file system keeps creation times, else by name.
        const bool birthTimes = QFileInfo(user + "/Zeta.sdIconPack").birthTime().isValid();
        // Zeta was written first but comes last by name, so the two orders can be told apart.
        userOrder = birthTimes ? QStringList{"Zeta.sdIconPack", "Alpha.sdIconPack"}
                               : QStringList{"Alpha.sdIconPack", "Zeta.sdIconPack"};
        // Built after the packs are on disk, since the tests expect their sections without a
        // further call.
        library = std::make_unique<ZRIconLibrary>();
        library->resize(480, 600);
        // A child of a hidden window counts as invisible, so the visibility checks need the
        // library shown.
        library->show();
    }
    void cleanup() { library.reset(); }

    void sectionsInOrderWithTheirTitles()
    {
        QStringList expected{"Basics (10)"};
        for (const QString &pack : userOrder)
            expected.append(pack.startsWith("Zeta") ? "Zeta (3)" : "Alpha (2)");
        QCOMPARE(titles(*library), expected);
        QVERIFY(library->iconLists().at(0)->isPrivateIconPack());
        QVERIFY(!library->iconLists().at(1)->isPrivateIconPack());
        // Sections start closed. isVisibleTo() asks about the grid's own state in relation to the
        // library.
        for (ZRIconListWidget *grid : library->iconLists())
            QVERIFY(!grid->isVisibleTo(library.get()));
        // Three closed sections take up their headers alone: 3 times 50 pixels, 150 in all.
        QCOMPARE(library->getCurrentHeight(), 3 * 50);

        // A pack the store installs later comes last, also a second time.
        QVERIFY(IconPackFixture::writePack(user, "Later.sdIconPack", "Later",
                                           numberedIcons(1, QStringLiteral("l"))));
        library->loadIconPack("Later.sdIconPack", user, false);
        // Loading the same pack again adds a second section and does not replace the first.
        library->loadIconPack("Later.sdIconPack", user, false);
        QCOMPARE(titles(*library).mid(3), (QStringList{"Later (1)", "Later (1)"}));
    }

    // Cells in icons.json order, paths in the pack's icons folder.
    void cellsOfAPack()
    {
        ZRIconListWidget *zeta = library->iconLists().at(indexOf("Zeta.sdIconPack"));
        // The cells hold paths with native separators, so the expected prefix is converted in the
        // same way.
        const QString icons = QDir::toNativeSeparators(user + "/Zeta.sdIconPack/icons/");
        QStringList paths;
        // Qt::UserRole holds the full path of the icon, and Qt::UserRole + 2 its tags as a JSON
        // array.
        for (QListWidgetItem *item : zeta->getItemsList())
            paths.append(item->data(Qt::UserRole).toString());
        QCOMPARE(paths, (QStringList{icons + "a.png", icons + "sub/b.png", icons + "c.png"}));
        // The last icon of Basics has no "tags" member in icons.json and must read as having an
        // empty list.
        const QListWidgetItem *noTags = library->iconLists().at(0)->getItemsList().last();
        QVERIFY(noTags->data(Qt::UserRole + 2).toJsonArray().isEmpty());
    }

    // Opening a section sizes its grid by the header's width: 464 pixels
    // give 7 columns, 10 icons 2 rows of 67 pixels.
    void openingAndClosingSections()
    {
        openSection(0);
        ZRIconListWidget *basics = library->iconLists().at(0);
        QVERIFY(basics->isVisible());
        // Two rows of 67 pixels make 134, and the grid is 2 pixels taller than that.
        QCOMPARE(basics->height(), 136);
        QVERIFY(library->categories().at(0)->isActionsShow());
        // The open grid adds to the three headers: 150 + 136 = 286. The content widget must have
        // the same height, or the scroll area would cut off or pad the list.
        QCOMPARE(library->getCurrentHeight(), 3 * 50 + 136);
        QCOMPARE(library->contentWidget()->height(), 3 * 50 + 136);
        library->grab(); // painted: the open pack's cells read their pictures
        // All 10 pictures are read once the section has been painted, while the closed packs must
        // not load theirs.
        QCOMPARE(basics->loadedIconCount(), 10);
        // A closed pack reads at most the one cell its layout measures.
        for (int i = 1; i < 3; ++i)
            QVERIFY(library->iconLists().at(i)->loadedIconCount() <= 1);
        library->categories().at(0)->click();
        QVERIFY(!basics->isVisible());
        QCOMPARE(library->getCurrentHeight(), 3 * 50);
    }

    // Tags are searched case-sensitively; packs without a match disappear;
    // clearing restores the sections that were open before.
    void searchAndCancel()
    {
        openSection(0);
        auto *field = library->searchWidget()->findChild<QLineEdit *>();
        QVERIFY(field);
        // The text is set in two steps, so the second search begins while the first is still on.
        // The sections to restore later are those open before the first, not the ones the search
        // has left visible.
        field->setText(QStringLiteral("Ar"));
        field->setText(QStringLiteral("Arr"));
        ZRIconListWidget *basics = library->iconLists().at(0);
        const int zetaIndex = indexOf("Zeta.sdIconPack");
        QVERIFY(basics->isVisible());
        QVERIFY(!basics->getItemsList().at(8)->isHidden());         // tag "Arrow"
        QVERIFY(basics->getItemsList().at(0)->isHidden());          // tag "plain"
        // Zeta's tag "arrow" would match "Arr" if case were ignored. With no match, both its
        // header and its grid disappear.
        QVERIFY(!library->categories().at(zetaIndex)->isVisible()); // only "arrow"
        QVERIFY(!library->iconLists().at(zetaIndex)->isVisible());
        // One icon is left, but the grid keeps the height of its two full rows.
        QCOMPARE(basics->height(), 136);

        // An empty field ends the search. Basics must be open again with all of its icons, and the
        // other two sections back as closed headers.
        field->clear();
        QVERIFY(basics->isVisible());
        QVERIFY(library->categories().at(0)->isActionsShow());
        for (int i = 1; i < 3; ++i) {
            QVERIFY(library->categories().at(i)->isVisible());
            QVERIFY(!library->iconLists().at(i)->isVisible());
        }
        for (QListWidgetItem *item : basics->getItemsList())
            QVERIFY(!item->isHidden());
        QCOMPARE(basics->height(), 136);
    }

    // A left press picks an icon; a right press on an installed pack opens
    // its menu (also over empty space) and the next left press picks nothing;
    // a built-in pack has no menu.
    void pickingAndMenus()
    {
        openSection(0);
        const int zetaIndex = indexOf("Zeta.sdIconPack");
        // Zeta needs its grid open as well, since the mouse presses below go to visible cells.
        openSection(zetaIndex);
        QSignalSpy picked(library.get(), &ZRIconLibrary::sigUpdateActionIcon);
        ZRIconListWidget *basics = library->iconLists().at(0);
        ZRIconListWidget *zeta = library->iconLists().at(zetaIndex);
        // visualItemRect() uses viewport coordinates, so the clicks are sent to the viewport and
        // not to the list widget.
        const QPoint firstCell = basics->visualItemRect(basics->getItemsList().at(0)).center();
        // No popup has to be closed here, because a built-in pack opens none.
        QTest::mouseClick(basics->viewport(), Qt::RightButton, {}, firstCell);
        QVERIFY(!basics->isMenuShown());
        QTest::mouseClick(basics->viewport(), Qt::LeftButton, {}, firstCell);
        QCOMPARE(picked.count(), 1);
        QCOMPARE(picked.last().at(0).toString(),
                 basics->getItemsList().at(0)->data(Qt::UserRole).toString());

        const QPoint zetaCell = zeta->visualItemRect(zeta->getItemsList().at(1)).center();
        // Queued before the right press, which could otherwise wait for someone to close the menu.
        closePopupSoon();
        // This point is over empty space: seven columns in 464 pixels are at most 66 wide, so
        // Zeta's three icons end before x = 200. With y = 60 it still lies in the single row.
        QTest::mouseClick(zeta->viewport(), Qt::RightButton, {}, QPoint(400, 60));
        QVERIFY(zeta->isMenuShown());
        // This press is used up by the menu that was shown, so the count stays at 1. The same
        // press once more picks the icon.
        QTest::mouseClick(zeta->viewport(), Qt::LeftButton, {}, zetaCell);
        QCOMPARE(picked.count(), 1);
        QTest::mouseClick(zeta->viewport(), Qt::LeftButton, {}, zetaCell);
        QCOMPARE(picked.count(), 2);
        QVERIFY(picked.last().at(0).toString().endsWith(QStringLiteral("sub/b.png")));
    }

    // A pack whose icon and cover are icons around a PNG that declares 1.2 GB
    // of text: its section opens and paints, each picture refused once in the
    // log however often it is painted, and the memory does not rise.
    void hostilePicturesOfAPack()
    {
        QVERIFY(IconPackFixture::writePack(user, "Hostile.sdIconPack", "Hostile",
                                           {{QStringLiteral("a.png"), {QStringLiteral("x")}}}));
        // The pack is first written with good pictures, then the icon and the cover are replaced,
        // so manifest and icons.json stay valid.
        QVERIFY(TestEnv::writeFile(user + "/Hostile.sdIconPack/icons/a.png", hostileIcon()));
        QVERIFY(TestEnv::writeFile(user + "/Hostile.sdIconPack/cover.png", hostileIcon()));
        // Static because the handler below is a lambda turned into a plain function pointer, which
        // cannot capture locals.
        static QStringList refusals;
        refusals.clear();
        static QtMessageHandler previous = nullptr;
        previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext &context, const QString &text) {
                // Refusals are collected, and every message still goes on to the handler that was
                // there before.
                if (text.contains(QLatin1String("tEXt chunk declares 1224736805 bytes")))
                    refusals << text;
                previous(type, context, text);
            });
        // A failed QVERIFY returns early from the function. The guard puts the old handler back in
        // that case too.
        const auto restore = qScopeGuard([] { qInstallMessageHandler(previous); });

        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        library->loadIconPack("Hostile.sdIconPack", user, false);
        const int index = indexOf("Hostile.sdIconPack");
        QVERIFY(index >= 0);
        openSection(index);
        ZRIconListWidget *grid = library->iconLists().at(index);
        QTRY_VERIFY(grid->isVisible());
        // The second round would log further refusals if a refused picture were tried again on
        // each paint.
        for (int paint = 0; paint < 2; ++paint) {
            std::ignore = library->grab();
            std::ignore = grid->grab();
        }
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        // On Linux ru_maxrss is the peak in kilobytes, so the limit is 256 MB. Allocating the
        // declared 1.2 GB and using it would go far beyond that.
        QVERIFY2(after.ru_maxrss - before.ru_maxrss < 256 * 1024,
                 qPrintable(QStringLiteral("peak memory grew by %1 kB")
                                .arg(after.ru_maxrss - before.ru_maxrss)));
        // One refusal for the icon and one for the cover, after two rounds of painting.
        QCOMPARE(refusals.size(), 2);
        QCOMPARE(refusals.filter("cover.png").size(), 1);
    }

    // Uninstalling from the menu removes the section and the folder and tells
    // the store; a store uninstall does the same without telling it; a
    // built-in pack and a pack outside the user's folder are never removed.
    void uninstalling()
    {
        QSignalSpy told(library.get(), &ZRIconLibrary::sigUninstallIconLibrary);
        const int zetaIndex = indexOf("Zeta.sdIconPack");
        // Calls what the menu entry triggers directly, without opening the menu.
        library->iconLists().at(zetaIndex)->uninstallThisIconLibraryTriggered();
        QCOMPARE(told.count(), 1);
        // The signal carries the kind "icons" and the folder name, not the display name.
        QCOMPARE(told.last(), (QList<QVariant>{"icons", "Zeta.sdIconPack"}));
        QVERIFY(!QFileInfo::exists(user + "/Zeta.sdIconPack"));
        QCOMPARE(library->iconLists().size(), 2);
        QCOMPARE(indexOf("Zeta.sdIconPack"), -1);

        QVERIFY(library->requestUninstallIconPack("Alpha.sdIconPack", user));
        QVERIFY(!QFileInfo::exists(user + "/Alpha.sdIconPack"));
        // Still 1: the store asked for this removal itself, so it is not told again.
        QCOMPARE(told.count(), 1);
        QCOMPARE(library->iconLists().size(), 1);

        // The built-in pack: neither way removes it.
        library->iconLists().at(0)->uninstallThisIconLibraryTriggered();
        // The request is refused with false even though name and folder are right, because the
        // pack is built in.
        QVERIFY(!library->requestUninstallIconPack("Basics.sdIconPack", builtIn));
        QVERIFY(QFileInfo::exists(builtIn + "/Basics.sdIconPack/manifest.json"));
        QCOMPARE(library->iconLists().size(), 1);
        QCOMPARE(told.count(), 1);

        // A pack loaded from elsewhere: the failed removal is not announced.
        QTemporaryDir elsewhere;
        QVERIFY(IconPackFixture::writePack(elsewhere.path(), "Far.sdIconPack", "Far", {}));
        // Loaded as a pack that is not built in, so what stops the removal is its place outside
        // the user's folder.
        library->loadIconPack("Far.sdIconPack", elsewhere.path(), false);
        library->iconLists().last()->uninstallThisIconLibraryTriggered();
        QVERIFY(QFileInfo::exists(elsewhere.path() + "/Far.sdIconPack"));
        QCOMPARE(told.count(), 1);
        // The section of Far stays next to Basics, since its folder was not removed.
        QCOMPARE(library->iconLists().size(), 2);
    }

    // Names and icon paths from outside are checked before they touch disk.
    void hostileNamesAndPaths_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent") << "../icons.sdIconPack";
        QTest::newRow("separator") << "a/b.sdIconPack";
        QTest::newRow("backslash") << "a\\b.sdIconPack";
        // A suffix with no name before it is rejected, although the ending is correct.
        QTest::newRow("bare suffix") << ".sdIconPack";
        QTest::newRow("other case") << "x.sdiconpack";
        QTest::newRow("no suffix") << "Alpha";
    }
    void hostileNamesAndPaths()
    {
        QFETCH(QString, name);
        QVERIFY(!ZRIconListWidget::isValidIconPackFileName(name));
        // init() runs before every data row, so each row starts with the same three sections.
        const int before = int(library->iconLists().size());
        library->loadIconPack(name, user, false);
        QCOMPARE(library->iconLists().size(), before);
        QVERIFY(!library->requestUninstallIconPack(name, user));
        // Matters most for the row "no suffix": asking for "Alpha" must not remove the pack
        // Alpha.sdIconPack.
        QVERIFY(QFileInfo::exists(user + "/Alpha.sdIconPack"));
    }

    // The build lays out a built-in pack of its own: plain icons for the
    // common actions, each of which loads and can be picked.
    void theBuildShipsABuiltInPack()
    {
        ResourcesFolder::setPathForTesting(TestEnv::binaryDir() + QStringLiteral("/Resources"));
        // The resources path is static, so without this guard a failed check would leave later
        // tests reading the build's packs.
        const auto restore =
            qScopeGuard([this] { ResourcesFolder::setPathForTesting(resources.path()); });
        // With the user's packs gone, the single section expected below can come from the build
        // alone.
        QDir(user).removeRecursively();
        ZRIconLibrary shipped;
        shipped.resize(480, 600);
        shipped.show();
        QCOMPARE(shipped.iconLists().size(), 1);
        ZRIconListWidget *pack = shipped.iconLists().at(0);
        QVERIFY(pack->isPrivateIconPack());
        QVERIFY(!pack->getIconPackName().isEmpty());
        QVERIFY(!QPixmap(pack->getIconPackAbsolutePath() + "/" + pack->getIconPackIcon()).isNull());
        // A lower limit, so icons can be added to the pack without changing this test.
        QVERIFY(pack->getItemsList().size() >= 30);
        QSet<QString> tags;
        for (const QListWidgetItem *cell : pack->getItemsList()) {
            const QString path = cell->data(Qt::UserRole).toString();
            QVERIFY2(QImage(path).size() == QSize(144, 144), qPrintable(path));
            for (const QJsonValue &tag : cell->data(Qt::UserRole + 2).toJsonArray())
                tags.insert(tag.toString());
        }
        // Each of these tags has to occur on at least one icon, so a search for it finds
        // something.
        for (const char *common : {"media", "microphone", "camera", "scene", "arrow", "number"})
            QVERIFY2(tags.contains(QLatin1String(common)), common);

        shipped.categories().at(0)->setFixedWidth(464);
        shipped.categories().at(0)->click();
        QSignalSpy picked(&shipped, &ZRIconLibrary::sigUpdateActionIcon);
        QListWidgetItem *last = pack->getItemsList().last();
        // The last cell may lie below the visible part of the grid, and a click there would miss
        // it. Its rectangle is read after scrolling because scrolling moves it.
        pack->scrollToItem(last);
        QTest::mouseClick(pack->viewport(), Qt::LeftButton, {},
                          pack->visualItemRect(last).center());
        QCOMPARE(picked.count(), 1);
        QVERIFY(!QImage(picked.last().at(0).toString()).isNull());
    }

    void iconPathsStayInThePack()
    {
        // Placed where "../../secret.png" leads from the pack's icons folder, so that entry is
        // refused for its path and not because the file is missing.
        QVERIFY(TestEnv::writeFile(user + "/secret.png", "secret"));
        // The third path, "sub/../../x.png", leaves the icons folder by one level and ends up in
        // the pack's own folder. It must be refused as well.
        QVERIFY(IconPackFixture::writePack(user, "Bad.sdIconPack", "Bad",
                                           {{"../../secret.png", {"s"}},
                                            {"/etc/hostname", {"s"}},
                                            {"sub/../../x.png", {"s"}},
                                            {"good.png", {"g"}}}));
        library->loadIconPack("Bad.sdIconPack", user, false);
        ZRIconListWidget *bad = library->iconLists().last();
        QCOMPARE(bad->getItemsList().size(), 1);
        QVERIFY(bad->getItemsList().at(0)->data(Qt::UserRole).toString().endsWith("good.png"));
        // The title counts the accepted icons, 1, not the four entries in icons.json.
        QCOMPARE(library->categories().last()->getCategory(), QStringLiteral("Bad (1)"));
    }
};

// The moc file is included below because the Q_OBJECT class is defined in this .cpp file and not
// in a header.
CORVALINTH_TEST_MAIN(TestIconLibrary)
#include "tst_iconlibrary.moc"
