#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// AES (128-, 192- and 256-bit keys) in the ECB, CBC, CFB (whole 16-byte
// segments) and OFB modes, with three padding schemes. Keys of the wrong
// length, unknown modes and IVs that are not 16 bytes (outside ECB) give an
// empty result; nothing is read or written beyond the given bytes.
class QAESEncryption : public QObject
{
    Q_OBJECT

public:
    enum Aes { AES_128 = 0, AES_192 = 1, AES_256 = 2 };
    enum Mode { ECB = 0, CBC = 1, CFB = 2, OFB = 3 };
    // ZERO: zero bytes up to the block size (none when already a multiple);
    // PKCS7: n bytes of value n, a whole block when already a multiple;
    // ISO: 0x80 and zero bytes (none when already a multiple).
    enum Padding { ZERO = 0, PKCS7 = 1, ISO = 2 };

    QAESEncryption(Aes level, Mode mode, Padding padding = ISO);

    static QByteArray Crypt(Aes level, Mode mode, const QByteArray &rawText, const QByteArray &key,
                            const QByteArray &iv = QByteArray(), Padding padding = ISO);
    static QByteArray Decrypt(Aes level, Mode mode, const QByteArray &rawText,
                              const QByteArray &key, const QByteArray &iv = QByteArray(),
                              Padding padding = ISO);
    static QByteArray ExpandKey(Aes level, Mode mode, const QByteArray &key);
    static QByteArray RemovePadding(const QByteArray &rawText, Padding padding = ISO);

    // The enciphered bytes, padding included.
    QByteArray encode(const QByteArray &rawText, const QByteArray &key,
                      const QByteArray &iv = QByteArray());
    // The deciphered bytes, padding still in place.
    QByteArray decode(const QByteArray &rawText, const QByteArray &key,
                      const QByteArray &iv = QByteArray());
    QByteArray removePadding(const QByteArray &rawText);
    QByteArray expandKey(const QByteArray &key);

    // Lower-case hexadecimal text without separators.
    static QString printArray(const unsigned char *arr, int size);

private:
    static constexpr int BlockSize = 16;
    static constexpr int Nb = 4;

    QByteArray getPadding(int currSize, int alignment) const;
    bool validInput(const QByteArray &key, const QByteArray &iv) const;

    void addRoundKey(int round, const QByteArray &expKey);
    void subBytes();
    void shiftRows();
    void mixColumns();
    void invSubBytes();
    void invShiftRows();
    void invMixColumns();
    static QByteArray byteXor(const QByteArray &a, const QByteArray &b);
    QByteArray cipher(const QByteArray &expKey, const QByteArray &in);
    QByteArray invCipher(const QByteArray &expKey, const QByteArray &in);
    // Runs the mode over text block by block in either direction; the caller
    // has checked key, IV and text length.
    QByteArray runBlocks(const QByteArray &text, const QByteArray &key, const QByteArray &iv,
                         bool decrypting);

    int m_nk = 0;     // key length in 32-bit words
    int m_keyLen = 0; // key length in bytes
    int m_nr = 0;     // rounds
    int m_mode = ECB;
    int m_padding = ISO;
    quint8 m_state[BlockSize] = {};
};
