#pragma once

#include <QString>

#include <atomic>

namespace velmar {

// Where a long operation (a load, the producer merge, the replacement numbering) shows
// its stages and reads the operator's two answers. The desktop program shows a window;
// headless runs print stage lines. Every call may come from the worker thread: an
// implementation with a window runs it in the main thread and returns when it is done.
class IProgressView {
public:
    virtual ~IProgressView() = default;

    virtual void ShowMainPage() = 0;
    // A warning the operator answers with "Продолжить" or "Отмена".
    virtual void ShowErrorPage(const QString& text) = 0;
    // The producers created by a load, offered for merging; filled by the caller first.
    virtual void ShowMergePage() = 0;
    virtual void SetProgress(int maximum, int position) = 0;
    virtual void ShowProgressBar(bool visible) = 0;
    virtual void SetStage(const QString& text) = 0;
    virtual void SetTableName(const QString& text) = 0;
    virtual void SetPricelistName(const QString& text) = 0;

    // Written by the operator's buttons, read (and ContinueRequested cleared) by the worker;
    // an unattended worker may set either itself.
    std::atomic<bool> CancelRequested{false};
    std::atomic<bool> ContinueRequested{false};
};

// For runs without a screen: each stage is one line on stderr, a question is answered
// by whoever drives the flags.
class TTextProgressView : public IProgressView {
public:
    void ShowMainPage() override {}
    void ShowErrorPage(const QString& text) override;
    void ShowMergePage() override {}
    void SetProgress(int maximum, int position) override;
    void ShowProgressBar(bool) override {}
    void SetStage(const QString& text) override;
    void SetTableName(const QString&) override {}
    void SetPricelistName(const QString& text) override;

private:
    QString lastStage_;
    int lastPercent_ = -1;
};

}  // namespace velmar
