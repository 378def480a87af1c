/*
 * Turns the samples of a qualify result into SVG text, one plot at a time, through Qt Charts. Each
 * plot function first checks that it has samples to draw and returns an empty string if not,
 * before any Qt object is made. Otherwise it makes sure an application exists, builds a chart with
 * axes and series, and passes it to Svg, which renders it into memory and trims the markup. The
 * plot function owns the chart throughout; axes and attached series belong to the chart and die
 * with it.
 */
#include "report/ReportPlots.h"

#include "qualify/Percentile.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QBuffer>
#include <QChart>
#include <QGraphicsScene>
#include <QLegend>
#include <QLineSeries>
#include <QPainter>
#include <QScatterSeries>
#include <QAreaSeries>
#include <QSvgGenerator>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>

namespace {

// Sizes in chart units, also written as the SVG view box, so they set a plot's proportions rather
// than its final size on the page. The smaller pair is for the histograms, which are drawn once
// per speed.
constexpr int kWidth = 760;
constexpr int kHeight = 380;
constexpr int kSmallWidth = 520;
constexpr int kSmallHeight = 300;

// Colours that stay apart for readers with a colour deficiency (Okabe-Ito).
const QColor kPalette[] = {QColor(0, 114, 178), QColor(230, 159, 0), QColor(0, 158, 115), QColor(204, 121, 167),
                           QColor(86, 180, 233), QColor(213, 94, 0), QColor(240, 228, 66), QColor(0, 0, 0)};
const QColor kFailure(200, 30, 30);

// The plots need a QApplication (Qt Charts draws through the graphics view);
// one on the offscreen platform is made when the program has none, so no
// display is ever needed.
// Qt's own notes about the session it runs in (no XDG_RUNTIME_DIR on a
// headless machine) are no part of a report run's output.
void DropSessionNotes(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith("QStandardPaths:"))
        return;
    qt_message_output(type, context, message);
}

void EnsureApplication()
{
    // An application that already exists is used as it is, and its message handler stays in place.
    if (QApplication::instance() != nullptr)
        return;
    // Installed before the application is constructed, so that notes written during construction
    // are filtered too.
    qInstallMessageHandler(DropSessionNotes);
    // QApplication refers to argc and argv for as long as it lives, so they are static like the
    // application itself. The count leaves out the closing null pointer.
    static int argc = 3;
    static char name[] = "kovalen-report";
    static char platform[] = "-platform";
    static char offscreen[] = "offscreen";
    static char* argv[] = {name, platform, offscreen, nullptr};
    static QApplication application(argc, argv);
}

QFont Font(int pointSize, bool bold = false)
{
    QFont font("DejaVu Sans");
    font.setPointSize(pointSize);
    font.setBold(bold);
    return font;
}

// The chart has no parent, so the returned pointer is its owner; Svg only borrows it.
std::unique_ptr<QChart> NewChart(const QString& title)
{
    auto chart = std::make_unique<QChart>();
    chart->setTitle(title);
    chart->setTitleFont(Font(11, true));
    // The chart is rendered once, straight after it is built; an animation would be caught at its
    // start.
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setBackgroundRoundness(0);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->legend()->setFont(Font(9));
    chart->setMargins(QMargins(6, 6, 6, 6));
    return chart;
}

// Needs low below high. The nice numbers may widen the range to round values, so the axis can end
// beyond the limits passed in. The chart takes ownership of the axis.
QValueAxis* Axis(QChart* chart, Qt::Alignment side, const QString& title, double low, double high)
{
    auto* axis = new QValueAxis;
    axis->setTitleText(title);
    axis->setTitleFont(Font(9));
    axis->setLabelsFont(Font(8));
    axis->setRange(low, high);
    axis->applyNiceNumbers();
    axis->setGridLineColor(QColor(225, 225, 225));
    chart->addAxis(axis, side);
    return axis;
}

// The series has to be in the chart before an axis can be attached to it, and both axes must have
// been added already. From here on the chart owns the series.
void Attach(QChart* chart, QAbstractSeries* series, QAbstractAxis* x, QAbstractAxis* y)
{
    chart->addSeries(series);
    series->attachAxis(x);
    series->attachAxis(y);
}

