/*
 * Fills one ZRWebEngine::Host and hands it over complete. The callbacks ask the application each
 * time they are called, so they follow later changes, while the background colour and the name are
 * read once during install(). The core configuration must therefore give its final answers before
 * install() runs.
 */
#include "webenginehost.h"

#include "language/languageutilities.h"
#include "utilities/utilities.h"
#include "widgets/custommessagebox.h"
#include "zrcoreconfiguration/zrcoreconfiguration.h"
#include "zrwebview.h"

namespace WebEngineHost {

void install()
{
    ZRWebEngine::Host host;
    host.translate = [](const QString &key, const QString &fallback) {
        return LanguageUtilities::getTranslation(key, fallback);
    };
    host.openFilePath = [] { return Utilities::getOpenFilePath(); };
    host.saveFilePath = [] { return Utilities::getSaveFilePath(); };
    // The text can come from a web page, so it is shown as plain text and markup in it is not
    // rendered.
    host.alert = [](const QString &title, const QString &text) {
        CustomMessageBox::error(nullptr, title, text, QMessageBox::Ok, QMessageBox::NoButton,
                                Qt::PlainText);
    };
    // Any answer other than Ok counts as a refusal.
    host.confirm = [](const QString &title, const QString &text) {
        return CustomMessageBox::showQuestionMessageBox(
                   nullptr, title, text, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel,
                   Qt::PlainText) == QMessageBox::Ok;
    };
    host.background = QColor(ZRCoreConfiguration::getSoftwareUUID() == QLatin1String("VELDRIN_REVA")
                                 ? QStringLiteral("#2c2d31")
                                 : QStringLiteral("#2D2D2D"));
    host.applicationName = ZRCoreConfiguration::getSoftwareName();
    ZRWebEngine::setHost(host);
}

} // namespace WebEngineHost
