#pragma once

#include "loading/progressview.h"

#include <QString>

namespace velmar {

// Progress of a headless run on a terminal: each stage on a line of its own, a stage
// with a bar redrawn in place as it advances.
class TTerminalProgressView : public IProgressView {
public:
    ~TTerminalProgressView() override;

    void ShowMainPage() override {}
    void ShowErrorPage(const QString& text) override;
    void ShowMergePage() override {}
    void SetProgress(int maximum, int position) override;
    void ShowProgressBar(bool visible) override;
    void SetStage(const QString& text) override;
    void SetTableName(const QString&) override {}
    void SetPricelistName(const QString& text) override;

private:
    void Draw();
    void EndLine();

    QString stage_;
    bool barVisible_ = false;
    int percent_ = 0;
    bool lineOpen_ = false;
};

}  // namespace velmar
