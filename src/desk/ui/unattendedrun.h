#pragma once

#include "loading/loadjob.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class QEventLoop;

namespace velmar {

class TRunContext;
class TMainForm;

// The unattended run of the desktop program: at the main window's first activation it picks
// the lists the parameters name, loads them one after the other through "Загрузить" and
// closes the window after the last one when asked to. Holds the automation counter, the
// flags and the timers of the run; the window only tells it of its activation and loads.
class TUnattendedRun : public QObject {
    Q_OBJECT
public:
    TUnattendedRun(TMainForm& form, TRunContext& automation, QObject* parent = nullptr);
    ~TUnattendedRun() override;

    // 0 until the run has been dealt with; 1 while a list is loaded; a load's end adds 1.
    int Counter() const { return counter_; }
    bool LoadFinished() const { return loadFinished_; }
    bool MoreListsFollow() const { return moreListsFollow_; }
    QTimer& StartLoadTimer() { return startLoad_; }
    QTimer& CloseTimer() { return close_; }
    // Whether SHIFT is held as the window first shows; the keyboard's state by default.
    void SetShiftHeld(std::function<bool()> shiftHeld) { shiftHeld_ = std::move(shiftHeld); }

Q_SIGNALS:
    // The lists of the run have been dispatched (the series has ended, or a single list's
    // load has been started or refused); also when there was nothing to run.
    void Dispatched();

private:
    void OnActivationStarting();
    void OnFirstActivation();
    void Dispatch();
    void OnLoadEnded(TLoadJob::TOutcome outcome);
    void OnStartLoad();
    bool SelectUpdate(int priceListId, int updateListId);
    void LoadPriceLists();
    void BeginLoad();
    void MarkFinished();

    TMainForm& form_;
    TRunContext& automation_;
    std::function<bool()> shiftHeld_;
    int counter_ = 0;
    bool moreListsFollow_ = false;
    bool loadFinished_ = false;
    // A resumed load ends before the run has begun: it does not count.
    bool resuming_ = false;
    bool loadEnded_ = false;
    QTimer startLoad_;
    QTimer close_;
    QPointer<QEventLoop> wait_;
};

}  // namespace velmar
