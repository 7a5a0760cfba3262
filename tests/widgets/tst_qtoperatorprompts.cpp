/*
 * Checks QtOperatorPrompts::MessageBox and the status window. MessageBox blocks in a modal box, so
 * pressWhenShown arms a timer before the call and, once the box's event loop runs, clicks the
 * named button on the active modal box; the time-out tests instead let the box close itself and
 * expect id::TimedOut.
 */
#include "widgets/qtoperatorprompts.h"
#include "widgets/statusform.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

using namespace velmar;

namespace {

// Presses the button with that text on the box that is up next, or reports what it saw.
void pressWhenShown(const QString& buttonText, QString* seenDefault = nullptr)
{
    // The 50 ms timer fires inside the box's own event loop; with no active message box it does
    // nothing.
    QTimer::singleShot(50, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        // The default is read before clicking and keeps its '&', as in &Yes, while matching strips
        // it, so Yes finds &Yes.
        if (seenDefault && box->defaultButton())
            *seenDefault = box->defaultButton()->text();
        for (QAbstractButton* b : box->buttons()) {
            if (b->text().remove(QLatin1Char('&')) == buttonText)
                b->click();
        }
    });
}

}  // namespace

class TestQtOperatorPrompts : public QObject {
    Q_OBJECT

    QtOperatorPrompts prompts_;

private Q_SLOTS:
    void answersWithThePressedButton_data()
    {
        QTest::addColumn<unsigned>("flags");
        QTest::addColumn<QString>("press");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("defaultButton");
        // Without a DefButton flag the first button is default; DefButton2 and DefButton3 pick No
        // and Cancel.
        QTest::newRow("yes") << (mb::YesNo | mb::IconQuestion) << QStringLiteral("Yes") << id::Yes
                             << QStringLiteral("&Yes");
        QTest::newRow("no, default no") << (mb::YesNo | mb::DefButton2) << QStringLiteral("No")
                                        << id::No << QStringLiteral("&No");
        QTest::newRow("cancel") << (mb::YesNoCancel | mb::DefButton3) << QStringLiteral("Cancel")
                                << id::Cancel << QStringLiteral("Cancel");
        QTest::newRow("ok") << mb::Ok << QStringLiteral("OK") << id::Ok << QStringLiteral("OK");
    }
    void answersWithThePressedButton()
    {
        QFETCH(unsigned, flags);
        QFETCH(QString, press);
        QFETCH(int, answer);
        QFETCH(QString, defaultButton);
        QString seenDefault;
        pressWhenShown(press, &seenDefault);
        // Time-out 0 here; the pressed button closes the box.
        QCOMPARE(prompts_.MessageBox(QStringLiteral("Продолжить?"), QStringLiteral("Velmar"), flags, 0),
                 answer);
        QCOMPARE(seenDefault, defaultButton);
    }

    void closesItselfAfterTheTimeOut()
    {
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(prompts_.MessageBox(QStringLiteral("text"), QStringLiteral("caption"),
                                     mb::YesNo | mb::DefButton2, 300),
                 id::TimedOut);
        // 250 rather than 300 leaves room for timer inaccuracy.
        QVERIFY(timer.elapsed() >= 250);
    }

    // A worker thread's question is shown by the main thread, and the worker gets the answer.
    void questionFromAWorkerThread()
    {
        int answer = 0;
        QThread* worker = QThread::create([&] {
            answer = prompts_.MessageBox(QStringLiteral("text"), QStringLiteral("caption"), mb::YesNo, 200);
        });
        worker->start();
        // The polling macro keeps the main event loop running, which the worker's box needs;
        // answer is read only after the worker has finished.
        QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 10000);
        QCOMPARE(answer, id::TimedOut);
        // QThread::create gives an unparented thread, deleted here once finished.
        delete worker;
    }

    void statusWindow()
    {
        TfrmStatus status;
        status.SetText(QStringLiteral("Экспорт строки 100 ..."));
        status.ShowNow();
        QVERIFY(status.isVisible());
        QCOMPARE(status.windowTitle(), QStringLiteral("Сообщение"));
        // Stays on top, with no close button and no buttons at all.
        QVERIFY(status.windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(!(status.windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(status.findChildren<QAbstractButton*>().isEmpty());
        QCOMPARE(status.findChild<QLabel*>(QStringLiteral("Panel1"))->text(),
                 QStringLiteral("Экспорт строки 100 ..."));
    }
};

QTEST_MAIN(TestQtOperatorPrompts)
#include "tst_qtoperatorprompts.moc"
