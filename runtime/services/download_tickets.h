// Tickets of the download waits. An interpreter that waits for a download holds a ticket number, never an address:
// interpreters move (their vectors grow) and die (a parallel event ends, a save is applied) while a download runs.
// The download's main-thread poll ends the ticket when the download has finished, failed or been aborted, and the
// waiting interpreter, wherever it now lives, sees the ticket ended. Main thread only.
#pragma once

#include <cstdint>

// A new ticket, pending until it is ended; never 0 (numbers come round again only after two billion tickets).
int32_t IssueDownloadTicket();
// Ends the ticket (0 and unknown tickets are ignored).
void EndDownloadTicket(int32_t ticket);
// True while the ticket was issued and not ended.
bool DownloadTicketPending(int32_t ticket);
