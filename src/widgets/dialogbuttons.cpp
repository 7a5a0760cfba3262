/*
 * Builds a dialog's bottom button row: OK accepts and Cancel rejects through the dialog's own
 * slots, and a stretch pushes both buttons to the right.
 */
#include "widgets/dialogbuttons.h"

#include <QBoxLayout>
#include <QDialog>
#include <QPushButton>

namespace velmar {

QPushButton* AddOkCancelRow(QDialog* dialog, QBoxLayout* layout)
{
    auto* ok = new QPushButton(QStringLiteral("OK"), dialog);
    ok->setObjectName(QStringLiteral("OkBtn"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), dialog);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    // Without auto-default a focused Cancel ignores Enter, so the key reaches the dialog and
    // presses OK.
    cancel->setAutoDefault(false);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    return ok;
}

}  // namespace velmar
