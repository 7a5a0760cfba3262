/*
 * Prints the headless view's warnings, stage names and progress to stderr, and prints a progress
 * line only when the percentage moves into a new tens bucket.
 */
#include "loading/progressview.h"

#include <QTextStream>

namespace velmar {

void TTextProgressView::ShowErrorPage(const QString& text)
{
    QTextStream(stderr) << "Предупреждение ! " << text << '\n';
}

void TTextProgressView::SetProgress(int maximum, int position)
{
    if (maximum <= 0)
        return;
    // One line per ten per cent is enough for a scheduler's log.
    const int percent = int(qint64(position) * 100 / maximum);
    // Buckets are percent divided by ten: at maximum 200, position 25 gives 12, bucket 1. After
    // SetStage the -1 start also truncates to bucket 0, so the first line appears at 10%.
    if (percent / 10 != lastPercent_ / 10) {
        lastPercent_ = percent;
        QTextStream(stderr) << lastStage_ << ' ' << percent << "%\n";
    }
}

void TTextProgressView::SetStage(const QString& text)
{
    if (text == lastStage_)
        return;
    lastStage_ = text;
    lastPercent_ = -1;
    QTextStream(stderr) << text << '\n';
}

void TTextProgressView::SetPricelistName(const QString& text)
{
    QTextStream(stderr) << text << '\n';
}

}  // namespace velmar
