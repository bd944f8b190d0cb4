#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

// The row of six page buttons above the keys of the current main profile.
// Page 1 is the main profile itself, pages 2 to 6 its page sub-profiles; the
// ids and the page shown are kept in the main manifest's "Pages" object. The
// bar marks the page shown, stores the user's choice and announces the page to
// show with sigPageChanged. GUI thread only.
class ZRPages : public QWidget
{
    Q_OBJECT

public:
    static constexpr int PageCount = 6;

    explicit ZRPages(QWidget *parent = nullptr);

    // Reads the pages of the current main profile (making those it lacks),
    // tags and marks the buttons and announces the page shown.
    void initPageWidget();
    QJsonObject getPages() const;
    // False when the store did not take the object.
    bool updatePages(const QJsonObject &pages);
    void changedCurrentPageButtonStyle();
    static void setClickStyle(QPushButton *button);
    static void setReleaseStyle(QPushButton *button);

    // Page navigation, wrapping over the pages there are; gotoPage counts from 1.
    void previousPage();
    void nextPage();
    void gotoPage(int index);

    QString currentPageID() const { return m_currentPageID; }
    QList<QPushButton *> pageButtons() const { return m_pageButtons; }

signals:
    void sigPageChanged(const QString &PageID);

public slots:
    void onPageClicked();

private:
    static QString pageIdOf(const QPushButton *button);
    // Clicks the page step places after (or before) the page shown.
    void stepPage(int step);

    QString m_currentPageID;
    QList<QPushButton *> m_pageButtons;
    QHBoxLayout *m_rowLayout = nullptr;
    QVBoxLayout *m_outerLayout = nullptr;
};
