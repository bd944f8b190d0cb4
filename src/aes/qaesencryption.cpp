/*
 * Implements AES on one 16-byte state, with the block modes and paddings built around it. Encoding
 * checks key and IV, appends padding and hands the text to runBlocks; decoding takes the same path
 * but leaves the padding in place, so stripping it is a separate call. runBlocks expands the key
 * once, then sends block after block through cipher or invCipher and links them by a feedback
 * value. Both ciphers work in m_state, so one object must not be used by two threads at once,
 * though they overwrite it at the start and carry nothing over between calls.
 */
#include "aes/qaesencryption.h"

namespace {

// Substitution table of the AES standard, indexed by the byte to replace. The key expansion uses
// it as well as subBytes, so a changed entry would alter the round keys and not just the data.
const quint8 kSbox[256] = {
    0x63, 0x7c, 0x77, 0x7b, 0xf2, 0x6b, 0x6f, 0xc5, 0x30, 0x01, 0x67, 0x2b, 0xfe, 0xd7, 0xab, 0x76,
    0xca, 0x82, 0xc9, 0x7d, 0xfa, 0x59, 0x47, 0xf0, 0xad, 0xd4, 0xa2, 0xaf, 0x9c, 0xa4, 0x72, 0xc0,
    0xb7, 0xfd, 0x93, 0x26, 0x36, 0x3f, 0xf7, 0xcc, 0x34, 0xa5, 0xe5, 0xf1, 0x71, 0xd8, 0x31, 0x15,
    0x04, 0xc7, 0x23, 0xc3, 0x18, 0x96, 0x05, 0x9a, 0x07, 0x12, 0x80, 0xe2, 0xeb, 0x27, 0xb2, 0x75,
    0x09, 0x83, 0x2c, 0x1a, 0x1b, 0x6e, 0x5a, 0xa0, 0x52, 0x3b, 0xd6, 0xb3, 0x29, 0xe3, 0x2f, 0x84,
    0x53, 0xd1, 0x00, 0xed, 0x20, 0xfc, 0xb1, 0x5b, 0x6a, 0xcb, 0xbe, 0x39, 0x4a, 0x4c, 0x58, 0xcf,
    0xd0, 0xef, 0xaa, 0xfb, 0x43, 0x4d, 0x33, 0x85, 0x45, 0xf9, 0x02, 0x7f, 0x50, 0x3c, 0x9f, 0xa8,
    0x51, 0xa3, 0x40, 0x8f, 0x92, 0x9d, 0x38, 0xf5, 0xbc, 0xb6, 0xda, 0x21, 0x10, 0xff, 0xf3, 0xd2,
    0xcd, 0x0c, 0x13, 0xec, 0x5f, 0x97, 0x44, 0x17, 0xc4, 0xa7, 0x7e, 0x3d, 0x64, 0x5d, 0x19, 0x73,
    0x60, 0x81, 0x4f, 0xdc, 0x22, 0x2a, 0x90, 0x88, 0x46, 0xee, 0xb8, 0x14, 0xde, 0x5e, 0x0b, 0xdb,
    0xe0, 0x32, 0x3a, 0x0a, 0x49, 0x06, 0x24, 0x5c, 0xc2, 0xd3, 0xac, 0x62, 0x91, 0x95, 0xe4, 0x79,
    0xe7, 0xc8, 0x37, 0x6d, 0x8d, 0xd5, 0x4e, 0xa9, 0x6c, 0x56, 0xf4, 0xea, 0x65, 0x7a, 0xae, 0x08,
    0xba, 0x78, 0x25, 0x2e, 0x1c, 0xa6, 0xb4, 0xc6, 0xe8, 0xdd, 0x74, 0x1f, 0x4b, 0xbd, 0x8b, 0x8a,
    0x70, 0x3e, 0xb5, 0x66, 0x48, 0x03, 0xf6, 0x0e, 0x61, 0x35, 0x57, 0xb9, 0x86, 0xc1, 0x1d, 0x9e,
    0xe1, 0xf8, 0x98, 0x11, 0x69, 0xd9, 0x8e, 0x94, 0x9b, 0x1e, 0x87, 0xe9, 0xce, 0x55, 0x28, 0xdf,
    0x8c, 0xa1, 0x89, 0x0d, 0xbf, 0xe6, 0x42, 0x68, 0x41, 0x99, 0x2d, 0x0f, 0xb0, 0x54, 0xbb, 0x16};

// Inverse of kSbox: kSbox[0x00] is 0x63 and kRsbox[0x63] is 0x00. The tables must match entry for
// entry, or invSubBytes no longer undoes subBytes.
const quint8 kRsbox[256] = {
    0x52, 0x09, 0x6a, 0xd5, 0x30, 0x36, 0xa5, 0x38, 0xbf, 0x40, 0xa3, 0x9e, 0x81, 0xf3, 0xd7, 0xfb,
    0x7c, 0xe3, 0x39, 0x82, 0x9b, 0x2f, 0xff, 0x87, 0x34, 0x8e, 0x43, 0x44, 0xc4, 0xde, 0xe9, 0xcb,
    0x54, 0x7b, 0x94, 0x32, 0xa6, 0xc2, 0x23, 0x3d, 0xee, 0x4c, 0x95, 0x0b, 0x42, 0xfa, 0xc3, 0x4e,
    0x08, 0x2e, 0xa1, 0x66, 0x28, 0xd9, 0x24, 0xb2, 0x76, 0x5b, 0xa2, 0x49, 0x6d, 0x8b, 0xd1, 0x25,
    0x72, 0xf8, 0xf6, 0x64, 0x86, 0x68, 0x98, 0x16, 0xd4, 0xa4, 0x5c, 0xcc, 0x5d, 0x65, 0xb6, 0x92,
    0x6c, 0x70, 0x48, 0x50, 0xfd, 0xed, 0xb9, 0xda, 0x5e, 0x15, 0x46, 0x57, 0xa7, 0x8d, 0x9d, 0x84,
    0x90, 0xd8, 0xab, 0x00, 0x8c, 0xbc, 0xd3, 0x0a, 0xf7, 0xe4, 0x58, 0x05, 0xb8, 0xb3, 0x45, 0x06,
    0xd0, 0x2c, 0x1e, 0x8f, 0xca, 0x3f, 0x0f, 0x02, 0xc1, 0xaf, 0xbd, 0x03, 0x01, 0x13, 0x8a, 0x6b,
    0x3a, 0x91, 0x11, 0x41, 0x4f, 0x67, 0xdc, 0xea, 0x97, 0xf2, 0xcf, 0xce, 0xf0, 0xb4, 0xe6, 0x73,
    0x96, 0xac, 0x74, 0x22, 0xe7, 0xad, 0x35, 0x85, 0xe2, 0xf9, 0x37, 0xe8, 0x1c, 0x75, 0xdf, 0x6e,
    0x47, 0xf1, 0x1a, 0x71, 0x1d, 0x29, 0xc5, 0x89, 0x6f, 0xb7, 0x62, 0x0e, 0xaa, 0x18, 0xbe, 0x1b,
    0xfc, 0x56, 0x3e, 0x4b, 0xc6, 0xd2, 0x79, 0x20, 0x9a, 0xdb, 0xc0, 0xfe, 0x78, 0xcd, 0x5a, 0xf4,
    0x1f, 0xdd, 0xa8, 0x33, 0x88, 0x07, 0xc7, 0x31, 0xb1, 0x12, 0x10, 0x59, 0x27, 0x80, 0xec, 0x5f,
    0x60, 0x51, 0x7f, 0xa9, 0x19, 0xb5, 0x4a, 0x0d, 0x2d, 0xe5, 0x7a, 0x9f, 0x93, 0xc9, 0x9c, 0xef,
    0xa0, 0xe0, 0x3b, 0x4d, 0xae, 0x2a, 0xf5, 0xb0, 0xc8, 0xeb, 0xbb, 0x3c, 0x83, 0x53, 0x99, 0x61,
    0x17, 0x2b, 0x04, 0x7e, 0xba, 0x77, 0xd6, 0x26, 0xe1, 0x69, 0x14, 0x63, 0x55, 0x21, 0x0c, 0x7d};

// Round constants of the key expansion (index 0 unused).
const quint8 kRcon[15] = {0x8d, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40,
                          0x80, 0x1b, 0x36, 0x6c, 0xd8, 0xab, 0x4d};

// Doubles x in GF(2^8): a left shift, followed by an XOR with 0x1b when the top bit was set. For
// 0xae the shift gives 0x15c, the XOR 0x147, and the cast keeps 0x47.
inline quint8 xtime(quint8 x)
{
    return quint8((x << 1) ^ (((x >> 7) & 1) * 0x1b));
}

// Multiplication in GF(2^8).
inline quint8 multiply(quint8 x, quint8 y)
{
    quint8 result = 0;
    // Adds x times each power of two that is set in y, doubling x on the way. For y = 0x0e the
    // terms are 2x, 4x and 8x. The loop ends after the highest set bit, so y = 0 gives 0.
    while (y) {
        if (y & 1)
            result ^= x;
        x = xtime(x);
        y >>= 1;
    }
    return result;
}

} // namespace

