/*
 * Builds a complete WAV file in memory, samples first and then the header that needs their size,
 * and writes it in one go.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

#include <cmath>

// Writes a mono 16-bit PCM WAV file of a quiet sine tone.
inline bool writeToneWav(const QString &path, double seconds, int rate = 8000)
{
    // 0.4 s at 8000 samples per second gives 3200 samples, or 6400 bytes.
    const quint32 samples = quint32(seconds * rate);
    QByteArray pcm(int(samples * 2), Qt::Uninitialized);
    for (quint32 i = 0; i < samples; ++i) {
        const qint16 value = qint16(3000 * std::sin(2 * M_PI * 440.0 * i / rate));
        qToLittleEndian<qint16>(value, pcm.data() + i * 2);
    }
    QByteArray wav;
    const auto u32 = [&wav](quint32 v) {
        char b[4];
        qToLittleEndian<quint32>(v, b);
        wav.append(b, 4);
    };
    const auto u16 = [&wav](quint16 v) {
        char b[2];
        qToLittleEndian<quint16>(v, b);
        wav.append(b, 2);
    };
    wav += "RIFF";
    // Counts what follows this field: 36 bytes of header plus the samples, 6436 for the example
    // above.
    u32(36 + quint32(pcm.size()));
    wav += "WAVEfmt ";
    u32(16);
    u16(1); // PCM
    u16(1); // mono
    u32(quint32(rate));
    // Bytes per second, with two bytes per sample.
    u32(quint32(rate) * 2);
    u16(2);
    u16(16);
    wav += "data";
    u32(quint32(pcm.size()));
    wav += pcm;
    QFile file(path);
    // A short write counts as a failure too.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(wav) == wav.size();
}
