// The inspector's forms: the title row, built with the inspector, and the
// native forms, each built and connected to its handlers on first use.
#include "zrpropertypanelwidget.h"

#include "formwidgets/audiooutputdeviceselectbutton.h"
#include "formwidgets/audioplaytypeselectbutton.h"
#include "formwidgets/fontstylewidget.h"
#include "formwidgets/hotkeyselectbutton.h"
#include "formwidgets/listenhotkeyinputbutton.h"
#include "formwidgets/mouseeventpluginwidget.h"
#include "language/languageutilities.h"
#include "utilities/utilities.h"
#ifdef Q_OS_MACOS
#include "utilitiesmac/utilitiesmac.h"
#endif
#include "widgets/zrbaseselectbutton.h"
#include "widgets/zrtextedit.h"
#include "zrcoreconfiguration/zrcoreconfiguration.h"
#include "zrdroptextedit.h"

#include <QCheckBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// Each sheet names a widget class as its selector because a style sheet set on a widget also
// applies to its children. Children of another class keep their own look. The colours are repeated
// in several of these strings, so a change of palette has to touch them all.
const QString LineStyle = QStringLiteral(
    "QLineEdit { color: rgb(230, 230, 230); border: 1px solid rgb(122, 122, 122); }");
const QString BoxStyle = QStringLiteral(
    "QTextEdit { color: rgb(230, 230, 230); border: 1px solid rgb(122, 122, 122); }");
const QString CheckStyle = QStringLiteral("QCheckBox { color: rgb(230, 230, 230); }");
const QString WideButtonStyle = QStringLiteral(
    "QPushButton { background-color: rgb(61, 61, 61); border: 1px solid rgb(122, 122, 122); "
    "color: rgb(230, 230, 230); }QPushButton:hover { background-color: rgb(71, 71, 71); }");
// The 8 px radius is half of the 16 x 16 size includeForm gives its arrow button, which makes the
// button a circle. If that size changes, the radius has to change with it.
const QString ArrowStyle =
    QStringLiteral("QPushButton { background-color: rgb(150, 150, 150); border-radius: 8px; "
                   "}QPushButton:hover { background-color: rgb(210, 210, 210); }");
// Builds the style from a picture pair sharing one base name. A single arg() call replaces both %1
// markers: "select_icon" gives :/images/select_icon_969696.png at rest and
// :/images/select_icon.png under the pointer. Both pictures must therefore exist in the resources,
// or the button shows nothing in one of its two states.
QString iconButtonStyle(const QString &name)
{
    return QStringLiteral(
               "QPushButton { border-image: url(:/images/%1_969696.png); border: none; "
               "}QPushButton:hover { border-image: url(:/images/%1.png); border: none; }")
        .arg(name);
}
// The line edit has no border because the frame around it draws one for the edit and the eye
// picture together. With a border here the field would show a box inside a box.
const QString PasswordLineStyle =
    QStringLiteral("QLineEdit { color: rgb(230, 230, 230); border: none; }");
// Selected by object name, not by class alone: QLabel derives from QFrame, so a plain QFrame rule
// would also draw a border around the eye label inside the frame. The name must match the one
// passowrdForm gives its frame.
const QString PasswordFrameStyle =
    QStringLiteral("QFrame#framePassword{ border: 1px solid rgb(122, 122, 122); }");

// A form container in the column, its layout without margins.
template<typename Layout>
QWidget *formContainer(QWidget *column, const char *name, Layout **layout)
{
    // The column owns the new form, and the form owns the layout that is handed back through the
    // out parameter for the caller to fill. The form is not yet in the inspector's stack of forms;
    // that happens when the caller passes it to placeForm.
    auto *form = new QWidget(column);
    form->setObjectName(QLatin1String(name));
    *layout = new Layout(form);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    return form;
}

// The fixed width lines up the inputs of all rows that start with a caption, whatever the
// language. Nothing wraps or grows, so a translation wider than 80 px is cut off.
QLabel *caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFixedSize(80, 24);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

// An empty label as large as a caption. It starts rows that have no caption, so that their check
// boxes and tips begin at the same left edge as the inputs above. If the caption size changes,
// this one must follow.
QLabel *spacer(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFixedSize(80, 24);
    return label;
}

// Takes any widget, so line edits, text edits, chooser buttons and the password frame share one
// height. Horizontally the input expands into the width left by the caption and by the fixed-size
// buttons beside it.
void makeInput(QWidget *input)
{
    input->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    input->setFixedHeight(24);
}

// The layout is created without a parent, so nothing owns it until the caller passes it to
// addLayout. Nested rows also need their margins at zero, or they would be indented against the
// rest of the form.
QHBoxLayout *row()
{
    auto *layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

// The tool tip repeats the text so that it can still be read where a narrow column cuts the box
// short. The caller has to add the box to a layout and connect it.
QCheckBox *checkBox(const QString &text, QWidget *parent, const char *name)
{
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    box->setToolTip(text);
    box->setStyleSheet(CheckStyle);
    return box;
}

QPushButton *iconButton(const QString &toolTip, const QString &style, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setFixedSize(24, 24);
    button->setToolTip(toolTip);
    button->setStyleSheet(style);
    return button;
}

// The text given is only the starting value. The label counts nothing itself, so the handler of
// the matching editor has to replace the text, and the caller keeps the label in a member for that
// purpose.
QLabel *counterLabel(const QString &text, QWidget *parent, const char *name)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setFixedSize(80, 15);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setFocusPolicy(Qt::NoFocus);
    return label;
}

// The software name followed by the translated tip.
QLabel *softwareTip(const QString &tip, QWidget *parent)
{
    // Sized by its row's layout.
    auto *label =
        new QLabel(ZRCoreConfiguration::getSoftwareName() + QLatin1Char(' ') + tip, parent);
    // Wrapping lets the tip grow in height when the column is narrow. The callers add it with
    // stretch 1, which gives it the full width beside the spacer before any line is broken.
    label->setWordWrap(true);
    return label;
}

} // namespace

