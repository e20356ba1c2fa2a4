/*
 * Writes the mDNS query for a service type, parses responses into records, and keeps from them a
 * list of instances and hosts that run out with time. A packet goes through readMdnsResponse,
 * which refuses it whole if any part is malformed, and its records then go to MdnsServices::add.
 * Instances and host addresses are stored apart, since they may arrive in different packets;
 * found() joins them by host name. The caller passes the time in seconds, from the same clock for
 * add() and found(), because expiry compares the two.
 */
#include "nearby/quickshare/mdns_messages.h"

#include <algorithm>

namespace tavrin::quickshare {
namespace {

constexpr int kMaxPointers = 16;       // a loop of pointers ends here
constexpr std::size_t kMaxName = 255;  // DNS's own bound on a name
constexpr int kMaxRecords = 256;

// A cursor over one packet. The position never passes the packet's end, so the subtractions in the
// bounds checks cannot wrap. A failed read gives zero or an empty string and clears ok_ for good,
// so callers may read several fields and check once; an empty name alone does not mean failure,
// since the root name is empty too.
class Reader {
 public:
  explicit Reader(std::string_view packet) : packet_(packet) {}
  bool ok() const { return ok_; }
  std::size_t at() const { return at_; }
  void skip(std::size_t count) {
    if (count > packet_.size() - at_) {
      ok_ = false;
      at_ = packet_.size();
    } else {
      at_ += count;
    }
  }
  std::uint32_t number(int bytes) {
    if (static_cast<std::size_t>(bytes) > packet_.size() - at_) {
      ok_ = false;
      return 0;
    }
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value = value << 8 | static_cast<unsigned char>(packet_[at_++]);
    return value;
  }
  std::string bytes(std::size_t count) {
    if (count > packet_.size() - at_) {
      ok_ = false;
      return {};
    }
    std::string out(packet_.substr(at_, count));
    at_ += count;
    return out;
  }
  // A name at the reading position (which moves past it, not past what pointers reach).
  std::string name() {
    std::string out;
    std::size_t position = at_;
    bool jumped = false;
    for (int pointers = 0;;) {
      if (position >= packet_.size()) return fail();
      const auto length = static_cast<unsigned char>(packet_[position]);
      if ((length & 0xc0) == 0xc0) {
        // The count bounds the work even where pointers lead back to themselves: 16 are followed,
        // the 17th fails.
        if (position + 1 >= packet_.size() || ++pointers > kMaxPointers) return fail();
        const std::size_t to =
            (length & 0x3f) << 8 | static_cast<unsigned char>(packet_[position + 1]);
        // Only the first pointer sets the reading position, to just after its two bytes; later
        // jumps happen elsewhere in the packet. The bytes c0 0c continue the name at offset 12,
        // right after the header.
        if (!jumped) at_ = position + 2;
        jumped = true;
        position = to;
        continue;
      }
      if (length & 0xc0) return fail();  // no other label kinds in mDNS
      if (length == 0) {
        if (!jumped) at_ = position + 1;
        return out;
      }
      // The extra 1 is for the dot, so the joined name stays within 255 bytes.
      if (position + 1 + length > packet_.size() || out.size() + length + 1 > kMaxName)
        return fail();
      if (!out.empty()) out.push_back('.');
      out.append(packet_.substr(position + 1, length));
      position += 1 + length;
    }
  }

