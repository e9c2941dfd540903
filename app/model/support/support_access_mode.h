#pragma once
// How a user meets the support desk: as a client (their own tickets) or, for
// staff, as staff (every ticket).

enum class SupportAccessMode { client, staff };
