// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// Helpers shared by the fuzz targets: turning fuzz bytes into the console's inputs, and checks
// that stop the run with a message libFuzzer keeps beside the input that broke them.

#include <QByteArray>
#include <QString>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__);    \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

namespace fuzz {

// Text as typed or pasted into a field: usually UTF-8, sometimes raw UTF-16 units so that every
// QChar can occur, unpaired surrogates and characters above U+00FF included.
inline QString consume_text(FuzzedDataProvider &data, size_t max_bytes)
{
    const bool utf16 = data.ConsumeBool();
    const std::string raw = data.ConsumeRandomLengthString(max_bytes);
    if (!utf16)
        return QString::fromUtf8(raw.data(), int(raw.size()));
    QString text;
    text.reserve(int(raw.size() / 2));
    for (size_t i = 0; i + 1 < raw.size(); i += 2)
        text.append(QChar(ushort(quint8(raw[i]) | quint8(raw[i + 1]) << 8)));
    return text;
}

inline QByteArray consume_bytes(FuzzedDataProvider &data, size_t max_bytes)
{
    const std::string raw = data.ConsumeRandomLengthString(max_bytes);
    return QByteArray(raw.data(), int(raw.size()));
}

inline bool is_hex_digit(QChar c)
{
    const ushort u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f');
}

} // namespace fuzz
