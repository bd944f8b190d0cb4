/*
 * Builds a form of four labelled line edits from a JSON object on disk and writes each keystroke
 * back to it. An edit signal goes to the slot of its row, which judges the text with an anchored
 * pattern and hands key, text and verdict to storeEdit. That function merges the one member into
 * the file and swaps the icon in the sending field. Malformed text is stored too, so the members
 * are checked again when the address is read for sending. The widget keeps no copy of the address:
 * the file is the shared state, and the static functions work on it without an instance.
 */
#include "zrdeviceaddress.h"

#include "language/languageutilities.h"
#include "utilities/jsonobjectfile.h"
#include "utilities/utilities.h"

#include <QAction>
#include <QDebug>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// The first four strings are both the member names in the JSON and the object names of the line
// edits. Renaming one leaves values saved under the old name out of the form.
const QString MacKey = QStringLiteral("MAC");
const QString IpKey = QStringLiteral("IP Address");
const QString MaskKey = QStringLiteral("Mask");
const QString GatewayKey = QStringLiteral("Gateway");
const QString FileWhat = QStringLiteral("device address file");

// Exactly two uppercase digits per group: "0A:1B:2C:3D:4E:5F" fits, "0a:1B:2C:3D:4E:5F" and
// "A:1B:2C:3D:4E:5F" do not. One pattern per separator keeps colons and hyphens from being mixed.
const QString MacColon =
    QStringLiteral("([0-9A-F]{2}:[0-9A-F]{2}:[0-9A-F]{2}:[0-9A-F]{2}:[0-9A-F]{2}:[0-9A-F]{2})");
const QString MacHyphen =
    QStringLiteral("([0-9A-F]{2}-[0-9A-F]{2}-[0-9A-F]{2}-[0-9A-F]{2}-[0-9A-F]{2}-[0-9A-F]{2})");
const QString IPv4 =
    QStringLiteral("((2[0-4]\\d|25[0-5]|[01]?\\d\\d?)\\.){3}(2[0-4]\\d|25[0-5]|[01]?\\d\\d?)");

const QString OkIcon = QStringLiteral(":/images/check_ok_icon.png");
const QString ErrorIcon = QStringLiteral(":/images/check_error_icon.png");

QString checkIcon(bool wellFormed)
{
    return wellFormed ? OkIcon : ErrorIcon;
}

} // namespace

