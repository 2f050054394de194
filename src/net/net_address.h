// Host names for the network clients.
#pragma once

#include <cstdint>
#include <string>

// The host's first IPv4 address in dotted decimal form, or the text as given
// when it does not resolve (the connect then fails on it).
std::string ResolveIpv4(const std::string& host);

// "host" or "host:port" split in two; the port is defaultPort when none is
// given. False when the port is not a number in 1..65535.
bool SplitHostPort(const std::string& text, uint16_t defaultPort, std::string& host,
                   uint16_t& port);
