#pragma once

#include "zrpictureuploadwindow.h"

// The window in which the user picks a new background for a page of the
// secondary screen: the picture is checked, copied into the page's profile
// and recorded there, and handed to the page, which shows and sends it.
class ZRSecondaryScreenBackgroundEditWidget : public ZRPictureUploadWindow
{
    Q_OBJECT

public:
    explicit ZRSecondaryScreenBackgroundEditWidget(QWidget *parent = nullptr);

    void setImageLocation(unsigned location);
    unsigned imageLocation() const { return m_imageLocation; }
    // The page's upload has been queued in these pieces.
    void setPieceSizes(const QList<int> &sizes);

signals:
    void sigUpdateImageDisplay(int page, const QString &newImageDisplay);

public slots:
    void selectImage();
    void startUpload() override;

protected:
    void selectFile() override { selectImage(); }
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Sets "BackgroundImage" of the profile shown; false when not written.
    static bool recordBackground(const QString &relative);

    unsigned m_imageLocation = 1;
};
