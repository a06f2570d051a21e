/*
 * Read2's wake-ups, as src/ringbuffer implements them: the lock, the two
 * events with the Windows kernel's semantics, Read2 with every way out of its
 * wait, Write with its rule for the data event, and Initialize and
 * Uninitialize of either role from a control thread. The counts and the
 * events are WakeUps' (WakeUps.h): each step below names the operation and
 * the code line it models (Start, Stop, WakeWaitingCalls, MayWait,
 * BeginWait, Wait, EndWait), and Read2's steps are those of
 * RingState::Read2Call (Read2.cpp): EndTheWait, Refuse, DeliverBuffered,
 * PaceSilenceWithoutWriter, TimeOut, Wait.
 *
 * Threads: READERS Read2 threads (1, the contract's one Reader thread, or 2,
 * beyond it), the Writer (WRITES writes) and Roles (up to ROLE_CHANGES starts
 * and stops of either role, in any order). Counts are in units and kept small
 * so that a run takes seconds; the storage never fills and always exists
 * (both roles start started).
 *
 * Ways out of a Read2 call: data, at its checks or after a stop; silence at
 * its checks (the Reader stopped, or no Writer: paced); silence after a stop
 * ("Terminate event received."); a failed wait (0); a time-out (0, "Wait
 * timed out.", after one last look that delivers the count if it is there
 * by then); and the host's logger
 * throwing in "Not enough data. Waiting for new data..." (the stored logger)
 * or in "New data event received." (the call's logger), which ends the call
 * with the exception. The Reader thread then makes its next call. Write's
 * trace line may throw as well (FAULT_TRACE_THROW_SKIPS_WAKE).
 *
 * Time-outs (TavRead2Ex, which is Read2 with a time-out): each call is timed
 * or not, chosen as it begins. A timed call's time may run out at any step:
 * at its checks, where it then leaves without waiting (a zero time-out, or
 * one spent by earlier passes); in its wait, which then ends unreleased and
 * takes nothing (a set of the data event that comes later finds no wait,
 * and one that came first released the wait instead: the kernel gives a
 * wait one or the other, never both); and in the no-Writer pacing sleep,
 * which it then cuts short. Every time-out ends with a last look under the
 * lock.
 *
 * Counters at their limits: _wakeRound counts modulo ROUND_MOD and
 * _newDataSets stops at SETS_CAP (2 and 1 here, 65536 and 255 in the code), so
 * that a round that wraps during one wait and a count that saturates are
 * among the states searched (with two writes a larger cap is never reached).
 * The clamps must keep every property.
 *
 * Safety (assertions; every run checks them):
 *  S1 silence never while the count is buffered and the Reader started;
 *  S2 silence after a terminate wake-up only when the Reader is stopped or a
 *     stop came after this call released the lock (and, by S1, its count is
 *     not buffered at the retake);
 *  S3 a stop that came while the call was on its way into its wait or in it,
 *     and that no start leaving both roles started undid, ends the call
 *     through the terminate path: never with paced silence or a check's;
 *  S4 when nothing can move any more (Watch): no Read2 waits while the Writer
 *     or the Reader is stopped or while its count is buffered, whatever starts
 *     came after a stop; and with every Read2 thread between calls, no call
 *     is still counted (every way out of a wait uncounted it);
 *  S5 no deadlock (invalid end states, in the safety runs);
 *  T1 a time-out returns nothing only when, at its last look under the lock,
 *     the count is not buffered or the Reader is stopped.
 * Liveness (LIVENESS, with weak fairness: pan -a -f):
 *  L  (one Read2 thread) every call returns, or waits for good where S4
 *     allows it (both roles started, its count not buffered): no call wakes
 *     and starts over forever.
 *  With two Read2 threads L is not promised, and not checked: while one call
 *  is owed a look but not yet in its wait (it needs the lock for its
 *  "Waiting" message, or to retake it after a wake-up), the other call keeps
 *  passing the data event's set on to itself, waking and starting over,
 *  until the first thread gets the lock, and neither this lock nor a real
 *  one promises that it ever does. What the two-thread run checks is
 *  L2 the calls do not pass a wake-up back and forth for ever: a wake-up of
 *     one thread after one of the other's (a crossing) comes only finitely
 *     often;
 *  and that only without a wrap of _wakeRound (ROUND_MOD 3, WRITES 2): a
 *  wrap during one wait leaves _owedWakeUps one too high, and while both
 *  calls are counted the clamp does not bring it down, so that each wake-up
 *  is passed to the other call for ever (in the code the wrap takes 65536
 *  writes during one wait). With one thread the clamp clears it at that
 *  call's EndWait; the safety runs and liveness1 search the wrap.
 *
 * scripts/check-protocol runs each "check" line below, clean, and each FAULT_
 * switch in the runs named beside it, where it must be caught: the runs of
 * one thread and the safety run of two that catch it, and liveness2 only
 * where nothing else does. A switch puts a known fault back:
 * check safety1:   -DREADERS=1
 * check safety2:   -DREADERS=2
 * check liveness1: -DREADERS=1 -DLIVENESS
 * check liveness2: -DREADERS=2 -DLIVENESS -DROUND_MOD=3 -DROLE_CHANGES=1
 *  FAULT_RESET_AFTER_LEAVE (safety1 safety2 liveness1)
 *      Read2 resets the data event after releasing the lock
 *  FAULT_RESET_IGNORES_OWED (safety2)
 *      Read2 resets the data event whenever it may be set, though another
 *      call is owed the set (it takes a second call to be owed one)
 *  FAULT_NO_PASS_ON (safety2)
 *      a call woken by the data event does not pass the set on (it takes a
 *      second call to pass it to)
 *  FAULT_NO_OWED_DECREMENT (liveness2)
 *      a call that retakes the lock does not take its owed look off the count
 *      (with one thread the clamp makes up for it; with two the calls pass
 *      a look that nobody is owed back and forth for ever: only L2 sees it)
 *  FAULT_NO_CLAMP (safety1 safety2 liveness1)
 *      _owedWakeUps is not clamped to _pendingWaits (it errs high when
 *      _wakeRound wraps to the same value during one wait)
 *  FAULT_STOP_WINS (safety1 safety2 liveness1)
 *      a terminate wake-up returns silence, its count buffered or not
 *  FAULT_INDEX1_FIRST (safety1 safety2 liveness1)
 *      WaitForEither looks at the data event first when both are set
 *  FAULT_WAIT_THROW_KEEPS_COUNT (safety1 safety2 liveness1)
 *      the catch block of "Not enough data. Waiting..." does not call EndWait
 *  FAULT_WAKE_THROW_KEEPS_COUNT (safety1 safety2 liveness1)
 *      the catch block of "New data event received." does not call EndWait
 *  FAULT_SKIPPED_SET (safety1 safety2 liveness1)
 *      Write sets the data event only for a Read2 already in its wait, not
 *      for one on its way into it
 *  FAULT_OWED_NOT_RAISED (safety1 safety2 liveness1)
 *      Write sets the data event for the calls already owed a look only: it
 *      leaves _owedWakeUps as it was instead of owing every counted call one
 *  FAULT_TRACE_THROW_SKIPS_WAKE (safety1 safety2 liveness1)
 *      a Write whose trace line throws leaves without its sets
 *  FAULT_STOP_NO_SET (safety1 safety2 liveness1)
 *      Uninitialize does not set the terminate event
 *  FAULT_START_ERASES (safety1 safety2 liveness1)
 *      Initialize's reset of the data event is not followed by giving an owed
 *      wake-up back
 *  FAULT_START_ERASES_STOP (safety1 safety2 liveness1)
 *      every start resets the terminate event, whichever role stays stopped
 *  FAULT_START_KEEPS_STOP (safety1 safety2 liveness1)
 *      no start resets the terminate event
 *  FAULT_TIMEOUT_KEEPS_COUNT (safety1 safety2 liveness1)
 *      a call whose wait timed out leaves without EndWait: it stays counted
 *      as waiting, so that later writes keep paying for a set nobody needs
 *      and the counts are off for good
 *  FAULT_TIMEOUT_SKIPS_LOOK (safety1 safety2 liveness1)
 *      a time-out returns nothing at once, without the last look
 *
 * The reset-after-release window (FAULT_RESET_AFTER_LEAVE) is too narrow for
 * a test to hit on purpose: this model's switch is its guard.
 */

