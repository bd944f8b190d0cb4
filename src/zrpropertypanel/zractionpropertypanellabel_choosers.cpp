// The icon well's ways of choosing a picture: its mouse rules and context
// menu, a file through the cropper, a screen capture, and the whole screen
// through the cropper.

#include "zractionpropertypanellabel.h"

#include "imagecropper/imagecropperdialog.h"
#include "language/languageutilities.h"
#include "platform/platform.h"
#include "screenshot/screenshot.h"
#include "utilities/picturegate.h"
#include "utilities/timings.h"
#include "utilities/utilities.h"
#include "widgets/custommessagebox.h"
#include "widgets/dialoglook.h"
#include "zractioncanvas/zractioncanvaslabel.h"

#include <QCursor>
#include <QDebug>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWidgetAction>

#include <tuple>

namespace {
// Shared by every well of the process and kept until set again; an empty function brings back the
// normal behaviour.
std::function<QString()> s_openFileNameProvider;
std::function<void(QMenu *)> s_menuObserver;

const char *const WellMenuStyle =
    "QMenu { background-color: rgb(71, 71, 71); padding: 4px; } QMenu::spearator { height: 2px; "
    "} QMenu::item { color: rgb(255, 255, 255); background-color: rgb(71, 71, 71); padding: 6px "
    "6px 6px 6px; }QMenu::item:selected { background-color: rgb(0, 120, 255); }QMenu::item QLabel "
    "{ color: rgb(120, 120, 120); background-color: rgb(71, 71, 71); padding: 6px 6px 6px 3px; }";
} // namespace

void ZRActionPropertyInspectorLabel::setOpenFileNameProviderForTesting(
    std::function<QString()> provider)
{
    s_openFileNameProvider = std::move(provider);
}

void ZRActionPropertyInspectorLabel::setMenuObserverForTesting(
    std::function<void(QMenu *)> observer)
{
    s_menuObserver = std::move(observer);
}

// False without a bound slot and for a slot of the "SecondaryScreen" controller. Such a well can
// still be selected by a click, but the mouse opens neither the file dialog nor the menu for it.
bool ZRActionPropertyInspectorLabel::slotAcceptsChoosers() const
{
    const ZRActionCanvasLabel *slot = actionCanvasLabel;
    return slot && slot->getController() != QLatin1String("SecondaryScreen");
}

// Only notes which button went down; the action follows in mouseReleaseEvent. An unclickable well
// ignores the event, so that it goes on to the parent widget.
void ZRActionPropertyInspectorLabel::mousePressEvent(QMouseEvent *event)
{
    if (!isClickable) {
        event->ignore();
        return;
    }
    event->accept();
    // Clears what an earlier press may have left when its release never arrived, so at most one
    // flag is set afterwards.
    isDoubleClicked = isLeftPressed = isRightPressed = false;
    if (event->button() == Qt::LeftButton)
        isLeftPressed = true;
    else if (event->button() == Qt::RightButton)
        isRightPressed = true;
}

// Qt sends press, release, double click, release. The first release therefore selects the well,
// and the flag set here makes the second one open the file dialog.
void ZRActionPropertyInspectorLabel::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!isClickable) {
        event->ignore();
        return;
    }
    event->accept();
    if (event->button() == Qt::LeftButton)
        isDoubleClicked = true;
}

void ZRActionPropertyInspectorLabel::mouseReleaseEvent(QMouseEvent *event)
{
    if (!isClickable) {
        event->ignore();
        return;
    }
    event->accept();
    if (isDoubleClicked) {
        // Cleared before the dialog opens, because the dialog runs its own event loop and this
        // handler does not return until it closes.
        isDoubleClicked = false;
        if (slotAcceptsChoosers())
            selectIconFromFile();
    } else if (isLeftPressed) {
        isLeftPressed = false;
        if (!isSelected)
            changeToClickStyles();
    } else if (isRightPressed) {
        isRightPressed = false;
        if (!isSelected)
            changeToClickStyles();
        // The well is selected before the menu opens, since showMenu blocks until the menu is
        // closed.
        if (slotAcceptsChoosers())
            showMenu();
    }
}

