/*
 * Checks the progress window shown during a load, which is driven through its public
 * CancelRequested and ContinueRequested flags, its page switches and its text setters. Child
 * widgets are found by object name and checked for text and visibility. The window disables its
 * parent while shown and brings it along when minimised or restored. A shown window refuses
 * close() while its guard is set, so every test lifts the guard with SetCloseGuard(false) before
 * the form goes out of scope.
 */
#include "automation/automatize.h"
#include "base/appglobals.h"
#include "loading/ui/progresswindow.h"

#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QThread>

using namespace velmar;

class TestProgressWindow : public QObject {
    Q_OBJECT

    QPushButton* button(TProcessRepForm& f, const char* name)
    {
        // Returns null when no child has that name; the tests dereference the result directly, so
        // the names must match the form's widgets.
        return f.findChild<QPushButton*>(QLatin1String(name));
    }
    QLabel* label(TProcessRepForm& f, const char* name)
    {
        return f.findChild<QLabel*>(QLatin1String(name));
    }

private Q_SLOTS:
    void showingDisablesTheMainWindowAndClearsTheFlags()
    {
        QMainWindow main;
        main.show();
        // Parented to the main window so the test can see that showing the form disables its
        // parent.
        TProcessRepForm form(&main);
        // Both flags are set beforehand to prove that show() clears them.
        form.CancelRequested = true;
        form.ContinueRequested = true;
        form.show();
        QVERIFY(!main.isEnabled());
        QVERIFY(form.isEnabled());
        QVERIFY(!form.CancelRequested);
        QVERIFY(!form.ContinueRequested);
        QCOMPARE(form.ActivePageName(), QStringLiteral("main"));
        QCOMPARE(form.windowTitle(), QStringLiteral("Загрузка прайс-листа"));
        QVERIFY(label(form, "lblTime")->text().startsWith(QStringLiteral("Время: ")));
        QVERIFY(!button(form, "ContinueBtn")->isVisible());

        // The operator cannot close it; the owner can once the operation has ended.
        QVERIFY(!form.close());
        QVERIFY(form.isVisible());
        // With the guard lifted close() succeeds and the parent is enabled again.
        form.SetCloseGuard(false);
        QVERIFY(form.close());
        QVERIFY(main.isEnabled());
    }

    void cancelSetsTheFlagAndStopsTheUnattendedRun()
    {
        // The global automation object, marked as running, so the test can see the cancel button
        // stop it.
        App().automation = std::make_unique<Automatize>(QStringLiteral("detaillist_id=1,connection=x"));
        App().automation->runInProgress = true;
        TProcessRepForm form;
        form.show();
        form.SetStage(QStringLiteral("Загрузка данных..."));
        // A second click must leave the same state as the first.
        for (int i = 0; i < 2; ++i)
            QTest::mouseClick(button(form, "CancelBtn"), Qt::LeftButton);
        QVERIFY(form.CancelRequested);
        QVERIFY(!App().automation->runInProgress);
        QCOMPARE(label(form, "lblVsego")->text(), QStringLiteral("Отмена операции..."));
        QVERIFY(form.isVisible());  // cancelling does not close the window
        // Resets the global so later tests start without an automation run.
        App().automation.reset();
        form.SetCloseGuard(false);
    }

    void opensCentredOnTheScreen()
    {
        TProcessRepForm form;
        // Moved to the corner before showing, so any centring must come from show() itself.
        form.move(0, 0);
        form.show();
        const QPoint off = form.frameGeometry().center() - form.screen()->availableGeometry().center();
        // A tolerance of 2 pixels allows for rounding when the sizes are halved.
        QVERIFY2(off.manhattanLength() <= 2, qPrintable(QStringLiteral("%1,%2").arg(off.x()).arg(off.y())));
        form.SetCloseGuard(false);
    }

