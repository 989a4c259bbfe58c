#include "Vistrel/CoverageView.h"

#include "Vistrel/UserPrompts.h"

#include "Util/Exception.h"
#include "Util/SafeFile.h"

#include <QBuffer>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using Kelto::Vize::Camera;
using Kelto::Vize::CamFile;
using Kelto::Vize::CountedPtr;

namespace Vistrel {

namespace {

// Geometry of the drawing, in pixels.
constexpr double LabelWidth = 64;
constexpr double RightMargin = 12;
constexpr double TopMargin = 6;
constexpr double RowGap = 6;
constexpr double AxisHeight = 24;
constexpr double MinRowHeight = 18;
constexpr double MaxRowHeight = 64;
constexpr double MarkWidth = 7;
constexpr double MarkHitSlack = 3;

const Camera::Type Groups[] = {Camera::TV1, Camera::TV2};

int RowOf(Camera::Type group)
{
    return group == Camera::TV2 ? 1 : 0;
}

// A step of 1, 2 or 5 times a power of ten that gives about the wanted number of ticks.
double TickStep(double span, double wantedTicks)
{
    if (!(span > 0) || !(wantedTicks >= 1))
        return 0;
    const double raw = span / wantedTicks;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (factor * power >= raw)
            return factor * power;
    }
    return 10 * power;
}

// Colour number n: successive numbers lie 137 degrees apart on the colour wheel, so
// cameras numbered in a row get clearly different hues.
int HueOf(int colour)
{
    return (colour * 137) % 360;
}

QColor ColourOf(int colour)
{
    return QColor::fromHsv(HueOf(colour), 110, 235, 210);
}

int HueDistance(int a, int b)
{
    const int d = std::abs(HueOf(a) - HueOf(b));
    return std::min(d, 360 - d);
}

} // namespace

struct CoverageView::Entry
{
    bool isTrackCamera = false;
    Camera::Type group = Camera::TV1;
    int position = 0; // index within its group
    int colour = 0;   // the camera's colour number, kept while it is in the file
    int groupSize = 0;
    double longitude = 0;
    double switchLongitude = 0;
    QRectF mark; // empty when the camera has no mark
    QVector<QRectF> bands;
    bool reversed = false;
};

struct CoverageView::Layout
{
    QRectF rows[2]; // label and track of TV1, TV2
    QRectF plot;    // the tracks' common horizontal extent, over both rows
    bool hasScale = false;
    double low = 0;
    double high = 0;
    int counts[2] = {0, 0};
    std::vector<Entry> entries; // one per camera of the file, by index

    double X(double longitude) const
    {
        if (!hasScale)
            return std::numeric_limits<double>::quiet_NaN();
        return plot.left() + (longitude - low) / (high - low) * plot.width();
    }
};

