/*
 * Binds the icon well to one key slot and turns each picture offered for that key into a stored
 * file. Pictures from a file or a web address pass through loadPixmap, which writes first and
 * touches the slot only once the file is committed. A missing profile or a failed write is
 * announced by sigCustomImageRefused, while an empty picture or an unbound well just returns false
 * without a signal. The look and isSelected change together in changeToClickStyles and
 * changeToReleaseStyles. Going back to the default picture writes no file and is left to the slot.
 */
#include "zractionpropertypanellabel.h"

#include "utilities/picturegate.h"
#include "utilities/utilities.h"
#include "zractioncanvas/zractioncanvaslabel.h"
#include "zrprofilemanager/zrprofilemanager.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <tuple>

ZRActionPropertyInspectorLabel::ZRActionPropertyInspectorLabel(QWidget *parent) : QLabel(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // A picture of any size is stretched to fill the well, so callers need not scale it first.
    setScaledContents(true);
    setAlignment(Qt::AlignCenter);
    setFrameShape(QFrame::Box);
    isClickable = true;
    // Gives the well its first style sheet; until this runs it has no rounded frame.
    changeToReleaseStyles();
}

// Joins the three texts into one rgb() value without checking them: "0", "120" and "255" give
// "border-color: rgb(0,120,255)".
QString ZRActionPropertyInspectorLabel::styleSheetFor(const QString &red, const QString &green,
                                                      const QString &blue)
{
    return QStringLiteral("QLabel {    border-width: 3px;   border-style: solid;   border-color: "
                          "rgb(") +
           red + QLatin1Char(',') + green + QLatin1Char(',') + blue +
           QStringLiteral(");   border-radius: 15px;   background-color: rgb(35, 35, 35);}");
}

// The well drops its selected look before the new slot is bound. With null the last picture stays
// in the well, as only a real slot supplies a new one.
void ZRActionPropertyInspectorLabel::setActionCanvasLabel(ZRActionCanvasLabel *slot)
{
    changeToReleaseStyles();
    actionCanvasLabel = slot;
    if (slot)
        setPixmap(slot->pixmap().copy());
}

ZRActionCanvasLabel *ZRActionPropertyInspectorLabel::getActionCanvasLabel() const
{
    return actionCanvasLabel.data();
}

// Changes the frame colour only: blue when selected, grey otherwise. isSelected is left alone, so
// a direct call can make the look and isOnClickStyles disagree.
void ZRActionPropertyInspectorLabel::changeStyles(bool selected)
{
    setStyleSheet(
        selected ? styleSheetFor(QStringLiteral("0"), QStringLiteral("120"), QStringLiteral("255"))
                 : styleSheetFor(QStringLiteral("71"), QStringLiteral("71"), QStringLiteral("71")));
}

void ZRActionPropertyInspectorLabel::changeToClickStyles()
{
    changeStyles(true);
    isSelected = true;
}

void ZRActionPropertyInspectorLabel::changeToReleaseStyles()
{
    changeStyles(false);
    isSelected = false;
}

// Only shows the picture in the well: no file is written and the bound slot is not changed.
void ZRActionPropertyInspectorLabel::setMultiActionItemPixmap(const QPixmap &pixmap)
{
    setPixmap(pixmap);
}

bool ZRActionPropertyInspectorLabel::loadPixmap(const QPixmap &pixmap, const QString &format)
{
    if (pixmap.isNull()) {
        qCritical() << "自定义图标数据不能为空！";
        return false;
    }
    // An unbound well ends here without a signal; onScreenshotDestroyed reads that silence as "no
    // key is selected".
    ZRActionCanvasLabel *slot = actionCanvasLabel;
    if (!slot)
        return false;
    const QString profilePath = ZRProfileManager::instance()->getCurrentZRProfilePath();
    if (profilePath.isEmpty()) {
        qWarning() << "No profile is shown: the custom image is not stored";
        emit sigCustomImageRefused(QStringLiteral("no profile"));
        return false;
    }
    const QString name = ZRProfileManager::instance()->getCustomImagesName(QStringLiteral("png"));
    const QString folder = profilePath + QStringLiteral("/Images");
    const QString path = QDir::toNativeSeparators(folder + QLatin1Char('/') + name);
    // Written whole or not at all: a failed write leaves the key's picture and
    // its reference as they were.
    QSaveFile file(path);
    // The order counts, as the first step that fails skips the rest: the folder must exist before
    // the file is opened, and commit comes last because it puts the finished file in place.
    const bool written = QDir().mkpath(folder) && file.open(QIODevice::WriteOnly) &&
                         pixmap.save(&file, format.toUtf8().constData(), 100) && file.commit();
    if (!written) {
        qWarning().noquote() << QStringLiteral("The custom image could not be written to %1: %2")
                                    .arg(path, file.errorString());
        // Gives the save up, so that nothing written so far can take the place of the file at this
        // path.
        file.cancelWriting();
        emit sigCustomImageRefused(file.errorString());
        return false;
    }
    // From here on the file exists under its name, so the slot can refer to it. The well copies
    // the slot's pixmap only after the slot has been told to update it; copied earlier, it would
    // show the old picture.
    slot->setImage(name);
    slot->updateThisPixmap();
    setPixmap(slot->pixmap().copy());
    slot->sendThisPixmap();
    return true;
}

void ZRActionPropertyInspectorLabel::loadCustomImage(const QString &imagePath)
{
    QString refused;
    const QImage picture = PictureGate::readFile(imagePath, PictureGate::MaxPixels, &refused);
    if (picture.isNull()) {
        qWarning().noquote()
            << QStringLiteral("The picture %1 is not used: %2").arg(imagePath, refused);
        return;
    }
    std::ignore = loadPixmap(QPixmap::fromImage(picture), QStringLiteral("png"));
}

void ZRActionPropertyInspectorLabel::resetToDefaultIcon()
{
    // Without a bound slot nothing happens. The well's own pixmap is not set here.
    if (ZRActionCanvasLabel *slot = actionCanvasLabel)
        slot->resetImage();
}

void ZRActionPropertyInspectorLabel::tryToGetWebUrlIcon(const QString &webUrl)
{
    const QPixmap icon = Utilities::getWebUrlIcon(webUrl);
    // An address that yields no icon puts the key back to its default picture instead of keeping
    // the one it had.
    if (icon.isNull()) {
        if (ZRActionCanvasLabel *slot = actionCanvasLabel)
            slot->resetImage();
        return;
    }
    std::ignore = loadPixmap(icon, QStringLiteral("png"));
}
