#include "testmain.h"

#include "logcapture.h"
#include "webengineview/localfolderrequestinterceptor.h"
#include "webengineview/webenginehost.h"
#include "webengineview/webenginepage.h"
#include "webengineview/webenginestart.h"
#include "webengineview/webengineview.h"
#include "widgets/custommessagebox.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMimeDatabase>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <functional>

namespace {

// The page's protected hooks, as the web engine calls them.
class ProbePage : public WebEnginePage
{
public:
    using WebEnginePage::chooseFiles;
    using WebEnginePage::javaScriptAlert;
    using WebEnginePage::javaScriptConfirm;
    using WebEnginePage::javaScriptConsoleMessage;
    using WebEnginePage::javaScriptPrompt;
};

class ProbeView : public WebEngineView
{
public:
    using WebEngineView::createWindow;
    using WebEngineView::WebEngineView;
};

// Runs job on the first modal widget of type T once it is up.
template<typename T>
void whenModalIsShown(std::function<void(T *)> job)
{
    auto *poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, job] {
        auto *widget = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!widget || !widget->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        job(widget);
    });
    poll->start();
}

QVariant evaluate(QWebEnginePage &page, const QString &script)
{
    QVariant result;
    bool done = false;
    page.runJavaScript(script, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 30000))
        return QStringLiteral("<no answer>");
    return result;
}

const QString PickerPage = QStringLiteral(
    "<html><head><title>picker</title><script>var picked = 'none';"
    "function onFilePickerReturn(text) { picked = text; }</script></head><body></body></html>");

} // namespace

// The page hooks of the web view: file dialogs handing paths back to the page,
// the JavaScript dialogs, console messages and pop-up windows.
class TestWebPage : public QObject
{
    Q_OBJECT

private slots:
    // Run as root, the engine starts only with its sandbox switched off.
    void webEngineStartAsRoot_data()
    {
        QTest::addColumn<uint>("user");
        QTest::addColumn<QByteArray>("disableSandbox");
        QTest::addColumn<QByteArray>("flags");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("starts");
        QTest::newRow("a user") << 1000u << QByteArray() << QByteArray() << QStringList() << true;
        QTest::newRow("root") << 0u << QByteArray() << QByteArray("--disable-gpu")
                              << QStringList{"Corvalinth"} << false;
        QTest::newRow("root, variable 0")
            << 0u << QByteArray("0") << QByteArray() << QStringList() << false;
        QTest::newRow("root, variable set")
            << 0u << QByteArray("1") << QByteArray() << QStringList() << true;
        QTest::newRow("root, flag")
            << 0u << QByteArray() << QByteArray("--disable-gpu --no-sandbox") << QStringList()
            << true;
        QTest::newRow("root, flag look-alike")
            << 0u << QByteArray() << QByteArray("--no-sandboxing") << QStringList() << false;
        QTest::newRow("root, argument") << 0u << QByteArray() << QByteArray()
                                        << QStringList{"Corvalinth", "--no-sandbox"} << true;
    }
    void webEngineStartAsRoot()
    {
        QFETCH(uint, user);
        QFETCH(QByteArray, disableSandbox);
        QFETCH(QByteArray, flags);
        QFETCH(QStringList, arguments);
        QFETCH(bool, starts);
        QCOMPARE(WebEngineStart::refusal(user, disableSandbox, flags, arguments).isEmpty(), starts);
    }

    void nameFiltersFromAcceptedTypes_data()
    {
        QTest::addColumn<QStringList>("accepted");
        QTest::addColumn<QStringList>("expected");
        const QMimeDatabase db;
        const QString png = db.mimeTypeForName(QStringLiteral("image/png")).comment();
        const QString jpeg = db.mimeTypeForName(QStringLiteral("image/jpeg")).comment();
        QTest::newRow("none") << QStringList() << QStringList();
        QTest::newRow("one extension") << QStringList{QStringLiteral(".png")}
                                       << QStringList{QStringLiteral("Accepted types (*.png)"),
                                                      png + QStringLiteral(" (*.png)")};
        QTest::newRow("two extensions in one entry")
            << QStringList{QStringLiteral(".jpg .png")}
            << QStringList{QStringLiteral("Accepted types (*.jpg *.png)"),
                           jpeg + QStringLiteral(" (*.jpg)"), png + QStringLiteral(" (*.png)")};
        QTest::newRow("name with a space is one unknown name")
            << QStringList{QStringLiteral("image/png .jpg")}
            << QStringList{QStringLiteral("Accepted types ()")};
        QTest::newRow("unknown extension and wildcard add nothing")
            << QStringList{QStringLiteral(".nosuchextension"), QStringLiteral("*/*")}
            << QStringList{QStringLiteral("Accepted types ()")};
    }
    void nameFiltersFromAcceptedTypes()
    {
        QFETCH(QStringList, accepted);
        QFETCH(QStringList, expected);
        QCOMPARE(nameFilters(accepted), expected);
    }