// The chart drawn into an SVG document, without its XML prolog, scaling to
// the width of the page.
std::string Svg(QChart* chart, int width, int height)
{
    QGraphicsScene scene;
    scene.addItem(chart);
    chart->setGeometry(0, 0, width, height);
    // Runs the pending layout events, so the chart has taken its new size before it is rendered.
    QApplication::processEvents();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(QSize(width, height));
    // The view box has the same units as the scene, and it alone keeps the proportions once the
    // fixed size is removed below.
    generator.setViewBox(QRect(0, 0, width, height));
    generator.setResolution(96);
    {
        // The painter lives in its own block because the SVG document is completed only when
        // painting ends; the buffer must not be read before that.
        QPainter painter(&generator);
        painter.setRenderHint(QPainter::Antialiasing);
        scene.render(&painter, QRectF(0, 0, width, height), QRectF(0, 0, width, height));
    }
    // Adding the chart made the scene its owner. Taking it out gives it back, otherwise the
    // scene's destructor would delete it and the caller's unique pointer would delete it again.
    scene.removeItem(chart);
    std::string svg = buffer.data().toStdString();
    const auto open = svg.find("<svg");
    if (open == std::string::npos)
        return "";
    svg.erase(0, open);
    // Let the page size the plot: drop the fixed size, keep the view box.
    const auto tagEnd = svg.find('>');
    // A copy of the opening tag up to, but without, its closing bracket, so the edits below cannot
    // reach the drawing itself.
    std::string tag = svg.substr(0, tagEnd);
    // The leading space makes the search match a whole attribute name and not the end of a longer
    // one. The erase runs from that space through the closing quote.
    for (const char* attribute : {" width=\"", " height=\""}) {
        const auto at = tag.find(attribute);
        if (at != std::string::npos)
            tag.erase(at, tag.find('"', at + std::strlen(attribute)) + 1 - at);
    }
    // The new attributes go at the end of the tag; the remainder starts with the closing bracket
    // left out of the copy.
    return tag + " class=\"plot\" role=\"img\"" + svg.substr(tagEnd);
}

QLineSeries* Line(const QString& name, const QColor& colour, bool points)
{
    auto* series = new QLineSeries;
    series->setName(name);
    QPen pen(colour);
    pen.setWidthF(1.6);
    series->setPen(pen);
    series->setPointsVisible(points);
    return series;
}

QScatterSeries* Markers(const QString& name, const QColor& colour, double size)
{
    auto* series = new QScatterSeries;
    series->setName(name);
    series->setColor(colour);
    series->setBorderColor(colour);
    series->setMarkerSize(size);
    return series;
}

