#include "remote/services/services.h"

Services& Services::instance()
{
    static Services* services = new Services();
    return *services;
}

QCoro::Task<bool> Services::checkInternetConnection()
{
    co_return true;
}