// Needs propertyColumn to exist, since that owns the widgets. Unlike the forms below it has no
// guard for a second call: calling it again would add another title row and point titleEdit and
// titleStyleButton at the new one. The row goes straight into the layout passed in and takes no
// place in formPlaces.
void ZRPropertyInspectorWidget::buildTitleRow(QVBoxLayout *forms)
{
    auto *layout = row();
    layout->addWidget(caption(
        LanguageUtilities::getTranslation(QStringLiteral("Title_"), QStringLiteral("标题：")),
        propertyColumn));
    titleEdit = new QTextEdit(propertyColumn);
    titleEdit->setObjectName(QStringLiteral("titleEdit"));
    // The height of one line and the missing scroll bar make the text edit look like a single-line
    // field. It still accepts line breaks, so a title can hold several lines although just one is
    // in view.
    titleEdit->setFixedHeight(24);
    titleEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Pasted formatting is dropped, so the document holds plain text and fonts or colours from
    // another program do not enter the title.
    titleEdit->setAcceptRichText(false);
    layout->addWidget(titleEdit, 1);
    titleStyleButton = new QPushButton(propertyColumn);
    titleStyleButton->setObjectName(QStringLiteral("titleStyleButton"));
    titleStyleButton->setToolTip(LanguageUtilities::getTranslation(
        QStringLiteral("ChangeTitleStyle"), QStringLiteral("修改标题样式")));
    titleStyleButton->setIcon(QIcon(QStringLiteral(":/images/title_icon.png")));
    layout->addWidget(titleStyleButton);
    forms->addLayout(layout);
    // QTextEdit reports changes made by code as well as by the user, so filling titleEdit from
    // code also runs titleChanged. Code that loads a title and does not want this has to block the
    // signal while it sets the text.
    connect(titleEdit, &QTextEdit::textChanged, this, &ZRPropertyInspectorWidget::titleChanged);
    connect(titleStyleButton, &QPushButton::clicked, this,
            &ZRPropertyInspectorWidget::showTitleStyleDialog);
}

// Differs from the other forms: its parent is the inspector and not propertyColumn, and it does
// not go through placeForm, so it has no position among the stacked forms. Creating it on first
// use and returning the same object later keeps each signal connected once; a second round of
// connections would run every handler twice for one choice.
FontStyleWidget *ZRPropertyInspectorWidget::titleStyleForm()
{
    if (fontStyleWidget)
        return fontStyleWidget;
    fontStyleWidget = new FontStyleWidget(this);
    // The explicit hide keeps the widget from appearing together with its parent. Whoever asks for
    // the form has to show it.
    fontStyleWidget->hide();
    connect(fontStyleWidget, &FontStyleWidget::sendIsShowTitle, this,
            &ZRPropertyInspectorWidget::clickedNoShowTitle);
    connect(fontStyleWidget, &FontStyleWidget::sendFontPosition, this,
            &ZRPropertyInspectorWidget::clickedFontPositionButton);
    connect(fontStyleWidget, &FontStyleWidget::sendFontFamily, this,
            &ZRPropertyInspectorWidget::changedFontFamily);
    connect(fontStyleWidget, &FontStyleWidget::sendFontSize, this,
            &ZRPropertyInspectorWidget::changedFontSize);
    connect(fontStyleWidget, &FontStyleWidget::sendFontBoldState, this,
            &ZRPropertyInspectorWidget::clickedBoldButton);
    connect(fontStyleWidget, &FontStyleWidget::sendFontItalicState, this,
            &ZRPropertyInspectorWidget::clickedItalicButton);
    connect(fontStyleWidget, &FontStyleWidget::sendFontUnderLineState, this,
            &ZRPropertyInspectorWidget::clickedUnderLineButton);
    connect(fontStyleWidget, &FontStyleWidget::sendFontColor, this,
            &ZRPropertyInspectorWidget::changedFontColor);
    return fontStyleWidget;
}

// Inserts a form so that the column follows the order of FormPlace, whatever order the forms are
// first used in. With forms already at places 1 and 5, a form for place 3 looks at 4, finds
// nothing, then finds 5 and goes in directly before it, which leaves 1 above. Entries of forms not
// yet built must be null, since the search treats any other value as a live widget.
void ZRPropertyInspectorWidget::placeForm(QWidget *form, FormPlace place)
{
    // Hidden before it enters the layout, which would show it otherwise.
    form->hide();
    formPlaces[place] = form;
    // A negative index makes insertWidget append, which is what happens when no later place is
    // filled. The loop also goes on while the index is negative, so a recorded form that indexOf
    // does not find in the layout is passed over instead of ending the search.
    int index = -1;
    for (int next = place + 1; next < PlaceCount && index < 0; ++next) {
        if (formPlaces[next])
            index = formsLayout->indexOf(formPlaces[next]);
    }
    formsLayout->insertWidget(index, form);
}

// Include row of folders and multi-actions.
QWidget *ZRPropertyInspectorWidget::includeForm()
{
    // This guard opens the native forms alike: the first call builds, connects and places the
    // form, and later calls return the same widget. Building twice would put a second copy in the
    // column and leave the first without a member pointing to it. The form comes back hidden after
    // the first call, and later calls leave its visibility as it is, so showing it is up to the
    // caller.
    if (includeWidget)
        return includeWidget;
    QHBoxLayout *include = nullptr;
    includeWidget = formContainer(propertyColumn, "includeWidget", &include);
    include->addWidget(caption(
        LanguageUtilities::getTranslation(QStringLiteral("Include_"), QStringLiteral("包含：")),
        includeWidget));
    // The label is created empty and without a fixed width, so the arrow that follows moves with
    // the length of the text put into it. The stretch at the end of the row keeps both at the
    // left.
    includeCountLabel = new QLabel(includeWidget);
    includeCountLabel->setObjectName(QStringLiteral("includeCountLabel"));
    includeCountLabel->setFixedHeight(24);
    include->addWidget(includeCountLabel);
    // The mode is looked at just once, while the form is being built. A form that already exists
    // is returned before that point, so a later change of multiActionMode does not reach this
    // button through this method.
    openIncludeButton = new QPushButton(includeWidget);
    openIncludeButton->setObjectName(QStringLiteral("openIncludeButton"));
    openIncludeButton->setFixedSize(16, 16);
    openIncludeButton->setIcon(QIcon(QStringLiteral(":/images/button_arrow_right.png")));
    openIncludeButton->setIconSize(QSize(12, 12));
    openIncludeButton->setStyleSheet(ArrowStyle);
    include->addWidget(openIncludeButton);
    include->addStretch();
    connect(openIncludeButton, &QPushButton::clicked, this,
            &ZRPropertyInspectorWidget::showDirWidget);
    // The multi-action editor open: its items are not opened from here.
    if (multiActionMode)
        openIncludeButton->hide();
    placeForm(includeWidget, IncludePlace);
    return includeWidget;
}

