#pragma once

#include <QString>

// Why the store installed or removed nothing. The page is told with the
// request's cancel frame (refused before the user was asked) or with
// "installFailed", as the payload's "reason": the stable name code() gives;
// it shows the text() it received with its other words (ZRStore::pageTexts).
// The log keeps the details.
namespace StoreFailure {

enum class Reason {
    BadAddress,         // the address names no plain file
    NotHttps,           // neither https nor http on this computer (also after a redirect)
    NoChecksum,         // the catalogue gives no SHA-256
    NoSize,             // the catalogue gives no size
    TooLarge,           // the catalogue declares more than the store takes
    NoSignature,        // unsigned, in a build with a store key
    QuestionOpen,       // another question to the user is open
    TooSoon,            // asked again too soon after the last question
    Stalled,            // no data moved for a while
    LargerThanDeclared, // the server sends or announces more than declared
    DownloadFailed,     // the connection or the server failed
    Cancelled,          // the page cancelled the download
    Checksum,           // the file does not match its SHA-256
    Signature,          // the file's signature does not check
    BadArchive,         // the archive holds no usable item
    NotWritten,         // a file or folder could not be written
};

// Every reason, in declaration order.
inline constexpr Reason AllReasons[] = {
    Reason::BadAddress, Reason::NotHttps,           Reason::NoChecksum,     Reason::NoSize,
    Reason::TooLarge,   Reason::NoSignature,        Reason::QuestionOpen,   Reason::TooSoon,
    Reason::Stalled,    Reason::LargerThanDeclared, Reason::DownloadFailed, Reason::Cancelled,
    Reason::Checksum,   Reason::Signature,          Reason::BadArchive,     Reason::NotWritten,
};

// The name the page receives ("notHttps").
QString code(Reason reason);
// The reason in the user's language, a fragment that follows "could not be
// installed:".
QString text(Reason reason);

} // namespace StoreFailure
