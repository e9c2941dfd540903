#pragma once
// A callable failure raised by the client itself (as opposed to one raised by the
// functions client): `code` is a lower-case callable code, `message` a text.
// Text form: "OrvaneCallableException(<code>, <message>)".

#include "orvane/platform/coded_exception.h"

class OrvaneCallableException : public orvane::platform::CodedException {
public:
    OrvaneCallableException(const QString& code, const QString& message);
};
