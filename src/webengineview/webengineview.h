#pragma once

#include <QMutex>
#include <QPointer>
#include <QWebEngineView>

class QMainWindow;
class QWebEngineProfile;
class WebEnginePage;

// The application's web view: every page it shows gets the application's
// background colour and the web settings under which local pages may reach
// the local plugin server and remote services, and, on a profile kept to one
// folder (LocalFolderRequestInterceptor::confine), the files of that folder. A page's pop-ups
// open in one child window of 500 x 680; a new pop-up replaces the previous one.
class WebEngineView : public QWebEngineView
{
    Q_OBJECT

public:
    explicit WebEngineView(QWidget *parent = nullptr);
    // A view whose page uses the given web profile (null: the default one). The
    // profile must outlive the view; the page is deleted with the view.
    explicit WebEngineView(QWebEngineProfile *profile, QWidget *parent = nullptr);
    ~WebEngineView() override;

    void setBackgroundColor(const QColor &color);
    // All views share the default web profile: these settings hold for every view.
    void setCachePath(const QString &folder);
    void clearCookie();

    void closeChildWindow();
    QMainWindow *childWindow() const;

protected:
    QWebEngineView *createWindow(QWebEnginePage::WebWindowType type) override;

private:
    void setUp();

    WebEnginePage *m_page = nullptr;
    mutable QMutex m_childWindowMutex;
    QMainWindow *m_childWindow = nullptr;
};
