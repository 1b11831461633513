// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// Timer intervals, sizes and bounds of the console, in one place; units in the names.

namespace console {

constexpr int kPortScanIntervalMs = 500;
// A typed time (an option's TIME, a script's wait or within) is at most an hour.
constexpr int kMaxTimeMs = 3600 * 1000;
constexpr int kReopenIntervalMs = 100;
constexpr int kNodeListWindowMs = 4000;
// mesh-cli measure redraws its progress line on a terminal this often.
constexpr int kMeasureProgressIntervalMs = 250;
// mesh-cli measure without --count and --interval: requests per node, and the time between two
// requests to a node. --count asks for at most kMaxMeasureCount.
constexpr int kDefaultMeasureCount = 100;
constexpr int kDefaultMeasureIntervalMs = 200;
constexpr int kMaxMeasureCount = 10000000;
// The window's measurement asks for 1 to kMeasureViewMaxCount requests per node, each
// kMeasureViewMaxIntervalMs apart at the most and given up after kMeasureViewMinTimeoutMs to
// kMeasureViewMaxTimeoutMs unanswered.
constexpr int kMeasureViewMaxCount = 100000;
constexpr int kMeasureViewMaxIntervalMs = 60000;
constexpr int kMeasureViewMinTimeoutMs = 10;
constexpr int kMeasureViewMaxTimeoutMs = 60000;
// The longest mesh-cli measure --plot waits for mesh-plot to draw.
constexpr int kPlotDrawMaxMs = 60000;
// mesh-cli probe: after an answer is complete, the quiet that ends its exchange; what firmware
// sends after its answer belongs to the record too.
constexpr int kProbeQuietMs = 300;
// The lines of history mesh-cli shell keeps between sessions.
constexpr int kShellHistoryLines = 1000;
// How long a scan may take to report: the scan start note tells the user to wait 15 s.
constexpr int kScanWindowMs = 15000;
// Pieces of an awaited answer less than this apart are joined (a USB adapter's latency timer cuts
// an answer; 16 ms is a common setting).
constexpr int kJoinQuietMs = 50;
// How long an answer is waited for before it counts as missing: the transmit power, a key and a
// brightness read in the window, before the view says no answer came; in mesh-cli every command
// without --timeout (or within), an expect for its value, and probe's exchanges.
constexpr int kReadAnswerMs = 3000;
// How long a mesh-cli command for which the module defines no answer (a set) waits after its write
// for an acknowledgement that some firmware sends, before it counts as sent (--settle).
constexpr int kDefaultSettleMs = 500;
// How long the window takes an acknowledgement as the answer of a set it wrote (the module's manual
// defines none; firmware that sends one does so at once).
constexpr int kSetAcknowledgementMs = 3000;
// Longest wait for Qt's write buffer to reach the device before the console closes the port itself.
constexpr int kDrainBeforeCloseMs = 100;
// Longest wait for a network port's connection (tcp://, rfc2217://): a lab machine on the LAN
// answers within milliseconds, one that is down never does.
constexpr int kNetworkConnectMs = 3000;
// The least pause between two frames the console writes one after the other by itself (the
// requests of a measurement to several nodes, an action on several selected nodes). The module's
// frames carry no length and no end mark: a module that takes the line falling quiet as a frame's
// end would read two frames written back to back as one.
constexpr int kFrameGapMs = 20;
// The timed send writes at most this often, whatever the box and the frame gap say (100 frames a
// second): an interval of 0 once wrote 1 500 frames a second, which the module worked through for
// over a minute after the timed send was stopped.
constexpr int kTimedSendMinIntervalMs = 10;
// The longest pause between frames that a setting or --frame-gap may ask for.
constexpr int kMaxFrameGapMs = 1000;
// Of what arrives while a step of mesh-cli runs, its report and an expect keep the newest items:
// at most kStepReceivedMaxItems of them, holding at most kStepReceivedMaxBytes received bytes (of
// one item longer than that, its last kStepReceivedMaxBytes bytes). What came before them is
// counted, not kept: a 640 MB flood during one command grew mesh-cli to 1.33 GB.
constexpr int kStepReceivedMaxItems = 256;
constexpr int kStepReceivedMaxBytes = 64 * 1024;
// A failure that mesh-cli says on one line of standard error (a command's reason and what arrived)
// is at most this many characters; what it leaves out it counts. The one of that flood was 145 MB.
constexpr int kFailureLineMaxChars = 4096;
// Commands whose answer may still come, at most (a set to each of thousands of nodes, none of
// them acknowledged, would otherwise all stay open until the next answer).
constexpr int kMaxOpenExchanges = 256;
// A lost network connection is tried again after kReconnectFirstDelayMs, each try that fails
// doubling the wait up to kReconnectMaxDelayMs; a connection that held kReconnectStableMs starts
// the doubling afresh. A lab machine that refuses (ser2net's port busy) is not asked twice a
// second.
constexpr int kReconnectFirstDelayMs = 500;
constexpr int kReconnectMaxDelayMs = 10000;
constexpr int kReconnectStableMs = 10000;
// ser2net refuses a connection by sending one sentence and closing at once, a round trip after
// the connect. A connection's first bytes that may be such a sentence are held at most
// kRefusalCloseMs for the close, and only when they come within kRefusalWatchMs of the connect;
// a connection counts as accepted once twice its connect time has passed without them, at least
// kRefusalSettleMs. A sentence longer than kRefusalMaxBytes is the module's.
constexpr int kRefusalWatchMs = 1000;
constexpr int kRefusalCloseMs = 250;
constexpr int kRefusalSettleMs = 50;
constexpr int kRefusalMaxBytes = 160;
// A piece of a module profile's recorded answer comes at most this long after its frame (at_ms):
// a module's slowest answer, a scan's result, comes within kScanWindowMs. A far longer time is a
// broken profile: 3e9 ms overflowed the simulator's timer, which then never answered again.
constexpr int kMaxProfilePieceMs = 60000;
// A telnet subnegotiation (the bytes between IAC SB and IAC SE) is kept up to
// kTelnetMaxSubnegotiationBytes: the COM-port option's longest, SIGNATURE, is cut there, and its
// answers the client reads are 6 bytes at most. A longer one is dropped; the
// kTelnetMaxDroppedSubnegotiations-th dropped one closes the connection as broken, and so does one
// that runs on for kTelnetMaxSkippedSubnegotiationBytes after the cut without its end (the line's
// bytes would vanish into it unseen; at 115 200 bit/s that is 90 ms of the line).
constexpr int kTelnetMaxSubnegotiationBytes = 64;
constexpr int kTelnetMaxDroppedSubnegotiations = 3;
constexpr int kTelnetMaxSkippedSubnegotiationBytes = 1024;
// Bytes of a network port waiting for the far end to take them (telnet answers owed, the line's
// bytes written): a write that finds more than this still waiting closes the connection as
// broken, and so do telnet answers owed past it. A far end that sends and never reads would
// otherwise grow the process without bound; the module's frames are a few bytes each, and a
// 64 KB send at 115 200 bit/s is 6 s of the line.
constexpr int kNetworkMaxWaitingBytes = 64 * 1024;
// A network port reads at most this many bytes at a time, and reads no more while its reader has
// this many still to take: the far end then waits, by TCP's own flow control. The system's
// receive buffer grows to tens of MB on a fast link, and read whole it made chunks that size,
// which cost mesh-cli hundreds of MB and the window more than a GB to take apart and show. A
// 64 KB chunk in hex still fits one line of the receive view whole.
constexpr int kNetworkReadBytes = 64 * 1024;
// The line speed in bit/s unless --baud or a setting names another, and the highest one accepted.
constexpr int kDefaultBaudRate = 115200;
constexpr int kMaxBaudRate = 4000000;
// The network ports the settings file remembers, the most recently used first: the port list
// holds them all and is taken at every port scan.
constexpr int kRememberedNetworkPorts = 20;
// A script's check lists at most this many errors and counts the rest: a file that is no script
// (a log, a binary given by mistake) would list one per line, half a million for a megabyte.
constexpr int kMaxScriptErrors = 100;
constexpr int kCounterLimit = 500000;
constexpr int kNodeTableRows = 99;
// The receive view keeps the newest part of the log: at most this many lines and characters
// (a few kilobyte chunks without line ends would otherwise grow it without bound).
constexpr int kReceiveViewMaxLines = 100000;
constexpr int kReceiveViewMaxChars = 8 * 1024 * 1024;
// One line keeps at most its newest characters: a longer line costs seconds to lay out. A 64 KB
// chunk in hex with its time stamp still fits whole.
constexpr int kReceiveViewMaxLineChars = 256 * 1024;
// The last line, which chunks without line ends keep extending, is laid out again at every paint:
// it keeps at most this many of its newest characters.
constexpr int kReceiveViewMaxOpenLineChars = 32 * 1024;
// Reads closer together than kReceivePaceGapMs, kReceivePaceQuickReads of them in a row, with no
// answer awaited: the port is then read every kReceivePaceMs instead of at every chunk (a USB
// adapter's latency timer, commonly 16 ms, spaces its chunks at least as far apart).
constexpr int kReceivePaceGapMs = 5;
constexpr int kReceivePaceQuickReads = 8;
constexpr int kReceivePaceMs = 20;
// Receive lines are painted at most once in this period; everything else is shown at once.
constexpr int kReceiveViewPaintMs = 100;
// The same while more lines arrive per paint than the view shows (they scroll past unread).
constexpr int kReceiveViewFloodPaintMs = 250;
// The network view's rows are repainted at most once in this period: node statuses change the
// model at once and are shown in batches (a repaint per status cost a core at 300 a second).
constexpr int kNetworkViewPaintMs = 100;
// The session record keeps the newest events, as many as the view keeps lines, and at most this
// many bytes of chunks and notes (flat out in kilobyte chunks, 100 000 events would be 500 MB).
constexpr int kSessionRecordMaxEvents = 100000;
constexpr int kSessionRecordMaxBytes = 16 * 1024 * 1024;
// A saved log is formatted and written this many bytes at a time.
constexpr int kSessionSaveBlockBytes = 1024 * 1024;
// The plots' legends and delivery bars list at most this many nodes, those with the lowest delivery
// (the ones worth a look), and say how many more there are: a legend entry and a bar per node of
// 65 536 took minutes to lay out and could not be read. The latency panels draw every node.
constexpr int kPlotListedNodes = 64;
// mesh-plot's input: a line longer than this is refused, not read on without end (a request's
// line is some 60 bytes; the summary of 65 536 nodes some 8 MB).
constexpr int kPlotMaxLineBytes = 16 * 1024 * 1024;
// mesh-cli serve's requests: a line longer than this is answered as an invalid request and not
// kept (a request is some 60 bytes; a key set's some 120).
constexpr int kServeRequestMaxBytes = 1024 * 1024;
// The latest time a request of a measurement run may be sent at, in ms: the largest count of
// milliseconds a double holds exactly (2^53, some 285 000 years), far beyond any run.
constexpr double kPlotMaxSentMs = 9007199254740992.0;
constexpr int kNodeTableColumnWidth = 60;
constexpr int kCounterLabelWidth = 100;
constexpr int kCounterLabelHeight = 20;

} // namespace console
