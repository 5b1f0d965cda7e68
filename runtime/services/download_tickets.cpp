#include "runtime/services/download_tickets.h"

#include <set>

namespace {

int32_t LastTicket = 0;
// One download runs at a time, so this holds at most a few tickets: those of refused starts are ended at once.
std::set<int32_t>& PendingTickets() {
  static std::set<int32_t> tickets;
  return tickets;
}

}  // namespace

int32_t IssueDownloadTicket() {
  LastTicket = LastTicket == INT32_MAX ? 1 : LastTicket + 1;
  PendingTickets().insert(LastTicket);
  return LastTicket;
}

void EndDownloadTicket(int32_t ticket) { PendingTickets().erase(ticket); }

bool DownloadTicketPending(int32_t ticket) { return ticket != 0 && PendingTickets().count(ticket) != 0; }