 private:
  std::string fail() {
    ok_ = false;
    return {};
  }
  std::string_view packet_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

void putName(std::string& out, std::string_view name) {
  while (!name.empty()) {
    const std::size_t dot = name.find('.');
    const std::string_view label = name.substr(0, dot);
    // Length and text are cut alike at 63, which also keeps the top two bits clear: name() takes
    // those as the mark of a pointer. The name _x.local becomes 2, _x, 5, local, 0.
    out.push_back(static_cast<char>(std::min<std::size_t>(label.size(), 63)));
    out.append(label.substr(0, 63));
    if (dot == std::string_view::npos) break;
    name.remove_prefix(dot + 1);
  }
  out.push_back('\0');
}

}  // namespace

std::string mdnsQuery(std::string_view service) {
  // Id 0, a standard query, one question.
  std::string out("\0\0\0\0\0\1\0\0\0\0\0\0", 12);
  putName(out, service);
  out.append("\0\x0c\0\x01", 4);  // PTR, class IN
  return out;
}

std::optional<std::vector<MdnsRecord>> readMdnsResponse(std::string_view packet) {
  Reader reader(packet);
  reader.skip(2);  // id
  const std::uint32_t flags = reader.number(2);
  const std::uint32_t questions = reader.number(2);
  // Answers, authority and additional records are read as one run. The compiler may order the
  // three reads as it likes; the sum is the same.
  const std::uint32_t records = reader.number(2) + reader.number(2) + reader.number(2);
  if (!reader.ok() || !(flags & 0x8000)) return std::nullopt;  // not a response
  if (questions > kMaxRecords || records > kMaxRecords) return std::nullopt;
  for (std::uint32_t i = 0; i < questions && reader.ok(); ++i) {
    reader.name();
    reader.skip(4);
  }
  std::vector<MdnsRecord> out;
  for (std::uint32_t i = 0; i < records && reader.ok(); ++i) {
    MdnsRecord record;
    record.name = reader.name();
    const std::uint32_t type = reader.number(2);
    reader.skip(2);  // class, with the cache-flush bit
    record.ttl = reader.number(4);
    const std::uint32_t length = reader.number(2);
    if (!reader.ok()) return std::nullopt;
    // The record's own end. A name inside may follow pointers beyond it, but the reading position
    // must not pass it, which is checked after the switch.
    const std::size_t end = reader.at() + length;
    if (end > packet.size()) return std::nullopt;
    switch (type) {
      case 1:
        record.type = MdnsRecord::Type::a;
        // Another length leaves the address empty, and add() passes over such a record.
        if (length == 4) record.address = reader.bytes(4);
        break;
      case 28:
        record.type = MdnsRecord::Type::aaaa;
        if (length == 16) record.address = reader.bytes(16);
        break;
      case 12:
        record.type = MdnsRecord::Type::ptr;
        record.target = reader.name();
        break;
      case 33:
        record.type = MdnsRecord::Type::srv;
        reader.skip(4);  // priority, weight
        record.port = static_cast<std::uint16_t>(reader.number(2));
        record.target = reader.name();
        break;
      case 16:
        record.type = MdnsRecord::Type::txt;
        while (reader.ok() && reader.at() < end) {
          const std::uint32_t size = reader.number(1);
          if (reader.at() + size > end) return std::nullopt;
          record.texts.push_back(reader.bytes(size));
        }
        break;
      default:
        break;
    }
    if (!reader.ok() || reader.at() > end) return std::nullopt;
    // Steps over what the switch did not read, including the whole data of unhandled types, so
    // that the next record starts in the right place.
    reader.skip(end - reader.at());
    if (record.type != MdnsRecord::Type::other) out.push_back(std::move(record));
  }
  // Reached with a failure when the questions were cut short; a failure within a record has
  // returned already.
  if (!reader.ok()) return std::nullopt;
  return out;
}

namespace {

// Only ASCII letters are folded, as DNS does; other bytes, such as those of UTF-8, must match
// exactly.
bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The entry of `name`; with `make`, made (or heard again) at `now` from `source`.
template <typename T>
T* entry(std::vector<std::pair<std::string, T>>& entries, const std::string& name, bool make,
         double now = 0, const std::string& source = {}) {
  // A known name keeps its other fields and passes to the latest source, against whose share it
  // then counts. The pointer returned holds only until the list next changes.
  for (auto& [key, value] : entries) {
    if (!sameName(key, name)) continue;
    if (make) {
      value.heard = now;
      value.source = source;
    }
    return &value;
  }
  if (!make) return nullptr;
  const auto oldest = [&entries](auto counts) {
    auto found = entries.end();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
      if (counts(it->second) && (found == entries.end() || it->second.heard < found->second.heard))
        found = it;
    }
    return found;
  };
  const auto fromSource = [&source](const T& value) { return value.source == source; };
  const auto sourceHolds = std::count_if(entries.begin(), entries.end(),
                                         [&](const auto& e) { return fromSource(e.second); });
  // A source at its limit loses its own oldest entry, so it cannot push out those of others by
  // sending more names. Only when the whole list is full does the oldest of all go.
  if (static_cast<std::size_t>(sourceHolds) >= MdnsServices::kMaxPerSource) {
    entries.erase(oldest(fromSource));
  } else if (entries.size() >= MdnsServices::kMaxEntries) {
    entries.erase(oldest([](const T&) { return true; }));
  }
  T made{};
  made.heard = now;
  made.source = source;
  entries.emplace_back(name, std::move(made));
  return &entries.back().second;
}

}  // namespace

MdnsServices::MdnsServices(std::string serviceType) : type_(std::move(serviceType)) {}

bool MdnsServices::add(const std::vector<MdnsRecord>& records, double now,
                       const std::string& source) {
  bool changed = false;
  const auto ofType = [this](const std::string& name) {
    // The size check comes first, so the index cannot wrap, and it demands at least one character
    // before the dot. For the type _x._tcp.local, 13 characters, abc._x._tcp.local has its dot at
    // 17 - 13 - 1 = 3.
    return name.size() > type_.size() + 1 && name[name.size() - type_.size() - 1] == '.' &&
           sameName(std::string_view(name).substr(name.size() - type_.size()), type_);
  };
  // The PTRs first: they say which instances exist; then what belongs to them.
  for (const auto& record : records) {
    if (record.type != MdnsRecord::Type::ptr || !sameName(record.name, type_) ||
        !ofType(record.target)) {
      continue;
    }
    if (record.ttl == 0) {
      const auto before = instances_.size();
      std::erase_if(instances_, [&](const auto& i) { return sameName(i.first, record.target); });
      changed |= instances_.size() != before;
    } else if (Instance* instance = entry(instances_, record.target, true, now, source)) {
      // The PTR's ttl alone decides how long an instance lives; those of its SRV and TXT are not
      // used.
      instance->until = now + record.ttl;
      changed = true;
    }
  }
  for (const auto& record : records) {
    if (record.type == MdnsRecord::Type::srv || record.type == MdnsRecord::Type::txt) {
      // Looked up without making one, so records of unannounced names add nothing. Since the PTRs
      // were handled first, their order in the packet does not matter.
      Instance* instance = entry(instances_, record.name, false);
      if (!instance) continue;
      if (record.type == MdnsRecord::Type::srv) {
        instance->host = record.target;
        instance->port = record.port;
      } else {
        instance->texts = record.texts;
      }
      changed = true;
    } else if (record.type == MdnsRecord::Type::a && record.address.size() == 4) {
      // Hosts are kept whatever their name, as the SRV that points to one may come later.
      if (Host* host = entry(hosts_, record.name, true, now, source)) {
        host->address = record.address;
        // A ttl of 0 ends the entry at now, so the sweep below removes it in this same call.
        host->until = now + record.ttl;
        changed = true;
      }
    }
  }
  std::erase_if(instances_, [now](const auto& i) { return i.second.until <= now; });
  std::erase_if(hosts_, [now](const auto& h) { return h.second.until <= now; });
  return changed;
}

std::vector<MdnsService> MdnsServices::found(double now) const {
  std::vector<MdnsService> out;
  for (const auto& [name, instance] : instances_) {
    // Port 0 means no usable SRV was heard yet. The time is checked again because it has moved on
    // since the last add().
    if (instance.until <= now || instance.port == 0) continue;
    const Host* host = nullptr;
    for (const auto& [hostName, value] : hosts_) {
      if (sameName(hostName, instance.host) && value.until > now) host = &value;
    }
    if (!host) continue;
    // The type and its dot are cut off; ofType made sure the name ends with them. The source given
    // is the one that sent the host's address, not the PTR.
    out.push_back({name.substr(0, name.size() - type_.size() - 1), instance.host, instance.port,
                   host->address, instance.texts, host->source});
  }
  return out;
}

}  // namespace tavrin::quickshare
