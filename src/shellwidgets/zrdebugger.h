#pragma once

#include <QMainWindow>

class QTextEdit;

// The debug window: shows the log lines the panels send while it is shown,
// each with its local time. Lines sent while it is hidden are dropped. Its
// text view is made when it first shows (null before).
class ZRDebugger : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr int MaxParagraphs = 1000;

    explicit ZRDebugger(QWidget *parent = nullptr);
    ~ZRDebugger() override;

    bool isPaused() const { return m_paused; }
    QTextEdit *textView() const { return m_textView; }

public slots:
    void onPrintLog(const QString &text);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildView();

    QTextEdit *m_textView = nullptr;
    bool m_paused = true;
};