#ifndef READERS
#define READERS 2
#endif
#ifndef WRITES
#define WRITES 2
#endif
#ifndef ROLE_CHANGES
#define ROLE_CHANGES 2
#endif
#ifndef ROUND_MOD
#define ROUND_MOD 2
#endif
#define SETS_CAP 1

/* How a wait ended (WaitEnd): what WakeUps::Wait makes of WaitForEither's
 * result, and none yet. (SleptOut is a Reader's flag sleptOut.) */
#define STOPPED 0         /* WaitEnd::Stopped: index 0, _terminateEvent */
#define NEW_DATA 1        /* WaitEnd::NewData: index 1, _newDataEvent */
#define FAILED 2          /* WaitEnd::Failed: Platform::WaitFailed */
#define NOT_WAITED 3      /* WaitEnd::NotWaited */
#define TIMED_OUT 4       /* WaitEnd::TimedOut: Platform::WaitTimedOut */

/* --- _lock: one owner at a time. LogInfo's re-entry inside an operation
 *     never blocks and is left out. */
byte lockOwner = 0;       /* _pid + 1 of the owner, 0 when free */
inline Enter() { atomic { lockOwner == 0 -> lockOwner = _pid + 1 } }
inline Leave() { assert(lockOwner == _pid + 1); lockOwner = 0 }

