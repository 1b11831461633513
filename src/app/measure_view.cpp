// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "app/measure_view.h"

#include "base/whole_file.h"
#include "measure/measure_run.h"
#if MESH_CONSOLE_PLOTS
#include "plot/measure_plots.h"
#endif
#include "protocol/values.h"
#include "session/run_export.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStringList>
#include <QVBoxLayout>

namespace {

// Runs a request-and-answer measurement against the chosen nodes from a window of its own and
// saves what it collected. Pressing start reads the settings into a new run, which sends through
// the frame writer given at construction. Received session events are passed to that run frame by
// frame, and it reports samples back by signal. The samples live in the plots when the build has
// them, otherwise in a list summarized as text; either way the rest of the code reads them through
// one accessor. Whenever nodes or run state change, the widgets are enabled again from that state.
constexpr int kStartWidth = 900;
constexpr int kStartHeight = 700;

// The chooser used until another is set. The dialog returns an empty string when cancelled, which
// ask_and_save takes as "do nothing".
QString default_save_path(QWidget *parent, const QString &suggested, const QString &filter)
{
    return QFileDialog::getSaveFileName(parent, MeasureView::tr("保存"), suggested, filter);
}

QSpinBox *spin_box(const char *name, int low, int high, int value, const QString &suffix,
                   QWidget *parent)
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    // The range has to come before the value: a new QSpinBox ends at 99, so a larger default set
    // first would be cut to 99.
    box->setRange(low, high);
    box->setValue(value);
    box->setSuffix(suffix);
    return box;
}

} // namespace

