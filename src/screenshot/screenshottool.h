#pragma once

#include <QList>
#include <QWidget>

class QPushButton;

// The tool bar under a capture region: save, cancel, complete.
class ScreenshotTool : public QWidget
{
    Q_OBJECT

public:
    explicit ScreenshotTool(QWidget *parent = nullptr);

signals:
    void sig_completeCapture();
    void sig_cancelCapture();
    void sig_saveCapture();

public slots:
    void completeCapture() { emit sig_completeCapture(); }
    void cancelCapture() { emit sig_cancelCapture(); }
    void saveCapture() { emit sig_saveCapture(); }
    // Places the bar under the region, right-aligned with it (above it when
    // there is no room below).
    void onReferRectChanged(QRect rect);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPushButton *completeButton_ = nullptr;
    QPushButton *cancelButton_ = nullptr;
    QPushButton *saveButton_ = nullptr;
    QList<QPushButton *> buttons_;
};