/* LogInfo from outside the lock: takes it and gives it back, nothing between */
inline LogInfoOutsideLock() { lockOwner == 0 }

/* --- The events, as the kernel has them: a set releases the waits already
 *     waiting (manual-reset: all, and it stays set; auto-reset: one, and it
 *     stays clear); a reset only affects later waits. */
bool terminateEvent = false;   /* manual-reset */
bool newDataEvent = false;     /* auto-reset */
bool inWait[2];                /* inside WaitForEither */
byte ended[2] = NOT_WAITED;    /* what released that wait, NOT_WAITED while none */

inline SetTerminateEvent() {
    atomic {
        terminateEvent = true;
        if :: inWait[0] -> inWait[0] = false; ended[0] = STOPPED :: else fi;
        if :: inWait[1] -> inWait[1] = false; ended[1] = STOPPED :: else fi
    }
}
inline SetNewDataEvent() {
    atomic {
        if
        :: inWait[0] -> inWait[0] = false; ended[0] = NEW_DATA
        :: inWait[1] -> inWait[1] = false; ended[1] = NEW_DATA
        :: else -> newDataEvent = true
        fi
    }
}
/* WaitForEither(_terminateEvent, _newDataEvent): index 0 wins when both are
 * up as the wait begins; a wait satisfied by the auto-reset event clears it;
 * the wait may also fail at once (FAILED). */
inline WaitForEither(i) {
    atomic {
        if
#ifdef FAULT_INDEX1_FIRST
        :: newDataEvent -> newDataEvent = false; ended[i] = NEW_DATA
        :: !newDataEvent && terminateEvent -> ended[i] = STOPPED
#else
        :: terminateEvent -> ended[i] = STOPPED
        :: !terminateEvent && newDataEvent -> newDataEvent = false; ended[i] = NEW_DATA
#endif
        :: !terminateEvent && !newDataEvent -> inWait[i] = true
        :: ended[i] = FAILED
        fi
    }
}