std::string ExchangeTimePlot(const QualifyResult& result, bool extended)
{
    // Only samples whose series name is listed here are plotted. The position in the list also
    // picks the colour, so case 3 keeps its colour when case 2 has no samples.
    const std::vector<std::string> names = extended ? std::vector<std::string>{"extended case 2", "extended case 3"}
                                                    : std::vector<std::string>{"case 1", "case 2", "case 3", "case 4"};
    // Holds pointers into the result's own samples, which must stay in place until the plot is
    // done.
    std::map<std::string, std::vector<const ExchangeSample*>> bySeries;
    std::vector<double> times;
    // Starting at 1 keeps the axis from having an empty range when every exchange has length 0.
    double maxX = 1;
    for (const ExchangeSample& sample : result.exchanges) {
        if (std::find(names.begin(), names.end(), sample.series) == names.end())
            continue;
        bySeries[sample.series].push_back(&sample);
        maxX = std::max(maxX, static_cast<double>(sample.length));
        times.push_back(sample.ms);
    }
    if (bySeries.empty())
        return "";
    EnsureApplication();
    // The machine's own hiccups (a time slice lost to another process) would
    // set the scale; the axis ends a little above the 99.5th percentile and
    // the points above it are counted in the title.
    const double top = std::max(Percentile(times, 99.5) * 1.15, 0.1);
    // With a 99.5th percentile of 4 ms the top is about 4.6 ms: a sample of 5 ms is counted here,
    // one of 4 ms is not. Refused and wrong exchanges are included.
    const auto above = std::count_if(times.begin(), times.end(), [top](double t) { return t > top; });
    QString title = extended ? "Exchange time, extended APDUs" : "Exchange time, short APDUs";
    if (above > 0)
        title += QString(" (%1 above the scale)").arg(above);
    auto chart = NewChart(title);
    QValueAxis* x = Axis(chart.get(), Qt::AlignBottom, "data bytes in the exchange (sent + received)", 0, maxX);
    QValueAxis* y = Axis(chart.get(), Qt::AlignLeft, "time in SCardTransmit (ms)", 0, top);
    x->setLabelFormat("%d");
    // Nothing owns these two yet; after the loop each is either attached to the chart or deleted.
    auto* failures = Markers("wrong answer", kFailure, 9);
    auto* refusals = Markers("refused (beyond the limit)", QColor(110, 110, 110), 9);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto found = bySeries.find(names[i]);
        if (found == bySeries.end())
            continue;
        std::vector<const ExchangeSample*> samples = found->second;
        // Sorts the copied pointers and leaves the result untouched. Samples of equal length keep
        // the order in which they were taken.
        std::stable_sort(samples.begin(), samples.end(),
                         [](const ExchangeSample* a, const ExchangeSample* b) { return a->length < b->length; });
        // Short sweeps are dense: points. Extended steps are few: a line
        // through the lengths taken, in order of length.
        QXYSeries* series = extended ? static_cast<QXYSeries*>(Line(QString::fromStdString(names[i]), kPalette[i], true))
                                     : Markers(QString::fromStdString(names[i]), kPalette[i], names[i] == "case 1" ? 10 : 5);
        // The cast holds because Markers made the series in this branch. The border that Markers
        // coloured is cleared again here.
        if (!extended)
            static_cast<QScatterSeries*>(series)->setBorderColor(Qt::transparent);
        for (const ExchangeSample* sample : samples) {
            const double length = static_cast<double>(sample->length);
            // Refusal is tested first, so a refused sample is not also marked as wrong. Marks are
            // held at the top of the scale to stay visible: with a top of 4.6, a wrong answer
            // after 9 ms is marked at 4.6, while its point in the case's series stays at 9.
            // Refused samples are left out of that series.
            if (sample->refused)
                refusals->append(length, std::min(sample->ms, top));
            else if (!sample->ok)
                failures->append(length, std::min(sample->ms, top));
            if (!sample->refused)
                series->append(length, sample->ms);
        }
        Attach(chart.get(), series, x, y);
    }
    // Attached after the cases. An empty set is deleted here because the chart never took it over,
    // and so it leaves no entry in the legend.
    for (QScatterSeries* marks : {refusals, failures}) {
        if (marks->count() > 0)
            Attach(chart.get(), marks, x, y);
        else
            delete marks;
    }
    return Svg(chart.get(), kWidth, kHeight);
}

std::string ThroughputPlot(const QualifyResult& result)
{
    if (result.speeds.empty())
        return "";
    EnsureApplication();
    auto chart = NewChart("Effective throughput per speed setting");
    auto* measured = new QBarSet("measured: bytes x 8 / time in SCardTransmit");
    auto* nominal = new QBarSet("nominal bit rate");
    measured->setColor(kPalette[0]);
    nominal->setColor(QColor(200, 200, 200));
    QStringList categories;
    double top = 1;
    for (const SpeedSummary& speed : result.speeds) {
        // The category and both bar values are appended in the same pass, because bars are matched
        // to categories by position. A speed of 0 has no rate to name.
        categories << (speed.kbps > 0 ? QString("%1 kbit/s").arg(speed.kbps) : QString("reader's own"));
        *measured << speed.kbitPerSecond;
        *nominal << speed.kbps;
        top = std::max({top, speed.kbitPerSecond, static_cast<double>(speed.kbps)});
    }
    auto* series = new QBarSeries;
    series->append(nominal);
    series->append(measured);
    series->setLabelsVisible(true);
    series->setLabelsFormat("@value");
    // Counts significant digits, not decimals: 212.37 is shown as 212.4.
    series->setLabelsPrecision(4);
    auto* x = new QBarCategoryAxis;
    x->append(categories);
    x->setLabelsFont(Font(9));
    x->setTitleText("speed setting");
    x->setTitleFont(Font(9));
    chart->addAxis(x, Qt::AlignBottom);
    // The extra 12 percent leaves room above the tallest bar: 1000 kbit/s gives a limit of 1120
    // before rounding.
    QValueAxis* y = Axis(chart.get(), Qt::AlignLeft, "kbit/s", 0, top * 1.12);
    Attach(chart.get(), series, x, y);
    return Svg(chart.get(), kWidth, kHeight);
}

