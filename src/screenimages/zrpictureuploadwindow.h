#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class ZRUploadWatch;

// The frame shared by the windows that send a picture to one of the pad's
// other screens: a path row with a browse button, a row of the subclass's
// own, the progress row and the upload button. It follows the window's own
// upload through a ZRUploadWatch while shown, and is a top-level, modal,
// dark window that is hidden on close and shown again later.
class ZRPictureUploadWindow : public QWidget
{
    Q_OBJECT

public:
    QString sourcePath() const;
    void setSourcePath(const QString &path);
    // Test access to the progress row.
    QProgressBar *progressBar() const { return m_progressBar; }
    QLabel *statusLabel() const { return m_statusLabel; }
    QPushButton *uploadButton() const { return m_uploadButton; }
    ZRUploadWatch *uploadWatch() const { return m_watch; }

    static QString windowStyleSheet();

public slots:
    virtual void startUpload() = 0;
    void exceededLogoSizeLimit();
    void setMaxProgressSize(int size);
    void updateUploadProgress(int progress);
    void uploadFinished();
    void uploadError();

protected:
    // The path caption and the progress caption are the same in every window.
    struct Texts
    {
        QString title;
        QString placeholder;
        QString selectTip;
        QString uploadText;
    };
    ZRPictureUploadWindow(QSize fixedSize, int captionWidth, int rowHeight);

    // Builds the rows; the subclass fills middleRow() in between.
    void buildRows(const Texts &texts);
    QHBoxLayout *middleRow() const { return m_middleRow; }
    QLabel *makeCaption(const QString &text);
    // A middle row of a caption and the fixed text "Default location".
    void addDefaultLocationRow(const QString &caption);
    int rowHeight() const { return m_rowHeight; }

    // The file dialog of the browse button; an empty result when cancelled.
    QString askForFile(const QString &caption, const QString &filter);
    virtual void selectFile() = 0;
    // Enables or disables the path field, the upload button and the
    // subclass's controls.
    virtual void setControlsEnabled(bool enabled);
    // Resets the controls on every show.
    virtual void resetControls();
    void showStatus(const QString &text);

    // The checks every upload makes, each telling the user in a box when it fails.
    // An empty path: the box says emptyText, or repeats the path field's own hint.
    bool hasSourcePath(const QString &source, const QString &emptyText = QString());
    void tellPadMissing();
    void tellWrongSize(const QSize &required);
    void tellNotStored();
    void tellPadBusy();

    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

    QLineEdit *m_pathEdit = nullptr;
    QPushButton *m_selectButton = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QLabel *m_statusLabel = nullptr;
    QPushButton *m_uploadButton = nullptr;
    ZRUploadWatch *m_watch = nullptr;

private:
    const int m_captionWidth;
    const int m_rowHeight;
    QHBoxLayout *m_middleRow = nullptr;
};