// Scene chooser.
QWidget *ZRPropertyInspectorWidget::sceneForm()
{
    if (switchProfileWidget)
        return switchProfileWidget;
    QHBoxLayout *scene = nullptr;
    switchProfileWidget = formContainer(propertyColumn, "switchProfileWidget", &scene);
    scene->addWidget(caption(
        LanguageUtilities::getTranslation(QStringLiteral("Scene_"), QStringLiteral("场景：")),
        switchProfileWidget));
    // No items are added here, unlike in the page and brightness choosers, because the scenes are
    // not fixed. They have to be filled in after the form is built, at which point sigIndexChanged
    // is already connected and a change of selection made by that code can reach
    // onSwitchProfileItemChanged.
    switchProfileSelectButton = new ZRBaseSelectButton(switchProfileWidget);
    switchProfileSelectButton->setObjectName(QStringLiteral("switchProfileSelectButton"));
    makeInput(switchProfileSelectButton);
    scene->addWidget(switchProfileSelectButton);
    connect(switchProfileSelectButton, &ZRBaseSelectButton::sigIndexChanged, this,
            &ZRPropertyInspectorWidget::onSwitchProfileItemChanged);
    placeForm(switchProfileWidget, ScenePlace);
    return switchProfileWidget;
}

// Page chooser.
QWidget *ZRPropertyInspectorWidget::pageForm()
{
    if (pageWidget)
        return pageWidget;
    QHBoxLayout *page = nullptr;
    pageWidget = formContainer(propertyColumn, "pageWidget", &page);
    page->addWidget(caption(
        LanguageUtilities::getTranslation(QStringLiteral("Page_"), QStringLiteral("页面：")),
        pageWidget));
    pageSelectButton = new ZRBaseSelectButton(pageWidget);
    pageSelectButton->setObjectName(QStringLiteral("pageSelectButton"));
    makeInput(pageSelectButton);
    // The labels count from 1 while positions count from 0: the first item reads "1" and the
    // sixth, at position 5, reads "6". Code that turns a position into a page number has to allow
    // for the difference.
    for (int number = 1; number <= 6; ++number)
        pageSelectButton->addItem(QString::number(number));
    // The default is chosen after the items exist and before the signal is connected. Whatever the
    // chooser emits for this first selection therefore cannot reach onPageIndexChanged and be
    // taken for a choice by the user.
    pageSelectButton->setDefaultItem(0);
    page->addWidget(pageSelectButton);
    connect(pageSelectButton, &ZRBaseSelectButton::sigIndexChanged, this,
            &ZRPropertyInspectorWidget::onPageIndexChanged);
    placeForm(pageWidget, PagePlace);
    return pageWidget;
}

// Pad brightness.
QWidget *ZRPropertyInspectorWidget::brightnessForm()
{
    if (deviceBrightnessWidget)
        return deviceBrightnessWidget;
    QHBoxLayout *brightness = nullptr;
    deviceBrightnessWidget = formContainer(propertyColumn, "deviceBrightnessWidget", &brightness);
    brightness->addWidget(caption(
        LanguageUtilities::getTranslation(QStringLiteral("Operation_"), QStringLiteral("操作：")),
        deviceBrightnessWidget));
    deviceBrightnessSelectButton = new ZRBaseSelectButton(deviceBrightnessWidget);
    deviceBrightnessSelectButton->setObjectName(QStringLiteral("deviceBrightnessSelectButton"));
    makeInput(deviceBrightnessSelectButton);
    // The order of the two calls fixes the positions: brighten first, darken second. The texts are
    // translated and so cannot identify the action; swapping the calls would swap the meaning of
    // the positions. As with the pages, the default is set before the signal is connected.
    deviceBrightnessSelectButton->addItem(
        LanguageUtilities::getTranslation(QStringLiteral("Brighten"), QStringLiteral("调亮")));
    deviceBrightnessSelectButton->addItem(
        LanguageUtilities::getTranslation(QStringLiteral("Darken"), QStringLiteral("调暗")));
    deviceBrightnessSelectButton->setDefaultItem(0);
    brightness->addWidget(deviceBrightnessSelectButton);
    connect(deviceBrightnessSelectButton, &ZRBaseSelectButton::sigIndexChanged, this,
            &ZRPropertyInspectorWidget::onDeviceBrightnessActionChanged);
    placeForm(deviceBrightnessWidget, BrightnessPlace);
    return deviceBrightnessWidget;
}

// Website.
QWidget *ZRPropertyInspectorWidget::websiteForm()
{
    if (websiteWidget)
        return websiteWidget;
    QVBoxLayout *website = nullptr;
    websiteWidget = formContainer(propertyColumn, "websiteWidget", &website);
    auto *urlRow = row();
    urlRow->addWidget(
        caption(LanguageUtilities::getTranslation(QStringLiteral("Url_"), QStringLiteral("网址：")),
                websiteWidget));
    websiteUrlEdit = new QLineEdit(websiteWidget);
    websiteUrlEdit->setObjectName(QStringLiteral("websiteUrlEdit"));
    makeInput(websiteUrlEdit);
    websiteUrlEdit->setStyleSheet(LineStyle);
    urlRow->addWidget(websiteUrlEdit);
    website->addLayout(urlRow);
    auto *getRow = row();
    getRow->addWidget(spacer(websiteWidget));
    getRequestCheckBox =
        checkBox(LanguageUtilities::getTranslation(QStringLiteral("ExecuteGETRequest"),
                                                   QStringLiteral("在后台执行GET请求。")),
                 websiteWidget, "getRequestCheckBox");
    // An explicitly hidden child stays hidden when its form is shown, so this box needs its own
    // call to appear. The spacer beside it remains visible, which means the row keeps its height
    // in the meantime.
    getRequestCheckBox->hide();
    getRow->addWidget(getRequestCheckBox);
    website->addLayout(getRow);
    // textEdited fires for typing and pasting but not for setText, so a stored address can be
    // loaded into the field without running webUrlChanged.
    connect(websiteUrlEdit, &QLineEdit::textEdited, this,
            &ZRPropertyInspectorWidget::webUrlChanged);
    // editingFinished comes when Return is pressed or the field loses focus. Flushing then means
    // that an edit still waiting is dealt with when the user leaves the field.
    connect(websiteUrlEdit, &QLineEdit::editingFinished, this,
            &ZRPropertyInspectorWidget::flushPendingEdits);
    // Unlike textEdited, stateChanged also fires when code changes the box with setChecked.
    // Loading a stored state that differs from the present one therefore runs
    // webCheckStateChanged.
    connect(getRequestCheckBox, &QCheckBox::stateChanged, this,
            &ZRPropertyInspectorWidget::webCheckStateChanged);
    placeForm(websiteWidget, WebsitePlace);
    return websiteWidget;
}

