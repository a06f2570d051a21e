/*
 * Read2's wake-ups, as src/ringbuffer implements them: the lock, the two
 * events with the Windows kernel's semantics, Read2, Write with its rule for
 * the data event, and Initialize and Uninitialize of either role from a third
 * thread, with two threads in Read2 at once.
 *
 * Counts are in blocks and kept small so that a run takes seconds; the
 * storage never fills and always exists (both roles start started).
 *
 * Checked:
 *  - a Read2 returns silence only when its count was not buffered at its
 *    decision or the Reader was stopped (assertion at each silence);
 *  - a Read2 never waits forever while its count is buffered and the Writer
 *    started, nor after a stop that no start followed (Watch, at the end);
 *  - no deadlock (Spin's invalid end states).
 *
 * Each FAULT_ switch puts a known fault back; scripts/check-protocol runs the
 * model clean and with each of them, and expects each to be caught.
 *  FAULT_RESET_AFTER_LEAVE  Read2 resets the data event after releasing the lock
 *  FAULT_STOP_WINS          a terminate wake-up returns silence, data buffered or not
 *  FAULT_START_ERASES       Initialize's reset is not followed by giving a wake-up back
 *  FAULT_SKIPPED_SET        Write sets the data event only for a Read2 already in
 *                           its wait, not for one on its way into it
 */

#define READERS 2
#define NONE 2            /* how a wait ended: 0 terminate, 1 new data */

/* --- _lock: one owner at a time. LogInfo's re-entry inside an operation
 *     never blocks and is left out. */
byte lockOwner = 0;       /* _pid + 1 of the owner, 0 when free */
inline Enter() { atomic { lockOwner == 0 -> lockOwner = _pid + 1 } }
inline Leave() { assert(lockOwner == _pid + 1); lockOwner = 0 }

/* --- The events, as the kernel has them: a set releases the waits already
 *     waiting (manual-reset: all, and it stays set; auto-reset: one, and it
 *     stays clear); a reset only affects later waits. */
bool terminateEvent = false;   /* manual-reset */
bool newDataEvent = false;     /* auto-reset */
bool inWait[READERS];          /* inside WaitForEither */
byte woken[READERS];           /* what released that wait */

inline SetTerminateEvent() {
    atomic {
        terminateEvent = true;
        if :: inWait[0] -> inWait[0] = false; woken[0] = 0 :: else fi;
        if :: inWait[1] -> inWait[1] = false; woken[1] = 0 :: else fi
    }
}
inline SetNewDataEvent() {
    atomic {
        if
        :: inWait[0] -> inWait[0] = false; woken[0] = 1
        :: inWait[1] -> inWait[1] = false; woken[1] = 1
        :: else -> newDataEvent = true
        fi
    }
}
/* WaitForEither(_terminateEvent, _newDataEvent): index 0 wins when both are
 * up as the wait begins; a wait satisfied by the auto-reset event clears it. */
