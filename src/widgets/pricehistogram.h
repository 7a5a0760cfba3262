#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

namespace velmar {

// How a load changed a price list's prices: one bar per bucket of change, the unchanged
// prices apart at the top, each bar with its caption and count.
class TPriceHistogram : public QWidget {
    Q_OBJECT
public:
    explicit TPriceHistogram(QWidget* parent = nullptr);

    void SetBuckets(const QStringList& captions, const QList<qint64>& counts, qint64 unchanged);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList captions_;
    QList<qint64> counts_;
};

}  // namespace velmar