// Hotkeys: three rows (the knob's two turns and its press, or a key's one
// row), their buttons connected to the hotkey recorder.
QWidget *ZRPropertyInspectorWidget::hotkeyForm()
{
    if (hotkeyWidget)
        return hotkeyWidget;
    QVBoxLayout *hotkey = nullptr;
    hotkeyWidget = formContainer(propertyColumn, "hotkeyWidget", &hotkey);
    const QString rotate =
        LanguageUtilities::getTranslation(QStringLiteral("Rotate"), QStringLiteral("旋转"));
    // The pointers are taken by reference, so each call fills three members of the inspector: the
    // caption, the recording field and the select button. The lambda also captures the form and
    // its layout by reference, which is fine because it is used only inside this call. The
    // recording field has stretch 1 and takes the width the other two leave.
    const auto hotkeyRow = [&](QLabel *&label, const QString &text, ListenHotKeyInputButton *&input,
                               HotkeySelectButton *&select, const char *inputName) {
        auto *layout = row();
        label = caption(text, hotkeyWidget);
        layout->addWidget(label);
        input = new ListenHotKeyInputButton(hotkeyWidget);
        input->setObjectName(QLatin1String(inputName));
        makeInput(input);
        layout->addWidget(input, 1);
        select = new HotkeySelectButton(hotkeyWidget);
        layout->addWidget(select);
        hotkey->addLayout(layout);
    };
    // All three rows are built whatever the selected key is, and none of them is hidden here. The
    // caller picks the rows to show through the members filled in. CCW and CW stay untranslated:
    // the caption is the translated word with the suffix added, as in "Rotate CCW：".
    hotkeyRow(rotateCCWLabel, rotate + QStringLiteral(" CCW："), rotateCCWInputButton,
              rotateCCWSelectButton, "rotateCCWInputButton");
    hotkeyRow(rotateCWLabel, rotate + QStringLiteral(" CW："), rotateCWInputButton,
              rotateCWSelectButton, "rotateCWInputButton");
    // The caption starts empty because this row serves both the knob's press and an ordinary key;
    // the text is set later through hotkeyRowLabel. The empty label keeps its 80 px, so the field
    // stays in line with the two above.
    hotkeyRow(hotkeyRowLabel, QString(), hotkeyInputButton, hotkeySelectButton,
              "hotkeyInputButton");
    hotkeyRowLabel->setObjectName(QStringLiteral("hotkeyRowLabel"));
#ifdef Q_OS_MACOS
    // The keyboard hook needs the accessibility permission there.
    auto *tipRow = row();
    tipRow->addWidget(spacer(hotkeyWidget));
    tipRow->addWidget(softwareTip(LanguageUtilities::getTranslation(
                                      QStringLiteral("AccessibilityTips"),
                                      QStringLiteral("需要辅助功能权限才能正常使用快捷键功能。")),
                                  hotkeyWidget),
                      1);
    hotkey->addLayout(tipRow);
    auto *accessRow = row();
    accessRow->addStretch();
    auto *accessibility =
        new QPushButton(LanguageUtilities::getTranslation(QStringLiteral("Accessibility"),
                                                          QStringLiteral("打开系统偏好设置")),
                        hotkeyWidget);
    accessibility->setFixedHeight(24);
    accessibility->setStyleSheet(WideButtonStyle);
    accessRow->addWidget(accessibility);
    hotkey->addLayout(accessRow);
    // The lambda captures nothing, but passing the inspector as context ends the connection when
    // the inspector is destroyed.
    connect(accessibility, &QPushButton::clicked, this,
            [] { UtilitiesMac::openAccessibilityWidow(); });
#endif
    // This has to come after the three hotkeyRow calls, because the six members are assigned
    // there. The rows differ in caption and object name but share one kind of wiring.
    connectHotkeyRow(rotateCCWInputButton, rotateCCWSelectButton);
    connectHotkeyRow(rotateCWInputButton, rotateCWSelectButton);
    connectHotkeyRow(hotkeyInputButton, hotkeySelectButton);
    placeForm(hotkeyWidget, HotkeyPlace);
    return hotkeyWidget;
}