// Takes a path from the test provider or the dialog, checks the picture's size, lets the user crop
// it and hands the result to loadPixmap. A cancelled dialog or a refused picture ends it early,
// with the key and the remembered folder unchanged.
void ZRActionPropertyInspectorLabel::selectIconFromFile()
{
    const QString title =
        LanguageUtilities::getTranslation("SelectPicture", QStringLiteral("选择图片"));
    const QString filter =
        QStringLiteral("%1 ( *.jpg *.jpeg *.png *.bmp *.xpm *.ico *.icns *.tiff )")
            .arg(LanguageUtilities::getTranslation("Image", QStringLiteral("图像")));
    QString path;
    if (s_openFileNameProvider) {
        path = s_openFileNameProvider();
    } else {
        // A dialog of the window, not of the well: the well's own look (a
        // framed dark label) would cascade onto every label of the dialog.
        QFileDialog dialog(window(), title, Utilities::getOpenPicturePath(), filter);
        dialog.setFileMode(QFileDialog::ExistingFile);
        DialogLook::apply(&dialog);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            path = dialog.selectedFiles().constFirst();
    }
    if (path.isEmpty())
        return;
    // The size is read without decoding the picture: the cropper decodes it
    // itself, within its bound.
    QImageReader reader(path);
    QString refused;
    QSize size;
    if (!PictureGate::admit(reader, PictureGate::MaxPixels, PictureGate::Scaling::Reduced, &refused,
                            &size)) {
        qWarning().noquote() << QStringLiteral("%1 is not used: %2").arg(path, refused);
        return;
    }
    // The cropper is given the size that the check above reported, so it must not run when the
    // check refuses the file.
    const QPixmap cropped = ImageCropperDialog::cropImageFile(path, size.width(), size.height(),
                                                              CropperShape::Rect, QSize(-1, -1));
    // The result is ignored because loadPixmap does its own reporting; a null picture from the
    // cropper is refused there and the key stays as it is.
    std::ignore = loadPixmap(cropped, QStringLiteral("png"));
    // The folder is remembered for the next dialog even when no picture was stored.
    Utilities::saveOpenFilePath(QFileInfo(path).path());
}

void ZRActionPropertyInspectorLabel::startScreenCapture()
{
    // The whole window goes out of the picture, whatever widget was handed.
    if (corvalinthWidget)
        corvalinthWidget->window()->showMinimized();
    // The delay gives the minimized window time to leave the screen before the capture begins.
    // With this as context, the call is dropped if the well is destroyed while waiting.
    QTimer::singleShot(Timings::ms(Timings::ScreenCaptureStart), this, [this] {
        Screenshot *capture = Screenshot::instance();
        // Connecting again to the same capture would run onScreenshotDestroyed twice for one
        // picture. watchedCapture turns null when the capture is destroyed, so a later one counts
        // as new even at the same address.
        if (watchedCapture == capture)
            return; // the capture already running hands back as it is
        watchedCapture = capture;
        // Forgets any earlier picture, so that a capture cancelled this time cannot store the
        // previous one.
        capturedPixmap = QPixmap();
        // The picture is only kept here; storing it waits until the capture object is destroyed.
        connect(capture, &Screenshot::sigCaptureCompleted, this,
                [this](const QPixmap &pixmap) { capturedPixmap = pixmap; });
        connect(capture, &QObject::destroyed, this,
                &ZRActionPropertyInspectorLabel::onScreenshotDestroyed);
    });
}

