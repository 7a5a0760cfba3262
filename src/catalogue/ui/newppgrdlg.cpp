/*
 * Edits the provider's rate and the client rate of the current row in the rates data set. The
 * provider, producer and group are shown as bold labels. On OK the typed texts go to
 * UpdateDiscountRate. If that fails, the dialog stays open with an error box. If it succeeds, the
 * dialog closes, the rates are reopened and the cursor returns to the same ppgr_id.
 */
#include "catalogue/ui/newppgrdlg.h"

#include "base/error.h"
#include "base/operatorprompts.h"
#include "catalogue/discountrates.h"
#include "db/dataset.h"
#include "widgets/windowplacement.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmar {

namespace {

// A rate as text: its digits without trailing zeros.
QString RateText(const QVariant& value)
{
    // A null rate becomes an empty field rather than "0".
    if (value.isNull())
        return {};
    QString text = value.toString();
    // Zeros are stripped only after a decimal point: "12.50" becomes "12.5", "10.000" becomes
    // "10", and "100" stays as it is.
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

}  // namespace

TNewPPGRDlg::TNewPPGRDlg(const QString& providerName, TDataSet& rates, TDbConnection& connection, QWidget* parent)
    : QDialog(parent), rates_(rates), connection_(connection)
{
    setObjectName(QStringLiteral("NewPPGRDlg"));
    setWindowTitle(QStringLiteral("Редакция группы скидок"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    const auto label = [this](const QString& name, const QString& text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(name);
        QFont bold = l->font();
        bold.setBold(true);
        l->setFont(bold);
        return l;
    };
    form->addRow(QStringLiteral("Поставщик:"), label(QStringLiteral("ProviderLabel"), providerName));
    form->addRow(QStringLiteral("Производитель:"),
                 label(QStringLiteral("ProducerLabel"), rates.Text(QStringLiteral("prd_name"))));
    form->addRow(QStringLiteral("Группа скидок:"), label(QStringLiteral("GroupLabel"), rates.Text(QStringLiteral("name"))));
    // The fields start with the row's stored rates, trimmed by RateText.
    percent_ = new QLineEdit(RateText(rates.Value(QStringLiteral("percent"))), this);
    percent_->setObjectName(QStringLiteral("percent"));
    clientPercent_ = new QLineEdit(RateText(rates.Value(QStringLiteral("client_percent"))), this);
    clientPercent_->setObjectName(QStringLiteral("client_percent"));
    form->addRow(QStringLiteral("Ставка поставщика (%):"), percent_);
    form->addRow(QStringLiteral("Ставка для клиента (%)"), clientPercent_);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(this);
    okBtn_ = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    okBtn_->setObjectName(QStringLiteral("OkBtn"));
    okBtn_->setDefault(true);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("CancelBtn"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TNewPPGRDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TNewPPGRDlg::reject);
    layout->addWidget(buttons);
    // The dialog takes the size of its contents and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setMinimumWidth(340);
}

void TNewPPGRDlg::accept()
{
    // The id is read before the write, because reopening the data set moves the cursor.
    const QString id = rates_.Text(QStringLiteral("ppgr_id"));
    try {
        UpdateDiscountRate(connection_, id, percent_->text(), clientPercent_->text());
    } catch (const std::exception& e) {
        ShowErrorBox(QStringLiteral("Ошибка! "), ErrorText(e));
        return;
    }
    // The dialog closes before the reopen, so a failure there cannot keep it open with rates
    // already written.
    QDialog::accept();
    rates_.Open();
    rates_.Locate(QStringLiteral("ppgr_id"), id);
}

void TNewPPGRDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centred after the base show, once the fixed size is known.
    CentreOnScreen(this);
}

}  // namespace velmar
