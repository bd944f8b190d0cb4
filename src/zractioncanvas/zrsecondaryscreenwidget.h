#pragma once

#include "shareddata/shareddata.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QPushButton;
class QVBoxLayout;
class ZRActionCanvasLabel;
class ZRScreenWidget;
class ZRSecondaryScreenBackgroundEditWidget;

// The key canvas part of the model with a secondary screen: the key view (a
// grid of key slots) and the page view (one page of the screen: its
// background with four slots over it, and the button that opens the
// background window). The key canvas switches the views, hands over the
// profile to show and wires the slots like its own. GUI thread only.
class ZRSecondaryScreenWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int SlotsPerPage = 4;

    explicit ZRSecondaryScreenWidget(QWidget *parent = nullptr);

    void initSecondaryScreenKeyWidget(unsigned rows, unsigned columns);
    void initSecondaryScreenDisplayWidget(unsigned pages);

    // -1 before the first display, 0 in the key view, 1 to n a page.
    int getCurrentDisplayPage() const { return m_currentPage; }
    bool isPageView() const { return m_pageView; }
    // Page view: the four slots of the page shown; key view: the key slots.
    QList<ZRActionCanvasLabel *> getActionCanvasLabelList() const;
    // The key slots, then the slots of every page in page order.
    QList<ZRActionCanvasLabel *> getAllActionCanvasLabel() const;
    int pageCount() const { return static_cast<int>(m_pages.size()); }
    // The background of a page (1 to n); null for another number.
    ZRScreenWidget *pageScreen(int page) const;
    QPushButton *changeBackgroundButton() const { return m_changeBackgroundButton; }
    ZRSecondaryScreenBackgroundEditWidget *backgroundWindow() const { return m_backgroundWindow; }

    void setThisDevice(const QString &device) { m_thisDevice = device; }
    QString getThisDevice() const { return m_thisDevice; }

    // 0 shows the key view; 1 to n the page view of that page (a larger
    // number changes nothing). Image sending follows what is shown.
    void updateDisplay(unsigned page);
    // Binds the profile's actions to the slots shown; in the page view also
    // shows and sends the page's background.
    void updateActionData(const ProfileData &profile);
    // Sends the background of the page shown, without a progress total.
    void uploadBackgroundImage();
    void resetActionCanvasLabelClickState();

    // The default background of a page (1 to 3).
    static QString defaultBackgroundPath(int page);

public slots:
    void onUploadBackgroundImage(unsigned page, const QString &newBackgroundImage);

signals:
    void sigUpdateActionStatus(ZRActionCanvasLabel *actionCanvasLabel);
    void sigShowSecondaryScreenPlugins(bool isShow);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Page
    {
        ZRScreenWidget *screen = nullptr;
        QList<ZRActionCanvasLabel *> slotList;
    };
    void onChangeBackgroundClicked();
    // The slot areas of a page's background, given to its slots.
    void applySlotAreas(const Page &page);
    static void bindSlotAction(ZRActionCanvasLabel *slot, const QList<ActionData> &actions);

    QVBoxLayout *m_column = nullptr;
    QString m_thisDevice;
    bool m_pageView = false;
    int m_currentPage = -1;
    QPushButton *m_changeBackgroundButton = nullptr;
    QWidget *m_buttonRow = nullptr;
    // No parent: deleted with this widget.
    ZRSecondaryScreenBackgroundEditWidget *m_backgroundWindow = nullptr;
    QList<Page> m_pages;
    QWidget *m_keyArea = nullptr;
    QList<ZRActionCanvasLabel *> m_keySlots;
};