    void imageGroupListsEveryImageType()
    {
        const QStringList filters = nameFilters({QStringLiteral("image/*")});
        int imageTypes = 0;
        for (const QMimeType &type : QMimeDatabase().allMimeTypes())
            imageTypes +=
                type.name().startsWith(QLatin1String("image")) && !type.globPatterns().isEmpty();
        QVERIFY(imageTypes > 5);
        QCOMPARE(filters.size(), imageTypes + 1);
        QVERIFY(filters.first().startsWith(QLatin1String("Accepted types (")));
        QVERIFY(filters.first().contains(QLatin1String("*.png")));
    }

    void initTestCase()
    {
        // The application's dialogs, as its main hands them to the pages.
        WebEngineHost::install();
        // The engine's first start takes seconds.
        WebEngineView view;
        QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
        view.setHtml(QStringLiteral("<html><body>warm</body></html>"));
        QVERIFY(loaded.wait(60000));
    }

    // Paths with quotes and backslashes reach the page as data, in the dialog's order.
    void chosenFilesReachThePage()
    {
        QTemporaryDir dir;
        const QStringList names{QStringLiteral("it's.txt"), QStringLiteral("second file.txt")};
        QStringList paths;
        for (const QString &name : names) {
            paths << dir.filePath(name);
            QVERIFY(TestEnv::writeFile(paths.last(), "x"));
        }
        ProbePage page;
        QSignalSpy loaded(&page, &QWebEnginePage::loadFinished);
        page.setHtml(PickerPage);
        QVERIFY(loaded.wait(30000));

        whenModalIsShown<QFileDialog>([&](QFileDialog *dialog) {
            auto *nameEdit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            QVERIFY(nameEdit);
            dialog->setDirectory(dir.path());
            nameEdit->setText(QStringLiteral("\"%1\" \"%2\"").arg(names[0], names[1]));
            QMetaObject::invokeMethod(dialog, "done", Qt::QueuedConnection,
                                      Q_ARG(int, QDialog::Accepted));
        });
        const QStringList chosen =
            page.chooseFiles(QWebEnginePage::FileSelectOpenMultiple, {}, {QStringLiteral(".txt")});
        QCOMPARE(chosen, paths);
        QTRY_COMPARE_WITH_TIMEOUT(
            evaluate(page, QStringLiteral("picked")).toString(),
            QString::fromUtf8(
                QJsonDocument(QJsonArray::fromStringList(paths)).toJson(QJsonDocument::Compact)),
            10000);
    }

    // Whatever a path holds, the page receives it as data.
    void hostilePathsStayData()
    {
        ProbePage page;
        QSignalSpy loaded(&page, &QWebEnginePage::loadFinished);
        page.setHtml(PickerPage);
        QVERIFY(loaded.wait(30000));
        const QStringList paths{QStringLiteral("/t/a'); picked = ('owned"),
                                QStringLiteral("/t/back\\slash \"q\" \u2028 </script>")};
        evaluate(page, filePickerReturnScript(paths));
        QCOMPARE(
            evaluate(page, QStringLiteral("picked")).toString(),
            QString::fromUtf8(
                QJsonDocument(QJsonArray::fromStringList(paths)).toJson(QJsonDocument::Compact)));
    }

    void cancelledDialogRunsNoScript()
    {
        ProbePage page;
        QSignalSpy loaded(&page, &QWebEnginePage::loadFinished);
        page.setHtml(PickerPage);
        QVERIFY(loaded.wait(30000));
        whenModalIsShown<QFileDialog>([](QFileDialog *dialog) { dialog->reject(); });
        QVERIFY(page.chooseFiles(QWebEnginePage::FileSelectOpen, {QStringLiteral("a.png")},
                                 {QStringLiteral(".png")})
                    .isEmpty());
        QCOMPARE(evaluate(page, QStringLiteral("picked")).toString(), QStringLiteral("none"));
    }

