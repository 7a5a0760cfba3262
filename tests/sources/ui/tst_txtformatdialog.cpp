/*
 * Checks the text format dialog and the chooser that shows it. The proposed index is preselected,
 * and the chosen index follows the combo box whether the dialog is accepted, rejected or closed by
 * its own timer. A worker thread can also ask for a choice. Slots that need a running dialog queue
 * their actions with a zero-delay timer, so those actions run once exec() has started its event
 * loop.
 */
#include "sourcetestsupport.h"
#include "sources/ui/qttextformatchooser.h"
#include "sources/ui/txtformatdialog.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

using namespace velmar;

namespace {

// There are three formats, so valid indexes run from 0 to 2.
const QStringList kFormats{QStringLiteral("Табуляция"), QStringLiteral("Запятая"), QStringLiteral("Точка с запятой")};

}  // namespace

class TestTxtFormatDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void showsTheProposedFormat()
    {
        // The second argument is the proposed index, which the combo box shows preselected.
        TfrmTxtFormat dialog(kFormats, 2);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Формат текстового файла"));
        auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("cbFormat"));
        QVERIFY(combo);
        // The list cannot be edited, so the operator can only pick one of the given formats.
        QVERIFY(!combo->isEditable());
        QCOMPARE(combo->count(), 3);
        QCOMPARE(combo->currentIndex(), 2);
        QCOMPARE(dialog.ChosenIndex(), 2);
        QStringList texts;
        for (const QLabel* l : dialog.findChildren<QLabel*>())
            texts.push_back(l->text());
        QVERIFY(texts.contains(QStringLiteral("Программа определила формат как текстовый файл с разделителем:")));
        QVERIFY(texts.contains(
            QStringLiteral("Вы можете принять этот формат или изменить его на любой другой из выпадающего списка.")));
        auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("btnOk"));
        QVERIFY(ok && ok->isDefault());
    }

    void takesTheOperatorsChoice()
    {
        TfrmTxtFormat dialog(kFormats, 0);
        // The zero-delay timer fires inside the event loop of exec(), so the selection and the
        // click happen while the dialog runs.
        QTimer::singleShot(0, &dialog, [&] {
            dialog.findChild<QComboBox*>(QStringLiteral("cbFormat"))->setCurrentIndex(1);
            dialog.findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
        });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QCOMPARE(dialog.ChosenIndex(), 1);
    }

    // Closed any other way, the choice still counts.
    void rejectedKeepsTheChoice()
    {
        TfrmTxtFormat dialog(kFormats, 0);
        QTimer::singleShot(0, &dialog, [&] {
            dialog.findChild<QComboBox*>(QStringLiteral("cbFormat"))->setCurrentIndex(2);
            dialog.reject();
        });
        dialog.exec();
        QCOMPARE(dialog.ChosenIndex(), 2);
    }

    void closesItselfWhenUnattended()
    {
        TfrmTxtFormat dialog(kFormats, 1);
        // The elapsed check, well under 5000 ms, shows that exec() returned with no one clicking,
        // and the proposed index 1 stands.
        dialog.CloseAfter(50);
        QElapsedTimer t;
        t.start();
        dialog.exec();
        QVERIFY(t.elapsed() < 5000);
        QCOMPARE(dialog.ChosenIndex(), 1);
    }

    // A load thread asks; the dialog comes up in the main thread.
    void chooserFromAWorkerThread()
    {
        QtTextFormatChooser chooser;
        int chosen = -1;
        QThread* worker = QThread::create([&] { chosen = chooser.ChooseTextFormat(kFormats, 2, 100); });
        worker->start();
        // QTRY_VERIFY_WITH_TIMEOUT keeps the main event loop running while it polls, which lets
        // the dialog come up there; calling wait() alone would block the main thread.
        QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 5000);
        worker->wait();
        delete worker;
        QCOMPARE(chosen, 2);
    }
};

// QTEST_MAIN creates the QApplication that the dialogs need.
QTEST_MAIN(TestTxtFormatDialog)
#include "tst_txtformatdialog.moc"
