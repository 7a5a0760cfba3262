/*
 * Draws a horizontal bar chart of counts, one row per bucket, with each caption right-aligned on
 * the left and the count printed after its bar. SetBuckets stores the captions and counts with the
 * unchanged bucket put first, then asks for a new layout and a repaint. sizeHint and paintEvent
 * both measure the widest caption, so the bars start just past it.
 */
#include "widgets/pricehistogram.h"

#include <QPainter>

#include <algorithm>

namespace velmar {

namespace {

constexpr int kBarHeight = 14;
constexpr int kGap = 3;
constexpr int kBarWidth = 260;

}  // namespace

TPriceHistogram::TPriceHistogram(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PriceHistogram"));
}

void TPriceHistogram::SetBuckets(const QStringList& captions, const QList<qint64>& counts, qint64 unchanged)
{
    // The unchanged bucket always sits at index 0, which is the index the colour choice in
    // paintEvent keys on.
    captions_ = QStringList{QStringLiteral("без изменений")} + captions;
    counts_ = QList<qint64>{unchanged} + counts;
    // The size hint depends on the captions, so the layout must be told before repainting.
    updateGeometry();
    update();
}

QSize TPriceHistogram::sizeHint() const
{
    int caption = 0;
    for (const QString& text : captions_)
        caption = std::max(caption, fontMetrics().horizontalAdvance(text));
    // Room for a seven-digit count after the longest bar.
    const int figures = fontMetrics().horizontalAdvance(QStringLiteral("0000000"));
    return {caption + kBarWidth + figures + 24, int(captions_.size()) * (kBarHeight + kGap) + kGap};
}

void TPriceHistogram::paintEvent(QPaintEvent*)
{
    // Only true before the first SetBuckets, which always adds the unchanged count.
    if (counts_.isEmpty())
        return;
    QPainter painter(this);
    int caption = 0;
    for (const QString& text : captions_)
        caption = std::max(caption, fontMetrics().horizontalAdvance(text));
    // Clamped to 1 so that an all-zero histogram divides by 1 rather than 0.
    const qint64 most = std::max<qint64>(1, *std::max_element(counts_.cbegin(), counts_.cend()));
    const int left = caption + 8;
    for (int i = 0; i < captions_.size(); ++i) {
        const int top = kGap + i * (kBarHeight + kGap);
        const QRect label(0, top, caption, kBarHeight);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(label, Qt::AlignRight | Qt::AlignVCenter, captions_[i]);
        // Any nonzero count gets at least one pixel: with most = 1000, a count of 3 gives
        // 260*3/1000 = 0, which is raised to 1, and a count of 0 draws no bar. The product is
        // computed in qint64.
        const int width = counts_[i] > 0 ? std::max(1, int(kBarWidth * counts_[i] / most)) : 0;
        // The unchanged prices grey, falls blue, rises orange.
        const QColor color = i == 0 ? QColor(160, 160, 160) : i <= 4 ? QColor(70, 120, 200) : QColor(230, 140, 40);
        painter.fillRect(QRect(left, top, width, kBarHeight), color);
        painter.drawText(QRect(left + width + 4, top, 80, kBarHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         QString::number(counts_[i]));
    }
}

}  // namespace velmar
