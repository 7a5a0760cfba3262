/*
 * Drives an unattended run from the main window's signals. The start of activation checks SHIFT,
 * the first activation decides once what to load, and each load end advances the counter and ends
 * the current wait. A list is loaded by running "Загрузить" one second after it is selected;
 * several price lists are loaded in turn, each waiting in a nested event loop until MarkFinished
 * quits it. The close timer closes the window three seconds after the last load.
 */
#include "desk/ui/unattendedrun.h"

#include "base/applog.h"
#include "base/config.h"
#include "base/operatorprompts.h"
#include "base/runcontext.h"
#include "db/dbsession.h"
#include "desk/ui/maincommands.h"
#include "desk/ui/mainform.h"
#include "widgets/commandset.h"

#include <QEventLoop>
#include <QGuiApplication>

#include <algorithm>

namespace velmar {

TUnattendedRun::TUnattendedRun(TMainForm& form, TRunContext& automation, QObject* parent)
    : QObject(parent),
      form_(form),
      automation_(automation),
      shiftHeld_([] { return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier); })
{
    startLoad_.setSingleShot(true);
    startLoad_.setInterval(1000);
    close_.setSingleShot(true);
    close_.setInterval(3000);
    connect(&startLoad_, &QTimer::timeout, this, &TUnattendedRun::OnStartLoad);
    connect(&close_, &QTimer::timeout, &form_, [this] { form_.close(); });
    connect(&form_, &TMainForm::FirstActivationStarting, this, &TUnattendedRun::OnActivationStarting);
    connect(&form_, &TMainForm::FirstActivation, this, &TUnattendedRun::OnFirstActivation);
    connect(&form_, &TMainForm::LoadEnded, this, &TUnattendedRun::OnLoadEnded);
}

TUnattendedRun::~TUnattendedRun()
{
    // Quitting a running wait lets the nested loop in LoadPriceLists return, and that function
    // then finds this object gone through its QPointer.
    if (wait_)
        wait_->quit();
}

void TUnattendedRun::OnActivationStarting()
{
    if (shiftHeld_()) {
        automation_.runInProgress = false;
        automation_.connection.clear();
        // Setting the counter to 1 here makes OnFirstActivation skip Dispatch, so nothing is
        // loaded after SHIFT.
        counter_ = 1;
        ShowMessageBoxTimeout(QStringLiteral("Автоматический режим отменен - нажат SHIFT!"), QStringLiteral("Velmar"),
                              mb::Ok | mb::IconInformation, 0);
    }
    // A load resumed now runs unattended too.
    if (automation_.IsValid() && counter_ != 1) {
        automation_.runStarted = true;
        automation_.runInProgress = true;
    }
    // Until the first activation, OnLoadEnded only notes loadEnded_ for load ends, which come from
    // a resumed load.
    resuming_ = true;
}

void TUnattendedRun::OnFirstActivation()
{
    resuming_ = false;
    // A resumed load has ended by now; the run is dealt with from the start.
    if (counter_ != 0 || !automation_.IsValid()) {
        counter_ = std::max(counter_, 1);
        Q_EMIT Dispatched();
        return;
    }
    counter_ = 1;
    automation_.runStarted = false;
    automation_.runInProgress = false;
    Dispatch();
}

void TUnattendedRun::Dispatch()
{
    const QList<int>& prices = automation_.priceListIds;
    bool selected = false;
    // Order of choice: one price list together with an update list; with no price lists, the first
    // non-zero of the nomenclature, cross and article list ids; any other set of price lists goes
    // through LoadPriceLists.
    if (prices.size() == 1 && automation_.updateListId != 0) {
        selected = SelectUpdate(prices.first(), automation_.updateListId);
    } else if (prices.isEmpty()) {
        if (automation_.nomenclatureListId != 0)
            selected = form_.SelectList(QStringLiteral("detaillist"), automation_.nomenclatureListId);
        else if (automation_.crossListId != 0)
            selected = form_.SelectList(QStringLiteral("crosslist"), automation_.crossListId);
        else if (automation_.articleListId != 0)
            selected = form_.SelectList(QStringLiteral("provider_article_lists"), automation_.articleListId);
    } else {
        LoadPriceLists();
        Q_EMIT Dispatched();
        return;
    }
    if (selected)
        BeginLoad();
    Q_EMIT Dispatched();
}