/* --- The ring's fields, under the lock. */
byte size = 0;                 /* _size - _readPosition is what is buffered */
byte readPosition = 0;
bool readerInitialized = true;
bool writerInitialized = true;
byte pendingWaits = 0;         /* _pendingWaits */
byte owedWakeUps = 0;          /* _owedWakeUps */
byte newDataSets = 0;          /* _newDataSets, stops at SETS_CAP */
byte wakeRound = 0;            /* _wakeRound, modulo ROUND_MOD */

#define buffered (size - readPosition)

/* WakeUps::CountSet */
inline CountSet() {
    if :: newDataSets < SETS_CAP -> newDataSets++ :: else fi
}

/* Not the code's: what the properties look at, per Read2 thread. */
byte want[2];                  /* the count each call asks for */
bool busy[2];                  /* in a call */
bool counted[2];               /* in _pendingWaits; its wait is not over
                                  while ended[i] is NOT_WAITED */
bool stopSince[2];             /* a stop since it last released the lock */
bool stopOwed[2];              /* in this call, a stop before its wait was
                                  over that no start of both roles undid */
bool timed[2];                 /* this call has a time-out (TavRead2Ex) */

#if defined(LIVENESS) && READERS == 2
#define CROSS_WAKES
byte lastWoken = 2;            /* the thread whose wait ended last */
bool crossed;                  /* a wait of one thread ended after one of the other */
ltl L2 { <> [] !crossed }
#endif

#define mayWait(i) (readerInitialized && writerInitialized && buffered < want[i])
#define stuck(i) (inWait[i] && !mayWait(i))

/* S1, at every silence */
inline Silence(i) { assert(!readerInitialized || buffered < want[i]) }
/* S3, at a silence of the checks */
inline CheckSilence(i) { Silence(i); assert(!stopOwed[i]) }

inline Consume(i) { readPosition = readPosition + want[i] }

/* The time-out's last look, under the lock: the count if it is there by now,
 * else "Wait timed out." and 0 (T1). */
inline TimeOutLook(i) {
#ifndef FAULT_TIMEOUT_SKIPS_LOOK
    if
    :: readerInitialized && buffered >= want[i] -> Consume(i)
    :: else
#else
    if
    :: true
#endif
       -> assert(!readerInitialized || buffered < want[i])   /* T1 */
    fi
}

/* WakeUps::EndWait(roundAtWait, ended), under the lock: the wait is over,
 * or will not happen. */
inline EndWait(i, how) {
    /* --_pendingWaits */
    assert(pendingWaits > 0);
    pendingWaits--;
    counted[i] = false;
#ifndef FAULT_NO_OWED_DECREMENT
    /* if (roundAtWait != _wakeRound && _owedWakeUps > 0) --_owedWakeUps */
    if :: roundAtWait != wakeRound && owedWakeUps > 0 -> owedWakeUps-- :: else fi;
#endif
    roundAtWait = 0;
#ifndef FAULT_NO_CLAMP
    /* if (_owedWakeUps > _pendingWaits) _owedWakeUps = _pendingWaits */
    if :: owedWakeUps > pendingWaits -> owedWakeUps = pendingWaits :: else fi;
#endif
    assert(owedWakeUps <= pendingWaits);
    if
    :: how == NEW_DATA ->
        /* if (_newDataSets > 0) --_newDataSets */
        if :: newDataSets > 0 -> newDataSets-- :: else fi;
#ifndef FAULT_NO_PASS_ON
        /* if (_owedWakeUps > 0) { SetEvent(_newDataEvent); CountSet() } */
        if :: owedWakeUps > 0 -> SetNewDataEvent(); CountSet() :: else fi
#endif
    :: else
    fi
}

/* One Read2 call on thread i. A pass under the lock is one atomic step: the
 * other threads can only take steps outside the lock meanwhile, on the
 * events, and each pass makes at most one event call, so nothing is lost. */
