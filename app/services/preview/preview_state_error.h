#pragma once
// A preview step that cannot go on in the state it found (a port still taken,
// an adapter that did not start). Shown to the user as "Bad state: " and the
// message.

#include <QString>

#include <stdexcept>

class PreviewStateError : public std::logic_error {
public:
    explicit PreviewStateError(const QString& message)
        : std::logic_error(message.toStdString())
    {
    }
};