// The update list is looked up by its own data file, which must be an update of the price
// list given with it: the first update file of the price list may hold other lists.
bool TUnattendedRun::SelectUpdate(int priceListId, int updateListId)
{
    const std::optional<QString> updated = form_.Session().Connection().QueryValue(
        QStringLiteral("SELECT f.isupdate FROM pricelist l INNER JOIN datafile f ON f.datafile_id = l.datafile_id "
                       "WHERE l.pricelist_id = ") +
        QString::number(updateListId));
    // A missing row, or an isupdate that differs from priceListId, logs the pair and selects
    // nothing.
    if (!updated || updated->toInt() != priceListId) {
        WriteAppLog(QStringLiteral("Автоматическая загрузка"),
                    QStringLiteral("Лист дополнения updpricelist_id=") + QString::number(updateListId) +
                        QStringLiteral(" не относится к прайс-листу pricelist_id=") + QString::number(priceListId));
        return false;
    }
    return form_.SelectUpdateList(updateListId);
}

void TUnattendedRun::BeginLoad()
{
    Config().SetRunUpdateMode(automation_.nomenclatureMode);
    automation_.runStarted = true;
    automation_.runInProgress = true;
    loadFinished_ = false;
    startLoad_.start();
}

void TUnattendedRun::LoadPriceLists()
{
    QPointer<TUnattendedRun> alive(this);
    const QList<int> ids = automation_.priceListIds;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        // moreListsFollow_ keeps OnLoadEnded from starting the close timer before the last list; a
        // close timer started by an earlier skipped list is stopped.
        moreListsFollow_ = i + 1 < ids.size();
        close_.stop();
        counter_ = 1;
        if (!form_.SelectList(QStringLiteral("pricelist"), ids[i], true))
            continue;
        BeginLoad();
        QEventLoop loop;
        wait_ = &loop;
        // The loop runs only while the load is still pending; once MarkFinished has already run,
        // nothing would quit it.
        if (!loadFinished_ || startLoad_.isActive())
            loop.exec();
        // The window was closed, or the program is ending.
        if (!alive)
            return;
        if (!form_.isVisible())
            return;
        wait_ = nullptr;
    }
    moreListsFollow_ = false;
}

void TUnattendedRun::OnStartLoad()
{
    loadEnded_ = false;
    // If Run fails, or returns without a load end having been signalled, the finish is marked
    // here.
    if (!form_.Commands().Run(cmd::PriceLoad) || !loadEnded_) {
        // Nothing would end the wait for this list: it counts as finished.
        WriteAppLog(QStringLiteral("Автоматическая загрузка"),
                    QStringLiteral("Команда \"Загрузить\" недоступна, лист пропущен"));
        MarkFinished();
    }
}

void TUnattendedRun::OnLoadEnded(TLoadJob::TOutcome outcome)
{
    loadEnded_ = true;
    if (resuming_)
        return;
    if (outcome == TLoadJob::TOutcome::Skipped) {
        if (automation_.closeAtEnd)
            close_.start();
        MarkFinished();
        return;
    }
    ++counter_;
    // The close timer starts only on the first counted end (counter 1 to 2) of a started run after
    // the last list. A Skipped outcome starts it whenever closeAtEnd is set.
    if (counter_ == 2 && automation_.runStarted && automation_.runInProgress && automation_.closeAtEnd &&
        !moreListsFollow_)
        close_.start();
    MarkFinished();
}

void TUnattendedRun::MarkFinished()
{
    loadFinished_ = true;
    if (wait_)
        wait_->quit();
}

}  // namespace velmar
