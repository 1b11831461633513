// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// The receive view keeps the newest part of the log within its bounds, paints receive lines in
// batches, and still shows everything in the order it happened.

#include "hex.h"
#include "window_fixture.h"

#include "app/receive_view.h"
#include "base/console_limits.h"
#include "serial/hex_codec.h"
#include "serial/receive_pacer.h"
#include "serial/receive_render.h"

#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSerialPort>
#include <QTextBlock>
#include <QTime>
#include <QWheelEvent>
#include <QtTest>

// Checks that a ReceiveView bounds its log, batches its painting, keeps events in order and
// follows the newest line. Some tests put a ReceiveView on a bare QPlainTextEdit, where text goes
// from append_line to a pending batch and reaches the edit on a timer or through flush. The others
// drive a whole window over a pseudo terminal: bytes written at the device end come out as text in
// "revdata" and as a total in "receive_count_label". Painting is deferred, so a test must flush,
// wait for the painted signal or poll before it compares text. These two constants hold the
// console's own limits; tests about timing pass small bounds and intervals instead.
const ReceiveView::Bounds kBounds = {console::kReceiveViewMaxLines, console::kReceiveViewMaxChars,
                                     console::kReceiveViewMaxLineChars,
                                     console::kReceiveViewMaxOpenLineChars};
// The first interval applies to ordinary batches, the second to a view that has just been flooded;
// flooded_view_paints_less_often tells the two apart.
const ReceiveView::PaintIntervals kPaintIntervals = {console::kReceiveViewPaintMs,
                                                     console::kReceiveViewFloodPaintMs};

// Qt Test runs each private slot as a test. One ending in _data is called first and supplies the
// rows for the slot of the same name without the suffix, so the two must be renamed together.
class ReceiveViewTest : public QObject
{
    Q_OBJECT

private slots:
    void keeps_the_newest_lines();
    void bounds_text_without_line_ends_data();
    void bounds_text_without_line_ends();
    void notes_come_after_pending_lines();
    void batches_at_most_once_per_interval();
    void flooded_view_paints_less_often_data();
    void flooded_view_paints_less_often();
    void clear_drops_pending_lines();
    void window_keeps_event_order();
    void selection_is_never_replaced_data();
    void selection_is_never_replaced();
    void counter_follows_chunks_that_show_nothing_data();
    void counter_follows_chunks_that_show_nothing();
    void newest_line_stays_visible();
    void newest_line_stays_visible_through_relayout_data();
    void newest_line_stays_visible_through_relayout();
    void receiving_repaints_only_the_view_and_counter();
    void dense_stream_is_read_whole_and_in_order();
    void closing_during_a_dense_stream_loses_nothing();
};

void ReceiveViewTest::keeps_the_newest_lines()
{
    QPlainTextEdit edit;
    ReceiveView view(&edit, kBounds, kPaintIntervals, nullptr);
    const int total = console::kReceiveViewMaxLines + 500;
    for (int i = 0; i < total; ++i) {
        view.append_line(QStringLiteral("line %1\r\n").arg(i));
        // Painting only now and then makes the view cope with batches of up to 10000 lines, and
        // not just with one line at a time.
        if (i % 10000 == 0)
            view.flush();
    }
    view.flush();
    QVERIFY(edit.blockCount() <= console::kReceiveViewMaxLines);
    // The text ends in a line end, so the last block is empty and the newest line is the block
    // before it.
    const QTextBlock last = edit.document()->lastBlock().previous();
    QCOMPARE(last.text(), QStringLiteral("line %1").arg(total - 1));
    // The oldest lines went, the rest are whole and in order.
    const QString first = edit.document()->firstBlock().text();
    QVERIFY(first.startsWith(QStringLiteral("line ")));
    QVERIFY(first.mid(5).toInt() >= 500);
    QCOMPARE(edit.document()->findBlockByNumber(1).text(),
             QStringLiteral("line %1").arg(first.mid(5).toInt() + 1));
}