    void alertShowsMarkupAsText()
    {
        ProbePage page;
        QString shown;
        Qt::TextFormat format = Qt::AutoText;
        whenModalIsShown<CustomMessageBox>([&](CustomMessageBox *box) {
            for (QLabel *label : box->findChildren<QLabel *>()) {
                if (label->text().contains(QLatin1String("bold"))) {
                    shown = label->text();
                    format = label->textFormat();
                }
            }
            box->button(QMessageBox::Ok)->click();
        });
        page.javaScriptAlert(QUrl(), QStringLiteral("<b>bold</b>"));
        QCOMPARE(shown, QStringLiteral("<b>bold</b>"));
        QCOMPARE(format, Qt::PlainText);
    }

    void confirmIsTrueOnlyForOk_data()
    {
        QTest::addColumn<int>("answer"); // a standard button, or 0 to close the box
        QTest::addColumn<bool>("expected");
        QTest::newRow("ok") << int(QMessageBox::Ok) << true;
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << false;
        QTest::newRow("closed") << 0 << false;
    }
    void confirmIsTrueOnlyForOk()
    {
        QFETCH(int, answer);
        QFETCH(bool, expected);
        ProbePage page;
        QString title;
        whenModalIsShown<CustomMessageBox>([&](CustomMessageBox *box) {
            title = box->windowTitle();
            if (answer)
                box->button(QMessageBox::StandardButton(answer))->click();
            else
                box->close();
        });
        QCOMPARE(page.javaScriptConfirm(QUrl(), QStringLiteral("sure?")), expected);
        QCOMPARE(title, QStringLiteral("Javascript Prompt"));
    }

    void promptReturnsTheEnteredText()
    {
        ProbePage page;
        QString result;
        QSize size;
        whenModalIsShown<QInputDialog>([&](QInputDialog *dialog) {
            size = dialog->size();
            QCOMPARE(dialog->textValue(), QStringLiteral("a<b"));
            dialog->setTextValue(dialog->textValue() + QStringLiteral("&c"));
            dialog->accept();
        });
        QVERIFY(
            page.javaScriptPrompt(QUrl(), QStringLiteral("name?"), QStringLiteral("a<b"), &result));
        QCOMPARE(result, QStringLiteral("a<b&c"));
        QCOMPARE(size, QSize(300, 150));

        whenModalIsShown<QInputDialog>([](QInputDialog *dialog) { dialog->reject(); });
        QVERIFY(!page.javaScriptPrompt(QUrl(), QStringLiteral("name?"), QString(), &result));
        QVERIFY(!page.javaScriptPrompt(QUrl(), QStringLiteral("no result"), QString(), nullptr));
    }

    void consoleMessagesGoToTheJsCategory()
    {
        ProbePage page;
        LogCapture log;
        page.javaScriptConsoleMessage(QWebEnginePage::InfoMessageLevel, QStringLiteral("quiet"), 1,
                                      {});
        page.javaScriptConsoleMessage(QWebEnginePage::WarningMessageLevel,
                                      QStringLiteral("first\nforged line"), 7, {});
        page.javaScriptConsoleMessage(QWebEnginePage::ErrorMessageLevel, QStringLiteral("broken"),
                                      9, {});
        QCOMPARE(log.messages(QtWarningMsg), QStringList{QStringLiteral("first\\nforged line")});
        QCOMPARE(log.messages(QtCriticalMsg), QStringList{QStringLiteral("broken")});
        QVERIFY(!log.all().contains(QLatin1String("quiet")));
    }

    // A page's console is logged as a plugin's output is: lines cut, and a
    // window's worth of lines at most, with one note for the rest.
    void consoleLinesAreCutAndThrottled()
    {
        ProbePage page;
        LogCapture log;
        const QString longLine(5000, QLatin1Char('a'));
        for (int i = 0; i < 500; ++i)
            page.javaScriptConsoleMessage(QWebEnginePage::WarningMessageLevel, longLine, 1, {});
        const QStringList lines = log.messages(QtWarningMsg);
        QCOMPARE(lines.size(), WebEnginePage::MaxConsoleLinesPerWindow + 1);
        QCOMPARE(lines.first(), QString(WebEnginePage::MaxConsoleLineBytes, QLatin1Char('a')) +
                                    QStringLiteral(" [...]"));
        QVERIFY(lines.last().contains(QLatin1String("writes too much")));
    }

