/*
 * Turns host names into IPv4 text through the system resolver, and separates an optional port from
 * a host.
 */
#include "net/net_address.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

std::string ResolveIpv4(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // Only a successful lookup leaves a list to free, so this return needs no freeaddrinfo.
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return host;
  char text[INET_ADDRSTRLEN] = {};
  const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  const bool ok = inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr;
  freeaddrinfo(found);
  return ok ? std::string(text) : host;
}

bool SplitHostPort(const std::string& text, uint16_t defaultPort, std::string& host,
                   uint16_t& port) {
  const size_t colon = text.rfind(':');
  // Without a colon, npos makes this the whole text. "example:6001" gives "example" and 6001.
  host = text.substr(0, colon);
  port = defaultPort;
  if (colon == std::string::npos) return true;
  const std::string digits = text.substr(colon + 1);
  // At most five plain digits reach stol, so it can neither throw nor overflow; the range check
  // then turns away 0 and 65536.
  if (digits.empty() || digits.size() > 5 ||
      digits.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const long n = std::stol(digits);
  if (n < 1 || n > 65535) return false;
  port = static_cast<uint16_t>(n);
  return true;
}
