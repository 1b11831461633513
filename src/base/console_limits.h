#pragma once

// Timer intervals, sizes and bounds of the console, in one place; units in the names.

namespace console {

constexpr int kPortScanIntervalMs = 500;
constexpr int kReopenIntervalMs = 100;
constexpr int kNodeListWindowMs = 4000;
// How long a scan may take to report: the scan start note tells the user to wait 15 s.
constexpr int kScanWindowMs = 15000;
// Pieces of an awaited answer less than this apart are joined (a USB adapter's latency timer cuts
// an answer; 16 ms is a common setting).
constexpr int kJoinQuietMs = 50;
// How long the transmit power, a key and a brightness read wait before the view says no answer
// came.
constexpr int kReadAnswerMs = 3000;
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
// The longest pause between frames that a setting or --frame-gap may ask for.
constexpr int kMaxFrameGapMs = 1000;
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
constexpr int kNodeTableColumnWidth = 60;
constexpr int kCounterLabelWidth = 100;
constexpr int kCounterLabelHeight = 20;

} // namespace console