inline WaitForEither(i) {
    atomic {
        if
        :: terminateEvent -> woken[i] = 0
        :: else ->
            if
            :: newDataEvent -> newDataEvent = false; woken[i] = 1
            :: else -> woken[i] = NONE; inWait[i] = true
            fi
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
byte newDataSets = 0;          /* _newDataSets */
byte wakeRound = 0;            /* _wakeRound */

/* Not the code's: what the properties look at. */
bool stopNotAnswered = false;  /* the last role change was a stop */
byte want[READERS];

#define buffered (size - readPosition)

inline SilenceDecided(i) {
    assert(buffered < want[i] || !readerInitialized)
}

/* One Read2 call on thread i. */
inline Read2(i) {
    lastWake = NONE;       /* how this call's last wait ended */
    roundAtWait = 0;       /* wakeRound when it began */
    do
    :: Enter();
       /* the wait is over: retaking the lock */
       if
       :: lastWake != NONE ->
           assert(pendingWaits > 0);
           pendingWaits--;
           if :: roundAtWait != wakeRound -> assert(owedWakeUps > 0); owedWakeUps-- :: else fi;
           assert(owedWakeUps <= pendingWaits);
           if
           :: lastWake == 1 ->
               if :: newDataSets > 0 -> newDataSets-- :: else fi;
               if :: owedWakeUps > 0 -> SetNewDataEvent(); newDataSets++ :: else fi
           :: else ->
#ifndef FAULT_STOP_WINS
               /* a stop: the count is delivered when the Reader is still
                * started and it is buffered */
               if
               :: readerInitialized && buffered >= want[i] ->
                   readPosition = readPosition + want[i]; Leave(); break
               :: else
               fi;
#endif
               SilenceDecided(i); Leave(); break   /* "Terminate event received." */
           fi;
           lastWake = NONE
       :: else
       fi;
       /* checks */
       if
       :: !readerInitialized -> SilenceDecided(i); Leave(); break
       :: else
       fi;
       if
       :: buffered >= want[i] -> readPosition = readPosition + want[i]; Leave(); break
       :: else
       fi;
       if
       :: !writerInitialized -> SilenceDecided(i); Leave(); break   /* paced silence */
       :: else
       fi;
#ifndef FAULT_RESET_AFTER_LEAVE
       /* reset while still holding the lock, only when it may be set and no
        * other call is owed the set */
       if
       :: newDataSets > 0 && owedWakeUps == 0 -> newDataEvent = false; newDataSets = 0
       :: else
       fi;
#endif
       pendingWaits++;
       roundAtWait = wakeRound;
       Leave();
#ifdef FAULT_RESET_AFTER_LEAVE
       newDataEvent = false;
       newDataSets = 0;
#endif
       /* LogInfo "Not enough data. Waiting for new data..." takes the lock
        * again: the gap in which the other threads run */
       Enter(); Leave();
       WaitForEither(i);
end_wait:
       woken[i] != NONE;
       lastWake = woken[i]
    od
}

proctype Reader(byte i; byte calls) {
    byte call = 0;
    byte lastWake;
    byte roundAtWait;
    do
    :: call < calls -> Read2(i); call++
    :: else -> break
    od
}

#define WRITES 2
active proctype Writer() {
    byte n = 0;
    bool wakeRead2 = false;
    do
    :: n < WRITES ->
        Enter();
        if
        :: writerInitialized ->
            size++;
            /* the Reader's own notify event is set on every write: not modelled */
#ifdef FAULT_SKIPPED_SET
            if
            :: inWait[0] || inWait[1] ->
#else
            if
            :: pendingWaits > 0 ->
#endif
                wakeRound++;
                owedWakeUps = pendingWaits;
                newDataSets++;
                wakeRead2 = true
            :: else
            fi
        :: else
        fi;
        Leave();
        /* the data event is set after the lock is released */
        if
        :: wakeRead2 -> SetNewDataEvent(); wakeRead2 = false
        :: else
        fi;
        n++
    :: else -> break
    od
}

inline Initialize(isReader) {
    Enter();
    if
    :: isReader -> size = 0; readPosition = 0   /* a Reader start discards */
    :: else
    fi;
    terminateEvent = false;
    newDataEvent = false;
    newDataSets = 0;
#ifndef FAULT_START_ERASES
    if
    :: owedWakeUps > 0 -> SetNewDataEvent(); newDataSets = 1
    :: else
    fi;
#endif
    if
    :: isReader -> readerInitialized = true
    :: else -> writerInitialized = true
    fi;
    stopNotAnswered = false;
    Leave()
}

inline Uninitialize(isReader) {
    Enter();
    if
    :: isReader -> readerInitialized = false
    :: else -> writerInitialized = false
    fi;
    SetTerminateEvent();
    stopNotAnswered = true;
    Leave()
}

#define ROLE_CHANGES 2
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

/* When nothing can move any more: no Read2 is left waiting that should not
 * be. (A thread stuck elsewhere is a deadlock, reported by Spin itself.) */
#define stuck(i) (inWait[i] && ((buffered >= want[i] && writerInitialized) || stopNotAnswered))
active proctype Watch() {
    timeout -> assert(!stuck(0) && !stuck(1))
}

init {
    want[0] = 1;
    want[1] = 2;
    atomic {
        run Reader(0, 2);
        run Reader(1, 1)
    }
}
