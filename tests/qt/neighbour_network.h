// A network namespace beside the test's, reached over a veth pair, for a peer that must be
// another host: one whose address is neither loopback nor this computer's own. Multicast goes
// over the pair while it lives, and over loopback again after. Only in a namespace of the
// test's own (tests/in_own_network.sh).
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace tavrin::testing {

class NeighbourNetwork {
 public:
  NeighbourNetwork();
  ~NeighbourNetwork();
  NeighbourNetwork(const NeighbourNetwork&) = delete;
  NeighbourNetwork& operator=(const NeighbourNetwork&) = delete;

  bool made() const { return made_; }
  // The namespace's name, this end's address and the neighbour's.
  QString net, ours, theirs;
  // `program` with `arguments`, run in the neighbour's namespace.
  void start(QProcess& process, const QString& program, const QStringList& arguments) const;

 private:
  bool made_ = false;
};

}  // namespace tavrin::testing