    void pagesAndTheirSizes()
    {
        TProcessRepForm form;
        form.show();
        // Moved after showing, so the page switches below must centre it again.
        form.move(100, 300);
        QCOMPARE(form.size(), QSize(433, 271));
        // Every page is centred on the screen, wholly on it, whatever moved the window.
        const QRect screen = form.screen()->availableGeometry();

        form.ShowMergePage();
        QCOMPARE(form.ActivePageName(), QStringLiteral("sliyanie"));
        QCOMPARE(form.size(), QSize(504, 440));
        QVERIFY(screen.contains(form.geometry()));
        QVERIFY(qAbs(form.geometry().center().x() - screen.center().x()) <= 1);
        QVERIFY(button(form, "ContinueBtn")->isVisible());
        // Enter presses "Продолжить".
        form.ContinueRequested = false;
        QTest::keyClick(&form, Qt::Key_Return);
        QVERIFY(form.ContinueRequested);

        form.ShowErrorPage(QStringLiteral("Средняя цена изменилась на 75%"));
        QCOMPARE(form.ActivePageName(), QStringLiteral("error"));
        QCOMPARE(form.size(), QSize(433, 271));
        QVERIFY(qAbs(form.geometry().center().y() - screen.center().y()) <= 1);
        QCOMPARE(label(form, "lblError")->text(), QStringLiteral("Средняя цена изменилась на 75%"));
        // The Continue button is also shown on the error page and sets the same flag.
        QTest::mouseClick(button(form, "ContinueBtn"), Qt::LeftButton);
        QVERIFY(form.ContinueRequested);

        form.ShowMainPage();
        QVERIFY(!button(form, "ContinueBtn")->isVisible());
        // Updates of the same page leave the window where the operator moved it.
        form.move(20, 30);
        const QPoint moved = form.pos();
        // Showing the same page again must not centre the window again.
        for (int i = 0; i < 3; ++i)
            form.ShowMainPage();
        QCOMPARE(form.pos(), moved);
        form.SetCloseGuard(false);
    }

    // Minimised and restored, the progress window takes the main window along.
    void minimiseAndRestoreTakeTheProgram()
    {
        QWidget mainWindow;
        mainWindow.show();
        TProcessRepForm form(&mainWindow);
        form.show();
        form.setWindowState(Qt::WindowMinimized);
        // QTRY keeps polling because the state change reaches the parent through queued events.
        QTRY_VERIFY(mainWindow.windowState() & Qt::WindowMinimized);
        form.setWindowState(Qt::WindowNoState);
        QTRY_VERIFY(!(mainWindow.windowState() & Qt::WindowMinimized));
        form.SetCloseGuard(false);
    }

    void warningBlinksOnlyOnTheErrorPage()
    {
        TProcessRepForm form;
        form.show();
        QLabel* attention = label(form, "lblAttention");
        form.ShowErrorPage(QStringLiteral("!"));
        // Records the label's visibility at one moment; a change within 2 s shows that it blinks.
        const bool first = attention->isVisible();
        QTRY_VERIFY_WITH_TIMEOUT(attention->isVisible() != first, 2000);
        form.ShowMainPage();
        // After leaving the error page the label is forced visible and must stay so for 700 ms, so
        // the blinking has stopped.
        attention->setVisible(true);
        QTest::qWait(700);
        QVERIFY(!attention->isHidden());
        form.SetCloseGuard(false);
    }

    // A worker's updates are carried out by the main thread while the worker waits.
    void updatesFromAWorkerThread()
    {
        TProcessRepForm form;
        form.show();
        // The lambda calls the form's setters from a thread that is not the GUI thread.
        QThread* worker = QThread::create([&form] {
            form.SetPricelistName(QStringLiteral("Номенклатура ВАЗ"));
            form.SetStage(QStringLiteral("Вставка данных"));
            form.SetProgress(1000, 250);
            form.ShowErrorPage(QStringLiteral("Внимание"));
        });
        worker->start();
        // QTRY runs the main event loop, so the main thread carries out the worker's updates while
        // waiting for it to finish.
        QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 10000);
        // QThread::create returns a thread with no parent, so the test deletes it.
        delete worker;
        QCOMPARE(label(form, "lblPricelistName")->text(), QStringLiteral("Номенклатура ВАЗ"));
        QCOMPARE(label(form, "lblVsego")->text(), QStringLiteral("Вставка данных"));
        QCOMPARE(form.ActivePageName(), QStringLiteral("error"));
        form.SetCloseGuard(false);
    }
};

QTEST_MAIN(TestProgressWindow)
#include "tst_progresswindow.moc"