std::string CycleHistogramPlot(const QualifyResult& result, int kbps)
{
    std::vector<double> times;
    // Failed cycles are left out, so the percentiles describe successful reads at exactly this
    // speed.
    for (const CycleSample& cycle : result.cycles) {
        if (cycle.speedKbps == kbps && !cycle.failed)
            times.push_back(cycle.ms);
    }
    if (times.empty())
        return "";
    EnsureApplication();
    const double p50 = Percentile(times, 50), p95 = Percentile(times, 95), p99 = Percentile(times, 99);
    const auto [lowest, highest] = std::minmax_element(times.begin(), times.end());
    // Bins: about the square root of the count, at least 8, over a range
    // a little wider than the values.
    const int bins = std::max(8, static_cast<int>(std::sqrt(static_cast<double>(times.size()))) * 2);
    // At least 1 ms, so that identical times still give bins of non-zero width. If all are 5 ms,
    // the range is 4.9 to 5.1.
    const double span = std::max(*highest - *lowest, 1.0);
    const double low = std::max(0.0, *lowest - span * 0.1), high = *highest + span * 0.1;
    const double width = (high - low) / bins;
    std::vector<int> counts(static_cast<std::size_t>(bins), 0);
    // With 100 times from 200 to 300 ms the range is 190 to 310 in 20 bins of 6 ms: 200 falls in
    // bin 1 and 300 in bin 18. The cap keeps a value rounded up to the top edge inside the last
    // bin.
    for (const double t : times)
        ++counts[std::min(static_cast<std::size_t>((t - low) / width), counts.size() - 1)];
    auto chart = NewChart(kbps > 0 ? QString("Read cycle time at %1 kbit/s (%2 cycles)").arg(kbps).arg(times.size())
                                   : QString("Read cycle time (%1 cycles)").arg(times.size()));
    chart->setTitleFont(Font(10, true));
    const int most = *std::max_element(counts.begin(), counts.end());
    QValueAxis* x = Axis(chart.get(), Qt::AlignBottom, "cycle time (ms)", low, high);
    QValueAxis* y = Axis(chart.get(), Qt::AlignLeft, "cycles", 0, most + 1);
    y->setLabelFormat("%d");
    x->setLabelFormat("%.0f");
    // Two points per bin draw a flat step. The next bin starts at the same x, which gives the
    // vertical edge between them; the lower line is the base at zero.
    auto* upper = new QLineSeries;
    auto* lower = new QLineSeries;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        const double from = low + width * static_cast<double>(i), to = from + width;
        upper->append(from, counts[i]);
        upper->append(to, counts[i]);
        lower->append(from, 0);
        lower->append(to, 0);
    }
    auto* area = new QAreaSeries(upper, lower);
    area->setName("cycles");
    area->setColor(QColor(0, 114, 178, 150));
    area->setBorderColor(kPalette[0]);
    Attach(chart.get(), area, x, y);
    const std::pair<double, const char*> marks[] = {{p50, "p50"}, {p95, "p95"}, {p99, "p99"}};
    for (std::size_t i = 0; i < 3; ++i) {
        // The label is rounded to whole milliseconds, the line stands at the exact value. Colours
        // start at the second entry because the first one outlines the bars.
        auto* mark = Line(QString("%1 %2 ms").arg(marks[i].second).arg(marks[i].first, 0, 'f', 0), kPalette[i + 1], false);
        QPen pen = mark->pen();
        pen.setStyle(i == 0 ? Qt::SolidLine : Qt::DashLine);
        pen.setWidthF(2);
        mark->setPen(pen);
        mark->append(marks[i].first, 0);
        mark->append(marks[i].first, most + 1);
        Attach(chart.get(), mark, x, y);
    }
    chart->legend()->setFont(Font(8));
    return Svg(chart.get(), kSmallWidth, kSmallHeight);
}