// A level outside the enum matches no case and leaves the three sizes at 0; validInput and
// expandKey recognise that by m_keyLen and refuse to work.
QAESEncryption::QAESEncryption(Aes level, Mode mode, Padding padding)
    : m_mode(mode), m_padding(padding)
{
    switch (level) {
    case AES_128:
        m_nk = 4, m_keyLen = 16, m_nr = 10;
        break;
    case AES_192:
        m_nk = 6, m_keyLen = 24, m_nr = 12;
        break;
    case AES_256:
        m_nk = 8, m_keyLen = 32, m_nr = 14;
        break;
    }
}

QByteArray QAESEncryption::Crypt(Aes level, Mode mode, const QByteArray &rawText,
                                 const QByteArray &key, const QByteArray &iv, Padding padding)
{
    // A temporary object for each call gives it its own m_state, so static calls do not disturb
    // one another.
    return QAESEncryption(level, mode, padding).encode(rawText, key, iv);
}

QByteArray QAESEncryption::Decrypt(Aes level, Mode mode, const QByteArray &rawText,
                                   const QByteArray &key, const QByteArray &iv, Padding padding)
{
    return QAESEncryption(level, mode, padding).decode(rawText, key, iv);
}

QByteArray QAESEncryption::ExpandKey(Aes level, Mode mode, const QByteArray &key)
{
    // The mode is needed only to construct the object; the round keys depend on level and key
    // alone.
    return QAESEncryption(level, mode).expandKey(key);
}

