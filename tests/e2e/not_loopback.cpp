// Loaded into kdeconnectd for the end-to-end test only: every address counts as not loopback.
// The daemon drops discovery packets from loopback addresses, and the test's two daemons
// share a network namespace that has nothing but loopback.
extern "C" bool _ZNK12QHostAddress10isLoopbackEv(const void*) {
  return false;
}
