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
    if (barVisible_) {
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
    if (barVisible_ && lineOpen_)
        Draw();
}

// Takes effect with the stage text, which a worker always sets after the bar.
void TTerminalProgressView::ShowProgressBar(bool visible)
{
    barVisible_ = visible;
}

void TTerminalProgressView::SetStage(const QString& text)
{
    if (text == stage_ && lineOpen_)
        return;
    EndLine();
    stage_ = text;
    Draw();
}

void TTerminalProgressView::SetPricelistName(const QString& text)
{
    EndLine();
    QTextStream(stderr) << text << '\n';
}

}  // namespace velmar
