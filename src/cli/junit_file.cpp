// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "cli/junit_file.h"

#include <QDir>
#include <QFileInfo>

namespace cli {

namespace {

// Collects test cases in a temporary file while the run goes on and joins head, cases and tail
// into one document when it ends. open comes first, add follows once per case, and finish or
// discard ends the sequence. The head needs the totals that add counts, so it is written at the
// end although it stands first. The first failure is held in m_error and makes finish give up.
constexpr qint64 kCopyBlock = 64 * 1024;

} // namespace

JUnitFile::JUnitFile(const QString &path)
    : m_path(path)
    , m_save(path)
    , m_device(path)
    , m_cases(QDir(QDir::tempPath()).filePath(QStringLiteral("mesh-cli-junit.XXXXXX")))
{
    // A rename would put a file in place of a device, and cannot replace what a pipe leads to.
    const QFileInfo info(path);
    m_direct = info.exists() && !info.isFile() && !info.isDir();
}

// A later failure leaves the first reason in place. The constant false lets a caller fail and
// return in one expression.
bool JUnitFile::fail(const QString &reason)
{
    if (m_error.isEmpty())
        m_error = reason;
    return false;
}

bool JUnitFile::open()
{
    const bool opened =
        m_direct ? m_device.open(QIODevice::WriteOnly) : m_save.open(QIODevice::WriteOnly);
    if (!opened)
        return fail(m_direct ? m_device.errorString() : m_save.errorString());
    if (!m_cases.open())
        return fail(QStringLiteral("temporary file: %1").arg(m_cases.errorString()));
    m_case_writer.setDevice(&m_cases);
    m_case_writer.setAutoFormatting(true);
    return true;
}

void JUnitFile::add(const StepResult &result, const QString &class_name, const QString &case_name)
{
    count_result(m_counts, result);
    write_junit_case(m_case_writer, result, class_name, case_name);
    if (m_case_writer.hasError())
        fail(QStringLiteral("temporary file: %1").arg(m_cases.errorString()));
}

bool JUnitFile::finish(const JUnitRun &run)
{
    // add returns nothing, so a case that could not be stored comes to light here, before the
    // output gets a byte.
    if (!m_error.isEmpty()) {
        cancel();
        return false;
    }
    QFileDevice &out = m_direct ? static_cast<QFileDevice &>(m_device) : m_save;
    const auto write = [&](const QByteArray &bytes) {
        return out.write(bytes) == bytes.size() || fail(out.errorString());
    };
    m_case_writer.writeCharacters(QStringLiteral("\n"));
    bool written = write(junit_head(run, m_counts));
    // The cases were written through this same file, so it is flushed and put back to its start
    // before copying.
    if (written && (!m_cases.flush() || !m_cases.seek(0)))
        written = fail(QStringLiteral("temporary file: %1").arg(m_cases.errorString()));
    while (written && !m_cases.atEnd()) {
        const QByteArray block = m_cases.read(kCopyBlock);
        if (block.isEmpty())
            written = fail(QStringLiteral("temporary file: %1").arg(m_cases.errorString()));
        else
            written = write(block);
    }
    written = written && write(junit_tail());
    if (m_direct) {
        written = written && (m_device.flush() || fail(m_device.errorString()));
        m_device.close();
        return written;
    }
    if (!written) {
        cancel();
        return false;
    }
    return m_save.commit() || fail(m_save.errorString());
}

void JUnitFile::cancel()
{
    m_cases.close();
    m_device.close();
    if (m_save.isOpen()) {
        m_save.cancelWriting();
        m_save.commit(); // removes its temporary file
    }
}

void JUnitFile::discard()
{
    cancel();
    // An earlier run's report goes too, but a device, pipe or directory at the path is left alone.
    if (!m_direct && QFileInfo(m_path).isFile())
        QFile::remove(m_path);
}

} // namespace cli
