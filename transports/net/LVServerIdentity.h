#pragma once
// The identity this computer's sync server presents to the network ("Pid" in every answer and
// the DNS-SD service name). It is not the installation identifier that this program sends as a
// client: whatever the server publishes must never be accepted as a paired device's credential,
// here or by a computer this one synced with. The server identity is derived one way from the
// installation identifier, so it stays the same across runs and tells nothing about it.

#include <string>

// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" (upper-case hexadecimal, a version 4 UUID's shape) made
// from a SHA-256 digest of the installation identifier; empty for an empty identifier.
std::string LVServerIdentity(const std::string& installationIdentifier);