void ReceiveViewTest::bounds_text_without_line_ends_data()
{
    // chunkChars leaves out the line end. keptOfLastChunk is how many characters at the end of the
    // last chunk must survive; where it equals chunkChars, the chunk must be shown whole.
    QTest::addColumn<int>("chunkChars");
    QTest::addColumn<QString>("lineEnd");
    QTest::addColumn<int>("keptOfLastChunk");
    // A 64 KB chunk in hex with time stamp and line end is shown whole.
    QTest::newRow("192 K lines") << 3 * 64 * 1024 + 15 << QStringLiteral("\r\n")
                                 << 3 * 64 * 1024 + 15;
    QTest::newRow("16 K run together") << 16 * 1024 << QString() << 16 * 1024;
    QTest::newRow("64 K run together")
        << 64 * 1024 << QString() << console::kReceiveViewMaxOpenLineChars;
    // The row expects two characters fewer than the line bound, which is the length of the "\r\n"
    // that came with the line.
    QTest::newRow("1 M line") << 1024 * 1024 << QStringLiteral("\r\n")
                              << console::kReceiveViewMaxLineChars - 2;
}

void ReceiveViewTest::bounds_text_without_line_ends()
{
    QFETCH(int, chunkChars);
    QFETCH(QString, lineEnd);
    QFETCH(int, keptOfLastChunk);
    QPlainTextEdit edit;
    ReceiveView view(&edit, kBounds, kPaintIntervals, nullptr);
    // Enough chunks to exceed twice the character bound, so old text has to be dropped. The 3
    // makes up for the integer division and still gives several chunks when one alone is larger
    // than the bound.
    const int chunks = 2 * console::kReceiveViewMaxChars / chunkChars + 3;
    QString last_chunk;
    for (int i = 0; i < chunks; ++i) {
        // Neighbouring chunks use different letters and each ends in '#', so the check at the end
        // notices a lost tail or an older chunk in last place. With chunkChars 5 the first two
        // would be "aaaa#" and "bbbb#".
        last_chunk = QString(chunkChars - 1, QLatin1Char('a' + i % 26)) + QLatin1Char('#');
        view.append_line(last_chunk + lineEnd);
        // The first chunk is painted alone and later ones eight at a time, so the bounds are tried
        // on small and on large batches.
        if (i % 8 == 0)
            view.flush();
    }
    view.flush();
    QTextDocument *document = edit.document();
    QVERIFY(document->characterCount() <= console::kReceiveViewMaxChars);
    // A block's length includes its separator, hence the 1 taken off before comparing it with a
    // bound.
    for (QTextBlock block = document->firstBlock(); block.isValid(); block = block.next())
        QVERIFY(block.length() - 1 <= console::kReceiveViewMaxLineChars);
    // The last block is the line still open, to which further text would be added. It has a bound
    // of its own besides the one for all lines.
    QVERIFY(document->lastBlock().length() - 1 <= console::kReceiveViewMaxOpenLineChars);
    QString text = edit.toPlainText();
    if (!lineEnd.isEmpty())
        text.chop(1); // the view shows a line end as one line break
    QVERIFY(text.endsWith(last_chunk.right(keptOfLastChunk)));
    // Guards against trimming too much: when chunks are kept whole, more than the last one must
    // still be there.
    if (keptOfLastChunk == chunkChars)
        QVERIFY(text.size() >= 2 * chunkChars);
}

