#pragma once

#include <QString>
#include <QWidget>

class QMovie;

// The splash screen: the edition's image (animated when it is a GIF), with
// the product name and version in its upper left corner when asked for, and
// the centre text near its bottom.
class SplashWindow : public QWidget
{
    Q_OBJECT

public:
    SplashWindow(const QString &imagePath, bool drawTexts, const QString &productName,
                 const QString &versionText, const QString &centreText);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QMovie *movie = nullptr;
    QPixmap still;
    bool drawTexts = false;
    QString productName;
    QString versionText;
    QString centreText;
};
