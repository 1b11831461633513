// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// The JUnit report of a run, written whole at the end. The run keeps no step results: each test
// case goes to a temporary file as its step ends, and at the end the document is put together
// in a new file beside the report that replaces it in one rename. Until then a report from an
// earlier run stays as it was; a report is never left empty or cut short. A path that is no
// regular file (/dev/stdout, a pipe) is written directly at the end.

#include "cli/reports.h"

#include <QFile>
#include <QSaveFile>
#include <QString>
#include <QTemporaryFile>

namespace cli {

class JUnitFile
{
public:
    explicit JUnitFile(const QString &path);

    // Makes sure the report can be written, before anything is sent; false with error().
    bool open();
    // case_name: as for write_junit_case.
    void add(const StepResult &result, const QString &class_name,
             const QString &case_name = QString());
    int tests() const { return m_counts.tests; }
    // Writes the report (run.results is not read); false with error().
    bool finish(const JUnitRun &run);
    // Nothing ran: no report is left that a CI server would read as an empty run.
    void discard();
    QString error() const { return m_error; }

private:
    bool fail(const QString &reason);
    void cancel();

    QString m_path;
    bool m_direct = false;
    QSaveFile m_save;
    QFile m_device;
    QTemporaryFile m_cases;
    QXmlStreamWriter m_case_writer;
    JUnitCounts m_counts;
    QString m_error;
};

} // namespace cli