// A note goes into the edit directly while receive lines wait in the batch. insert_at_cursor
// therefore has to paint the waiting lines first, or the note would stand above lines that came
// before it.
void ReceiveViewTest::notes_come_after_pending_lines()
{
    QPlainTextEdit edit;
    ReceiveView view(&edit, {100, 10000, 1000, 1000}, {1000, 1000}, nullptr);
    QSignalSpy painted(&view, &ReceiveView::painted);
    view.append_line(QStringLiteral("first\r\n"));
    view.append_line(QStringLiteral("second\r\n"));
    QCOMPARE(edit.toPlainText(), QString()); // not painted yet
    view.insert_at_cursor(QStringLiteral("note\r\n"));
    view.append_line(QStringLiteral("third\r\n"));
    // No event loop has run since the first line, so this one signal comes from the direct calls:
    // "first" and "second" were painted for the note, and "third" still waits.
    QCOMPARE(painted.size(), 1);
    QVERIFY(painted.wait(3000));
    QCOMPARE(edit.toPlainText(), QStringLiteral("first\nsecond\nnote\nthird\n"));
}

void ReceiveViewTest::batches_at_most_once_per_interval()
{
    QPlainTextEdit edit;
    ReceiveView view(&edit, {100, 10000, 1000, 1000}, {1000, 1000}, nullptr);
    QSignalSpy painted(&view, &ReceiveView::painted);
    // After a quiet spell a line does not wait for the interval.
    view.append_line(QStringLiteral("answer\r\n"));
    // Half the interval is allowed, so a view that made the first line wait the full 1000 ms would
    // fail here.
    QVERIFY(painted.wait(500));
    QElapsedTimer since_paint;
    since_paint.start();
    QCOMPARE(edit.toPlainText(), QStringLiteral("answer\n"));
    // Lines that follow wait for the rest of the interval, then come in one batch.
    view.append_line(QStringLiteral("stream 1\r\n"));
    view.append_line(QStringLiteral("stream 2\r\n"));
    QTest::qWait(100);
    // On a slow machine the 100 ms wait may overrun into the next paint, so the text is compared
    // only while that paint cannot be due yet.
    if (since_paint.elapsed() < 900)
        QCOMPARE(edit.toPlainText(), QStringLiteral("answer\n"));
    QVERIFY(painted.wait(3000));
    QVERIFY(since_paint.elapsed() >= 900); // a coarse timer may fire a little early
    // One signal for "answer" and one for both stream lines together; a paint per line would make
    // three.
    QCOMPARE(painted.size(), 2);
    QCOMPARE(edit.toPlainText(), QStringLiteral("answer\nstream 1\nstream 2\n"));
}

void ReceiveViewTest::flooded_view_paints_less_often_data()
{
    QTest::addColumn<int>("linesInBatch");
    QTest::addColumn<bool>("flooded");
    QTest::newRow("a few lines") << 3 << false;
    QTest::newRow("more than a screenful") << 200 << true;
}

void ReceiveViewTest::flooded_view_paints_less_often()
{
    QFETCH(int, linesInBatch);
    QFETCH(bool, flooded);
    QPlainTextEdit edit;
    // The small size decides what counts as a flood: 200 lines are far more than fit in it, 3
    // lines are not.
    edit.resize(300, 120);
    ReceiveView view(&edit, {1000, 100000, 1000, 1000}, {100, 1000}, nullptr);
    QSignalSpy painted(&view, &ReceiveView::painted);
    for (int i = 0; i < linesInBatch; ++i)
        view.append_line(QStringLiteral("line %1\r\n").arg(i));
    // This paint ends the batch under test and starts the interval. How long "next" then waits
    // shows which interval was chosen: about 100 ms after 3 lines, about 1000 ms after 200.
    view.flush();
    QElapsedTimer since_paint;
    since_paint.start();
    view.append_line(QStringLiteral("next\r\n"));
    QVERIFY(painted.wait(3000));
    if (flooded)
        QVERIFY(since_paint.elapsed() >= 900);
    else
        QVERIFY(since_paint.elapsed() < 900);
    QVERIFY(edit.toPlainText().endsWith(QStringLiteral("next\n")));
}

