#pragma once
// An instant as the system's local time, for reading many stored times in a
// row. Qt's own local time asks the C library, which, with TZ unset, checks
// the zone file on disk again for every conversion; this looks the system zone
// up once for each value of TZ (and again after a second), keeps the span
// between two of its transitions that the last instant fell in, and converts
// inside that span without asking the zone again.

class QDateTime;

// The instant of `time` at the system zone's offset for it: the same
// wall-clock date and time as `time.toLocalTime()`, summer time included, as
// a date-time at that fixed offset from UTC. Invalid stays invalid.
QDateTime systemLocalTime(const QDateTime& time);