std::string ErrorsOverTimePlot(const QualifyResult& result)
{
    if (result.cycles.empty())
        return "";
    EnsureApplication();
    auto chart = NewChart("Failed read cycles over the soak");
    // The end starts one second after the beginning, so a single cycle still gives a usable time
    // axis.
    double first = result.cycles.front().atSeconds, last = first + 1;
    int errors = 0;
    std::map<int, QLineSeries*> bySpeed;
    auto* failures = Markers("a failed cycle", kFailure, 8);
    int index = 0;
    for (const CycleSample& cycle : result.cycles) {
        // A reference to the map's slot: a new key starts as null, and the assignment below fills
        // it in place.
        QLineSeries*& series = bySpeed[cycle.speedKbps];
        if (series == nullptr) {
            const QString name = cycle.speedKbps > 0 ? QString("%1 kbit/s").arg(cycle.speedKbps) : QString("reads");
            series = Line(name, kPalette[index++ % 8], false);
            QPen pen = series->pen();
            pen.setWidthF(2.5);
            series->setPen(pen);
            // The count is shared by all speeds. A speed that starts after two failures begins its
            // line at 2, and this extra point makes a failure in its very first cycle show as a
            // step from 2 to 3.
            series->append(cycle.atSeconds, errors);
        }
        if (cycle.failed) {
            // Counted before the mark and the line point are added, so both lie at the new total.
            ++errors;
            failures->append(cycle.atSeconds, errors);
        }
        series->append(cycle.atSeconds, errors);
        first = std::min(first, cycle.atSeconds);
        last = std::max(last, cycle.atSeconds);
    }
    QValueAxis* x = Axis(chart.get(), Qt::AlignBottom, "time since the run started (s)", std::floor(first), std::ceil(last));
    // A little below zero, so a soak without errors shows its lines above the axis.
    auto* y = new QValueAxis;
    y->setTitleText("failed cycles so far");
    y->setTitleFont(Font(9));
    y->setLabelsFont(Font(8));
    // Set by hand and not through Axis, whose nice numbers would move these limits. Without errors
    // the range is -0.3 to 1.5.
    y->setRange(-0.3, std::max(errors, 1) + 0.5);
    // Ticks are anchored at 0 with a step of 1, so they fall on whole counts although the range
    // starts below zero.
    y->setTickType(QValueAxis::TicksDynamic);
    y->setTickAnchor(0);
    y->setTickInterval(1);
    y->setLabelFormat("%d");
    y->setGridLineColor(QColor(225, 225, 225));
    chart->addAxis(y, Qt::AlignLeft);
    // The map is ordered by speed, so the lines are attached from the slowest up, while colours
    // follow the order of first appearance.
    for (const auto& [kbps, series] : bySpeed)
        Attach(chart.get(), series, x, y);
    if (failures->count() > 0)
        Attach(chart.get(), failures, x, y);
    else
        delete failures;
    return Svg(chart.get(), kWidth, kHeight);
}

} // namespace

// C linkage keeps the exported name plain, so it can be looked up by name. Both pointers must be
// non-null. Histograms are appended, so the caller should pass a fresh struct; each speed gets an
// entry even if its markup is empty.
extern "C" __attribute__((visibility("default"))) int KovalenDrawQualifyPlots(const QualifyResult* result,
                                                                              QualifyPlots* plots)
{
    plots->shortTimes = ExchangeTimePlot(*result, false);
    plots->extendedTimes = ExchangeTimePlot(*result, true);
    plots->throughput = ThroughputPlot(*result);
    for (const SpeedSummary& speed : result->speeds)
        plots->histograms.emplace_back(speed.kbps, CycleHistogramPlot(*result, speed.kbps));
    plots->errors = ErrorsOverTimePlot(*result);
    return 0;
}
