#pragma once
// The description of one request of the legacy HTTP API: its address (at first
// the API's base address, a setting) and its headers ("Accept": JSON).

#include <QMap>
#include <QString>

class RequestModel {
public:
    RequestModel();

    QString url;
    QMap<QString, QString> headers;
};
