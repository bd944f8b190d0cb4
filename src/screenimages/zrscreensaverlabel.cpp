/*
 * Shows a bordered label that keeps mouse clicks to itself and, while its update flag is set,
 * answers a right-button release with a small menu. The release handler checks flag and button,
 * then showMenu blocks in the menu's own event loop until the user picks or dismisses. The flag is
 * read at release time, so a change through setCanUpdateImage counts from the next release on.
 */
#include "zrscreensaverlabel.h"

#include "language/languageutilities.h"

#include <QCursor>
#include <QMenu>
#include <QMouseEvent>

ZRScreensaverLabel::ZRScreensaverLabel(QWidget *parent, bool canUpdateImage)
    : QLabel(parent), m_canUpdateImage(canUpdateImage)
{
    setStyleSheet(
        QStringLiteral("QLabel { color: rgb(255, 255, 255); border: 1px solid rgb(71, 71, 71); }"));
}

void ZRScreensaverLabel::setCanUpdateImage(bool canUpdateImage)
{
    m_canUpdateImage = canUpdateImage;
}

QString ZRScreensaverLabel::menuStyleSheet()
{
    return QStringLiteral(
        "QMenu { background-color: rgb(71, 71, 71); padding: 4px; } QMenu::spearator { height: "
        "2px; } QMenu::item { color: rgb(255, 255, 255); background-color: rgb(71, 71, 71); "
        "padding: 6px 6px 6px 6px; }QMenu::item:selected { background-color: rgb(0, 120, 255); "
        "}QMenu::item QLabel { color: rgb(120, 120, 120); background-color: rgb(71, 71, 71); "
        "padding: 6px 6px 6px 3px; }");
}

void ZRScreensaverLabel::updateImage() {}

// QLabel would ignore the press and let it travel on to the parent. Accepting it stops that.
void ZRScreensaverLabel::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void ZRScreensaverLabel::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
}

void ZRScreensaverLabel::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_canUpdateImage && event->button() == Qt::RightButton)
        showMenu();
    event->accept();
}

void ZRScreensaverLabel::showMenu()
{
    emit sigMenuRequested();
    // Without a parent the menu does not inherit the label's style sheet, and no parent frees it,
    // hence the deleteLater below.
    auto *menu = new QMenu(nullptr);
    menu->setStyleSheet(menuStyleSheet());
    QAction *change = menu->addAction(LanguageUtilities::getTranslation(
        QStringLiteral("ChangeImage"), QStringLiteral("Change Image")));
    connect(change, &QAction::triggered, this, &ZRScreensaverLabel::updateImage);
    menu->exec(QCursor::pos());
    menu->clear();
    menu->deleteLater();
}
