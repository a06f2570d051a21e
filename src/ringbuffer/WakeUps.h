// Read2's wake-ups: which waiting calls a write must wake, and the two events
// that wake them. The one place that changes the counts and the events, for
// Initialize, Uninitialize, Write and Read2; checked by
// tests/protocol/ring.pml, whose steps carry these operations' names.
//
// The counts live in the exported class's padding (_pendingWaits,
// _owedWakeUps, _wakeRound, _newDataSets: small types, so that the object
// keeps its size) and are changed under the ring's lock only. A call that
// must wait counts itself (BeginWait) before it releases the lock, and
// uncounts itself (EndWait) once it has retaken it, so that a write in
// between knows that someone needs the data event. The data event is
// auto-reset: one set releases one wait, so a write owes every counted call a
// look (WakeWaitingCalls), and a call woken by the set passes it on while
// another is still owed one.
#ifndef BEXO_TAV_WAKE_UPS_H
#define BEXO_TAV_WAKE_UPS_H

#include <TavRingBuffer.h>

#include <atomic>
#include <cstdint>

#include "../platform/Platform.h"
#include "CriticalSection.h"
#include "RingState.h"

namespace Velmor::Capture::Internal {

// How a Read2 call's last wait ended.
enum class WaitEnd {
    NotWaited,  // no wait since the call began or since it last started over
    Stopped,    // the terminate event: a stop of either role
    NewData,    // the data event: a write
    TimedOut,   // the time-out ran out in the wait
    Failed,     // the wait itself failed
    SleptOut,   // the no-Writer pace outlasted the time left: it slept that instead
};

class WakeUps {
public:
    explicit WakeUps(TavRingBuffer& ring) : _ring(ring) {}

    // --- Initialize and Uninitialize ---------------------------------------

    // A start. The terminate event is cleared only by a start that leaves
    // both roles started: a Read2 that released the lock to wait before a
    // stop of one role must still find the stop at its wait, and a start of
    // the other role does not undo that stop (clearing the event there would
    // leave the Read2 waiting with a role stopped). Once both roles are
    // started a Read2 is right to wait, as a new call would. The data event
    // is reset; a Read2 that a write owes a look may have released the lock
    // without having begun its wait yet, and the reset has just taken its
    // wake-up away, so it is given back: at worst a Read2 wakes for nothing
    // and starts over.
    void Start(bool bothRolesStarted) {
        if (bothRolesStarted) {
            Platform::ResetEvent(_ring._terminateEvent);
        }
        Platform::ResetEvent(_ring._newDataEvent);
        _ring._newDataSets = 0;
        if (_ring._owedWakeUps > 0) {
            Platform::SetEvent(_ring._newDataEvent);
            _ring._newDataSets = 1;
        }
    }

    // A stop of either role ends every wait. The terminate event stays
    // signalled until a start leaves both roles started again, so a Read2
    // that is about to wait returns at once.
    void Stop() { Platform::SetEvent(_ring._terminateEvent); }

    // --- Write -------------------------------------------------------------

    // After a stored block: owes every counted call a look, releases the
    // lock and sets the data event. With no call counted nobody needs the set
    // and it is skipped: on Windows each set is a kernel call (under Wine a
    // round trip to the server). The set comes after the release: a Read2
    // woken while this thread still held the lock inside the kernel call
    // would only block on the lock. Decided under the lock, so no wake-up is
    // lost; a set that arrives late at worst wakes a Read2 that then starts
    // over. Counted until it is done, so that the ring is not torn down under
    // it (RingState::InUse).
    void WakeWaitingCalls(CriticalSection& section) {
        if (_ring._pendingWaits == 0) {
            section.Leave();
            return;
        }
        ++_ring._wakeRound;
        _ring._owedWakeUps = _ring._pendingWaits;
        CountSet();
        RingState& state = RingState::Of(_ring);
        state.setsInFlight.fetch_add(1, std::memory_order_relaxed);
        section.Leave();
        Platform::SetEvent(_ring._newDataEvent);
        state.setsInFlight.fetch_sub(1, std::memory_order_release);
    }

    // --- Read2 -------------------------------------------------------------

    // Whether a call may count itself. The counts are a byte each: one Reader
    // thread is the contract, and a call that would be the 256th to wait at
    // once is refused rather than wrap them, which would leave every waiting
    // call without its wake-up.
    bool MayWait() const { return _ring._pendingWaits < UINT8_MAX; }

    // Whether a call is counted: between releasing the lock to wait and
    // retaking it.
    bool AnyWaiting() const { return _ring._pendingWaits > 0; }

    // A call that will wait, before it releases the lock: counted from here
    // until EndWait. The data event is reset now, not after the release: a
    // write that lands between the release and the wait sets it again, and
    // the wait returns at once instead of missing it. Only when the event may
    // be set, and never while another call is owed the wake-up that set it: a
    // stale set only makes this call wake and start over. Returns the wake
    // round the wait began in, for EndWait.
    std::uint16_t BeginWait() {
        if (_ring._newDataSets > 0 && _ring._owedWakeUps == 0) {
            Platform::ResetEvent(_ring._newDataEvent);
            _ring._newDataSets = 0;
        }
        ++_ring._pendingWaits;
        return _ring._wakeRound;
    }

    // The wait on the two events; waitMs negative waits for good. The
    // terminate event wins when both are set.
    WaitEnd Wait(int waitMs) const {
        switch (Platform::WaitForEither(_ring._terminateEvent, _ring._newDataEvent, waitMs)) {
            case 0:
                return WaitEnd::Stopped;
            case 1:
                return WaitEnd::NewData;
            case Platform::WaitTimedOut:
                return WaitEnd::TimedOut;
            default:
                return WaitEnd::Failed;
        }
    }

    // Under the lock again, once the wait is over or will not happen (a
    // throwing "Waiting" message): no write needs to set the data event for
    // this call any more. roundAtWait is what BeginWait returned.
    void EndWait(std::uint16_t roundAtWait, WaitEnd ended) {
        --_ring._pendingWaits;
        // It takes the look a write owed it now.
        if (roundAtWait != _ring._wakeRound && _ring._owedWakeUps > 0) {
            --_ring._owedWakeUps;
        }
        // Only calls still counted can be owed a look. Should _wakeRound have
        // wrapped to the same value during a wait, the count errs high, and
        // this bounds it: with one Reader thread the count is cleared at once,
        // so the wrap costs a wake-up for nothing at worst. With two calls in
        // Read2 at once (beyond the contract) the extra look can pass between
        // them while both stay counted.
        if (_ring._owedWakeUps > _ring._pendingWaits) {
            _ring._owedWakeUps = _ring._pendingWaits;
        }
        if (ended == WaitEnd::NewData) {
            if (_ring._newDataSets > 0) {
                --_ring._newDataSets;  // its wait consumed one set
            }
            // One set releases one wait only: a call on another thread that
            // a write also owes a look gets the wake-up passed on.
            if (_ring._owedWakeUps > 0) {
                Platform::SetEvent(_ring._newDataEvent);
                CountSet();
            }
        }
    }

private:
    // The sets of the data event not yet known consumed live in one byte, so
    // the count stops at its top instead of wrapping to 0: a count that errs
    // high only costs a reset of the event that was not needed, one that
    // wrapped would skip a reset and cost a wake-up for nothing.
    void CountSet() {
        if (_ring._newDataSets < UINT8_MAX) {
            ++_ring._newDataSets;
        }
    }

    TavRingBuffer& _ring;
};

}  // namespace Velmor::Capture::Internal

#endif  // BEXO_TAV_WAKE_UPS_H