QByteArray QAESEncryption::RemovePadding(const QByteArray &rawText, Padding padding)
{
    // back() below needs at least one byte.
    if (rawText.isEmpty())
        return rawText;
    QByteArray result = rawText;
    switch (padding) {
    case ZERO:
        // Zero padding records no length, so zero bytes that belonged to the end of the plain text
        // are dropped as well.
        while (!result.isEmpty() && result.back() == '\0')
            result.chop(1);
        break;
    case PKCS7: {
        // The last byte gives the number of bytes to drop. Read as qint8, values from 0x80 upwards
        // turn negative and fail the range check, as does a count larger than the text; the text
        // then stays as it is.
        const int count = qint8(result.back());
        if (count >= 1 && count <= result.size())
            result.chop(count);
        break;
    }
    case ISO: {
        // Steps back over the zero bytes to the marker and cuts there: 41 42 80 00 00 stops at
        // index 2 and leaves 41 42. If the byte found is not 0x80, nothing is removed.
        int marker = result.size() - 1;
        while (marker >= 0 && result.at(marker) == '\0')
            --marker;
        if (marker >= 0 && quint8(result.at(marker)) == 0x80)
            result.truncate(marker);
        break;
    }
    }
    return result;
}

QString QAESEncryption::printArray(const unsigned char *arr, int size)
{
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(arr), qMax(size, 0)).toHex());
}

QByteArray QAESEncryption::getPadding(int currSize, int alignment) const
{
    // Bytes missing to the next multiple: 20 bytes give (16 - 4) % 16 = 12. The outer modulo turns
    // the 16 that an exact multiple such as 32 would yield into 0, and each scheme then decides
    // what 0 means.
    const int size = (alignment - currSize % alignment) % alignment;
    switch (m_padding) {
    case ZERO:
        return QByteArray(size, '\0');
    case PKCS7:
        return size == 0 ? QByteArray(alignment, char(alignment)) : QByteArray(size, char(size));
    case ISO:
        // The case of size 0 is split off because the marker itself takes one byte; size - 1 would
        // otherwise be negative.
        return size == 0 ? QByteArray() : QByteArray(1, char(0x80)) + QByteArray(size - 1, '\0');
    }
    return QByteArray();
}

bool QAESEncryption::validInput(const QByteArray &key, const QByteArray &iv) const
{
    // m_mode is an int, so a value cast from outside the enum is caught here; in runBlocks it
    // would match no case.
    if (m_keyLen == 0 || key.size() != m_keyLen || m_mode < ECB || m_mode > OFB)
        return false;
    return m_mode == ECB || iv.size() == BlockSize;
}

