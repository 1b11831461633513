// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

#include "protocol/capture_file.h"
#include "session/session_record.h"

#include <QString>

namespace session {

// The frames and unknown runs of a sent or received event, each as one capture record (see
// protocol/capture_file.h); a note has none.
void append_event_records(QByteArray &out, const SessionEvent &event, protocol::KeyVisibility keys);

// Sent bytes go to the module, received ones come from it.
protocol::Direction event_capture_direction(const SessionEvent &event);

// Writes every sent and received event of the record to path as a pcapng capture, replacing the
// file only once all is written. On failure returns false and the reason in error.
bool save_session_capture(const SessionRecord &record, const QString &path,
                          protocol::KeyVisibility keys, QString *error);

// Whether a file of that name is a capture rather than a text log: its suffix is .pcapng.
bool is_capture_path(const QString &path);

} // namespace session
