// The episode's calls into the library, through the plain exports. Each one
// is framed for the hub (Hub::Begin and Hub::End judge it), and an exception
// from a logger is caught here: at the outermost call it ends there, inside
// a message it passes on, out through the call that logged the message, as a
// host's exception would.
#ifndef BEXO_TAV_SCHEDULE_CALLS_H
#define BEXO_TAV_SCHEDULE_CALLS_H

#include <vector>

#include "Hub.h"

namespace BexoSchedule::Calls {

// Bytes past a read's count that must stay untouched.
constexpr int Guard = 32;

// A Reader start offers a new stored logger, and the episode's notify event
// when it reads with one.
void Start(Role role);
void Stop(Role role);
// The next length bytes of the numbered stream. Returns what Write returned.
int Write(int length);
// One Read or Read2 (or TavRead2Ex, which must behave as Read2) of count bytes into buffer, which
// holds count + Guard; the delivered bytes are checked against the ledger.
int Read(bool read2, int count, std::vector<char>& buffer);
// A status snapshot, whose counts must add up; it logs nothing and changes
// nothing, so the hub does not frame it.
void CheckStatus();
// An action a logger takes from inside a message.
void Run(Action action);

}  // namespace BexoSchedule::Calls

#endif  // BEXO_TAV_SCHEDULE_CALLS_H
