#pragma once
// An instant as the system's local time, for reading many stored times in a
// row. Qt's own local time asks the C library, which, with TZ unset, checks
// the zone file on disk again for every conversion; this looks the system zone
// up once for each value of TZ (and again after a second) and converts through
// its transitions.

class QDateTime;

// The instant of `time` in the system's zone: the same wall-clock date and
// time as `time.toLocalTime()`, summer time included. Invalid stays invalid.
QDateTime systemLocalTime(const QDateTime& time);
