/*
 * Makes the session observer: the installed factory's when there is one, otherwise the D-Bus one.
 */
#include "systemsessionobserver.h"

#include "dbussessionobserver.h"

namespace {

// A static inside the function exists from its first use, whatever the start-up order.
SystemSessionObserver::Factory &sessionObserverFactory()
{
    static SystemSessionObserver::Factory factory;
    return factory;
}

} // namespace

SystemSessionObserver *SystemSessionObserver::create(QObject *parent)
{
    if (const SystemSessionObserver::Factory &factory = sessionObserverFactory())
        return factory(parent);
    return new DBusSessionObserver(parent);
}

void SystemSessionObserver::setFactoryForTesting(Factory factory)
{
    sessionObserverFactory() = std::move(factory);
}
