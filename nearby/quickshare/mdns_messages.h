// Multicast DNS as Tavrin's own discovery speaks it where the desktop has no Avahi: the query
// for a service type, and the records of the answers, read with bounds from whatever the
// network sends (names through at most a few compression pointers, never past the packet).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::quickshare {

struct MdnsRecord {
  enum class Type { a = 1, ptr = 12, txt = 16, aaaa = 28, srv = 33, other = 0 };
  Type type = Type::other;
  std::string name;  // dot-separated, without the final dot, its case as sent
  std::uint32_t ttl = 0;
  // By type: a PTR's or SRV's target name; an A's or AAAA's address bytes; a TXT's strings.
  std::string target;
  std::string address;
  std::vector<std::string> texts;
  std::uint16_t port = 0;  // SRV
};

// A question for the PTR records of `service` (e.g. "_FC9F5ED42C8A._tcp.local").
std::string mdnsQuery(std::string_view service);

// The records of a response (answers, authority and additional); nothing when the packet is
// not a response or breaks DNS's format.
std::optional<std::vector<MdnsRecord>> readMdnsResponse(std::string_view packet);

// A service instance as its records, gathered, describe it.
struct MdnsService {
  std::string instance;  // the instance's own label (its endpoint id, for Quick Share)
  std::string host;
  std::uint16_t port = 0;
  std::string address;  // IPv4, 4 bytes
  std::vector<std::string> texts;
  std::string source;  // who sent the address
};

// The instances of one service type, from the responses heard: each complete one (with port and
// address) until its records' time to live runs out or it says goodbye (a time to live of 0).
// At most 64 instances and 64 hosts are held.
class MdnsServices {
 public:
  explicit MdnsServices(std::string serviceType);  // "_FC9F5ED42C8A._tcp.local"
  // A response's records, heard at `now` (seconds) from `source` (its sender's address);
  // whether what is found may have changed.
  bool add(const std::vector<MdnsRecord>& records, double now, const std::string& source = {});
  std::vector<MdnsService> found(double now) const;

  // Bounds on what is kept: in all, and of what one sender said. A full list makes room by
  // the entry heard from longest ago, so that a flood of made-up answers never keeps a phone
  // that answers now out of it.
  static constexpr std::size_t kMaxEntries = 64;
  static constexpr std::size_t kMaxPerSource = 8;

 private:
  struct Instance {
    double heard = 0;
    std::string source;
    double until = 0;  // of its PTR
    std::string host;
    std::uint16_t port = 0;
    std::vector<std::string> texts;
  };
  struct Host {
    double heard = 0;
    std::string source;
    double until = 0;
    std::string address;
  };
  std::string type_;
  std::vector<std::pair<std::string, Instance>> instances_;  // by full name
  std::vector<std::pair<std::string, Host>> hosts_;
};

}  // namespace tavrin::quickshare
