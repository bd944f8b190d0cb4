/*
 * Turns a failure reason into two strings: code() gives a fixed identifier for programs, text() a
 * translated fragment for people. Both are plain switches over the same enumeration and keep no
 * state. A new reason needs a case in each of them, besides its entry in AllReasons.
 */
#include "storefailure.h"

#include "language/languageutilities.h"

namespace StoreFailure {

// Each name is the enumerator with a small first letter, as LargerThanDeclared gives
// "largerThanDeclared". The page matches on these names, so renaming one changes what it receives,
// whatever the language.
QString code(Reason reason)
{
    // There is no default case, so a compiler that checks switches over enumerations can point out
    // a reason that was forgotten.
    switch (reason) {
    case Reason::BadAddress:
        return QStringLiteral("badAddress");
    case Reason::NotHttps:
        return QStringLiteral("notHttps");
    case Reason::NoChecksum:
        return QStringLiteral("noChecksum");
    case Reason::NoSize:
        return QStringLiteral("noSize");
    case Reason::TooLarge:
        return QStringLiteral("tooLarge");
    case Reason::NoSignature:
        return QStringLiteral("noSignature");
    case Reason::QuestionOpen:
        return QStringLiteral("questionOpen");
    case Reason::TooSoon:
        return QStringLiteral("tooSoon");
    case Reason::Stalled:
        return QStringLiteral("stalled");
    case Reason::LargerThanDeclared:
        return QStringLiteral("largerThanDeclared");
    case Reason::DownloadFailed:
        return QStringLiteral("downloadFailed");
    case Reason::Cancelled:
        return QStringLiteral("cancelled");
    case Reason::Checksum:
        return QStringLiteral("checksum");
    case Reason::Signature:
        return QStringLiteral("signature");
    case Reason::BadArchive:
        return QStringLiteral("badArchive");
    case Reason::NotWritten:
        return QStringLiteral("notWritten");
    }
    // Reached only with a value outside the enumeration, such as a cast integer; the caller then
    // gets a null string.
    return QString();
}

// The translation key is "StoreReason" followed by the enumerator's name, as in
// "StoreReasonTooSoon", and is passed together with a Chinese wording. The fragments have no
// closing punctuation because other words stand around them. Nothing is cached here: each call
// asks for the translation again.
QString text(Reason reason)
{
    switch (reason) {
    case Reason::BadAddress:
        return LanguageUtilities::getTranslation(QStringLiteral("StoreReasonBadAddress"),
                                                 QStringLiteral("地址没有指向一个文件"));
    case Reason::NotHttps:
        return LanguageUtilities::getTranslation(QStringLiteral("StoreReasonNotHttps"),
                                                 QStringLiteral("地址不是 https"));
    // Here the catalogue gave no checksum to compare with; a file that fails the comparison is
    // Reason::Checksum. Both wordings name SHA-256, so a change of digest touches both.
    case Reason::NoChecksum:
        return LanguageUtilities::getTranslation(QStringLiteral("StoreReasonNoChecksum"),
                                                 QStringLiteral("目录没有给出 SHA-256"));
    case Reason::NoSize:
        return LanguageUtilities::getTranslation(QStringLiteral("StoreReasonNoSize"),
                                                 QStringLiteral("目录没有给出大小"));
    // The limit is spelled out in the wording, so if the size the store accepts changes, this text
    // and its translations have to change too.
    case Reason::TooLarge:
        return LanguageUtilities::getTranslation(QStringLiteral("StoreReasonTooLarge"),
                                                 QStringLiteral("大于 1 GiB"));
    // A signature that is absent, as opposed to Reason::Signature, where one is present but does
    // not match the file.
    case Reason::NoSignature:
        return LanguageUtilities::getTranslation(QStringLiteral("StoreReasonNoSignature"),
                                                 QStringLiteral("没有签名"));
    case Reason::QuestionOpen:
        return LanguageUtilities::getTranslation(QStringLiteral("StoreReasonQuestionOpen"),
                                                 QStringLiteral("另一个询问尚未回答"));
    case Reason::TooSoon:
        return LanguageUtilities::getTranslation(QStringLiteral("StoreReasonTooSoon"),
                                                 QStringLiteral("距上一个询问太近"));
    case Reason::Stalled:
        return LanguageUtilities::getTranslation(QStringLiteral("StoreReasonStalled"),
                                                 QStringLiteral("下载停滞"));
    // Concerns what the server sends compared with the catalogue's figure, whereas TooLarge is
    // about that figure itself.
    case Reason::LargerThanDeclared:
        return LanguageUtilities::getTranslation(QStringLiteral("StoreReasonLargerThanDeclared"),
                                                 QStringLiteral("文件比目录所写的大"));
    case Reason::DownloadFailed:
        return LanguageUtilities::getTranslation(QStringLiteral("StoreReasonDownloadFailed"),
                                                 QStringLiteral("下载失败"));
    // Kept apart from DownloadFailed so that a deliberate stop is not shown as an error of the
    // connection.
    case Reason::Cancelled:
        return LanguageUtilities::getTranslation(QStringLiteral("StoreReasonCancelled"),
                                                 QStringLiteral("下载已取消"));
    case Reason::Checksum:
        return LanguageUtilities::getTranslation(QStringLiteral("StoreReasonChecksum"),
                                                 QStringLiteral("文件与其 SHA-256 不符"));
    case Reason::Signature:
        return LanguageUtilities::getTranslation(QStringLiteral("StoreReasonSignature"),
                                                 QStringLiteral("文件的签名不正确"));
    case Reason::BadArchive:
        return LanguageUtilities::getTranslation(QStringLiteral("StoreReasonBadArchive"),
                                                 QStringLiteral("压缩包中没有可用的项目"));
    case Reason::NotWritten:
        return LanguageUtilities::getTranslation(QStringLiteral("StoreReasonNotWritten"),
                                                 QStringLiteral("无法写入磁盘"));
    }
    // As in code(), a value outside the enumeration gives a null string, and no translation is
    // looked up.
    return QString();
}

} // namespace StoreFailure