void ReceiveViewTest::clear_drops_pending_lines()
{
    QPlainTextEdit edit;
    ReceiveView view(&edit, {100, 10000, 1000, 1000}, {20, 20}, nullptr);
    view.append_line(QStringLiteral("old\r\n"));
    view.flush();
    view.append_line(QStringLiteral("pending\r\n"));
    view.clear();
    // Three paint intervals, long enough for a timer left running by the append to fire and bring
    // "pending" back.
    QTest::qWait(60);
    QCOMPARE(edit.toPlainText(), QString());
}

void ReceiveViewTest::window_keeps_event_order()
{
    WindowOnPty f;
    QVERIFY(f.wait_until_open());
    // The spy is set up before the write so that the signal cannot be missed. The wait returns at
    // the read, which may be before the line is painted, and that is the moment the test needs.
    QSignalSpy reads(f.port, &QSerialPort::readyRead);
    QVERIFY(f.pty.write(QByteArray::fromHex("AA0102")));
    QVERIFY(reads.wait(2000));
    // The receive line may still be waiting for its batch; a hint given now must follow it.
    f.click("led1on"); // empty address
    const QStringList lines =
        f.widget<QPlainTextEdit>("revdata")->toPlainText().split(QLatin1Char('\n'));
    // Two lines, each with its line break, split into three parts, the last one empty.
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines.at(0).endsWith(QStringLiteral(u"收<-：AA 01 02 ")));
    QCOMPARE(lines.at(1), QStringLiteral(u"提示：节点地址应为4位十六进制数，例如 0003"));
    QCOMPARE(f.widget<QLabel>("receive_count_label")->text(), QStringLiteral(u"接收字节数：3"));
}

namespace {

// Where the user's selection leaves the text cursor: at the end of the log in the first two cases,
// at the start of the second line in the third.
enum class Selection { SelectAll, DragBelowTheLastLine, DragOverTheFirstLine };
// The ways text gets into the view here: the echo of a send, a hint about bad input, and the line
// shown for a device's answer.
enum class Text { Echo, Hint, PowerAnswer };

} // namespace

// QFETCH and addColumn carry these enums in a QVariant, which needs them declared as metatypes.
// The macro specialises a Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Selection)
Q_DECLARE_METATYPE(Text)

void ReceiveViewTest::selection_is_never_replaced_data()
{
    QTest::addColumn<Selection>("selection");
    QTest::addColumn<Text>("text");
    QTest::addColumn<QString>("added"); // ends the text the view gets, one line

    const QString echo = QStringLiteral(u"发->：AB \n");
    const QString hint = QStringLiteral(u"提示：节点地址应为4位十六进制数，例如 0003\n");
    const QString power = QStringLiteral(u"发射功率为：0dbm\n");
    QTest::newRow("select all, echo") << Selection::SelectAll << Text::Echo << echo;
    QTest::newRow("select all, hint") << Selection::SelectAll << Text::Hint << hint;
    QTest::newRow("select all, power answer") << Selection::SelectAll << Text::PowerAnswer << power;
    QTest::newRow("drag to the end, echo") << Selection::DragBelowTheLastLine << Text::Echo << echo;
    QTest::newRow("drag to the end, hint") << Selection::DragBelowTheLastLine << Text::Hint << hint;
    QTest::newRow("drag to the end, power answer")
        << Selection::DragBelowTheLastLine << Text::PowerAnswer << power;
    QTest::newRow("drag over the first line, hint")
        << Selection::DragOverTheFirstLine << Text::Hint << hint;
}

