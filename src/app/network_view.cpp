// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "app/network_view.h"

#include "app/measure_view.h"
#include "app/network_nodes_model.h"
#include "base/console_limits.h"
#include "base/console_texts.h"
#include "base/whole_file.h"
#include "commands/fields.h"
#include "protocol/lightness.h"

#include <QAccessible>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Shows the session's nodes in a sortable table and runs commands on the selected rows. Data flows
// from NetworkNodesModel through a sorting proxy into the table. Control goes the other way, from
// a button through run_on_selection into m_queued, which run_next_queued empties one command at a
// time at the pace of the m_frame_gap timer. The model's batch_told signal ends an update with a
// layout pass, and the header reports its sort column back to the model. Exports read the model
// directly, past proxy and selection. The measure view is made on demand and fed by take_event.
constexpr int kStartWidth = 860;
constexpr int kStartHeight = 420;
constexpr int kGroupFieldWidth = 60;
constexpr int kMinimumColumnWidth = 60;
constexpr int kMinimumSliderWidth = 160;
const char kStartGroup[] = "C000";

// An empty path, as after a cancelled dialog, makes ask_and_export stop without writing.
QString default_save_path(QWidget *parent, const QString &suggested, const QString &filter)
{
    return QFileDialog::getSaveFileName(parent, NetworkView::tr("导出节点"), suggested, filter);
}

// Sorts by the model's numbers without a QVariant for each comparison: with thousands of rows a
// batch's sort makes hundreds of thousands of them.
class NodeRowsOrder : public QSortFilterProxyModel
{
public:
    NodeRowsOrder(NetworkNodesModel *model, QObject *parent)
        : QSortFilterProxyModel(parent)
        , m_model(model)
    {
        setSourceModel(model);
    }

protected:
    // The proxy passes source indexes, so the rows are the model's own. For a descending sort Qt
    // calls this with the sides swapped, which also turns the unknown values round: levels 3, 7
    // and unknown give 3, 7, unknown ascending, and unknown, 7, 3 descending.
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override
    {
        return m_model->sorts_before(left.row(), right.row(), left.column());
    }

private:
    NetworkNodesModel *m_model;
};

// Qt's item views repaint the whole viewport for a change of more than one cell, also when every
// row of it is out of sight: in a table of thousands of nodes most of a batch's changes are. This
// one repaints what is in sight of the cells changed.
class NodeRowsView : public QTableView
{
public:
    using QTableView::QTableView;

    // The layout a batch's rows ask for, now: left to the event loop, it repaints the view a
    // second time right after the batch's own repaint.
    void lay_out_now() { executeDelayedItemsLayout(); }

protected:
    // Works in viewport coordinates, where a row scrolled off the top has a negative position.
    // With a viewport 400 pixels high, changed rows at 900 to 990 leave an empty intersection and
    // no repaint, while a row at 390 to 420 repaints only its upper 10 pixels.
    void dataChanged(const QModelIndex &top_left, const QModelIndex &bottom_right,
                     const QVector<int> &roles) override
    {
        // Assistive tools hear of every change; the rows' editors are never used here.
        if (QAccessible::isActive() || !top_left.isValid() || !bottom_right.isValid()) {
            QTableView::dataChanged(top_left, bottom_right, roles);
            return;
        }
        const int top = rowViewportPosition(top_left.row());
        const int bottom = rowViewportPosition(bottom_right.row()) + rowHeight(bottom_right.row());
        const int left = columnViewportPosition(top_left.column());
        const int right =
            columnViewportPosition(bottom_right.column()) + columnWidth(bottom_right.column());
        const QRect cells =
            QRect(left, top, right - left, bottom - top).intersected(viewport()->rect());
        if (!cells.isEmpty())
            viewport()->update(cells);
    }
};

} // namespace

