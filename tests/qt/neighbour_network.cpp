/*
 * Builds a second host from a network namespace and a veth pair by running ip commands, starts
 * programs inside it, and takes it down again on destruction.
 */
#include "tests/qt/neighbour_network.h"

#include <unistd.h>

namespace tavrin::testing {

NeighbourNetwork::NeighbourNetwork() {
  // Namespaces' names are the machine's: the first free one, from a number of this process's.
  static int made = 0;
  // The pid keeps processes apart and the counter objects within one; the remainder, 0 to 249,
  // also fits as an address byte.
  int number = (::getpid() + made++) % 250;
  for (int tries = 0; tries < 250; ++tries, number = (number + 1) % 250) {
    net = QString("nbr%1").arg(number);
    if (QProcess::execute("ip", {"netns", "add", net}) == 0) break;
  }
  ours = QString("10.215.%1.1").arg(number);
  theirs = QString("10.215.%1.2").arg(number);
  // With -e, bash stops at the first command that fails, so made() is true only if every step
  // worked.
  made_ = QProcess::execute("bash", {"-ec", QString(R"(
      ip link add %1a type veth peer name %1b netns %1
      ip addr add %2/24 dev %1a
      ip link set %1a up
      ip route replace 224.0.0.0/4 dev %1a
      ip -n %1 addr add %3/24 dev %1b
      ip -n %1 link set %1b up
      ip -n %1 link set lo up
      ip -n %1 route add default via %2)")
                                                .arg(net, ours, theirs)}) == 0;
}

NeighbourNetwork::~NeighbourNetwork() {
  QProcess::execute("ip", {"link", "del", net + "a"});  // and its peer
  QProcess::execute("ip", {"netns", "del", net});
  QProcess::execute("ip", {"route", "replace", "224.0.0.0/4", "dev", "lo"});
}

void NeighbourNetwork::start(QProcess& process, const QString& program,
                             const QStringList& arguments) const {
  process.start("ip", QStringList{"netns", "exec", net, program} + arguments);
}

}  // namespace tavrin::testing
