#pragma once

#include <QAction>
#include <QMenu>
#include <QTimer>
#include <QtTest/QtTest>

#include <functional>

// Drives the modal menus of the menu buttons: a job waits until the menu is
// shown, then clicks an entry or closes it.
namespace MenuDriver {

inline void whenShown(QMenu *menu, std::function<void(QMenu *)> job)
{
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, menu, job] {
        if (!menu->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        job(menu);
    });
    poll->start();
}

inline QAction *entryWithText(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (!action->isSeparator() && action->text() == text)
            return action;
    }
    return nullptr;
}

// Clicks the entry with the text, or closes the menu with Escape.
inline void click(QMenu *menu, const QString &text)
{
    if (QAction *action = entryWithText(menu, text)) {
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        return;
    }
    QTest::keyClick(menu, Qt::Key_Escape);
}

// The next time the menu shows, pick the entry with the text (an unknown text
// closes the menu without a pick).
inline void pickNext(QMenu *menu, const QString &text)
{
    whenShown(menu, [text](QMenu *shown) { click(shown, text); });
}

// The next time the menu shows, open its submenu and pick the entry there.
inline void pickInSubmenu(QMenu *menu, const QString &submenuTitle, const QString &text)
{
    whenShown(menu, [submenuTitle, text](QMenu *shown) {
        QAction *opener = entryWithText(shown, submenuTitle);
        QVERIFY(opener && opener->menu());
        whenShown(opener->menu(), [text](QMenu *submenu) { click(submenu, text); });
        QTest::mouseClick(shown, Qt::LeftButton, {}, shown->actionGeometry(opener).center());
    });
}

} // namespace MenuDriver