// Open: an application, file or folder.
QWidget *ZRPropertyInspectorWidget::openForm()
{
    if (openWidget)
        return openWidget;
    QHBoxLayout *open = nullptr;
    openWidget = formContainer(propertyColumn, "openWidget", &open);
    open->addWidget(caption(LanguageUtilities::getTranslation(QStringLiteral("AppOrFile_"),
                                                              QStringLiteral("应用/文件：")),
                            openWidget));
    // As with the title, a text edit is held to the height of one line with its scroll bar off, so
    // a long path may run out of view. Rich text is refused, which leaves a plain path when
    // something formatted is pasted.
    openPathEdit = new ZRDropTextEdit(openWidget);
    openPathEdit->setObjectName(QStringLiteral("openPathEdit"));
    makeInput(openPathEdit);
    openPathEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    openPathEdit->setStyleSheet(BoxStyle);
    openPathEdit->setAcceptRichText(false);
    open->addWidget(openPathEdit, 1);
    // The two buttons are kept in local variables because nothing but their connections below
    // needs them; the form owns them. Their object names are the way to find them later.
    auto *folderButton =
        iconButton(LanguageUtilities::getTranslation(QStringLiteral("SelectDir"),
                                                     QStringLiteral("选择文件夹")),
                   iconButtonStyle(QStringLiteral("selectFolder_icon")), openWidget);
    folderButton->setObjectName(QStringLiteral("selectDirButton"));
    open->addWidget(folderButton);
    auto *fileButton = iconButton(
        LanguageUtilities::getTranslation(QStringLiteral("SelectFile"), QStringLiteral("选择文件")),
        iconButtonStyle(QStringLiteral("selectFile_icon")), openWidget);
    fileButton->setObjectName(QStringLiteral("selectFileButton"));
    open->addWidget(fileButton);
    // filePathChanged also serves the audio file field of soundForm. The signal carries neither
    // the text nor the sender, so the handler has to work out which of the two fields applies, and
    // it may run while one of the forms has not been built. It is also triggered when code sets
    // the path.
    connect(openPathEdit, &QTextEdit::textChanged, this,
            &ZRPropertyInspectorWidget::filePathChanged);
    connect(folderButton, &QPushButton::clicked, this, &ZRPropertyInspectorWidget::selectDir);
    connect(fileButton, &QPushButton::clicked, this, &ZRPropertyInspectorWidget::selectFile);
    placeForm(openWidget, OpenPlace);
    return openWidget;
}

// Text.
QWidget *ZRPropertyInspectorWidget::textForm()
{
    if (textWidget)
        return textWidget;
    QVBoxLayout *text = nullptr;
    textWidget = formContainer(propertyColumn, "textWidget", &text);
    // Keeps the rows together at the top when the form is given more height than it needs, instead
    // of spreading them out.
    text->setAlignment(Qt::AlignTop);
    auto *textRow = row();
    textRow->addWidget(caption(
        LanguageUtilities::getTranslation(QStringLiteral("Text_"), QStringLiteral("文本：")),
        textWidget));
    textContentEdit = new QTextEdit(textWidget);
    textContentEdit->setObjectName(QStringLiteral("textContentEdit"));
    textContentEdit->setPlaceholderText(LanguageUtilities::getTranslation(
        QStringLiteral("TextPlaceholderText"), QStringLiteral("在此添加文本。")));
    // No height is set here, so with a fixed vertical policy the editor takes the height of its
    // size hint and does not grow with the window. makeInput is not used because it would reduce
    // the field to one line.
    textContentEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    textContentEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textContentEdit->setStyleSheet(BoxStyle);
    textContentEdit->setAcceptRichText(false);
    textRow->addWidget(textContentEdit);
    text->addLayout(textRow);
    auto *textCountRow = row();
    textCountRow->addStretch();
    // The 500 is part of a display text and limits nothing. QTextEdit has no maximum length
    // setting, so none of the settings in this form caps the input. If the limit changes, this
    // text has to change along with the code that applies it.
    textLengthLabel = counterLabel(QStringLiteral("0 / 500"), textWidget, "textLengthLabel");
    textCountRow->addWidget(textLengthLabel);
    text->addLayout(textCountRow);
    auto *textChecks = row();
    textChecks->addWidget(spacer(textWidget));
    auto *textCheckColumn = new QVBoxLayout;
    textEnterCheckBox =
        checkBox(LanguageUtilities::getTranslation(QStringLiteral("TextEnter"),
                                                   QStringLiteral("发送消息后按下“回车”键")),
                 textWidget, "textEnterCheckBox");
    textCopyAndPasteCheckBox =
        checkBox(LanguageUtilities::getTranslation(QStringLiteral("UseCopyAndPaste"),
                                                   QStringLiteral("使用复制粘贴输入")),
                 textWidget, "textCopyAndPasteCheckBox");
    textCheckColumn->addWidget(textEnterCheckBox);
    textCheckColumn->addWidget(textCopyAndPasteCheckBox);
    textChecks->addLayout(textCheckColumn);
    text->addLayout(textChecks);
    // The editor's signal and those of both boxes also fire for changes made by code, so loading a
    // saved text runs the same handlers as typing. The two check box handlers are shared with
    // passwordForm and are told just the new state, not which form's box it came from.
    connect(textContentEdit, &QTextEdit::textChanged, this,
            &ZRPropertyInspectorWidget::textEditContentChanged);
    connect(textEnterCheckBox, &QCheckBox::stateChanged, this,
            &ZRPropertyInspectorWidget::textCheckStateChanged);
    connect(textCopyAndPasteCheckBox, &QCheckBox::stateChanged, this,
            &ZRPropertyInspectorWidget::useCopyAndPasteStateChanged);
    placeForm(textWidget, TextPlace);
    return textWidget;
}

