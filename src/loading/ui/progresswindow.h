#pragma once

#include "loading/progressview.h"

#include <QDateTime>
#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTimer;

namespace velmar {

// The window through which long operations report. While it is shown its parent (the
// main window) is disabled; the operator cannot close or resize it, only answer with
// "Отмена" or, on the warning and merge pages, "Продолжить".
class TProcessRepForm : public QWidget, public IProgressView {
    Q_OBJECT
public:
    explicit TProcessRepForm(QWidget* mainWindow = nullptr);

    void ShowMainPage() override;
    void ShowErrorPage(const QString& text) override;
    void ShowMergePage() override;
    void SetProgress(int maximum, int position) override;
    void ShowProgressBar(bool visible) override;
    void SetStage(const QString& text) override;
    void SetTableName(const QString& text) override;
    void SetPricelistName(const QString& text) override;

    void SetFileName(const QString& text);
    // Hides "Файл:" and "Таблица (лист):" for operations that read no file.
    void HideFileLabels();
    // The merge page's content area; the producer merge places its lists there.
    QWidget* MergePage() const;
    QString ActivePageName() const;

    // The owner lifts the guard when the operation has ended, then closes the window.
    void SetCloseGuard(bool on) { closeGuard_ = on; }
    // What ends a window of an operation run by a thread: lifts the guard, closes the
    // window and deletes it once its events are handled.
    static std::function<void()> Closer(TProcessRepForm* form);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Runs fn in the window's thread and waits for it.
    template <typename Fn>
    void InGuiThread(Fn fn);
    void ShowPage(int index, int width, int height, bool continueVisible);
    void UpdateTime();
    void Cancel();

    QWidget* mainWindow_;
    QStackedWidget* pages_;
    QLabel* lblPricelistName_;
    QLabel* label1_;
    QLabel* lblFileName_;
    QLabel* label2_;
    QLabel* lblTableName_;
    QLabel* lblTime_;
    QLabel* lblVsego_;
    QProgressBar* gauge_;
    QProgressBar* animation_;
    QLabel* lblAttention_;
    QLabel* lblError_;
    QWidget* mergePage_;
    QPushButton* cancelBtn_;
    QPushButton* continueBtn_;
    QTimer* timer1_;
    QTimer* attentionTimer_;
    QDateTime startTime_;
    bool closeGuard_ = true;
};

}  // namespace velmar