// Inserting text through a cursor that has a selection replaces the selected text, and with
// everything selected that would wipe the log. The test makes a real selection, adds one line and
// checks that nothing old is missing.
void ReceiveViewTest::selection_is_never_replaced()
{
    QFETCH(Selection, selection);
    QFETCH(Text, text);
    QFETCH(QString, added);

    WindowOnPty f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    QVERIFY(f.open_now());
    auto *view = f.widget<QPlainTextEdit>("revdata");
    auto *label = f.widget<QLabel>("receive_count_label");
    // Two receive lines, painted.
    for (const int lines : {1, 2}) {
        QVERIFY(f.pty.write(hex_bytes("AA 01 02")));
        QVERIFY(QTest::qWaitFor([&] { return view->blockCount() == lines + 1; }, 2000));
    }
    QCOMPARE(label->text(), QStringLiteral(u"接收字节数：6"));
    const QString before = view->toPlainText();

    // Select as a user does.
    QWidget *viewport = view->viewport();
    const auto drag = [&](const QPoint &from, const QPoint &to) {
        QTest::mousePress(viewport, Qt::LeftButton, {}, from);
        // The move names the left button as held down; without that a text edit does not extend
        // the selection.
        QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
    };
    QTextCursor line_start(view->document());
    // A point one pixel right of the cursor's centre is still nearest to the start of the line, so
    // a drag begins or ends exactly at a line start.
    const QPoint first_line = view->cursorRect(line_start).center() + QPoint(1, 0);
    line_start.setPosition(view->document()->findBlockByNumber(1).position());
    const QPoint second_line = view->cursorRect(line_start).center() + QPoint(1, 0);
    int cursor_at = before.size();
    switch (selection) {
    case Selection::SelectAll: {
        std::unique_ptr<QMenu> menu(view->createStandardContextMenu());
        auto *select_all = menu->findChild<QAction *>(QStringLiteral("select-all"));
        QVERIFY(select_all);
        select_all->trigger();
        break;
    }
    case Selection::DragBelowTheLastLine:
        // Near the bottom edge, below both lines, the nearest text position is the empty last
        // block, so the cursor lands at the end of the log.
        drag(first_line, QPoint(first_line.x(), viewport->height() - 2));
        break;
    case Selection::DragOverTheFirstLine:
        drag(first_line, second_line);
        cursor_at = line_start.position();
        break;
    }
    // Without a selection and the expected cursor position the checks below would prove nothing.
    QVERIFY(view->textCursor().hasSelection());
    QCOMPARE(view->textCursor().position(), cursor_at);

    switch (text) {
    case Text::Echo:
        f.widget<QPlainTextEdit>("send")->setPlainText(QStringLiteral("AB"));
        f.click("senddata");
        break;
    case Text::Hint:
        f.click("led1on"); // the address field is empty
        break;
    case Text::PowerAnswer:
        QVERIFY(f.pty.write(hex_bytes("AA 04 02")));
        QVERIFY(QTest::qWaitFor([&] { return view->toPlainText() != before; }, 2000));
        break;
    }

    // The log is whole, and the text stands where the cursor was.
    const QString after = view->toPlainText();
    // The old text is split at the cursor and both parts must still be there around the new line.
    // With 20 characters before, the cursor at 12 and 28 after, the first 12 and last 8 must
    // match, and the 8 from position 12 are the insertion.
    QVERIFY2(after.size() > before.size(), qPrintable(after));
    QCOMPARE(after.left(cursor_at), before.left(cursor_at));
    QCOMPARE(after.right(before.size() - cursor_at), before.mid(cursor_at));
    const QString inserted = after.mid(cursor_at, after.size() - before.size());
    // Only the end is compared, since other text may lead the line. The count of line breaks makes
    // sure that exactly one line was added.
    QVERIFY2(inserted.endsWith(added) && inserted.count(QLatin1Char('\n')) == 1,
             qPrintable(inserted));
}

void ReceiveViewTest::counter_follows_chunks_that_show_nothing_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    // In text without line ends or time stamps, zero bytes render as nothing; they still count.
    QTest::newRow("zero bytes only") << QByteArray() << QByteArray("\0\0\0", 3);
    QTest::newRow("zero bytes after a shown chunk") << QByteArray("A") << QByteArray("\0\0", 2);
}