QByteArray QAESEncryption::expandKey(const QByteArray &key)
{
    // Repeated here because this method is public and can be called without validInput; the memcpy
    // below relies on the exact key length.
    if (m_keyLen == 0 || key.size() != m_keyLen)
        return QByteArray();
    // One round key of four words for each round and one more for the start: 4 * 11 = 44 words, or
    // 176 bytes, for AES-128.
    const int words = Nb * (m_nr + 1);
    QByteArray expanded(words * 4, '\0');
    auto *w = reinterpret_cast<quint8 *>(expanded.data());
    memcpy(w, key.constData(), size_t(m_keyLen));
    // The first m_nk words are the key itself. Each later word is the word m_nk places back XORed
    // with the previous word, which is first transformed at certain positions.
    for (int i = m_nk; i < words; ++i) {
        quint8 temp[4] = {w[(i - 1) * 4], w[(i - 1) * 4 + 1], w[(i - 1) * 4 + 2],
                          w[(i - 1) * 4 + 3]};
        if (i % m_nk == 0) {
            // The word is rotated by one byte and substituted in place, so its first byte must be
            // saved before temp[0] is overwritten. The largest kRcon index is 10, reached by
            // AES-128 at word 40.
            const quint8 first = temp[0];
            temp[0] = quint8(kSbox[temp[1]] ^ kRcon[i / m_nk]);
            temp[1] = kSbox[temp[2]];
            temp[2] = kSbox[temp[3]];
            temp[3] = kSbox[first];
        } else if (m_nk > 6 && i % m_nk == 4) {
            // Only 256-bit keys get here: halfway through each group of eight words (12, 20, 28
            // and so on) there is a substitution without rotation or round constant.
            for (quint8 &byte : temp)
                byte = kSbox[byte];
        }
        for (int j = 0; j < 4; ++j)
            w[i * 4 + j] = quint8(w[(i - m_nk) * 4 + j] ^ temp[j]);
    }
    return expanded;
}

void QAESEncryption::addRoundKey(int round, const QByteArray &expKey)
{
    // Round key n starts at byte 16n of the expanded key. XOR undoes itself, so both directions
    // share this method.
    const auto *roundKey = reinterpret_cast<const quint8 *>(expKey.constData()) + round * BlockSize;
    for (int i = 0; i < BlockSize; ++i)
        m_state[i] ^= roundKey[i];
}

void QAESEncryption::subBytes()
{
    for (quint8 &byte : m_state)
        byte = kSbox[byte];
}

void QAESEncryption::invSubBytes()
{
    for (quint8 &byte : m_state)
        byte = kRsbox[byte];
}

// The state is kept in column order: byte r of column c at index 4c + r.
void QAESEncryption::shiftRows()
{
    // The rows are rotated from a copy, since writing in place would destroy bytes still to be
    // read. Row r moves left by r columns: index 1 takes copy[5], and index 13 wraps round to
    // copy[1]. Row 0 stays put.
    quint8 copy[BlockSize];
    memcpy(copy, m_state, BlockSize);
    for (int c = 0; c < 4; ++c)
        for (int r = 1; r < 4; ++r)
            m_state[c * 4 + r] = copy[((c + r) % 4) * 4 + r];
}

void QAESEncryption::invShiftRows()
{
    quint8 copy[BlockSize];
    memcpy(copy, m_state, BlockSize);
    // The same index pairs as in shiftRows with source and target swapped: index 5 takes copy[1].
    for (int c = 0; c < 4; ++c)
        for (int r = 1; r < 4; ++r)
            m_state[((c + r) % 4) * 4 + r] = copy[c * 4 + r];
}

void QAESEncryption::mixColumns()
{
    for (int c = 0; c < 4; ++c) {
        quint8 *col = m_state + c * 4;
        // All four bytes are saved first because each new byte depends on the whole old column.
        // Below, xtime(a) is 2a and xtime(a) ^ a is 3a.
        const quint8 a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
        col[0] = quint8(xtime(a0) ^ (xtime(a1) ^ a1) ^ a2 ^ a3);
        col[1] = quint8(a0 ^ xtime(a1) ^ (xtime(a2) ^ a2) ^ a3);
        col[2] = quint8(a0 ^ a1 ^ xtime(a2) ^ (xtime(a3) ^ a3));
        col[3] = quint8((xtime(a0) ^ a0) ^ a1 ^ a2 ^ xtime(a3));
    }
}

void QAESEncryption::invMixColumns()
{
    for (int c = 0; c < 4; ++c) {
        quint8 *col = m_state + c * 4;
        const quint8 a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
        // Multiplies the column by the inverse of the mixColumns matrix. Each row holds the
        // factors 0e, 0b, 0d, 09 shifted one place to the right of the row before.
        col[0] = quint8(multiply(a0, 0x0e) ^ multiply(a1, 0x0b) ^ multiply(a2, 0x0d) ^
                        multiply(a3, 0x09));
        col[1] = quint8(multiply(a0, 0x09) ^ multiply(a1, 0x0e) ^ multiply(a2, 0x0b) ^
                        multiply(a3, 0x0d));
        col[2] = quint8(multiply(a0, 0x0d) ^ multiply(a1, 0x09) ^ multiply(a2, 0x0e) ^
                        multiply(a3, 0x0b));
        col[3] = quint8(multiply(a0, 0x0b) ^ multiply(a1, 0x0d) ^ multiply(a2, 0x09) ^
                        multiply(a3, 0x0e));
    }
}