// The model is kept as a plain pointer and not owned, so it has to outlive this view. Qt::Window
// makes the view a window of its own although it has a parent, which still deletes it.
NetworkView::NetworkView(NetworkNodesModel *model, CommandRunner run_command,
                         FrameWriter write_frame, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_model(model)
    , m_run_command(std::move(run_command))
    , m_write_frame(std::move(write_frame))
    , m_choose_save_path(default_save_path)
    , m_save_directory(QDir::homePath())
{
    setObjectName(QStringLiteral("network_view"));
    setWindowTitle(tr("网络视图"));
    resize(kStartWidth, kStartHeight);
    m_frame_gap.setTimerType(Qt::PreciseTimer); // never early
    m_frame_gap.setSingleShot(true);
    m_frame_gap.setInterval(console::kFrameGapMs);
    connect(&m_frame_gap, &QTimer::timeout, this, &NetworkView::run_next_queued);

    m_sorted = new NodeRowsOrder(m_model, this);
    m_sorted->setSortRole(NetworkNodesModel::kSortRole);
    // A click on a header sorts; the rows then keep to that order, new and changed rows taking
    // their place with each of the model's batches (not at every frame).
    m_sorted->setDynamicSortFilter(true);

    auto *rows_view = new NodeRowsView(this);
    m_table = rows_view;
    m_table->setObjectName(QStringLiteral("node_view"));
    // The selection model comes into being here, so the selectionChanged connection has to follow;
    // another setModel would bring a new selection model without that connection.
    m_table->setModel(m_sorted);
    m_table->setSortingEnabled(true);
    m_table->sortByColumn(NetworkNodesModel::AddressColumn, Qt::AscendingOrder);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    // Every column in sight: the table shares the window's width out.
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->horizontalHeader()->setMinimumSectionSize(kMinimumColumnWidth);
    m_table->setAlternatingRowColors(true);
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &NetworkView::update_buttons);
    // batch_told comes after the batch's insert and change signals, so the layout they asked for
    // is already pending when this slot runs it.
    connect(m_model, &NetworkNodesModel::batch_told, rows_view, &NodeRowsView::lay_out_now);
    // The sortByColumn call above ran before the connection below existed, so the starting column
    // is given to the model directly.
    m_model->set_sort_column(NetworkNodesModel::AddressColumn);
    // The model chooses by this column how it tells changes: run by run under the address column,
    // as one range under another. A stale column here would give the proxy the wrong kind of
    // batch.
    connect(m_table->horizontalHeader(), &QHeaderView::sortIndicatorChanged, m_model,
            [this](int column, Qt::SortOrder) { m_model->set_sort_column(column); });

    m_hint = new QLabel(this);
    m_hint->setObjectName(QStringLiteral("network_view_hint"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_table, 1);
    layout->addWidget(make_actions());
    layout->addWidget(m_hint);
    // Comes after make_actions, which fills m_node_buttons; with nothing selected yet, those
    // buttons start disabled.
    update_buttons();
}

QWidget *NetworkView::make_actions()
{
    // Two rows: the lamp (switch, brightness), then the groups, removal and export.
    auto *panel = new QWidget(this);
    auto *rows = new QVBoxLayout(panel);
    rows->setContentsMargins(0, 0, 0, 0);
    auto *lamp_row = new QHBoxLayout;
    auto *group_row = new QHBoxLayout;
    rows->addLayout(lamp_row);
    rows->addLayout(group_row);
    QHBoxLayout *row = lamp_row;
    // Captures row by reference, so a button lands in whichever layout row points to at the time
    // of the call. Buttons made with needs_selection also go into m_node_buttons, which
    // update_buttons switches on and off.
    const auto button = [this, panel, &row](const char *name, const QString &text,
                                            bool needs_selection) {
        auto *made = new QPushButton(text, panel);
        made->setObjectName(QLatin1String(name));
        row->addWidget(made);
        if (needs_selection)
            m_node_buttons.append(made);
        return made;
    };

    connect(button("on_button", tr("开"), true), &QPushButton::clicked, this,
            [this] { run_on_selection(commands::Command::LedOn, commands::CommandInputs()); });
    connect(button("off_button", tr("关"), true), &QPushButton::clicked, this,
            [this] { run_on_selection(commands::Command::LedOff, commands::CommandInputs()); });

    m_level = new QSlider(Qt::Horizontal, panel);
    m_level->setObjectName(QStringLiteral("level_slider"));
    m_level->setRange(0, protocol::kMaxLightnessLevel);
    m_level->setPageStep(1);
    m_level->setTickPosition(QSlider::TicksBelow);
    m_level->setMinimumWidth(kMinimumSliderWidth);
    m_level->setToolTip(QStringLiteral("Brightness level 0 to 10 that the apply button sets."));
    // Starts at the slider's own initial value, since valueChanged is emitted only once the value
    // differs from it.
    m_level_value = new QLabel(QStringLiteral("0"), panel);
    m_level_value->setObjectName(QStringLiteral("level_value"));
    connect(m_level, &QSlider::valueChanged, m_level_value,
            [this](int level) { m_level_value->setNum(level); });
    row->addWidget(m_level);
    row->addWidget(m_level_value);
    connect(button("level_button", tr("设置亮度"), true), &QPushButton::clicked, this, [this] {
        commands::CommandInputs inputs;
        inputs.node_level = m_level->value();
        run_on_selection(commands::Command::SetLightness, inputs);
    });
    connect(button("read_level_button", tr("读亮度"), true), &QPushButton::clicked, this, [this] {
        run_on_selection(commands::Command::GetLightness, commands::CommandInputs());
    });
    lamp_row->addStretch(1);

    // From here on the button helper fills the second row.
    row = group_row;
    m_group = new QLineEdit(QLatin1String(kStartGroup), panel);
    m_group->setObjectName(QStringLiteral("group_field"));
    m_group->setFixedWidth(kGroupFieldWidth);
    m_group->setToolTip(QStringLiteral("Group address, four hex digits, for example C000."));
    row->addWidget(m_group);
    connect(button("subscribe_button", tr("订阅"), true), &QPushButton::clicked, this,
            [this] { run_group_command(commands::Command::SetSubscription); });
    connect(button("unsubscribe_button", tr("取消订阅"), true), &QPushButton::clicked, this,
            [this] { run_group_command(commands::Command::DeleteSubscription); });
    connect(button("remove_button", tr("删除"), true), &QPushButton::clicked, this,
            &NetworkView::remove_selection);
    connect(button("measure_button", tr("测量"), true), &QPushButton::clicked, this,
            &NetworkView::open_measure_view);
    row->addStretch(1);
    // Exports cover the whole model, so these two buttons stay enabled without a selection.
    connect(button("export_csv_button", tr("导出 CSV"), false), &QPushButton::clicked, this,
            [this] { ask_and_export(ExportFormat::Csv); });
    connect(button("export_json_button", tr("导出 JSON"), false), &QPushButton::clicked, this,
            [this] { ask_and_export(ExportFormat::Json); });
    return panel;
}

void NetworkView::select_node(quint16 address)
{
    // A node heard a moment ago may still wait for the next batch.
    m_model->tell_changes();
    // Gives -1 for an address the model does not know; the current selection then stays as it was.
    const int source_row = m_model->row_of(address);
    if (source_row < 0)
        return;
    // Model rows and table rows differ as soon as the table is sorted, so the row is mapped
    // through the proxy before it is used on the view.
    const QModelIndex at = m_sorted->mapFromSource(m_model->index(source_row, 0));
    m_table->selectionModel()->select(at, QItemSelectionModel::ClearAndSelect |
                                              QItemSelectionModel::Rows);
    // Moves the keyboard position to the row as well; NoUpdate keeps this from altering the
    // selection just made.
    m_table->selectionModel()->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
    m_table->scrollTo(at);
}

// Sorted by address, so commands go out in the same order however the rows were clicked or the
// table is sorted. Each selected row gives one index, and kAddressRole answers in whatever column
// that index has.
QVector<quint16> NetworkView::selected_nodes() const
{
    QVector<quint16> nodes;
    for (const QModelIndex &row : m_table->selectionModel()->selectedRows())
        nodes.append(quint16(row.data(NetworkNodesModel::kAddressRole).toUInt()));
    std::sort(nodes.begin(), nodes.end());
    return nodes;
}

// Queues one command per selected node behind those still waiting. The inputs are taken by value
// because node_address is rewritten for each node, while a level or group set by the caller
// carries over to all. With three nodes and an idle timer, the first command runs at once and the
// other two follow one gap apart.
void NetworkView::run_on_selection(commands::Command command, commands::CommandInputs inputs)
{
    show_hint(QString());
    for (const quint16 node : selected_nodes()) {
        // Four upper-case hex digits with leading zeros: node 0x2a becomes 002A.
        inputs.node_address = QStringLiteral("%1").arg(node, 4, 16, QLatin1Char('0')).toUpper();
        m_queued.push_back(QueuedCommand{command, inputs});
    }
    // While the timer runs, its timeout picks up the new entries; sending now would break the gap
    // after the last frame.
    if (!m_frame_gap.isActive())
        run_next_queued();
}

// The frames go out one at a time: written back to back, a module could read them as one.
void NetworkView::run_next_queued()
{
    if (m_queued.empty())
        return;
    // Copied and taken off the queue before the call, so code that runs inside it cannot meet the
    // same command again.
    const QueuedCommand next = m_queued.front();
    m_queued.pop_front();
    m_run_command(next.command, next.inputs);
    // Started even when the queue is now empty, so a click right after the last command still
    // waits out the gap. The timeout that finds nothing queued does not start it again, and the
    // chain ends.
    m_frame_gap.start();
}

// An address that does not parse leaves a hint and queues nothing. A valid one is passed on as
// typed, and the same group goes to every selected node.
void NetworkView::run_group_command(commands::Command command)
{
    // The same check as the main window's group field.
    if (!commands::parse_address_field(m_group->text())) {
        show_hint(commands::field_problem_hint(commands::FieldProblem::GroupAddress).trimmed());
        return;
    }
    commands::CommandInputs inputs;
    inputs.group_address = m_group->text();
    run_on_selection(command, inputs);
}

void NetworkView::remove_selection()
{
    const QVector<quint16> nodes = selected_nodes();
    if (nodes.isEmpty())
        return;
    // No is the default button, so pressing Enter on the question does not delete.
    const QMessageBox::StandardButton answer = QMessageBox::question(
        this, console::notice_title(),
        tr("删除所选的 %1 个节点？节点将被复位并离开网络。").arg(nodes.size()),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer == QMessageBox::Yes)
        run_on_selection(commands::Command::DeleteNode, commands::CommandInputs());
}

// A measure view already made gets the new gap here; one made later takes it from the timer's
// interval in open_measure_view.
void NetworkView::set_frame_gap_ms(int gap_ms)
{
    m_frame_gap.setInterval(gap_ms);
    if (m_measure_view)
        m_measure_view->set_frame_gap_ms(gap_ms);
}

// The chooser must be callable, since ask_and_export calls it without a check.
void NetworkView::set_save_path_chooser(SavePathChooser chooser)
{
    m_choose_save_path = std::move(chooser);
}

// The button pressed decides the format, whatever suffix the chosen path has. The folder is
// remembered before the write, so the next suggestion starts there even if this export fails.
void NetworkView::ask_and_export(ExportFormat format)
{
    const bool csv = format == ExportFormat::Csv;
    const QString suggested =
        QDir(m_save_directory)
            .filePath(csv ? QStringLiteral("mesh-nodes.csv") : QStringLiteral("mesh-nodes.json"));
    const QString filter = csv ? tr("CSV 文件 (*.csv)") : tr("JSON 文件 (*.json)");
    const QString path = m_choose_save_path(this, suggested, filter);
    if (path.isEmpty())
        return;
    m_save_directory = QFileInfo(path).absolutePath();
    export_to(path, format);
}

bool NetworkView::export_to(const QString &path, ExportFormat format)
{
    // Taken from the model rather than the table, so it includes nodes still waiting for the next
    // batch. The text and the count in the hint both come from this one list and agree.
    const QVector<session::NetworkNode> nodes = m_model->nodes().nodes();
    const QByteArray text = format == ExportFormat::Csv ? session::network_nodes_csv(nodes)
                                                        : session::network_nodes_json(nodes);
    QString error;
    if (console::write_whole_file(path, text, &error)) {
        show_hint(
            tr("已导出 %1 个节点到 %2").arg(nodes.size()).arg(QDir::toNativeSeparators(path)));
        return true;
    }
    show_hint(tr("导出失败：%1").arg(error));
    return false;
}

// Made on first use and reused afterwards with the current selection. Raising and activating
// matter when the window is already open behind others.
MeasureView *NetworkView::open_measure_view()
{
    if (!m_measure_view) {
        m_measure_view = new MeasureView(m_write_frame, this);
        m_measure_view->set_frame_gap_ms(m_frame_gap.interval());
    }
    // A run going on keeps its nodes.
    m_measure_view->set_nodes(selected_nodes());
    m_measure_view->show();
    m_measure_view->raise();
    m_measure_view->activateWindow();
    return m_measure_view;
}

// Serves only the measure view, and events before its first opening are dropped here. The table's
// data takes another path, through NetworkNodesModel::add_event.
void NetworkView::take_event(const session::SessionEvent &event)
{
    if (m_measure_view)
        m_measure_view->take_event(event);
}

void NetworkView::update_buttons()
{
    const bool any = m_table->selectionModel()->hasSelection();
    for (QPushButton *button : qAsConst(m_node_buttons))
        button->setEnabled(any);
}

// Commands, field checks and exports share this one line: a new text replaces the last, and
// run_on_selection clears it with an empty one.
void NetworkView::show_hint(const QString &text)
{
    m_hint->setText(text);
}
