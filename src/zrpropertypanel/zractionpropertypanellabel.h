#pragma once

#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QString>

#include <functional>

class QMenu;
class ZRActionCanvasLabel;

// The icon well of the property inspector: the picture of the selected key in
// a rounded frame, and the one place that stores a new picture for it. Every
// way of giving the key a picture ends in loadPixmap: the picture becomes a PNG
// file with a generated name in the "Images" folder of the profile shown, the
// key's current state refers to it, and the key is redrawn and sent to the pad.
// A picture that cannot be written leaves the key's picture and reference as
// they were.
//
// The bound slot is held through a QPointer: a slot that goes away (a profile
// or device switch) is simply no longer bound. The well also tells the rest of
// the inspector which slot is shown.
class ZRActionPropertyInspectorLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ZRActionPropertyInspectorLabel(QWidget *parent = nullptr);

    void setCorvalinthWidget(QWidget *widget) { corvalinthWidget = widget; }
    QWidget *getCorvalinthWidget() const { return corvalinthWidget; }
    // Binds the slot (null unbinds) and shows a copy of its picture; the
    // unselected look is put on either way.
    void setActionCanvasLabel(ZRActionCanvasLabel *slot);
    ZRActionCanvasLabel *getActionCanvasLabel() const;
    void setClickable(bool clickable) { isClickable = clickable; }
    bool clickable() const { return isClickable; }
    void changeStyles(bool selected);
    void changeToClickStyles();
    void changeToReleaseStyles();
    bool isOnClickStyles() const { return isSelected; }
    void setMultiActionItemPixmap(const QPixmap &pixmap);
    void showCorvalinthIconLibrary() { emit sigShowCorvalinthIconLibrary(); }

    // The style sheet of the well for a border colour.
    static QString styleSheetFor(const QString &red, const QString &green, const QString &blue);

public slots:
    // Stores the picture as the bound key's image. False (logged) when there
    // is no picture, no bound key, or the file could not be written.
    bool loadPixmap(const QPixmap &pixmap, const QString &format = QStringLiteral("png"));
    void loadCustomImage(const QString &imagePath);
    void resetToDefaultIcon();
    void tryToGetWebUrlIcon(const QString &webUrl);
    // The ways of choosing a picture (zractionpropertypanellabel_choosers.cpp).
    void selectIconFromFile();
    void startScreenCapture();
    void showMenu();
    void selectIconFromScreenShot();

public:
    // Test hooks: answer the open-file dialog (an empty text cancels it), and
    // see the context menu before it runs (the test closes it).
    static void setOpenFileNameProviderForTesting(std::function<QString()> provider);
    static void setMenuObserverForTesting(std::function<void(QMenu *)> observer);

signals:
    void sigShowCorvalinthIconLibrary();
    void sigScreenshotCompleted();
    // A picture could not be stored; the key keeps its picture.
    void sigCustomImageRefused(const QString &reason);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void onScreenshotDestroyed();
    bool slotAcceptsChoosers() const;

    QPointer<QWidget> corvalinthWidget;
    // The picture of a completed capture, held until the capture window goes.
    QPixmap capturedPixmap;
    QPointer<QObject> watchedCapture;
    bool isDoubleClicked = false;
    bool isLeftPressed = false;
    bool isRightPressed = false;
    QPointer<ZRActionCanvasLabel> actionCanvasLabel;
    bool isClickable = true;
    bool isSelected = false;
};