// The settings boxes start from the defaults of RunSettings, so the view keeps no second copy of
// them. Both builds hand their middle widget to the layout as panels. update_state comes last
// because it touches the buttons, the boxes and the sample store, which must all exist by then.
MeasureView::MeasureView(FrameWriter write_frame, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_write_frame(std::move(write_frame))
    , m_choose_save_path(default_save_path)
    , m_save_directory(QDir::homePath())
{
    setObjectName(QStringLiteral("measure_view"));
    setWindowTitle(tr("测量"));
    resize(kStartWidth, kStartHeight);

    const measure::RunSettings defaults;
    m_nodes_label = new QLabel(this);
    m_nodes_label->setObjectName(QStringLiteral("measure_nodes"));
    m_count = spin_box("measure_count", 1, console::kMeasureViewMaxCount, defaults.count, QString(),
                       this);
    m_count->setToolTip(QStringLiteral("Requests sent to each node."));
    m_interval = spin_box("measure_interval", 0, console::kMeasureViewMaxIntervalMs,
                          defaults.interval_ms, QStringLiteral(" ms"), this);
    m_interval->setToolTip(QStringLiteral("Time between two requests to one node."));
    m_timeout = spin_box("measure_timeout", console::kMeasureViewMinTimeoutMs,
                         console::kMeasureViewMaxTimeoutMs, defaults.timeout_ms,
                         QStringLiteral(" ms"), this);
    m_timeout->setToolTip(QStringLiteral("A request unanswered this long counts as lost."));

    const auto button = [this](const char *name, const QString &text) {
        auto *made = new QPushButton(text, this);
        made->setObjectName(QLatin1String(name));
        return made;
    };
    m_start = button("measure_start", tr("开始"));
    m_stop = button("measure_stop", tr("停止"));
    m_save_results = button("measure_save_results", tr("保存结果"));
    connect(m_start, &QPushButton::clicked, this, &MeasureView::start);
    connect(m_stop, &QPushButton::clicked, this, &MeasureView::stop);
    connect(m_save_results, &QPushButton::clicked, this, [this] { ask_and_save(true); });
#if MESH_CONSOLE_PLOTS
    m_save_plot = button("measure_save_plot", tr("保存图"));
    connect(m_save_plot, &QPushButton::clicked, this, [this] { ask_and_save(false); });
    m_plots = new plot::MeasurePlots(this);
    m_plots->setObjectName(QStringLiteral("measure_plots"));
    QWidget *const panels = m_plots;
#else
    m_no_plots = new QLabel(this);
    m_no_plots->setObjectName(QStringLiteral("measure_no_plots"));
    m_no_plots->setAlignment(Qt::AlignCenter);
    m_no_plots->setWordWrap(true);
    m_no_plots->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QWidget *const panels = m_no_plots;
    // No samples exist yet, so this writes only the line saying that the build has no plots.
    show_figures();
#endif
    m_hint = new QLabel(this);
    m_hint->setObjectName(QStringLiteral("measure_hint"));

    auto *settings = new QHBoxLayout;
    settings->addWidget(m_nodes_label, 1);
    settings->addWidget(new QLabel(tr("次数"), this));
    settings->addWidget(m_count);
    settings->addWidget(new QLabel(tr("间隔"), this));
    settings->addWidget(m_interval);
    settings->addWidget(new QLabel(tr("超时"), this));
    settings->addWidget(m_timeout);
    settings->addWidget(m_start);
    settings->addWidget(m_stop);
    auto *saving = new QHBoxLayout;
    saving->addWidget(m_hint, 1);
    saving->addWidget(m_save_results);
    if (m_save_plot)
        saving->addWidget(m_save_plot);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(settings);
    layout->addWidget(panels, 1);
    layout->addLayout(saving);
    update_state();
}

// Ignored during a run, so the label keeps naming the nodes being measured. An empty list is
// accepted and leaves the start button disabled.
void MeasureView::set_nodes(const QVector<quint16> &nodes)
{
    if (is_running())
        return;
    m_nodes = nodes;
    QStringList addresses;
    for (const quint16 node : nodes)
        addresses.append(protocol::format_address(node, protocol::AddressStyle::Spaced));
    m_nodes_label->setText(tr("节点：%1").arg(addresses.join(QStringLiteral(", "))));
    update_state();
}

// Does nothing during a run or without nodes, so callers other than the button are covered too.
// The settings are read from the boxes once, here.
void MeasureView::start()
{
    if (is_running() || m_nodes.isEmpty())
        return;
    measure::RunSettings settings;
    settings.nodes = m_nodes;
    settings.count = m_count->value();
    settings.interval_ms = m_interval->value();
    settings.timeout_ms = m_timeout->value();
    settings.frame_gap_ms = m_frame_gap_ms;
    // The previous run has ended but stays a child of the view until the event loop deletes it;
    // m_run moves to the new one at once.
    if (m_run)
        m_run->deleteLater();
    m_run = new measure::MeasureRun(settings, m_write_frame, this);
#if MESH_CONSOLE_PLOTS
    connect(m_run, &measure::MeasureRun::sample_ready, m_plots, &plot::MeasurePlots::add_sample);
    m_plots->set_samples({});
#else
    connect(m_run, &measure::MeasureRun::sample_ready, this,
            [this](const measure::Sample &sample) { m_samples.append(sample); });
    m_samples.clear();
    show_figures();
#endif
    // Signals are connected, old samples cleared and the hint set before the run starts, so that
    // nothing it emits from within start() is missed, wiped or overwritten by the "measuring"
    // hint.
    connect(m_run, &measure::MeasureRun::finished, this, &MeasureView::run_ended);
    show_hint(tr("测量中…"));
    m_run->start();
    update_state();
}

// Samples gathered so far are kept and can be saved once the run no longer counts as running.
void MeasureView::stop()
{
    if (is_running())
        m_run->stop();
    update_state();
}

// A finished run is kept until the next start, so a non-null m_run alone does not mean that one is
// going on.
bool MeasureView::is_running() const
{
    return m_run && m_run->is_running();
}

// Only received events count; frames the console itself sent must not be taken for answers.
void MeasureView::take_event(const session::SessionEvent &event)
{
    if (!is_running() || event.direction != session::EventDirection::Received)
        return;
    // Read once on the run's own clock, so all frames of one event share the same arrival time.
    const double now = m_run->now_ms();
    for (const protocol::ParsedItem &item : session::event_items(event)) {
        if (item.is_frame)
            m_run->on_frame(item.frame, now);
    }
}

// The reference is to the live store: it grows during a run and is emptied by the next start.
const QVector<measure::Sample> &MeasureView::samples() const
{
#if MESH_CONSOLE_PLOTS
    return m_plots->samples();
#else
    return m_samples;
#endif
}

void MeasureView::run_ended()
{
    const measure::NodeSummary total = measure::summarize(samples());
    show_hint(tr("测量结束：%1 个请求，%2 个应答").arg(total.requests).arg(total.answers));
    show_figures();
    update_state();
}

// Has an effect only in the build without plots, where it rewrites the whole label from the
// samples; the plots take each sample by signal instead.
void MeasureView::show_figures()
{
#if !MESH_CONSOLE_PLOTS
    QStringList lines{
        tr("此版本构建时没有适用于 Qt %1 的 Qwt，因此没有测量图。").arg(QT_VERSION_MAJOR)};
    // A percentile without a value is shown as "-", not as a misleading 0.
    const auto milliseconds = [](const std::optional<double> &value) {
        return value ? QString::number(*value, 'f', 1) : QStringLiteral("-");
    };
    // QMap iterates by key, so the nodes are listed in ascending address order.
    const QMap<quint16, measure::NodeSummary> nodes = measure::summarize_by_node(m_samples);
    for (auto node = nodes.begin(); node != nodes.end(); ++node) {
        // Delivery is a fraction: 0.875 is shown as 87.5 %.
        lines.append(tr("%1：%2 个请求，%3 个应答，送达率 %4 %，延迟 p50 %5 ms，p90 %6 ms")
                         .arg(protocol::format_address(node.key(), protocol::AddressStyle::Spaced))
                         .arg(node->requests)
                         .arg(node->answers)
                         .arg(node->delivery * 100, 0, 'f', 1)
                         .arg(milliseconds(node->p50_ms), milliseconds(node->p90_ms)));
    }
    m_no_plots->setText(lines.join(QLatin1Char('\n')));
#endif
}

// Settings are locked during a run because it would not see changes to them. Saving needs a run
// that has ended and at least one sample.
void MeasureView::update_state()
{
    const bool running = is_running();
    m_start->setEnabled(!running && !m_nodes.isEmpty());
    m_stop->setEnabled(running);
    m_count->setEnabled(!running);
    m_interval->setEnabled(!running);
    m_timeout->setEnabled(!running);
    m_save_results->setEnabled(!running && !samples().isEmpty());
    // Only the build with plots creates this button.
    if (m_save_plot)
        m_save_plot->setEnabled(!running && !samples().isEmpty());
}

// The chooser gets the parent, a suggested path and a filter, and returns an empty path to cancel.
void MeasureView::set_save_path_chooser(SavePathChooser chooser)
{
    m_choose_save_path = std::move(chooser);
}

void MeasureView::ask_and_save(bool results)
{
    const QString suggested = QDir(m_save_directory)
                                  .filePath(results ? QStringLiteral("mesh-measure.json")
                                                    : QStringLiteral("mesh-measure.png"));
    const QString filter = results ? tr("JSON 行 (*.json);;CSV 文件 (*.csv)")
                                   : tr("PNG 图片 (*.png);;SVG 图片 (*.svg)");
    const QString path = m_choose_save_path(this, suggested, filter);
    if (path.isEmpty())
        return;
    // Remembered before writing, so the next dialog opens in this folder even if the save fails; a
    // cancelled dialog leaves it as it was.
    m_save_directory = QFileInfo(path).absolutePath();
    if (results)
        save_results(path);
    else
        save_plot(path);
}

bool MeasureView::save_results(const QString &path)
{
    // The file name alone decides the format, not the filter picked in the dialog: "run.JSON" gets
    // JSON lines, while "run.csv" or a name with any other suffix gets CSV.
    const bool json =
        QFileInfo(path).suffix().compare(QLatin1String("json"), Qt::CaseInsensitive) == 0;
    const QByteArray text =
        json ? session::samples_json_lines(samples()) : session::samples_csv(samples());
    QString error;
    if (console::write_whole_file(path, text, &error)) {
        show_hint(tr("已保存到 %1").arg(QDir::toNativeSeparators(path)));
        return true;
    }
    show_hint(tr("保存失败：%1").arg(error));
    return false;
}

// Without plots this returns false and leaves the hint unchanged.
bool MeasureView::save_plot(const QString &path)
{
#if MESH_CONSOLE_PLOTS
    QString error;
    if (m_plots->save(path, &error)) {
        show_hint(tr("已保存到 %1").arg(QDir::toNativeSeparators(path)));
        return true;
    }
    show_hint(tr("保存失败：%1").arg(error));
#else
    Q_UNUSED(path)
#endif
    return false;
}

void MeasureView::show_hint(const QString &text)
{
    m_hint->setText(text);
}