// A chunk that adds no text gives the view nothing to paint, yet the byte counter must still move
// on.
void ReceiveViewTest::counter_follows_chunks_that_show_nothing()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);

    WindowOnPty f;
    QVERIFY(f.open_now());
    for (const char *box : {"hexrev", "line", "showtime"})
        f.widget<QCheckBox>(box)->setChecked(false);
    auto *label = f.widget<QLabel>("receive_count_label");
    const auto shows = [&](int count) {
        return QTest::qWaitFor(
            [&] { return label->text() == QStringLiteral(u"接收字节数：%1").arg(count); }, 3000);
    };
    // The first chunk is waited for until it is counted, so the zero bytes arrive as a read of
    // their own and not behind the "A" in the same chunk.
    if (!first.isEmpty()) {
        QVERIFY(f.pty.write(first));
        QVERIFY2(shows(first.size()), qPrintable(label->text()));
    }
    QSignalSpy reads(f.port, &QSerialPort::readyRead);
    QVERIFY(f.pty.write(second));
    QVERIFY(reads.wait(2000));
    // For "A" and two zero bytes the label must reach 3, while the view still holds only "A".
    QVERIFY2(shows(first.size() + second.size()), qPrintable(label->text()));
    QCOMPARE(f.widget<QPlainTextEdit>("revdata")->toPlainText(), QString::fromLatin1(first));
}

void ReceiveViewTest::newest_line_stays_visible()
{
    WindowOnPty f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    QVERIFY(f.wait_until_open());
    auto *label = f.widget<QLabel>("receive_count_label");
    // Waiting for the counter after each byte keeps the chunks apart, so that the view gets many
    // lines and not one long one.
    for (int i = 1; i <= 60; ++i) {
        QVERIFY(f.pty.write(QByteArray(1, char(i))));
        QVERIFY(QTest::qWaitFor(
            [&] { return label->text() == QStringLiteral(u"接收字节数：%1").arg(i); }, 2000));
    }
    QScrollBar *bar = f.widget<QPlainTextEdit>("revdata")->verticalScrollBar();
    // If all lines fitted, maximum and value would both be 0 and the next check would pass without
    // testing anything.
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
}

void ReceiveViewTest::newest_line_stays_visible_through_relayout_data()
{
    QTest::addColumn<int>("chunk_bytes");
    QTest::addColumn<int>("lines_per_batch");

    QTest::newRow("20 B, a batch fills the view") << 20 << 60;
    QTest::newRow("20 B, batches of 10") << 20 << 10;
    QTest::newRow("40 B, a batch fills the view") << 40 << 60;
}