// Password.
QWidget *ZRPropertyInspectorWidget::passwordForm()
{
    if (passwordWidget)
        return passwordWidget;
    QVBoxLayout *password = nullptr;
    passwordWidget = formContainer(propertyColumn, "passwordWidget", &password);
    auto *passwordRow = row();
    passwordRow->addWidget(caption(
        LanguageUtilities::getTranslation(QStringLiteral("Password_"), QStringLiteral("密码：")),
        passwordWidget));
    // The frame stands in for the input in this row: it holds the edit and the eye side by side
    // and draws the border around both. For that reason it, and not the edit, goes through
    // makeInput.
    auto *frame = new QFrame(passwordWidget);
    frame->setObjectName(QStringLiteral("framePassword"));
    frame->setStyleSheet(PasswordFrameStyle);
    makeInput(frame);
    auto *frameRow = new QHBoxLayout(frame);
    frameRow->setContentsMargins(0, 0, 0, 0);
    passwordEdit = new QLineEdit(frame);
    passwordEdit->setObjectName(QStringLiteral("passwordEdit"));
    passwordEdit->setFixedHeight(24);
    passwordEdit->setPlaceholderText(LanguageUtilities::getTranslation(
        QStringLiteral("PasswordPlaceholderText"), QStringLiteral("在此输入密码。")));
    // Takes away the right-click menu with its edit commands. Keyboard shortcuts are not affected
    // by this setting.
    passwordEdit->setContextMenuPolicy(Qt::NoContextMenu);
    passwordEdit->setEchoMode(QLineEdit::Password);
    // With input methods off, composed text such as Chinese cannot be entered by typing. Pasted
    // text does not pass through an input method, so the validator below covers that route.
    passwordEdit->setAttribute(Qt::WA_InputMethodEnabled, false);
    // The validator matches the whole text. Anything shorter than 32 characters is a partial match
    // and may stay, the 32nd makes it complete, and a 33rd is refused, so the pattern works as a
    // length limit. A character from the excluded range is refused at any position. A password of
    // 8 characters thus remains "intermediate", and QLineEdit would withhold returnPressed and
    // editingFinished for it; textEdited, used below, is sent all the same.
    passwordEdit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[^\u4e00-\u9fa5]{32}")), passwordEdit));
    passwordEdit->setStyleSheet(PasswordLineStyle);
    frameRow->addWidget(passwordEdit);
    passwordShowLabel = new QLabel(frame);
    passwordShowLabel->setObjectName(QStringLiteral("passwordShowLabel"));
    passwordShowLabel->setFixedSize(24, 24);
    passwordShowLabel->setPixmap(QPixmap(QStringLiteral(":/images/password_show.png")));
    // A QLabel has no click signal. The filter passes the label's events to the inspector's
    // eventFilter first, which is where presses on the picture can be noticed.
    passwordShowLabel->installEventFilter(this);
    frameRow->addWidget(passwordShowLabel);
    passwordRow->addWidget(frame);
    password->addLayout(passwordRow);
    auto *passwordChecks = row();
    passwordChecks->addWidget(spacer(passwordWidget));
    auto *passwordCheckColumn = new QVBoxLayout;
    passwordEnterCheckBox =
        checkBox(LanguageUtilities::getTranslation(QStringLiteral("PasswordEnter"),
                                                   QStringLiteral("自动按下“回车”键")),
                 passwordWidget, "passwordEnterCheckBox");
    passwordCopyAndPasteCheckBox =
        checkBox(LanguageUtilities::getTranslation(QStringLiteral("UseCopyAndPaste"),
                                                   QStringLiteral("使用复制粘贴输入")),
                 passwordWidget, "passwordCopyAndPasteCheckBox");
    passwordCheckColumn->addWidget(passwordEnterCheckBox);
    passwordCheckColumn->addWidget(passwordCopyAndPasteCheckBox);
    passwordChecks->addLayout(passwordCheckColumn);
    password->addLayout(passwordChecks);
    // Typing is reported, setText is not, so a stored password can be loaded without running the
    // handler. The two boxes below go to the same handlers as those of textForm and also react to
    // changes made by code.
    connect(passwordEdit, &QLineEdit::textEdited, this,
            &ZRPropertyInspectorWidget::passwordLineEditContentChanged);
    connect(passwordEnterCheckBox, &QCheckBox::stateChanged, this,
            &ZRPropertyInspectorWidget::textCheckStateChanged);
    connect(passwordCopyAndPasteCheckBox, &QCheckBox::stateChanged, this,
            &ZRPropertyInspectorWidget::useCopyAndPasteStateChanged);
    placeForm(passwordWidget, PasswordPlace);
    return passwordWidget;
}

// Mouse.
MouseEventPluginWidget *ZRPropertyInspectorWidget::mouseForm()
{
    if (mouseEventPluginWidget)
        return mouseEventPluginWidget;
    // This form brings its own rows, so no container or captions are built around it. The method
    // returns the concrete type, which lets callers reach its own functions without a cast. Its
    // four signals are passed on to one handler each, and from placeForm on it behaves like the
    // other forms.
    mouseEventPluginWidget = new MouseEventPluginWidget(propertyColumn);
    mouseEventPluginWidget->setObjectName(QStringLiteral("mouseEventPluginWidget"));
    connect(mouseEventPluginWidget, &MouseEventPluginWidget::sigEventChanged, this,
            &ZRPropertyInspectorWidget::mouseEventEventChanged);
    connect(mouseEventPluginWidget, &MouseEventPluginWidget::sigButtonChanged, this,
            &ZRPropertyInspectorWidget::mouseEventButtonChanged);
    connect(mouseEventPluginWidget, &MouseEventPluginWidget::sigCoordinateChanged, this,
            &ZRPropertyInspectorWidget::mouseEventCoordinateChanged);
    connect(mouseEventPluginWidget, &MouseEventPluginWidget::sigAmountOfWheelMovementChanged, this,
            &ZRPropertyInspectorWidget::amountOfWheelMovementChanged);
    placeForm(mouseEventPluginWidget, MousePlace);
    return mouseEventPluginWidget;
}

