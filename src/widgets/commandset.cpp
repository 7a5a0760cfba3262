/*
 * Keeps named commands in a map, each with the QAction that Declare creates, a handler and an
 * optional availability rule. Update turns each rule's answer into the action's visibility and
 * enabled state, and both a menu click and Run end in Trigger, which looks the handler up at that
 * moment. Handlers and rules set after Declare take effect at the next Update.
 */
#include "widgets/commandset.h"

#include "base/operatorprompts.h"

#include <QAction>

namespace velmar {

QAction* TCommandSet::Declare(const TDeclaration& declaration)
{
    if (TCommand* existing = Find(declaration.name))
        return existing->action;
    auto* action = new QAction(declaration.caption, this);
    action->setObjectName(declaration.name);
    if (!declaration.shortcut.isEmpty())
        action->setShortcut(declaration.shortcut);
    if (!declaration.hint.isEmpty())
        action->setStatusTip(declaration.hint);
    // Stays disabled until Update finds a handler for it.
    action->setEnabled(false);
    // The name is captured rather than the handler, so a click runs whatever handler is set when
    // it fires.
    connect(action, &QAction::triggered, this, [this, name = declaration.name] { Trigger(name); });
    commands_[declaration.name] = TCommand{declaration, action, {}, {}};
    // The map orders commands by name; this list keeps the order of declaration, which Names
    // returns.
    order_ << declaration.name;
    return action;
}

QAction* TCommandSet::Action(const QString& name) const
{
    const TCommand* command = Find(name);
    return command ? command->action : nullptr;
}

const TCommandSet::TDeclaration* TCommandSet::Declaration(const QString& name) const
{
    const TCommand* command = Find(name);
    return command ? &command->declaration : nullptr;
}

QStringList TCommandSet::Names() const
{
    return order_;
}

void TCommandSet::SetHandler(const QString& name, std::function<void()> handler)
{
    // An undeclared name is ignored, and the action's enabled state changes only at the next
    // Update.
    if (TCommand* command = Find(name))
        command->handler = std::move(handler);
}

void TCommandSet::SetRule(const QString& name, std::function<TCommandState()> rule)
{
    if (TCommand* command = Find(name))
        command->rule = std::move(rule);
}

bool TCommandSet::HasHandler(const QString& name) const
{
    const TCommand* command = Find(name);
    return command && command->handler;
}

bool TCommandSet::Run(const QString& name)
{
    // Rules are re-read first, so a command that became disabled since the last Update does not
    // run.
    Update();
    const TCommand* command = Find(name);
    if (!command || !command->action->isEnabled())
        return false;
    Trigger(name);
    return true;
}

void TCommandSet::Update()
{
    for (auto& [name, command] : commands_) {
        // Without a rule a command counts as enabled and visible; a rule answering {true, false}
        // hides it and also disables it.
        const TCommandState state = command.rule ? command.rule() : TCommandState{};
        command.action->setVisible(state.visible);
        command.action->setEnabled(state.enabled && state.visible && command.handler);
    }
}

TCommandSet::TCommand* TCommandSet::Find(const QString& name)
{
    auto it = commands_.find(name);
    return it == commands_.end() ? nullptr : &it->second;
}

const TCommandSet::TCommand* TCommandSet::Find(const QString& name) const
{
    auto it = commands_.find(name);
    return it == commands_.end() ? nullptr : &it->second;
}

void TCommandSet::Trigger(const QString& name)
{
    // Copied: a handler may replace itself or reopen the window's data.
    const TCommand* command = Find(name);
    if (!command || !command->handler)
        return;
    const std::function<void()> handler = command->handler;
    // Only std::exception and what derives from it is caught and shown here.
    try {
        handler();
    } catch (const std::exception& e) {
        ShowUnhandledError(e);
    }
}

}  // namespace velmar