inline Read2(i) {
    busy[i] = true;
    /* TavRead2Ex with a time-out, or Read2 (or TavRead2Ex without one) */
    if :: timed[i] = true :: timed[i] = false fi;
    do
    :: atomic {
       Enter();         /* CriticalSection section(ring._lock) */
       /* if (ended != WaitEnd::NotWaited) call.EndTheWait(section, ended):
        * WakeUps::EndWait(call.roundAtWait, ended), then by how it ended */
       if
       :: ended[i] != NOT_WAITED ->
#ifdef FAULT_TIMEOUT_KEEPS_COUNT
           if
           :: ended[i] == TIMED_OUT -> counted[i] = false
           :: else -> EndWait(i, ended[i])
           fi;
#else
           EndWait(i, ended[i]);
#endif
           if
           :: ended[i] == STOPPED ->
               ended[i] = NOT_WAITED;
#ifndef FAULT_STOP_WINS
               /* if (ring._readerInitialized && ring._buffer != nullptr) ...
                * if (Available(...) >= bytes) return CopyOutCount() */
               if
               :: readerInitialized && buffered >= want[i] -> Consume(i); Leave(); break
               :: else
               fi;
#endif
               /* "Terminate event received.": silence (S1, S2) */
               Silence(i);
               assert(!readerInitialized || stopSince[i]);
               Leave(); break
           :: ended[i] == FAILED ->
               ended[i] = NOT_WAITED;
               Leave(); break  /* "WaitForSingleObjects failed.": 0 */
           :: ended[i] == TIMED_OUT ->
               ended[i] = NOT_WAITED;
               TimeOutLook(i);
               Leave(); break
           :: else -> ended[i] = NOT_WAITED
           fi
       :: else
       fi;
       /* call.Refuse(): if (!ring._readerInitialized) silence */
       if :: !readerInitialized -> CheckSilence(i); Leave(); break :: else fi;
       /* call.DeliverBuffered(): if (Available(...) >= bytes) return CopyOutCount() */
       if :: buffered >= want[i] -> Consume(i); Leave(); break :: else fi;
       /* if (!ring._writerInitialized) call.PaceSilenceWithoutWriter(section):
        * silence paced at 32 bytes per millisecond; for a timed call whose
        * pace outlasts the time left, the sleep of the time left (the lock
        * released), then the last look (WaitEnd::SleptOut) */
       if
       :: !writerInitialized -> CheckSilence(i); Leave(); break
       :: !writerInitialized && timed[i] -> Leave(); sleptOut = true
       :: else
       fi;
       if :: sleptOut -> break :: else fi;
       /* if (timeoutMs >= 0 && call.TimeLeft(...) == 0) call.TimeOut(section):
        * it times out on the look just taken, without waiting and without
        * the "Waiting" message */
       if :: timed[i] -> TimeOutLook(i); Leave(); break :: skip fi;
#ifndef FAULT_RESET_AFTER_LEAVE
       /* call.Wait(section), WakeUps::BeginWait:
        * if (_newDataSets > 0 && _owedWakeUps == 0) { ResetEvent(_newDataEvent); _newDataSets = 0 } */
       if
#ifdef FAULT_RESET_IGNORES_OWED
       :: newDataSets > 0 -> newDataEvent = false; newDataSets = 0
#else
       :: newDataSets > 0 && owedWakeUps == 0 -> newDataEvent = false; newDataSets = 0
#endif
       :: else
       fi;
#endif
       /* ++_pendingWaits; return _wakeRound (call.roundAtWait); then section.Leave() */
       pendingWaits++;
       roundAtWait = wakeRound;
       counted[i] = true;
       stopSince[i] = false;
       Leave()
       };
#ifdef FAULT_RESET_AFTER_LEAVE
       atomic { newDataEvent = false; newDataSets = 0 };
#endif
       /* LogInfo(L"Not enough data. Waiting for new data...") takes the
        * lock again: the gap in which the other threads run. The stored
        * logger may throw. */
       if
       :: LogInfoOutsideLock()
       :: LogInfoOutsideLock();
          /* catch (...) { CriticalSection again(ring._lock);
           *   wakeUps.EndWait(call.roundAtWait, WaitEnd::NotWaited); throw; } */
          atomic {
          Enter();
#ifdef FAULT_WAIT_THROW_KEEPS_COUNT
          counted[i] = false;
#else
          EndWait(i, NOT_WAITED);
#endif
          Leave(); break
          }
       fi;
       /* ended = wakeUps.Wait(waitMs): Platform::WaitForEither(_terminateEvent, _newDataEvent) */
       WaitForEither(i);
end_wait:
       if
       :: ended[i] != NOT_WAITED
       :: atomic { timed[i] && inWait[i] -> inWait[i] = false; ended[i] = TIMED_OUT }
       fi;
#ifdef CROSS_WAKES
       /* L2: a wake-up of this thread after one of the other */
       if
       :: lastWoken == 1 - i -> crossed = true; lastWoken = i; crossed = false
       :: else -> lastWoken = i
       fi;
#endif
       if
       :: ended[i] == NEW_DATA ->
           /* LogTo(logger, "New data event received."): may throw */
           if
           :: skip
           :: /* catch (...) { CriticalSection again(ring._lock);
               *   wakeUps.EndWait(call.roundAtWait, ended); throw; } */
              atomic {
              Enter();
#ifdef FAULT_WAKE_THROW_KEEPS_COUNT
              counted[i] = false;
#else
              EndWait(i, NEW_DATA);
#endif
              ended[i] = NOT_WAITED;
              Leave(); break
              }
           fi
       :: else
       fi
    od;
    if
    :: sleptOut ->
        /* the sleep of the time left is over: the last look */
        atomic { Enter(); TimeOutLook(i); Leave() };
        sleptOut = false
    :: else
    fi;
    busy[i] = false;
    timed[i] = false;
    stopSince[i] = false;
    stopOwed[i] = false
}

