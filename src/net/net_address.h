// Host names for the network clients.
#pragma once

#include <string>

// The host's first IPv4 address in dotted decimal form, or the text as given
// when it does not resolve (the connect then fails on it).
std::string ResolveIpv4(const std::string& host);