ZRDeviceAddress::ZRDeviceAddress(QWidget *parent) : QWidget(parent)
{
    // When the file can't be read this object has no members, so the fields start empty and carry
    // the error icon.
    const QJsonObject stored = getDeviceAddress().object();

    // A validator only refuses keys that can't lead to a match. Half-typed text is let through,
    // raises textEdited and so reaches the file. This pattern is looser than isWellFormedMac:
    // "A:1B:2C:3D:4E:5F" can be typed but keeps the error icon.
    auto *macValidator = new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral(
            "\\b(?:(?:[0-9A-F][0-9A-F]?)\\:){5}(?:(?:[0-9A-F][0-9A-F]?))|(?:(?:[0-9A-F][0-9A-F]?)"
            "\\-){5}(?:(?:[0-9A-F][0-9A-F]?))\\b")),
        this);
    // One validator serves the IP, mask and gateway rows. A line edit does not take ownership of
    // its validator, so the form is the parent.
    auto *ipValidator = new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral(
            "\\b(?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\.){3}(?:25[0-5]|2[0-4][0-9]|[01]?[0-"
            "9][0-9]?)\\b")),
        this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Captures by reference, which holds because the lambda is called only within this
    // constructor.
    const auto addRow = [&](const QString &label, const QString &key, const QString &placeholder,
                            QValidator *validator, const QString &actionName, bool wellFormed,
                            void (ZRDeviceAddress::*slot)(const QString &)) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        auto *caption = new QLabel(label, this);
        caption->setFixedSize(80, 30);
        caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto *edit = new QLineEdit(this);
        edit->setObjectName(key);
        edit->setFixedHeight(30);
        // setText does not raise textEdited, so loading a stored value does not write the file
        // again.
        edit->setText(stored.value(key).toString());
        edit->setPlaceholderText(placeholder);
        edit->setAttribute(Qt::WA_InputMethodEnabled, false);
        edit->setValidator(validator);
        QAction *check = edit->addAction(QIcon(checkIcon(wellFormed)), QLineEdit::TrailingPosition);
        // storeEdit finds the icon by this name, so it must equal the name the row's slot passes
        // on.
        check->setObjectName(actionName);
        check->setCheckable(false);
        check->setVisible(true);
        // The line edit is connected directly to the slot, which lets storeEdit reach it through
        // sender().
        connect(edit, &QLineEdit::textEdited, this, slot);
        row->addWidget(caption);
        row->addWidget(edit, 1);
        column->addLayout(row);
    };

    const QString mac = stored.value(MacKey).toString();
    const QString ip = stored.value(IpKey).toString();
    const QString mask = stored.value(MaskKey).toString();
    const QString gateway = stored.value(GatewayKey).toString();
    addRow(QStringLiteral("MAC："), MacKey,
           LanguageUtilities::getTranslation(QStringLiteral("MACPlaceholderText"),
                                             QStringLiteral("请输入MAC，注意A-F为大写")),
           macValidator, QStringLiteral("CheckMACAction"), isWellFormedMac(mac),
           &ZRDeviceAddress::macChanged);
    addRow(QStringLiteral("IP："), IpKey,
           LanguageUtilities::getTranslation(QStringLiteral("IPPlaceholderText"),
                                             QStringLiteral("请输入IP")),
           ipValidator, QStringLiteral("CheckIPAction"), isWellFormedIPv4(ip),
           &ZRDeviceAddress::ipChanged);
    addRow(LanguageUtilities::getTranslation(QStringLiteral("Mask_"), QStringLiteral("掩码：")),
           MaskKey,
           LanguageUtilities::getTranslation(QStringLiteral("MaskPlaceholderText"),
                                             QStringLiteral("请输入掩码")),
           ipValidator, QStringLiteral("CheckMaskAction"), isWellFormedIPv4(mask),
           &ZRDeviceAddress::maskChanged);
    addRow(LanguageUtilities::getTranslation(QStringLiteral("Gateway_"), QStringLiteral("网关：")),
           GatewayKey,
           LanguageUtilities::getTranslation(QStringLiteral("GatewayPlaceholderText"),
                                             QStringLiteral("请输入网关")),
           ipValidator, QStringLiteral("CheckGatewayAction"), isWellFormedIPv4(gateway),
           &ZRDeviceAddress::gatewayChanged);
    column->addStretch();

    setStyleSheet(QStringLiteral(
        "ZRDeviceAddress, QLabel, QLineEdit { background-color: rgb(48, 48, 48); color: white; }"
        "QLabel { border: none; }"
        "QLineEdit { border: 1px solid rgb(122, 122, 122); }"));
}

ZRDeviceAddress::~ZRDeviceAddress() = default;

QString ZRDeviceAddress::addressFilePath()
{
    return Utilities::getCorvalinthConfigPath() + QStringLiteral("/CorvalinthDeviceAddress.json");
}

QJsonDocument ZRDeviceAddress::getDeviceAddress()
{
    // Every failure ends in a null document, whose object() has no members, so callers need no
    // check of their own.
    QJsonObject root;
    if (JsonObjectFile::read(addressFilePath(), FileWhat, root) != JsonObjectFile::Status::Ok)
        return {};
    return QJsonDocument(root);
}

QJsonDocument ZRDeviceAddress::getSendableDeviceAddress()
{
    const QJsonDocument document = getDeviceAddress();
    const QJsonObject object = document.object();
    // Goes through the members present, not the four known keys: an absent one does not block
    // sending, but any key other than "MAC" must hold an IPv4 address. A cleared gateway is stored
    // as "" and fails, and so does a value that is no string, because toString() then gives an
    // empty text.
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString text = it.value().toString();
        const bool wellFormed = it.key() == MacKey ? isWellFormedMac(text) : isWellFormedIPv4(text);
        if (!wellFormed) {
            qWarning().noquote() << "The network address is not sent to the pad: its" << it.key()
                                 << "is not well formed";
            return {};
        }
    }
    return document;
}