proctype Reader(byte i; byte calls) {
    byte call = 0;
    byte roundAtWait;          /* Read2's local, kept here between passes */
    bool sleptOut;                /* a timed call's pace outlasted its time */
    do
    :: call < calls -> Read2(i); call++
    :: else -> break
    od
}

active proctype Writer() {
    byte n = 0;
    bool callsCounted = false;
    do
    :: n < WRITES ->
        atomic {
        Enter();               /* CriticalSection section(_lock) */
        if
        :: writerInitialized ->
            size++;            /* the bytes are stored and counted */
            /* LogInfo(WriteTraceLine(...)): the stored logger may throw; the
             * OnScopeExit guard made before it runs the rest either way, so
             * a throw takes the same steps as a return. */
#ifdef FAULT_TRACE_THROW_SKIPS_WAKE
            if
            :: Leave(); goto written
            :: skip
            fi;
#endif
            /* the Reader's notify event is set on every write: not modelled */
#ifdef FAULT_SKIPPED_SET
            if
            :: inWait[0] || inWait[1] ->
#else
            /* WakeUps::WakeWaitingCalls(section): if (_pendingWaits == 0) only
             * section.Leave(); else ++_wakeRound; _owedWakeUps = _pendingWaits; CountSet() */
            if
            :: pendingWaits > 0 ->
#endif
                wakeRound = (wakeRound + 1) % ROUND_MOD;
#ifndef FAULT_OWED_NOT_RAISED
                owedWakeUps = pendingWaits;
#endif
                CountSet();
                callsCounted = true
            :: else
            fi
        :: else                /* "TavRingBuffer not initialized by Writer." */
        fi;
        Leave()                /* section.Leave() (WakeWaitingCalls, or the refusal's return) */
        };
        /* WakeWaitingCalls, with calls counted: SetEvent(_newDataEvent) */
        atomic {
        if
        :: callsCounted -> SetNewDataEvent(); callsCounted = false
        :: else
        fi;
written:
        n++
        }
    :: else -> break
    od
}

