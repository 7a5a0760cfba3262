#include "programs/terminalprogressview.h"

#include <QTextStream>

namespace velmar {

namespace {

constexpr int BarWidth = 30;

}  // namespace

TTerminalProgressView::~TTerminalProgressView()
{
    EndLine();
}

void TTerminalProgressView::EndLine()
{
    if (!lineOpen_)
        return;
    QTextStream(stderr) << '\n';
    lineOpen_ = false;
}

void TTerminalProgressView::Draw()
{
    QTextStream err(stderr);
    // Back to the start of the line and clear it: the bar is redrawn in place.
    err << "\r\033[K" << stage_;
    if (barVisible_ && percent_ >= 0) {
        const int filled = percent_ * BarWidth / 100;
        err << " [" << QString(filled, QLatin1Char('#')) << QString(BarWidth - filled, QLatin1Char('.')) << "] "
            << percent_ << '%';
    }
    lineOpen_ = true;
}

void TTerminalProgressView::ShowErrorPage(const QString& text)
{
    EndLine();
    QTextStream(stderr) << "Предупреждение ! " << text << '\n';
}

void TTerminalProgressView::SetProgress(int maximum, int position)
{
    const int percent = maximum > 0 ? int(qint64(qBound(0, position, maximum)) * 100 / maximum) : 0;
    if (percent == percent_)
        return;
    percent_ = percent;
    if (barVisible_)
        Draw();
}

void TTerminalProgressView::ShowProgressBar(bool visible)
{
    if (visible == barVisible_)
        return;
    barVisible_ = visible;
    if (lineOpen_)
        Draw();
}

void TTerminalProgressView::SetStage(const QString& text)
{
    if (text == stage_ && lineOpen_)
        return;
    EndLine();
    stage_ = text;
    percent_ = -1;
    Draw();
}

void TTerminalProgressView::SetPricelistName(const QString& text)
{
    EndLine();
    QTextStream(stderr) << text << '\n';
}

}  // namespace velmar
