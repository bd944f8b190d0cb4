#pragma once

#include <QWebEngineView>

// The application's web view: every page it shows gets the application's
// background colour and the web settings under which local pages may reach
// the local plugin server, remote services and local files.
class WebEngineView : public QWebEngineView
{
    Q_OBJECT

public:
    explicit WebEngineView(QWidget *parent = nullptr);
    ~WebEngineView() override;

    void setBackgroundColor(const QColor &color);
};