/* Initialize(notifyEvent, isReader, logger): each event call a step of its
 * own, the lock held throughout. */
inline Initialize(isReader) {
    atomic {
    Enter();
    if
    :: isReader -> size = 0; readPosition = 0   /* a Reader start discards */
    :: else
    fi;
    /* WakeUps::Start(bothRolesStarted): if (bothRolesStarted) ResetEvent(_terminateEvent) */
#if defined(FAULT_START_ERASES_STOP)
    terminateEvent = false
#elif !defined(FAULT_START_KEEPS_STOP)
    if
    :: (isReader && writerInitialized) || (!isReader && readerInitialized) -> terminateEvent = false
    :: else
    fi
#else
    skip
#endif
    };
    /* ResetEvent(_newDataEvent); _newDataSets = 0 */
    atomic { newDataEvent = false; newDataSets = 0 };
    atomic {
#ifndef FAULT_START_ERASES
    /* if (_owedWakeUps > 0) { SetEvent(_newDataEvent); _newDataSets = 1 } */
    if
    :: owedWakeUps > 0 -> SetNewDataEvent(); newDataSets = 1
    :: else
    fi;
#endif
    if
    :: isReader -> readerInitialized = true
    :: else -> writerInitialized = true
    fi;
    if
    :: readerInitialized && writerInitialized -> stopOwed[0] = false; stopOwed[1] = false
    :: else
    fi;
    Leave()
    }
}

/* Uninitialize(isReader) */
inline Uninitialize(isReader) {
    atomic {
    Enter();
    if
    :: isReader -> readerInitialized = false
    :: else -> writerInitialized = false
    fi;
    if :: counted[0] -> stopSince[0] = true :: else fi;
    if :: counted[1] -> stopSince[1] = true :: else fi;
    if :: counted[0] && ended[0] == NOT_WAITED -> stopOwed[0] = true :: else fi;
    if :: counted[1] && ended[1] == NOT_WAITED -> stopOwed[1] = true :: else fi;
#ifndef FAULT_STOP_NO_SET
    SetTerminateEvent();       /* WakeUps::Stop(): SetEvent(_terminateEvent) */
#endif
    Leave()
    }
}

active proctype Roles() {
    byte n = 0;
    do
    :: n < ROLE_CHANGES ->
        if
        :: Initialize(true)
        :: Initialize(false)
        :: Uninitialize(true)
        :: Uninitialize(false)
        fi;
        n++
    :: n < ROLE_CHANGES -> break   /* fewer changes */
    :: else -> break
    od
}

/* S4: when nothing can move any more. (A thread stuck elsewhere is a
 * deadlock, reported by Spin itself.) */
#ifndef LIVENESS
active proctype Watch() {
    timeout ->
    assert(!stuck(0) && !stuck(1));
    assert(busy[0] || busy[1] || pendingWaits == 0)
}
#endif

#ifdef LIVENESS
/* When nothing else can move, the run goes on here for ever, so that a run
 * that ends with a call still waiting is an infinite one the property
 * judges. (pan's own stutter at an end state does not work with weak
 * fairness: it runs into its depth limit instead.) */
active proctype Idle() { do :: timeout od }
#endif

#if defined(LIVENESS) && READERS == 1
/* L: every call returns, or waits for good where it may. */
#define returns(i) [] (busy[i] -> (<> (!busy[i] || ([] (inWait[i] && mayWait(i))))))
ltl L { returns(0) }
#endif

init {
    atomic {
#if READERS == 1
        want[0] = 2;
        run Reader(0, 2)
#else
        want[0] = 1;
        want[1] = 2;
        run Reader(0, 2);
        run Reader(1, 1)
#endif
    }
}