// Announces the end of the capture in every case, cancelled ones included, then stores the held
// picture if there is one. A failure is logged and, outside quiet tests, shown in a message box.
void ZRActionPropertyInspectorLabel::onScreenshotDestroyed()
{
    emit sigScreenshotCompleted();
    // Moved out of the member first, so the picture is used once and does not stay in memory until
    // the next capture.
    const QPixmap picture = capturedPixmap;
    capturedPixmap = QPixmap();
    if (picture.isNull())
        return; // cancelled or saved to a file
    QString refusal;
    // loadPixmap returns only true or false, so its reason is caught from the signal, which
    // arrives during the call because both ends are this object.
    const QMetaObject::Connection watch =
        connect(this, &ZRActionPropertyInspectorLabel::sigCustomImageRefused, this,
                [&refusal](const QString &reason) { refusal = reason; });
    const bool stored = loadPixmap(picture, QStringLiteral("png"));
    // The lambda writes to a local variable of this method, so the connection must be gone before
    // the method returns.
    disconnect(watch);
    if (stored)
        return;
    // The picture is known not to be null here, so a failure without a signal means that no slot
    // was bound.
    if (refusal.isEmpty())
        refusal = QStringLiteral("no key is selected");
    qWarning().noquote() << QStringLiteral("The screen capture was not stored as the key's "
                                           "picture: %1")
                                .arg(refusal);
    if (!Screenshot::isQuietForTesting())
        CustomMessageBox::error(nullptr,
                                LanguageUtilities::getTranslation("Error", QStringLiteral("错误")),
                                LanguageUtilities::getTranslation(
                                    "SaveScreenshotFailed", QStringLiteral("图片无法保存：%1"))
                                    .arg(refusal),
                                QMessageBox::Ok);
}

void ZRActionPropertyInspectorLabel::showMenu()
{
    // Without a parent the menu does not take on the well's framed style sheet, but nothing else
    // deletes it either, hence the delete at the end.
    auto *menu = new QMenu();
    menu->clear();
    menu->setStyleSheet(QLatin1String(WellMenuStyle));
    auto *header = new QWidgetAction(menu);
    header->setDefaultWidget(
        new QLabel(LanguageUtilities::getTranslation("Icon", QStringLiteral("图标")), menu));
    // A disabled entry serves as a heading: it is shown but cannot be chosen.
    header->setEnabled(false);
    menu->addAction(header);
    connect(menu->addAction(LanguageUtilities::getTranslation("SelectLocalFile",
                                                              QStringLiteral("选择本地文件"))),
            &QAction::triggered, this, &ZRActionPropertyInspectorLabel::selectIconFromFile);
    connect(menu->addAction(
                LanguageUtilities::getTranslation("OpenIconLibrary", QStringLiteral("打开图标库"))),
            &QAction::triggered, this, &ZRActionPropertyInspectorLabel::showCorvalinthIconLibrary);
    connect(
        menu->addAction(LanguageUtilities::getTranslation("ScreenCapture", QStringLiteral("截图"))),
        &QAction::triggered, this, &ZRActionPropertyInspectorLabel::startScreenCapture);
    // The reset entry appears only for a bound slot that says it can be reset.
    if (ZRActionCanvasLabel *slot = actionCanvasLabel; slot && slot->canResetImage())
        connect(menu->addAction(LanguageUtilities::getTranslation("ResetToDefault",
                                                                  QStringLiteral("重置为默认"))),
                &QAction::triggered, this, &ZRActionPropertyInspectorLabel::resetToDefaultIcon);
    if (s_menuObserver)
        s_menuObserver(menu);
    // Blocks until the menu closes. A chosen entry's slot runs inside this call, so the menu must
    // not be deleted before it returns.
    menu->exec(QCursor::pos());
    menu->clear();
    delete menu;
}

// Grabs the primary screen, scales it down to logical size and passes it through the cropper to
// loadPixmap. No screen or an empty grab ends it with the key unchanged.
void ZRActionPropertyInspectorLabel::selectIconFromScreenShot()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QString reason;
    const QImage grab = Platform::instance()->grabScreen(screen->geometry(), &reason);
    if (grab.isNull()) {
        qWarning().noquote() << QStringLiteral("No picture of the screen: %1").arg(reason);
        return;
    }
    // Converts device pixels to logical ones: a grab of 2880 x 1800 at a ratio of 2 becomes 1440 x
    // 900. The fallback of 1.0 avoids a division by zero.
    const qreal ratio = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0;
    const QPixmap pixmap =
        QPixmap::fromImage(grab.scaled(int(grab.width() / ratio), int(grab.height() / ratio),
                                       Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    const QPixmap cropped = ImageCropperDialog::cropPixmap(pixmap, pixmap.width(), pixmap.height(),
                                                           CropperShape::Rect, QSize(-1, -1));
    std::ignore = loadPixmap(cropped, QStringLiteral("png"));
}
