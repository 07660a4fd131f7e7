#pragma once
// A client that sends a request byte for byte, as a hostile or unusual device could, and reads
// the whole answer until the server closes the connection. The client may take any address of
// the loopback network (127.0.0.2, ...) so that tests can act as different devices.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

namespace nettest {

struct RawAnswer {
  int status = 0;  // 0: no status line came back
  std::string statusLine;
  std::vector<std::string> headerLines;  // in order, without line ends
  std::string body;
  std::string raw;

  // The value of the first header of that name (case-insensitive); empty when absent.
  std::string Header(std::string_view name) const {
    for (const std::string& line : headerLines) {
      const size_t colon = line.find(':');
      if (colon == std::string::npos || colon != name.size()) continue;
      bool same = true;
      for (size_t i = 0; i < colon; ++i) same = same && std::tolower(line[i]) == std::tolower(name[i]);
      if (!same) continue;
      size_t start = colon + 1;
      while (start < line.size() && line[start] == ' ') ++start;
      return line.substr(start);
    }
    return {};
  }
};

inline RawAnswer ParseRawAnswer(std::string raw) {
  RawAnswer answer;
  answer.raw = std::move(raw);
  const size_t headEnd = answer.raw.find("\r\n\r\n");
  if (headEnd == std::string::npos) return answer;
  const std::string head = answer.raw.substr(0, headEnd);
  answer.body = answer.raw.substr(headEnd + 4);
  size_t start = 0;
  bool first = true;
  while (start <= head.size()) {
    size_t end = head.find("\r\n", start);
    if (end == std::string::npos) end = head.size();
    const std::string line = head.substr(start, end - start);
    if (first) {
      answer.statusLine = line;
      if (line.rfind("HTTP/1.", 0) == 0 && line.size() >= 12) answer.status = std::stoi(line.substr(9, 3));
      first = false;
    } else {
      answer.headerLines.push_back(line);
    }
    start = end + 2;
  }
  return answer;
}

// Sends the bytes to 127.0.0.1:port from the given loopback address and reads until the server
// closes (or 15 seconds pass).
inline RawAnswer Exchange(int port, std::string_view request, const char* from = "127.0.0.1") {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  timeval timeout{15, 0};
  ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  ::inet_pton(AF_INET, from, &local.sin_addr);
  ::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local);
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
  std::string raw;
  if (::connect(s, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0) {
    size_t sent = 0;
    while (sent < request.size()) {
      const ssize_t n = ::send(s, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    // The request is complete: a server waiting for more body learns that none will come.
    ::shutdown(s, SHUT_WR);
    char buffer[8192];
    for (;;) {
      const ssize_t n = ::recv(s, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      raw.append(buffer, static_cast<size_t>(n));
    }
  }
  ::close(s);
  return ParseRawAnswer(std::move(raw));
}

}  // namespace nettest
