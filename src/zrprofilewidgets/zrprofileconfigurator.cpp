/*
 * Keeps an application picker and a default-scene check box in agreement and reports the binding
 * they stand for through sigAppIdentifierChanged. The binding is one string: empty for none, "*"
 * for the default scene, otherwise an application. A picker change sets the check box silently,
 * and a check box change sets the picker; both then emit. showProfileConfigurator loads a scene
 * through the same path, so showing a scene emits as well.
 */
#include "zrprofileconfigurator.h"

#include "appidentifierselectbutton.h"
#include "language/languageutilities.h"
#include "utilities/utilities.h"
#include "zrcoreconfiguration/zrcoreconfiguration.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <tuple>

ZRProfileConfigurator::ZRProfileConfigurator(QWidget *parent) : QWidget(parent)
{
    m_hintLabel = new QLabel(LanguageUtilities::getTranslation(QStringLiteral("SelectScene"),
                                                               QStringLiteral("选择场景")),
                             this);
    m_hintLabel->setAlignment(Qt::AlignCenter);

    m_container = new QWidget(this);
    auto *containerLayout = new QVBoxLayout(m_container);
    containerLayout->setAlignment(Qt::AlignTop);

    const QString product = ZRCoreConfiguration::getSoftwareName();
    // Both places in the text take the product name.
    m_explanationLabel = new QLabel(
        LanguageUtilities::getTranslation(
            QStringLiteral("WorkingPrincipleTips"),
            QStringLiteral("当 %1 应用窗口关闭且以下应用程序位于前台时，%2 将自动切换到此场景。"))
            .arg(product, product),
        m_container);
    std::ignore = Utilities::QLabelDisplaysTextAdaptively(m_explanationLabel);
    containerLayout->addWidget(m_explanationLabel, 1);

    auto *appRow = new QHBoxLayout;
    m_appLabel = new QLabel(
        LanguageUtilities::getTranslation(QStringLiteral("App_"), QStringLiteral("应用程序：")),
        m_container);
    m_picker = new AppIdentifierSelectButton(m_container);
    m_picker->setFixedHeight(24);
    appRow->addWidget(m_appLabel);
    appRow->addWidget(m_picker, 1);
    containerLayout->addLayout(appRow, 1);
    connect(m_picker, &AppIdentifierSelectButton::sigOptionsChanged, this,
            &ZRProfileConfigurator::onSelectAppIdentifier);

    auto *warningRow = new QHBoxLayout;
    m_warningIcon = new QLabel(m_container);
    m_warningIcon->setFixedSize(32, 32);
    m_warningIcon->setScaledContents(true);
    m_warningIcon->setPixmap(QPixmap(QStringLiteral(":/images/warning.png")));
    m_warningText = new QLabel(m_container);
    m_warningText->setMinimumHeight(32);
    std::ignore = Utilities::QLabelDisplaysTextAdaptively(m_warningText);
    warningRow->addWidget(m_warningIcon);
    warningRow->addWidget(m_warningText, 1);
    containerLayout->addLayout(warningRow, 1);

    m_defaultCheckBox =
        new QCheckBox(LanguageUtilities::getTranslation(QStringLiteral("SetDefaultScene"),
                                                        QStringLiteral("将此场景设置为默认场景")),
                      m_container);
    connect(m_defaultCheckBox, &QCheckBox::stateChanged, this,
            &ZRProfileConfigurator::onDefaultProfileCheckBoxStateChanged);
    containerLayout->addWidget(m_defaultCheckBox, 1);

    m_defaultExplanation =
        new QLabel(LanguageUtilities::getTranslation(
                       QStringLiteral("SetDefaultSceneTips"),
                       QStringLiteral("如果您尚未设置待定应用程序的场景，则将会显示此场景。")),
                   m_container);
    std::ignore = Utilities::QLabelDisplaysTextAdaptively(m_defaultExplanation);
    containerLayout->addWidget(m_defaultExplanation, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_hintLabel);
    layout->addWidget(m_container);

    // A QWidget subclass paints its style sheet background only with this attribute set.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("ZRProfileConfigurator { background-color: rgb(45, 45, 45); }"
                                 "QLabel { color: rgb(150, 150, 150); }"
                                 "QCheckBox { color: rgb(230, 230, 230); }"));
    setWarningVisible(false);
}

