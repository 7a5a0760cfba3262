/*
 * Builds the login form, routes Enter in its two fields through an event filter, and on the first
 * show takes the login and password from the automation settings when the run names a connection.
 * A single-shot timer accepts the dialog once both are filled in.
 */
#include "widgets/logindialog.h"

#include "base/appglobals.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmar {

namespace {

bool IsEnter(QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Both the main Return key and the keypad Enter count.
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace

TfrmLogin::TfrmLogin(QWidget* parent) : QDialog(parent), user_(new QLineEdit), password_(new QLineEdit)
{
    setWindowTitle(QStringLiteral("Подключение к серверу БД"));
    user_->setObjectName(QStringLiteral("userEdit"));
    password_->setObjectName(QStringLiteral("passwordEdit"));
    password_->setEchoMode(QLineEdit::Password);
    password_->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    user_->setMinimumWidth(200);

    auto* group = new QGroupBox(QStringLiteral(" Логин "));
    group->setObjectName(QStringLiteral("loginGroup"));
    auto* form = new QFormLayout(group);
    form->addRow(QStringLiteral("Имя пользователя"), user_);
    form->addRow(QStringLiteral("Пароль"), password_);

    auto* buttons = new QDialogButtonBox;
    ok_ = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok_->setObjectName(QStringLiteral("okButton"));
    QPushButton* cancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons);
    // The dialog takes its layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    user_->installEventFilter(this);
    password_->installEventFilter(this);
    // OK is the default button only while the password has the focus.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // The dialog is the connection's context, so the slot is dropped when the dialog is
        // destroyed.
        ok_->setDefault(now == password_);
    });
    user_->setFocus();

    confirmTimer_.setSingleShot(true);
    // Single-shot and started only by FillFromAutomation, so the dialog accepts by itself only on
    // an unattended run.
    connect(&confirmTimer_, &QTimer::timeout, this, &QDialog::accept);
}

void TfrmLogin::SetUserName(const QString& user)
{
    user_->setText(user);
    user_->selectAll();
}

QString TfrmLogin::UserName() const
{
    return user_->text();
}

QString TfrmLogin::Password() const
{
    return password_->text();
}

void TfrmLogin::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The fill runs on the first show only, so showing the dialog again neither overwrites what
    // was typed nor restarts the timer.
    if (activated_)
        return;
    activated_ = true;
    FillFromAutomation();
}

void TfrmLogin::FillFromAutomation()
{
    const TRunContext* automation = App().automation.get();
    // An interactive run, or one that names no connection, leaves the fields as they are.
    if (!automation || !automation->HasConnection())
        return;
    const bool login = TRunContext::IsGiven(automation->login);
    const bool password = TRunContext::IsGiven(automation->password);
    // Each value is filled on its own, so with only a login given it is filled in and the operator
    // still confirms.
    if (login)
        user_->setText(automation->login);
    if (password)
        password_->setText(automation->password);
    if (login && password)
        confirmTimer_.start(1000);
}

bool TfrmLogin::eventFilter(QObject* watched, QEvent* event)
{
    if (IsEnter(event)) {
        if (watched == user_) {
            password_->setFocus();
            // Returning true consumes the key, so neither the line edit nor the dialog's default
            // button acts on it.
            return true;
        }
        if (watched == password_) {
            ok_->setFocus();
            return true;
        }
    }
    // Every other event, and Enter on any other watched object, goes on as usual.
    return QDialog::eventFilter(watched, event);
}

}  // namespace velmar