CoverageView::CoverageView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName("coverageView");
    setMouseTracking(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void CoverageView::SetCamFile(const CountedPtr<const CamFile>& file)
{
    if (file != m_file.lock()) {
        // Another file: its cameras are coloured afresh in their order.
        m_colours.clear();
        m_nextColour = 0;
    }
    m_file = file;
    update();
}

void CoverageView::SetSelectedCamera(int index)
{
    if (m_selected == index)
        return;
    m_selected = index;
    update();
}

void CoverageView::Refresh()
{
    update();
}

QSize CoverageView::sizeHint() const
{
    return QSize(480, int(TopMargin + 2 * 36 + RowGap + AxisHeight + 4));
}

QSize CoverageView::minimumSizeHint() const
{
    return QSize(int(LabelWidth + RightMargin + 60),
                 int(TopMargin + 2 * MinRowHeight + RowGap + AxisHeight + 4));
}

CoverageView::Layout CoverageView::ComputeLayout(const QSizeF& size) const
{
    Layout layout;

    const double rowHeight = std::clamp((size.height() - TopMargin - RowGap - AxisHeight - 4) / 2,
                                        MinRowHeight, MaxRowHeight);
    const double right = std::max(size.width() - RightMargin, LabelWidth + 20);
    for (int row = 0; row < 2; ++row)
        layout.rows[row] = QRectF(0, TopMargin + row * (rowHeight + RowGap), right, rowHeight);
    layout.plot = QRectF(QPointF(LabelWidth, layout.rows[0].top()), QPointF(right, layout.rows[1].bottom()));

    // Gather the track cameras group by group, in the file's order.
    const CountedPtr<const CamFile> file = m_file.lock();
    const uint32_t count = file ? file->GetCameraCount() : 0;
    layout.entries.resize(count);
    std::vector<int> members[2];
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    auto widen = [&](double value) {
        if (std::isfinite(value)) {
            low = std::min(low, value);
            high = std::max(high, value);
        }
    };
    for (uint32_t i = 0; i < count; ++i) {
        const CountedPtr<const Camera> camera = file->GetCamera(i);
        const Camera::Type type = camera->GetType();
        if ((type != Camera::TV1 && type != Camera::TV2) || !camera->HasTrackPosition())
            continue;
        Entry& entry = layout.entries[i];
        entry.isTrackCamera = true;
        entry.group = type;
        entry.position = int(members[RowOf(type)].size());
        entry.longitude = camera->GetLongitude();
        // The switch longitude as the form shows it: the sum rounded to float.
        entry.switchLongitude = float(double(camera->GetLongitude()) + camera->GetSwitchLongitudeOffset());
        members[RowOf(type)].push_back(int(i));
        widen(entry.longitude);
        widen(entry.switchLongitude);
    }
    for (int row = 0; row < 2; ++row) {
        layout.counts[row] = int(members[row].size());
        for (int i : members[row])
            layout.entries[i].groupSize = layout.counts[row];
    }
    AssignColours(file.get(), members, layout.entries);

    if (low > high)
        return layout; // no finite value: no scale, no marks, no bands
    const double span = high - low;
    const double margin = span > 0 ? span * 0.03 : std::max(1.0, std::fabs(low) * 0.05);
    layout.low = low - margin;
    layout.high = high + margin;
    layout.hasScale = std::isfinite(layout.low) && std::isfinite(layout.high) && layout.high > layout.low;
    if (!layout.hasScale)
        return layout;

    for (int row = 0; row < 2; ++row) {
        const QRectF& track = layout.rows[row];
        const double markTop = track.top() + 2;
        const double markHeight = track.height() * 0.55;
        const double bandTop = track.top() + track.height() * 0.45;
        const double bandBottom = track.bottom() - 2;
        auto band = [&](double x0, double x1) {
            return QRectF(QPointF(std::min(x0, x1), bandTop), QPointF(std::max(x0, x1), bandBottom));
        };

        const std::vector<int>& group = members[row];
        for (size_t k = 0; k < group.size(); ++k) {
            Entry& entry = layout.entries[group[k]];
            if (std::isfinite(entry.longitude)) {
                const double x = layout.X(entry.longitude);
                entry.mark = QRectF(x - MarkWidth / 2, markTop, MarkWidth, markHeight);
            }
            if (!std::isfinite(entry.switchLongitude))
                continue;
            const double start = entry.switchLongitude;
            if (k + 1 < group.size()) {
                const double end = layout.entries[group[k + 1]].switchLongitude;
                if (!std::isfinite(end))
                    continue;
                entry.reversed = end < start;
                entry.bands.push_back(band(layout.X(start), layout.X(end)));
            } else {
                // The last camera: on air to the end of the lap, then from the start of
                // the lap up to the first camera's switch longitude.
                entry.bands.push_back(band(layout.X(start), layout.plot.right()));
                const double first = layout.entries[group.front()].switchLongitude;
                if (std::isfinite(first))
                    entry.bands.push_back(band(layout.plot.left(), layout.X(first)));
            }
        }
    }
    return layout;
}

QRectF CoverageView::RowRect(Camera::Type group) const
{
    if (group != Camera::TV1 && group != Camera::TV2)
        return QRectF();
    return ComputeLayout(size()).rows[RowOf(group)];
}

QRectF CoverageView::MarkRect(int index) const
{
    const Layout layout = ComputeLayout(size());
    if (index < 0 || size_t(index) >= layout.entries.size())
        return QRectF();
    return layout.entries[index].mark;
}

QVector<QRectF> CoverageView::BandRects(int index) const
{
    const Layout layout = ComputeLayout(size());
    if (index < 0 || size_t(index) >= layout.entries.size())
        return {};
    return layout.entries[index].bands;
}

bool CoverageView::IsBandReversed(int index) const
{
    const Layout layout = ComputeLayout(size());
    return index >= 0 && size_t(index) < layout.entries.size() && layout.entries[index].reversed;
}

double CoverageView::XOfLongitude(double longitude) const
{
    return ComputeLayout(size()).X(longitude);
}

int CoverageView::CameraAt(const QPointF& point) const
{
    const Layout layout = ComputeLayout(size());
    int best = -1;
    double bestDistance = 0;
    for (size_t i = 0; i < layout.entries.size(); ++i) {
        const QRectF& mark = layout.entries[i].mark;
        if (mark.isEmpty() || !mark.adjusted(-MarkHitSlack, 0, MarkHitSlack, 0).contains(point))
            continue;
        const double distance = std::fabs(mark.center().x() - point.x());
        // Later marks are drawn on top, so they win a tie.
        if (best < 0 || distance <= bestDistance) {
            best = int(i);
            bestDistance = distance;
        }
    }
    if (best >= 0)
        return best;
    for (size_t i = layout.entries.size(); i-- > 0;) {
        for (const QRectF& band : layout.entries[i].bands) {
            if (band.contains(point))
                return int(i);
        }
    }
    return -1;
}

void CoverageView::AssignColours(const CamFile* file, const std::vector<int> (&members)[2],
                                 std::vector<Entry>& entries) const
{
    for (auto slot = m_colours.begin(); slot != m_colours.end();) {
        if (slot->second.camera.expired())
            slot = m_colours.erase(slot);
        else
            ++slot;
    }
    if (!file)
        return;
    // Cameras seen before keep their colour.
    std::vector<bool> known(entries.size(), false);
    for (const std::vector<int>& group : members) {
        for (int i : group) {
            const CountedPtr<const Camera> camera = file->GetCamera(uint32_t(i));
            const auto slot = m_colours.find(camera.get());
            if (slot != m_colours.end() && slot->second.camera.lock() == camera) {
                entries[size_t(i)].colour = slot->second.colour;
                known[size_t(i)] = true;
            }
        }
    }
    // A new camera takes, of the next few unused numbers, the one whose hue lies
    // farthest from its neighbours' (a file seen for the first time: 0, 1, 2, ...).
    for (const std::vector<int>& group : members) {
        for (size_t k = 0; k < group.size(); ++k) {
            const int i = group[k];
            if (known[size_t(i)])
                continue;
            std::vector<int> neighbours;
            if (k > 0)
                neighbours.push_back(entries[size_t(group[k - 1])].colour);
            if (k + 1 < group.size() && known[size_t(group[k + 1])])
                neighbours.push_back(entries[size_t(group[k + 1])].colour);
            int best = m_nextColour;
            int bestDistance = -1;
            for (int candidate = m_nextColour; candidate < m_nextColour + 8; ++candidate) {
                int distance = 360;
                for (int neighbour : neighbours)
                    distance = std::min(distance, HueDistance(candidate, neighbour));
                if (distance > bestDistance + 20) { // the earliest number unless another is clearly better
                    best = candidate;
                    bestDistance = distance;
                }
            }
            m_nextColour = best + 1;
            entries[size_t(i)].colour = best;
            known[size_t(i)] = true;
            const CountedPtr<const Camera> camera = file->GetCamera(uint32_t(i));
            m_colours[camera.get()] = {camera, best};
        }
    }
}

QColor CoverageView::BandColour(int index) const
{
    const Layout layout = ComputeLayout(size());
    if (index < 0 || size_t(index) >= layout.entries.size() || !layout.entries[size_t(index)].isTrackCamera)
        return QColor();
    return ColourOf(layout.entries[size_t(index)].colour);
}

void CoverageView::Paint(QPainter& painter, const QSizeF& size) const
{
    const Layout layout = ComputeLayout(size);
    const QPalette& colours = palette();
    painter.fillRect(QRectF(QPointF(0, 0), size), colours.color(QPalette::Base));

    const QColor text = colours.color(QPalette::Text);
    const QColor highlight = colours.color(QPalette::Highlight);
    QColor track = text;
    track.setAlpha(24);

    // Row labels and tracks.
    for (Camera::Type group : Groups) {
        const int row = RowOf(group);
        const QRectF& rect = layout.rows[row];
        painter.setPen(text);
        const QString label =
            QString("%1 (%2)").arg(group == Camera::TV1 ? "TV1" : "TV2").arg(layout.counts[row]);
        painter.drawText(QRectF(4, rect.top(), LabelWidth - 8, rect.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, label);
        painter.fillRect(QRectF(QPointF(layout.plot.left(), rect.top()), rect.bottomRight()), track);
    }

    if (!layout.hasScale) {
        painter.setPen(text);
        painter.drawText(layout.plot, Qt::AlignCenter, tr("No track cameras"));
        return;
    }

    // Bands, then marks on top of them; the selected camera last of all.
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (size_t i = 0; i < layout.entries.size(); ++i) {
        const Entry& entry = layout.entries[i];
        for (const QRectF& band : entry.bands) {
            if (entry.reversed) {
                painter.fillRect(band, QColor(255, 220, 220));
                painter.fillRect(band, QBrush(QColor(200, 30, 30), Qt::BDiagPattern));
                painter.setPen(QPen(QColor(200, 30, 30), 1));
            } else {
                painter.fillRect(band, ColourOf(entry.colour));
                painter.setPen(QPen(ColourOf(entry.colour).darker(150), 1));
            }
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(band);
        }
    }
    for (size_t i = 0; i < layout.entries.size(); ++i) {
        const Entry& entry = layout.entries[i];
        if (!entry.mark.isEmpty() && int(i) != m_selected)
            painter.fillRect(entry.mark, text);
    }
    if (m_selected >= 0 && size_t(m_selected) < layout.entries.size()) {
        const Entry& entry = layout.entries[m_selected];
        painter.setPen(QPen(highlight, 2));
        painter.setBrush(Qt::NoBrush);
        for (const QRectF& band : entry.bands)
            painter.drawRect(band.adjusted(1, 1, -1, -1));
        if (!entry.mark.isEmpty()) {
            painter.fillRect(entry.mark.adjusted(-1, -1, 1, 1), highlight);
            painter.setPen(QPen(text, 1));
            painter.drawRect(entry.mark.adjusted(-1, -1, 1, 1));
        }
    }

    // The longitude axis under the rows.
    const double axisY = layout.rows[1].bottom() + 3;
    painter.setPen(text);
    painter.drawLine(QPointF(layout.plot.left(), axisY), QPointF(layout.plot.right(), axisY));
    const double step = TickStep(layout.high - layout.low, std::max(1.0, layout.plot.width() / 90));
    if (step > 0 && std::isfinite(step)) {
        const QFontMetricsF metrics(painter.font());
        int ticks = 0;
        for (double value = std::ceil(layout.low / step) * step; value <= layout.high && ticks < 100;
             value += step, ++ticks) {
            const double x = layout.X(value);
            painter.drawLine(QPointF(x, axisY), QPointF(x, axisY + 4));
            const QString label = QString::number(std::fabs(value) < step * 1e-9 ? 0.0 : value, 'g', 6);
            const double width = metrics.horizontalAdvance(label);
            const double left = std::clamp(x - width / 2, 0.0, size.width() - width);
            painter.drawText(QPointF(left, axisY + 5 + metrics.ascent()), label);
        }
    }
}

void CoverageView::PaintOn(QPainter& painter, const QSizeF& size) const
{
    Paint(painter, size);
}

void CoverageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Paint(painter, size());
}

QImage CoverageView::Render(const QSize& size) const
{
    const QSize imageSize = size.isEmpty() ? this->size().expandedTo(minimumSizeHint()) : size;
    QImage image(imageSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(palette().color(QPalette::Base));
    QPainter painter(&image);
    painter.setFont(font());
    Paint(painter, imageSize);
    painter.end();
    return image;
}

void CoverageView::ExportPng(const std::string& path) const
{
    const QImage image = Render();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG") || bytes.isEmpty()
        || uint64_t(bytes.size()) > std::numeric_limits<uint32_t>::max())
        throw Kelto::Util::XFileWrite(path);

    // Written beside the target and renamed over it once every byte is on disk.
    Kelto::Util::SafeFile file(path);
    file.Write(uint32_t(bytes.size()), bytes.constData());
    file.Commit();
}

void CoverageView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const int index = CameraAt(event->position());
    if (index >= 0)
        emit cameraClicked(index);
}