bool ZRDeviceAddress::saveDeviceAddress(QJsonObject &object)
{
    // The object becomes the whole content of the file, so a caller changing one member must read
    // the others first, as storeEdit does.
    return JsonObjectFile::writeBytes(addressFilePath(),
                                      QJsonDocument(object).toJson(QJsonDocument::Compact));
}

bool ZRDeviceAddress::saveDeviceAddress(QJsonDocument &document)
{
    return JsonObjectFile::writeBytes(addressFilePath(), document.toJson(QJsonDocument::Compact));
}

QString ZRDeviceAddress::getMAC()
{
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &entry : interfaces) {
        if (entry.isValid())
            return entry.hardwareAddress();
    }
    return {};
}

QString ZRDeviceAddress::getIP()
{
    // The addresses come in the system's order, so with several adapters the first match wins.
    const QList<QHostAddress> addresses = QNetworkInterface::allAddresses();
    for (const QHostAddress &address : addresses) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol &&
            address != QHostAddress(QHostAddress::AnyIPv4) && !address.isLoopback())
            return address.toString();
    }
    return QStringLiteral("127.0.0.1");
}

bool ZRDeviceAddress::isWellFormedMac(const QString &text)
{
    // Anchoring makes the pattern cover the whole text; otherwise an address inside a longer
    // string would pass. The static objects are built once, as this runs on every keystroke.
    static const QRegularExpression colon(QRegularExpression::anchoredPattern(MacColon));
    static const QRegularExpression hyphen(QRegularExpression::anchoredPattern(MacHyphen));
    return colon.match(text).hasMatch() || hyphen.match(text).hasMatch();
}

bool ZRDeviceAddress::isWellFormedIPv4(const QString &text)
{
    static const QRegularExpression address(QRegularExpression::anchoredPattern(IPv4));
    return address.match(text).hasMatch();
}

void ZRDeviceAddress::macChanged(const QString &macString)
{
    // Called directly instead of by a line edit's signal, this slot still stores the text but
    // changes no icon.
    storeEdit(MacKey, macString, QStringLiteral("CheckMACAction"), isWellFormedMac(macString));
}

void ZRDeviceAddress::ipChanged(const QString &ipString)
{
    storeEdit(IpKey, ipString, QStringLiteral("CheckIPAction"), isWellFormedIPv4(ipString));
}

void ZRDeviceAddress::maskChanged(const QString &maskString)
{
    storeEdit(MaskKey, maskString, QStringLiteral("CheckMaskAction"), isWellFormedIPv4(maskString));
}

void ZRDeviceAddress::gatewayChanged(const QString &gatewayString)
{
    storeEdit(GatewayKey, gatewayString, QStringLiteral("CheckGatewayAction"),
              isWellFormedIPv4(gatewayString));
}

void ZRDeviceAddress::storeEdit(const QString &key, const QString &text, const QString &actionName,
                                bool wellFormed)
{
    // A damaged file is set aside, not replaced by an object of one member.
    QJsonObject object;
    // Reads the object afresh so that the other three members survive. If that fails, the
    // keystroke is not stored, yet the icon below still follows the text.
    if (JsonObjectFile::readForUpdate(addressFilePath(), FileWhat, object)) {
        object.insert(key, text);
        std::ignore = saveDeviceAddress(object);
    }
    // sender() is valid here because the slot calls this function while the signal is still being
    // delivered.
    if (auto *edit = qobject_cast<QLineEdit *>(sender())) {
        for (QAction *action : edit->actions()) {
            if (action->objectName() == actionName)
                action->setIcon(QIcon(checkIcon(wellFormed)));
        }
    }
}