QByteArray QAESEncryption::byteXor(const QByteArray &a, const QByteArray &b)
{
    // The shorter input sets the length. This lets a last CFB or OFB block of, say, 5 bytes use
    // only the first 5 bytes of the enciphered feedback.
    const int size = qMin(a.size(), b.size());
    QByteArray result(size, '\0');
    for (int i = 0; i < size; ++i)
        result[i] = char(a.at(i) ^ b.at(i));
    return result;
}

QByteArray QAESEncryption::cipher(const QByteArray &expKey, const QByteArray &in)
{
    // Copies 16 bytes whatever the size of in, so callers must pass a whole block.
    memcpy(m_state, in.constData(), BlockSize);
    addRoundKey(0, expKey);
    for (int round = 1; round < m_nr; ++round) {
        subBytes();
        shiftRows();
        mixColumns();
        addRoundKey(round, expKey);
    }
    // The last round leaves out mixColumns; invCipher mirrors this by starting without
    // invMixColumns.
    subBytes();
    shiftRows();
    addRoundKey(m_nr, expKey);
    return QByteArray(reinterpret_cast<const char *>(m_state), BlockSize);
}

QByteArray QAESEncryption::invCipher(const QByteArray &expKey, const QByteArray &in)
{
    memcpy(m_state, in.constData(), BlockSize);
    addRoundKey(m_nr, expKey);
    // Takes the round keys in reverse order. They are the unmodified forward keys, so each must be
    // added before invMixColumns, not after it.
    for (int round = m_nr - 1; round > 0; --round) {
        invShiftRows();
        invSubBytes();
        addRoundKey(round, expKey);
        invMixColumns();
    }
    invShiftRows();
    invSubBytes();
    addRoundKey(0, expKey);
    return QByteArray(reinterpret_cast<const char *>(m_state), BlockSize);
}

QByteArray QAESEncryption::encode(const QByteArray &rawText, const QByteArray &key,
                                  const QByteArray &iv)
{
    if (!validInput(key, iv))
        return QByteArray();
    // Padding is added in all four modes, CFB and OFB included, so their output grows to whole
    // blocks too.
    return runBlocks(rawText + getPadding(rawText.size(), BlockSize), key, iv, false);
}

QByteArray QAESEncryption::decode(const QByteArray &rawText, const QByteArray &key,
                                  const QByteArray &iv)
{
    if (!validInput(key, iv))
        return QByteArray();
    // invCipher needs whole blocks. CFB and OFB only XOR the text and accept any length.
    if ((m_mode == ECB || m_mode == CBC) && rawText.size() % BlockSize != 0)
        return QByteArray();
    return runBlocks(rawText, key, iv, true);
}

// CFB and OFB use the forward cipher in both directions: only the feedback of
// CFB differs (it is always the enciphered block).
QByteArray QAESEncryption::runBlocks(const QByteArray &text, const QByteArray &key,
                                     const QByteArray &iv, bool decrypting)
{
    const QByteArray expKey = expandKey(key);
    QByteArray result;
    result.reserve(text.size());
    QByteArray feedback = iv;
    for (int i = 0; i < text.size(); i += BlockSize) {
        const QByteArray block = text.mid(i, BlockSize);
        switch (m_mode) {
        case ECB:
            result += decrypting ? invCipher(expKey, block) : cipher(expKey, block);
            break;
        case CBC:
            if (decrypting) {
                result += byteXor(invCipher(expKey, block), feedback);
                // CBC chains on the enciphered block, which is the input when decrypting and the
                // output when encrypting.
                feedback = block;
            } else {
                feedback = cipher(expKey, byteXor(block, feedback));
                result += feedback;
            }
            break;
        case CFB: {
            // A short last block makes the feedback short as well, which does no harm because the
            // loop ends there.
            const QByteArray out = byteXor(block, cipher(expKey, feedback));
            feedback = decrypting ? block : out;
            result += out;
            break;
        }
        case OFB:
            // The feedback never depends on the text, so the same steps encipher and decipher.
            feedback = cipher(expKey, feedback);
            result += byteXor(block, feedback);
            break;
        }
    }
    return result;
}

QByteArray QAESEncryption::removePadding(const QByteArray &rawText)
{
    return RemovePadding(rawText, Padding(m_padding));
}