bool CoverageView::InsertPlaceAt(const QPointF& point, Camera::Type& group, double& longitude) const
{
    const Layout layout = ComputeLayout(size());
    if (!layout.hasScale || layout.high <= layout.low || point.x() < layout.plot.left()
        || point.x() > layout.plot.right())
        return false;
    for (Camera::Type row : {Camera::TV1, Camera::TV2}) {
        const QRectF rect = RowRect(row);
        if (point.y() < rect.top() || point.y() > rect.bottom())
            continue;
        group = row;
        const double value = layout.low
                           + (point.x() - layout.plot.left()) / layout.plot.width()
                                 * (layout.high - layout.low);
        longitude = std::round(value);
        return std::isfinite(longitude);
    }
    return false;
}

void CoverageView::mouseDoubleClickEvent(QMouseEvent* event)
{
    Camera::Type group = Camera::TV1;
    double longitude = 0;
    if (event->button() != Qt::LeftButton || !InsertPlaceAt(event->position(), group, longitude)) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    event->accept();
    emit insertRequested(group, longitude);
}

void CoverageView::contextMenuEvent(QContextMenuEvent* event)
{
    Camera::Type group = Camera::TV1;
    double longitude = 0;
    if (!InsertPlaceAt(event->pos(), group, longitude)) {
        QWidget::contextMenuEvent(event);
        return;
    }
    event->accept();
    QMenu menu(QStringLiteral("Coverage"), this);
    menu.addAction(QStringLiteral("Insert Camera Here"));
    if (Prompts().PopupMenu(menu, event->globalPos()))
        emit insertRequested(group, longitude);
}

QString CoverageView::ToolTipFor(int index) const
{
    const Layout layout = ComputeLayout(size());
    if (index < 0 || size_t(index) >= layout.entries.size() || !layout.entries[index].isTrackCamera)
        return QString();
    const Entry& entry = layout.entries[index];
    QString tip = tr("%1 camera %2 of %3\nLongitude %4\nSwitch longitude %5")
                      .arg(entry.group == Camera::TV1 ? "TV1" : "TV2")
                      .arg(entry.position + 1)
                      .arg(entry.groupSize)
                      .arg(QString::number(entry.longitude, 'g', 6))
                      .arg(QString::number(entry.switchLongitude, 'g', 6));
    if (entry.reversed)
        tip += tr("\nThe next camera's switch longitude is smaller than this one's.");
    return tip;
}

bool CoverageView::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = ToolTipFor(CameraAt(help->pos()));
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }
    return QWidget::event(event);
}

} // namespace Vistrel