// Soundboard.
QWidget *ZRPropertyInspectorWidget::soundForm()
{
    if (soundboardWidget)
        return soundboardWidget;
    QVBoxLayout *sound = nullptr;
    soundboardWidget = formContainer(propertyColumn, "soundboardWidget", &sound);
    auto *fileRow = row();
    fileRow->addWidget(caption(
        LanguageUtilities::getTranslation(QStringLiteral("File_"), QStringLiteral("文件：")),
        soundboardWidget));
    audioFileEdit = new ZRDropTextEdit(soundboardWidget);
    audioFileEdit->setObjectName(QStringLiteral("audioFileEdit"));
    makeInput(audioFileEdit);
    audioFileEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    audioFileEdit->setStyleSheet(BoxStyle);
    audioFileEdit->setAcceptRichText(false);
    // The list of formats is plain tool tip text and filters nothing; a typed path with another
    // ending still reaches filePathChanged. The formats are kept out of the translated part so
    // that they read the same in every language.
    audioFileEdit->setToolTip(
        LanguageUtilities::getTranslation(QStringLiteral("SupportedFileFormats_"),
                                          QStringLiteral("支持的文件格式：")) +
        QStringLiteral("mp3, wav, mp4, m4a, m4b, m4p, mov, aiff, flac"));
    fileRow->addWidget(audioFileEdit, 1);
    auto *audioButton =
        iconButton(LanguageUtilities::getTranslation(QStringLiteral("SelectAudioFile"),
                                                     QStringLiteral("选择音频文件")),
                   iconButtonStyle(QStringLiteral("select_icon")), soundboardWidget);
    audioButton->setObjectName(QStringLiteral("selectAudioFileButton"));
    fileRow->addWidget(audioButton);
    sound->addLayout(fileRow);
    auto *typeRow = row();
    typeRow->addWidget(caption(
        LanguageUtilities::getTranslation(QStringLiteral("Operation_"), QStringLiteral("操作：")),
        soundboardWidget));
    audioPlayTypeSelectButton = new AudioPlayTypeSelectButton(soundboardWidget);
    audioPlayTypeSelectButton->setObjectName(QStringLiteral("audioPlayTypeSelectButton"));
    makeInput(audioPlayTypeSelectButton);
    typeRow->addWidget(audioPlayTypeSelectButton);
    sound->addLayout(typeRow);
    auto *volumeRow = row();
    volumeRow->addWidget(caption(
        LanguageUtilities::getTranslation(QStringLiteral("Volume_"), QStringLiteral("音量：")),
        soundboardWidget));
    volumeSlider = new QSlider(Qt::Horizontal, soundboardWidget);
    volumeSlider->setObjectName(QStringLiteral("volumeSlider"));
    volumeSlider->setFixedHeight(24);
    // Arrow keys move the volume by 10, but dragging can stop at any whole value from 0 to 100, so
    // volumeChanged must not expect multiples of ten. A new slider stands at 0 until the stored
    // volume is set.
    volumeSlider->setRange(0, 100);
    volumeSlider->setSingleStep(10);
    // If the style resource cannot be opened, the slider keeps its default look and the form is
    // still complete. The file closes itself when the method returns.
    QFile sliderStyle(QStringLiteral(":/qss/QSlider.qss"));
    if (sliderStyle.open(QIODevice::ReadOnly))
        volumeSlider->setStyleSheet(QString::fromUtf8(sliderStyle.readAll()));
    volumeRow->addWidget(volumeSlider);
    sound->addLayout(volumeRow);
    auto *outputRow = row();
    outputRow->addWidget(caption(
        LanguageUtilities::getTranslation(QStringLiteral("Output_"), QStringLiteral("输出：")),
        soundboardWidget));
    audioOutputDeviceSelectButton = new AudioOutputDeviceSelectButton(soundboardWidget);
    audioOutputDeviceSelectButton->setObjectName(QStringLiteral("audioOutputDeviceSelectButton"));
    makeInput(audioOutputDeviceSelectButton);
    outputRow->addWidget(audioOutputDeviceSelectButton);
    sound->addLayout(outputRow);
    // filePathChanged is the handler that openForm uses as well.
    connect(audioFileEdit, &QTextEdit::textChanged, this,
            &ZRPropertyInspectorWidget::filePathChanged);
    connect(audioButton, &QPushButton::clicked, this, &ZRPropertyInspectorWidget::selectAudioFile);
    connect(audioPlayTypeSelectButton, &AudioPlayTypeSelectButton::audioPlayTypeChanged, this,
            &ZRPropertyInspectorWidget::audioPlayTypeChanged);
    // With the slider's default tracking, valueChanged is sent repeatedly during a drag, and also
    // when code sets a different value. volumeChanged therefore runs many times for one gesture
    // and once more when a stored volume is loaded.
    connect(volumeSlider, &QSlider::valueChanged, this, &ZRPropertyInspectorWidget::volumeChanged);
    connect(audioOutputDeviceSelectButton, &AudioOutputDeviceSelectButton::audioOutputDeviceChanged,
            this, &ZRPropertyInspectorWidget::audioOutputDeviceChanged);
    placeForm(soundboardWidget, SoundPlace);
    return soundboardWidget;
}

// Touch bar.
QWidget *ZRPropertyInspectorWidget::touchbarForm()
{
    if (touchbarWidget)
        return touchbarWidget;
    QVBoxLayout *touchbar = nullptr;
    touchbarWidget = formContainer(propertyColumn, "touchbarWidget", &touchbar);
    auto *shortcutRow = row();
    shortcutRow->addWidget(caption(LanguageUtilities::getTranslation(QStringLiteral("ShortcutKey_"),
                                                                     QStringLiteral("快捷键：")),
                                   touchbarWidget));
    // The shortcut is shown in a label, so it can be read here but not edited, and no handler is
    // connected to it. It starts empty and its text has to be set after the form is built.
    shortcutKeyLabel = new QLabel(touchbarWidget);
    shortcutKeyLabel->setObjectName(QStringLiteral("shortcutKeyLabel"));
    shortcutRow->addWidget(shortcutKeyLabel, 1);
    touchbar->addLayout(shortcutRow);
    auto *scriptRow = row();
    scriptRow->addWidget(spacer(touchbarWidget));
    scriptRow->addWidget(
        softwareTip(LanguageUtilities::getTranslation(
                        QStringLiteral("AppleScriptsPermissions"),
                        QStringLiteral("需要AppleScripts权限才能完整使用触控栏功能。")),
                    touchbarWidget),
        1);
    touchbar->addLayout(scriptRow);
    auto *keyboardRow = row();
    keyboardRow->addStretch();
    auto *keyboard =
        new QPushButton(LanguageUtilities::getTranslation(QStringLiteral("KeyboardSetting"),
                                                          QStringLiteral("打开键盘设置")),
                        touchbarWidget);
    keyboard->setFixedHeight(24);
    keyboard->setStyleSheet(WideButtonStyle);
    keyboardRow->addWidget(keyboard);
    touchbar->addLayout(keyboardRow);
    // The path is a macOS preference pane, so the button has a use on that platform alone. The
    // inspector is passed as context, which ends the connection when it is destroyed.
    connect(keyboard, &QPushButton::clicked, this, [] {
        Utilities::openFileUrl(QStringLiteral("/System/Library/PreferencePanes/Keyboard.prefPane"));
    });
    placeForm(touchbarWidget, TouchbarPlace);
    return touchbarWidget;
}