    void secondPopupReplacesTheFirst()
    {
        ProbeView view;
        QVERIFY(view.createWindow(QWebEnginePage::WebBrowserWindow));
        QPointer<QMainWindow> first = view.childWindow();
        QVERIFY(first);
        QCOMPARE(first->size(), QSize(500, 680));
        QVERIFY(qobject_cast<WebEngineView *>(first->centralWidget()));

        QVERIFY(view.createWindow(QWebEnginePage::WebDialog));
        QVERIFY(!first);
        QPointer<QMainWindow> second = view.childWindow();
        QVERIFY(second && second->isVisible());

        view.closeChildWindow();
        QVERIFY(!view.childWindow());
        QTRY_VERIFY(!second);

        {
            ProbeView opener;
            QVERIFY(opener.createWindow(QWebEnginePage::WebBrowserWindow));
            second = opener.childWindow();
        }
        QVERIFY(!second); // the pop-up goes with its view
    }

    // A plugin's pages (its pop-ups, its inspector pages) are shown on the
    // plugin's profile, kept to its folder: each loads its own script and
    // reads its own JSON file beside it, and nothing outside the folder.
    void pagesOfAFolderProfileReadTheirOwnFiles_data()
    {
        QTest::addColumn<bool>("popup");
        QTest::newRow("view on the profile") << false;
        QTest::newRow("pop-up of a view on the profile") << true;
    }
    void pagesOfAFolderProfileReadTheirOwnFiles()
    {
        QFETCH(bool, popup);
        QTemporaryDir folder;
        QVERIFY(TestEnv::writeFile(folder.filePath(QStringLiteral("page.html")),
                                   "<html><head><script src=\"page.js\"></script></head>"
                                   "<body></body></html>"));
        QVERIFY(TestEnv::writeFile(
            folder.filePath(QStringLiteral("page.js")),
            "var scriptRan = true; var sibling = 'pending'; var outside = 'pending';\n"
            "function read(url, done) { var r = new XMLHttpRequest();\n"
            "  r.onload = function () { done(r.responseText.length > 0 ? r.responseText : "
            "'empty'); };\n"
            "  r.onerror = function () { done('failed'); };\n"
            "  try { r.open('GET', url); r.send(); } catch (e) { done('failed'); } }\n"
            "read('data.json', function (t) { sibling = t; });\n"
            "read('file:///etc/hostname', function (t) { outside = t === 'failed' ? t : 'read'; "
            "});\n"));
        QVERIFY(
            TestEnv::writeFile(folder.filePath(QStringLiteral("data.json")), R"({"answer":42})"));

        QWebEngineProfile profile(QStringLiteral("folder-profile-test"));
        LocalFolderRequestInterceptor::confine(&profile, folder.path());
        QVERIFY(LocalFolderRequestInterceptor::isConfined(&profile));
        ProbeView opener(&profile);
        WebEngineView *view = &opener;
        if (popup) {
            view = qobject_cast<WebEngineView *>(
                opener.createWindow(QWebEnginePage::WebBrowserWindow));
            QVERIFY(view);
        }
        QSignalSpy loaded(view, &QWebEngineView::loadFinished);
        view->load(QUrl::fromLocalFile(folder.filePath(QStringLiteral("page.html"))));
        QVERIFY(loaded.wait(30000));
        QCOMPARE(evaluate(*view->page(), QStringLiteral("typeof scriptRan")).toString(),
                 QStringLiteral("boolean"));
        QTRY_VERIFY_WITH_TIMEOUT(
            evaluate(*view->page(), QStringLiteral("sibling + '|' + outside")).toString() !=
                QStringLiteral("pending|pending"),
            30000);
        QTRY_COMPARE_WITH_TIMEOUT(
            evaluate(*view->page(), QStringLiteral("sibling + '|' + outside")).toString(),
            QStringLiteral(R"({"answer":42}|failed)"), 30000);
        opener.closeChildWindow();
    }

    void localPagesKeepToThemselves()
    {
        WebEngineView view;
        QWebEngineSettings *settings = view.settings();
        QVERIFY(settings->testAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls));
        QVERIFY(!settings->testAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls));
        QVERIFY(!settings->testAttribute(QWebEngineSettings::AllowRunningInsecureContent));
        QVERIFY(!settings->testAttribute(QWebEngineSettings::PluginsEnabled));
        QCOMPARE(view.page()->backgroundColor(), QColor(QStringLiteral("#2D2D2D")));
    }
};

CORVALINTH_TEST_MAIN(TestWebPage)
#include "tst_webpage.moc"