QString ZRProfileConfigurator::noneText() const
{
    // Serves both as the picker's entry and as the text that selects it, so the two have to stay
    // equal. It is for display; an empty binding is reported as an empty string.
    return LanguageUtilities::getTranslation(QStringLiteral("None"), QStringLiteral("无"));
}

void ZRProfileConfigurator::setWarningVisible(bool visible)
{
    m_warningIcon->setVisible(visible);
    m_warningText->setVisible(visible);
}

void ZRProfileConfigurator::initAppIdentifier(const QList<QString> &paths)
{
    m_picker->addItem(noneText());
    const QString ownFolder = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    for (const QString &path : paths) {
        // Also false for a path that does not exist, so programs no longer installed are left out.
        if (!QFileInfo(path).isExecutable())
            continue;
        const QString native = QDir::toNativeSeparators(path);
        // The first test drops a path that is part of the own folder's path, such as
        // /Applications/X.app when the program runs from /Applications/X.app/Contents/MacOS. The
        // second drops files below the own folder; the added separator keeps a neighbour such as
        // Deck2 from matching Deck.
        if (ownFolder.contains(native) || native.startsWith(ownFolder + QDir::separator()))
            continue; // this application itself
        // The path is added as it was given; the native form serves only the comparison.
        m_picker->addItem(path);
    }
    m_picker->addItem(
        LanguageUtilities::getTranslation(QStringLiteral("Other..."), QStringLiteral("其他...")));
}

void ZRProfileConfigurator::showProfileConfigurator(const QString &appIdentifier)
{
    m_hintLabel->hide();
    // A warning belongs to the scene shown before. It goes before the signal sent below, so a
    // conflict reported in answer to that signal stays visible.
    setWarningVisible(false);
    m_picker->setSelectedItem(appIdentifier.isEmpty() ? noneText() : appIdentifier);
    // Gets the raw identifier, not the "None" text, and so sets the check box and emits the
    // binding just loaded.
    onSelectAppIdentifier(appIdentifier);
    m_container->show();
}

void ZRProfileConfigurator::showSelectProfileTips()
{
    m_hintLabel->show();
    m_container->hide();
}

void ZRProfileConfigurator::onConflictDetected(const QString &message)
{
    // Stays visible until the next showProfileConfigurator call.
    m_warningText->setText(message);
    setWarningVisible(true);
}

void ZRProfileConfigurator::onSelectAppIdentifier(const QString &appIdentifier)
{
    {
        // Unblocked, moving from "*" to an application would uncheck the box, and its slot would
        // set the picker to "None" and report an empty binding over the application just picked.
        // The inner scope ends the blocking before listeners run.
        const QSignalBlocker quiet(m_defaultCheckBox);
        m_defaultCheckBox->setChecked(appIdentifier == QLatin1String("*"));
    }
    emit sigAppIdentifierChanged(appIdentifier);
}

void ZRProfileConfigurator::onDefaultProfileCheckBoxStateChanged(int newState)
{
    // Reached when the user toggles the box, since onSelectAppIdentifier blocks its signals.
    // Unchecking does not bring back an earlier application: the binding becomes empty.
    if (newState == Qt::Checked) {
        m_picker->setSelectedItem(QStringLiteral("*"));
        emit sigAppIdentifierChanged(QStringLiteral("*"));
    } else if (newState == Qt::Unchecked) {
        m_picker->setSelectedItem(noneText());
        emit sigAppIdentifierChanged(QString());
    }
}