// Delay of a multi-action item (the multi-action editor drives it).
QWidget *ZRPropertyInspectorWidget::delayForm()
{
    if (delayWidget)
        return delayWidget;
    QHBoxLayout *delay = nullptr;
    delayWidget = formContainer(propertyColumn, "delayWidget", &delay);
    delay->addWidget(caption(
        LanguageUtilities::getTranslation(QStringLiteral("Delay_"), QStringLiteral("延迟：")),
        delayWidget));
    delayEdit = new QLineEdit(delayWidget);
    delayEdit->setObjectName(QStringLiteral("delayEdit"));
    makeInput(delayEdit);
    delayEdit->setAttribute(Qt::WA_InputMethodEnabled, false);
    // The whole text must consist of digits: "250" is accepted, the "a" in "25a" is refused, and
    // an empty field counts as unfinished but may stay. There is no upper bound, so code that
    // converts the text has to expect both an empty string and a number too large for an int.
    delayEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]+$")), delayEdit));
    delayEdit->setStyleSheet(LineStyle);
    delay->addWidget(delayEdit, 1);
    // The unit is a label of its own, so the text of the edit is nothing but the number and can be
    // converted without cutting anything off.
    auto *unit = new QLabel(QStringLiteral("ms"), delayWidget);
    unit->setFixedHeight(24);
    unit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    delay->addWidget(unit);
    // Only edits by the user are reported. The multi-action editor can therefore put an item's
    // delay into the field without the value coming straight back as a change.
    connect(delayEdit, &QLineEdit::textEdited, this,
            &ZRPropertyInspectorWidget::onMultiActionsDelayValueChanged);
    placeForm(delayWidget, DelayPlace);
    return delayWidget;
}

// Network packet.
QWidget *ZRPropertyInspectorWidget::networkForm()
{
    if (networkWidget)
        return networkWidget;
    QVBoxLayout *network = nullptr;
    networkWidget = formContainer(propertyColumn, "networkWidget", &network);
    network->setAlignment(Qt::AlignTop);
    auto *ipRow = row();
    ipRow->addWidget(caption(
        LanguageUtilities::getTranslation(QStringLiteral("IPAddress_"), QStringLiteral("IP地址：")),
        networkWidget));
    networkIPEdit = new QLineEdit(networkWidget);
    networkIPEdit->setObjectName(QStringLiteral("networkIPEdit"));
    makeInput(networkIPEdit);
    networkIPEdit->setPlaceholderText(LanguageUtilities::getTranslation(
        QStringLiteral("IPPlaceholderText"), QStringLiteral("请输入IP")));
    networkIPEdit->setAttribute(Qt::WA_InputMethodEnabled, false);
    // Each part of the address has three alternatives: 250 to 255, 200 to 249, and 0 to 199 with
    // optional leading zeros. After "25" a "6" is refused, because 256 fits none of them. An
    // unfinished address such as "192.168." is a partial match and may stay, so networkIPChanged
    // also sees incomplete addresses. The pattern is split inside a character class; the compiler
    // joins the two pieces, so no space may slip in at the break.
    networkIPEdit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral(
            "\\b(?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\.){3}(?:25[0-5]|2[0-4][0-9]|[01]?[0-"
            "9][0-9]?)\\b")),
        networkIPEdit));
    networkIPEdit->setStyleSheet(LineStyle);
    ipRow->addWidget(networkIPEdit, 1);
    network->addLayout(ipRow);
    auto *portRow = row();
    portRow->addWidget(caption(
        LanguageUtilities::getTranslation(QStringLiteral("Port_"), QStringLiteral("端口：")),
        networkWidget));
    networkPortEdit = new QLineEdit(networkWidget);
    networkPortEdit->setObjectName(QStringLiteral("networkPortEdit"));
    makeInput(networkPortEdit);
    networkPortEdit->setPlaceholderText(LanguageUtilities::getTranslation(
        QStringLiteral("PortPlaceholderText"), QStringLiteral("请输入端口号")));
    networkPortEdit->setAttribute(Qt::WA_InputMethodEnabled, false);
    // The pattern checks for digits but bounds neither their number nor the value. 70000 passes,
    // although ports end at 65535, and reaches networkPortChanged like any other input.
    networkPortEdit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]+$")), networkPortEdit));
    networkPortEdit->setStyleSheet(LineStyle);
    portRow->addWidget(networkPortEdit, 1);
    network->addLayout(portRow);
    auto *dataRow = row();
    dataRow->addWidget(caption(
        LanguageUtilities::getTranslation(QStringLiteral("Data_"), QStringLiteral("数据：")),
        networkWidget));
    networkPacketEdit = new ZRTextEdit(networkWidget);
    networkPacketEdit->setObjectName(QStringLiteral("networkPacketEdit"));
    networkPacketEdit->setPlaceholderText(LanguageUtilities::getTranslation(
        QStringLiteral("DataPlaceholderText"), QStringLiteral("请输入需要发送的数据")));
    // As in textForm, the height comes from the size hint and not from makeInput, which leaves
    // room for several lines.
    networkPacketEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    networkPacketEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    networkPacketEdit->setAttribute(Qt::WA_InputMethodEnabled, false);
    networkPacketEdit->setStyleSheet(BoxStyle);
    dataRow->addWidget(networkPacketEdit, 1);
    network->addLayout(dataRow);
    auto *countRow = row();
    countRow->addStretch();
    // As with the text counter, 256 is part of the starting text and sets no limit on the editor.
    // It has to agree with the limit applied to the packet.
    networkPacketLengthLabel =
        counterLabel(QStringLiteral("0 / 256"), networkWidget, "networkPacketLengthLabel");
    countRow->addWidget(networkPacketLengthLabel);
    network->addLayout(countRow);
    // The address and port report edits by the user only, while the packet editor also reports
    // text set by code. Loading a stored packet therefore runs networkPacketChanged, but loading
    // its address and port runs neither of their handlers.
    connect(networkIPEdit, &QLineEdit::textEdited, this,
            &ZRPropertyInspectorWidget::networkIPChanged);
    connect(networkPortEdit, &QLineEdit::textEdited, this,
            &ZRPropertyInspectorWidget::networkPortChanged);
    connect(networkPacketEdit, &QTextEdit::textChanged, this,
            &ZRPropertyInspectorWidget::networkPacketChanged);
    placeForm(networkWidget, NetworkPlace);
    return networkWidget;
}