// After a batch is painted, the view's rows can change without any new text: the scroll bar
// shows up and narrows the lines, a line is laid out for the first time and wraps. The view
// keeps its top line then; following the end, it must still show the newest line, and scrolled
// up by the user, it must stay.
void ReceiveViewTest::newest_line_stays_visible_through_relayout()
{
    QFETCH(int, chunk_bytes);
    QFETCH(int, lines_per_batch);

    QPlainTextEdit edit;
    // The width decides where lines wrap and the height how many rows fit, so the rows of the data
    // function depend on this size.
    edit.resize(361, 391);
    ReceiveView view(&edit, kBounds, kPaintIntervals, nullptr);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    QScrollBar *bar = edit.verticalScrollBar();
    int batch = 0;
    // Paints one batch and then lets the event loop run and repaints, so that late layout changes
    // have happened before the caller looks at the scroll bar. The fixed time keeps the text the
    // same from run to run.
    auto paint_batch = [&] {
        const serial::ReceiveLayout layout{true, true, true};
        for (int i = 0; i < lines_per_batch; ++i) {
            const QByteArray chunk(chunk_bytes, char(batch));
            view.append_line(serial::render_receive_line(chunk, layout, QTime(12, 0)));
        }
        ++batch;
        view.flush();
        QTest::qWait(20);
        edit.viewport()->repaint();
        QTest::qWait(20);
    };
    // Asks which block is at the bottom left of the viewport. It may be the newest line or the
    // empty block after it, hence the comparison by >=. A scroll bar at its maximum does not by
    // itself prove that this line is on screen.
    auto newest_line_in_sight = [&] {
        const QTextBlock newest = edit.document()->lastBlock().previous();
        const QPoint bottom_left(1, edit.viewport()->height() - 2);
        return edit.cursorForPosition(bottom_left).block().blockNumber() >= newest.blockNumber();
    };
    for (int i = 0; i < 6; ++i) {
        paint_batch();
        QCOMPARE(bar->value(), bar->maximum());
        QVERIFY(newest_line_in_sight());
    }

    // The user turns the wheel to read further up, then drags the slider back down.
    const QPoint inside(10, 10);
    // An angle of 120 is one notch of a usual wheel, so this is five notches, and a positive value
    // scrolls up.
    QWheelEvent wheel(inside, edit.viewport()->mapToGlobal(inside), QPoint(), QPoint(0, 5 * 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(edit.viewport(), &wheel);
    const int reading_at = bar->value();
    QVERIFY(reading_at < bar->maximum());
    paint_batch();
    QCOMPARE(bar->value(), reading_at);

    // setSliderPosition triggers the slider's move action as a drag does, which setValue would
    // not. From then on the view must follow the end again.
    bar->setSliderPosition(bar->maximum());
    paint_batch();
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(newest_line_in_sight());
}

// Counts paint events by object name.
class PaintCounter : public QObject
{
public:
    // Reading with value() gives 0 for a name that was never painted.
    QMap<QString, int> paints;

protected:
    // Returning false passes the event on, so the widgets paint as usual while they are counted.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints[watched->objectName()];
        return false;
    }
};

void ReceiveViewTest::receiving_repaints_only_the_view_and_counter()
{
    WindowOnPty f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    QVERIFY(f.wait_until_open());
    // Lets the paints caused by showing the window and opening the port finish before counting
    // starts.
    QTest::qWait(200);
    PaintCounter counter;
    // A filter on the application sees the events of all its widgets, so an unexpected repaint
    // anywhere in the window is caught.
    qApp->installEventFilter(&counter);
    auto *label = f.widget<QLabel>("receive_count_label");
    for (int i = 1; i <= 30; ++i) {
        QVERIFY(f.pty.write(QByteArray(20, char(i))));
        QVERIFY(QTest::qWaitFor(
            [&] { return label->text() == QStringLiteral(u"接收字节数：%1").arg(20 * i); }, 2000));
    }
    qApp->removeEventFilter(&counter);
    // Qt gives this name to the viewport inside a scroll area. The text is painted there, whereas
    // "revdata" names the edit around it, which must stay unpainted.
    QVERIFY(counter.paints.value(QStringLiteral("qt_scrollarea_viewport")) > 0);
    QVERIFY(counter.paints.value(QStringLiteral("receive_count_label")) > 0);
    // Neither the window, nor the status bar, nor anything else on the form beneath the view's
    // scroll bar and the counter is painted again.
    for (const char *name : {"MainWindow", "centralwidget", "statusBar", "revdata"})
        QVERIFY2(counter.paints.value(QLatin1String(name)) == 0, name);
}

void ReceiveViewTest::dense_stream_is_read_whole_and_in_order()
{
    WindowOnPty f;
    QVERIFY(f.wait_until_open());
    // Hex without line ends: the view holds the bytes' hex run together, whatever the reads were.
    f.widget<QCheckBox>("line")->setChecked(false);
    auto *pacer = f.window->findChild<serial::ReceivePacer *>();
    QVERIFY(pacer);
    auto *label = f.widget<QLabel>("receive_count_label");
    QByteArray sent;
    // Writes numbered chunks and tells whether the pacer was seen pacing after one of them. Each
    // is 20 bytes, for example "0027" and sixteen times 'b' for 27, so a lost or swapped chunk
    // changes the text.
    const auto stream = [&](int chunks, int first) {
        bool paced = false;
        // A chunk a millisecond, far closer together than a USB adapter delivers them.
        for (int i = first; i < first + chunks; ++i) {
            const QByteArray chunk =
                QByteArray::number(i).rightJustified(4, '0') + QByteArray(16, char('a' + i % 26));
            if (!f.pty.write(chunk))
                return false;
            sent += chunk;
            QTest::qWait(1);
            paced = paced || pacer->pacing();
        }
        return paced;
    };
    QVERIFY(stream(300, 0));
    // 300 chunks of 20 bytes make 6000. The counter and the text are polled because the last reads
    // and paints come after the final write.
    QTRY_COMPARE(label->text(), QStringLiteral(u"接收字节数：%1").arg(sent.size()));
    QTRY_COMPARE(f.widget<QPlainTextEdit>("revdata")->toPlainText(),
                 serial::bytes_to_hex_string(sent));
    // A quiet spell ends the pacing; the next chunk is read as it comes.
    QTRY_VERIFY(!pacer->pacing());

    // While an answer is awaited every chunk is read as it comes, however close together.
    f.click("get_rf_power");
    // Takes the command off the line and confirms that it was sent. The test never replies, so the
    // answer stays awaited during the stream that follows.
    QCOMPARE(f.pty.read_at_least(3, 2000), hex_bytes("AA0401"));
    // Marks where the second stream begins, at the chunk "0300". The echo line separates it from
    // the first, so only the bytes from here on are compared with the view's last line.
    const int before = sent.size();
    QVERIFY(!stream(100, 300));
    QTRY_COMPARE(label->text(), QStringLiteral(u"接收字节数：%1").arg(sent.size()));
    // After the command's echo line.
    QTRY_COMPARE(f.widget<QPlainTextEdit>("revdata")->toPlainText().section(QLatin1Char('\n'), -1),
                 serial::bytes_to_hex_string(sent.mid(before)));
}

// What the pacing holds back is taken before the port is closed (by the user, or to reopen it
// after a command or a send), not left at the device.
void ReceiveViewTest::closing_during_a_dense_stream_loses_nothing()
{
    WindowOnPty f;
    QVERIFY(f.wait_until_open());
    f.widget<QCheckBox>("line")->setChecked(false);
    f.widget<QCheckBox>("showtime")->setChecked(false);
    auto *pacer = f.window->findChild<serial::ReceivePacer *>();
    QVERIFY(pacer);
    QByteArray sent;
    // Stops at the first chunk after which the pacer holds data back; 300 chunks is the limit for
    // getting there, and the check after the loop fails if it never happens.
    for (int i = 0; i < 300 && !pacer->holding(); ++i) {
        const QByteArray chunk = QByteArray::number(i).rightJustified(20, '0');
        QVERIFY(f.pty.write(chunk));
        sent += chunk;
        QTest::qWait(1);
    }
    QVERIFY(pacer->holding());
    // The last chunk reaches the device while the pacing holds, and the close comes before the
    // tick that would read it.
    const QByteArray last(20, 'z');
    QVERIFY(f.pty.write(last));
    sent += last;
    // qSleep does not run the event loop, unlike qWait. The bytes get time to arrive at the port,
    // but no timer can read them before the click closes it.
    QTest::qSleep(5);
    f.click("openButton");
    QVERIFY(!f.window->findChild<QSerialPort *>()->isOpen());
    auto *label = f.widget<QLabel>("receive_count_label");
    // The total includes the chunk written last: if the loop ended after 40 chunks, 41 times 20
    // makes 820. The port is closed by now, so those bytes must have been read during the close.
    QTRY_COMPARE(label->text(), QStringLiteral(u"接收字节数：%1").arg(sent.size()));
    QTRY_COMPARE(f.widget<QPlainTextEdit>("revdata")->toPlainText(),
                 serial::bytes_to_hex_string(sent));
}

// Supplies main and runs the slots. The moc output is included below because a class with Q_OBJECT
// defined in a .cpp file needs it in the same translation unit.
QTEST_MAIN(ReceiveViewTest)
#include "tst_window_receive_view.moc"
