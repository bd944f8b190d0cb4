// The settings window's Scene page: the profile list editor beside the
// profile configurator.
#include "zrsetting.h"

#include "utilities/utilities.h"
#include "utilitiesmac/utilitiesmac.h"
#include "zrprofilewidgets/zrprofileconfigurator.h"
#include "zrprofilewidgets/zrprofileeditor.h"

#include <QHBoxLayout>
#include <QScrollArea>

namespace {

// Wraps content in a frameless scroll area. setWidget() takes ownership of content, so the caller
// must not delete it.
QScrollArea *sceneScrollArea(QWidget *content, const QString &style, QWidget *parent)
{
    auto *area = new QScrollArea(parent);
    area->setContextMenuPolicy(Qt::NoContextMenu);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    area->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    area->setFrameShape(QFrame::NoFrame);
    // Makes content follow the width of the viewport; without it the widget would keep its own
    // size and its texts would not wrap to the column.
    area->setWidgetResizable(true);
    area->setStyleSheet(style);
    area->setWidget(content);
    return area;
}

} // namespace

QWidget *ZRSetting::buildScenePage()
{
    // The page spans the window; the list and the configurator take the
    // width of their columns (never more, so nothing scrolls sideways), and
    // their texts wrap within it.
    auto *page = new QWidget(this);
    // Both widgets are created without a parent; the scroll areas adopt them below. The member
    // pointers do not own them and serve the later update methods.
    auto *editor = new ZRProfileEditor;
    auto *configurator = new ZRProfileConfigurator;
    m_profileEditor = editor;
    m_profileConfigurator = configurator;

    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);
    // The stretch factors share the width 2 to 3. In a page 1030 wide, margins and spacing take
    // 30, leaving 400 for the list and 600 for the configurator if their minimum sizes allow it.
    row->addWidget(sceneScrollArea(editor, m_scrollAreaStyle, page), 2);
    row->addWidget(sceneScrollArea(configurator, m_scrollAreaStyle, page), 3);

    connect(editor, &ZRProfileEditor::sigProfileItemPositionChanged, this,
            &ZRSetting::sigProfileItemPositionChanged);
    connect(editor, &ZRProfileEditor::sigCreateProfile, this, &ZRSetting::sigCreateProfile);
    connect(editor, &ZRProfileEditor::sigRenameProfile, this, &ZRSetting::sigRenameProfile);
    connect(editor, &ZRProfileEditor::sigRemoveProfile, this, &ZRSetting::sigRemoveProfile);

    // The list is filled before the editor and the configurator are connected, so selection
    // signals raised by filling cannot replace the tips shown two lines further down.
    editor->initProfileListWidget(Utilities::getCurrentDevice());
    configurator->initAppIdentifier(UtilitiesMac::getAllRunningUIProcessInfo());
    configurator->showSelectProfileTips();

    // From here on the two halves drive each other: selecting or deselecting a profile switches
    // what the configurator shows, a changed app identifier goes back to the editor, and a
    // conflict found there returns to the configurator.
    connect(editor, &ZRProfileEditor::sigSelectItem, configurator,
            &ZRProfileConfigurator::showProfileConfigurator);
    connect(editor, &ZRProfileEditor::sigDeselectItem, configurator,
            &ZRProfileConfigurator::showSelectProfileTips);
    connect(configurator, &ZRProfileConfigurator::sigAppIdentifierChanged, editor,
            &ZRProfileEditor::onAppIdentifierChanged);
    connect(editor, &ZRProfileEditor::sigConflictReminder, configurator,
            &ZRProfileConfigurator::onConflictDetected);
    return page;
}

// Refills the list for another device. buildScenePage() must have run before, since it sets
// m_profileEditor.
void ZRSetting::initEditProfileWidget(const QString &device)
{
    m_profileEditor->initProfileListWidget(device);
}

// Passes one profile's change or removal to the list, without refilling it for the device; this
// too needs the page to be built.
void ZRSetting::updateProfileEditWidgetDisplay(const ProfileInformation &profileInformation,
                                               bool isRemove)
{
    m_profileEditor->updateProfileListWidget(profileInformation, isRemove);
}
