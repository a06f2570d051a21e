/*
 * The POSIX events of src/platform/PosixPlatform.cpp, checked against the
 * kernel's semantics of events.
 *
 * scripts/check-protocol runs each "check" line below, clean, and each FAULT_
 * switch in the runs named beside it, where it must be caught. A switch puts
 * a known fault back:
 * check safety:
 * check liveness: -DLIVENESS
 *  FAULT_LATE_WAKE (safety liveness)
 *      the events as they were: SetEvent raises the flag and notifies, and a
 *      waiter counts as released only if it retakes the mutex while the flag
 *      is still up
 *  FAULT_SKIPPED_SET (safety liveness)
 *      SetEvent skips the mutex when it reads no queued waiter and only
 *      raises the flag; a wait may queue between that read and the raise
 *  FAULT_CLOSE_FREES (safety liveness)
 *      CloseEvent frees the event at once, though a released wait has still
 *      to leave it
 *  FAULT_MANUAL_RELEASES_ONE (safety liveness)
 *      a set of the manual-reset event releases only the first waiter queued
 *      on it (seen when both waiters wait for it, with WaitForEither)
 *  FAULT_TIMEOUT_KEEPS_LINK (safety liveness)
 *      a wait that times out leaves its links in the queues, so that a later
 *      set releases a wait that has returned instead of signalling the event
 *  FAULT_TIMEOUT_IGNORES_RELEASE (safety liveness)
 *      a wait whose time ran out reports the time-out without looking
 *      whether a set released it meanwhile: that set is lost
 * Safety: assertions, and invalid end states: a thread stuck anywhere but at
 * an end_ label, e.g. on the mutex, is a deadlock. Liveness (LIVENESS, with
 * weak fairness): every wait that the kernel released returns.
 *
 * Threads
 *   Waiter(0)  WaitForEither(terminate, data), as Read2 waits
 *   Waiter(1)  WaitFor(data, -1), a second wait on the auto-reset event, or
 *              WaitForEither(terminate, data) as Waiter(0)
 *   Setter     up to OPS calls of SetEvent / ResetEvent on either event, then
 *              maybe CloseEvent of both (as the ring's destructor at exit)
 * Event 0, "terminate", is manual-reset; event 1, "data", auto-reset.
 * Each wait is timed or not, chosen as it begins (Read2 with a time-out
 * waits timed). A timed wait's time may run out whenever it sleeps; it then
 * retakes the mutex and, unless a set released it meanwhile, leaves the
 * queues: in the kernel's terms the time-out takes effect there, and a set
 * before it released the wait (the kernel gives a wait a release or a
 * time-out, never both, and a timed-out wait takes nothing).
 *
 * The kernel: the k_ variables hold what the kernel's events would hold. Each
 * operation updates them in the same atomic step in which it takes effect in
 * the implementation (under the mutex, or at the load of a shortcut). Checked:
 *   - each wait returns the index the kernel released it with: a set releases
 *     the waits already waiting and no later reset takes that back; index 0
 *     wins when both are signalled as the wait begins; a released wait reports
 *     the event that was set;
 *   - after every change, each flag is the kernel's: an auto-reset event that
 *     released a waiter stays clear, a manual-reset one stays set;
 *   - when nothing can move any more, no thread still sleeps that the kernel
 *     released (no lost release);
 *   - no event is used after it was freed.
 * The kernel releases the waits of an auto-reset event oldest first, as the
 * implementation's queue does; the kernel promises only "one of them".
 */

#define NEV 2
#define NW 2
#define OPS 3
#define NONE 255

#define Q(e, w) ((e) * NW + (w))

/* The waits: waiter 0 waits for (event 0, event 1), waiter 1 for (event 1)
 * or, as waiter 0, for (event 0, event 1).
 * COUNT(w) events, EV(w, i) the i-th; INDEX(w, e) the index of event e in
 * waiter w's list, NONE when it does not wait for it. Filled in by init. */
byte waitCount[NW];
byte waitList[NW * 2];
byte indexOn[NEV * NW];
#define COUNT(w) waitCount[w]
#define EV(w, i) waitList[(w) * 2 + (i)]
#define INDEX(w, e) indexOn[Q(e, w)]
#define ON(w, e) (INDEX(w, e) != NONE)

bool manualReset[NEV];

/* The implementation. */
bool locked;               /* EventMutex() */
bool signalled[NEV];       /* Event::signalled */
bool queued[NEV * NW];     /* waiter w's WaitLink is in event e's queue */
byte queuedCount[NEV];     /* the length of event e's queue */
byte queueOrder[NW];       /* the queues are in order of arrival */
byte nextOrder;
byte references[NEV];      /* Event::references */
bool freed[NEV];           /* the Event was deleted */
byte releasedBy[NW] = NONE; /* Waiter::releasedBy */
bool notified[NW];         /* Waiter::wake was notified */
byte spuriousLeft = 1;     /* a condition variable may wake for nothing */

/* The kernel. */
bool k_signalled[NEV];
bool k_waiting[NW];
byte k_order[NW];
byte k_nextOrder;
byte k_releasedBy[NW] = NONE;   /* or TIMED_OUT */
#define TIMED_OUT 254

bool begun[NW];            /* the wait has tested its events */
bool returned[NW];

inline lock() { atomic { !locked -> locked = true } }
inline unlock() { locked = false }

inline flags_are_the_kernels() {
    assert(signalled[0] == k_signalled[0] && signalled[1] == k_signalled[1])
}

inline alive(e) { assert(!freed[e]) }

/* ---- The kernel's events ---- */

/* A wait begins: the first signalled event in index order satisfies it. */
inline k_wait_begin(w) {
    i = 0;
    do
    :: i < COUNT(w) && k_signalled[EV(w, i)] ->
        if
        :: !manualReset[EV(w, i)] -> k_signalled[EV(w, i)] = false
        :: else
        fi;
        k_releasedBy[w] = i;
        break
    :: i < COUNT(w) && !k_signalled[EV(w, i)] -> i++
    :: i == COUNT(w) ->
        k_waiting[w] = true;
        k_order[w] = k_nextOrder;
        k_nextOrder++;
        break
    od
}

inline k_release(w, e) {
    k_releasedBy[w] = INDEX(w, e);
    k_waiting[w] = false
}

/* A set releases the waits already waiting: all (manual) or the oldest (auto). */
inline k_set(e) {
    if
    :: manualReset[e] ->
        v = 0;
        do
        :: v < NW -> if :: k_waiting[v] && ON(v, e) -> k_release(v, e) :: else fi; v++
        :: else -> break
        od;
        k_signalled[e] = true
    :: else ->
        found = NONE;
        v = 0;
        do
        :: v < NW ->
            if
            :: k_waiting[v] && ON(v, e) && (found == NONE || k_order[v] < k_order[found]) -> found = v
            :: else
            fi;
            v++
        :: else -> break
        od;
        if
        :: found != NONE -> k_release(found, e)
        :: else -> k_signalled[e] = true
        fi
    fi
}

inline k_reset(e) { k_signalled[e] = false }

/* ---- The implementation ---- */

/* Release(waiter, index): leave every queue, notify under the mutex. */
inline release(w, e) {
    releasedBy[w] = INDEX(w, e);
    j = 0;
    do
    :: j < NEV -> if :: queued[Q(j, w)] -> queued[Q(j, w)] = false; queuedCount[j]-- :: else fi; j++
    :: else -> break
    od;
    notified[w] = true
}

/* DropReference(event), under the mutex. */
inline drop_reference(e) {
    alive(e);
    references[e]--;
    if
    :: references[e] == 0 -> freed[e] = true
    :: else
    fi
}

inline set_event(e) {
    if
    /* if (event->signalled.load()) return;  setting a set event changes nothing */
    :: atomic { signalled[e] -> k_set(e); flags_are_the_kernels() }
    :: else ->
#ifdef FAULT_SKIPPED_SET
        if
        /* nobody queued: raise the flag without the mutex (a separate step) */
        :: queuedCount[e] == 0 -> d_step { signalled[e] = true; k_set(e) }
        :: else ->
#endif
        lock();
        d_step {
            alive(e);
#ifdef FAULT_LATE_WAKE
            /* raise the flag and wake every sleeper to test it again */
            signalled[e] = true;
            notified[0] = true;
            notified[1] = true;
#else
            if
            :: manualReset[e] ->
                /* while (event->first) Release(...); signalled = true */
                w = 0;
                do
#ifdef FAULT_MANUAL_RELEASES_ONE
                :: w < NW && queued[Q(e, w)] -> release(w, e); break
                :: w < NW && !queued[Q(e, w)] -> w++
#else
                :: w < NW -> if :: queued[Q(e, w)] -> release(w, e) :: else fi; w++
#endif
                :: else -> break
                od;
                signalled[e] = true
            :: else ->
                /* release the oldest queued wait; the event stays clear */
                found = NONE;
                w = 0;
                do
                :: w < NW ->
                    if
                    :: queued[Q(e, w)] && (found == NONE || queueOrder[w] < queueOrder[found]) -> found = w
                    :: else
                    fi;
                    w++
                :: else -> break
                od;
                if
                :: found != NONE -> release(found, e)
                :: else -> signalled[e] = true
                fi
            fi;
#endif
            k_set(e);
            flags_are_the_kernels()
        };
        unlock()
#ifdef FAULT_SKIPPED_SET
        fi
#endif
    fi
}

inline reset_event(e) {
    if
#ifndef FAULT_LATE_WAKE
    /* if (!event->signalled.load()) return;  resetting a clear event changes nothing */
    :: atomic { !signalled[e] -> k_reset(e); flags_are_the_kernels() }
#endif
    :: else ->
        lock();
        d_step { alive(e); signalled[e] = false; k_reset(e); flags_are_the_kernels() };
        unlock()
    fi
}

inline close_event(e) {
    lock();
    d_step {
#ifdef FAULT_CLOSE_FREES
        alive(e);
        freed[e] = true
#else
        drop_reference(e)
#endif
    };
    unlock()
}

/* WaitForAny(events of w, -1) */
proctype Waiter(byte w) {
    byte i, j, result = NONE;
    bool first = true, holding = false;
    bool timed = false, timesUp = false;   /* WaitForAny(..., timeoutMs >= 0) */

#ifndef FAULT_LATE_WAKE
    if :: timed = true :: skip fi;
#endif

    lock();
#ifdef FAULT_LATE_WAKE
    do
    :: d_step {
           /* test the flags in index order each time the mutex is retaken */
           i = 0;
           do
           :: i < COUNT(w) && signalled[EV(w, i)] ->
               alive(EV(w, i));
               if :: !manualReset[EV(w, i)] -> signalled[EV(w, i)] = false :: else fi;
               result = i;
               break
           :: i < COUNT(w) && !signalled[EV(w, i)] -> i++
           :: i == COUNT(w) -> break
           od;
           if
           :: first ->
               if
               :: result == NONE ->
                   /* a wait holds its events, as in the sound version */
                   i = 0;
                   do
                   :: i < COUNT(w) -> alive(EV(w, i)); references[EV(w, i)]++; i++
                   :: else -> break
                   od;
                   holding = true
               :: else
               fi;
               k_wait_begin(w);
               begun[w] = true;
               first = false
           :: else
           fi
       };
       if
       :: result != NONE -> break
       :: else ->
           atomic { notified[w] = false; unlock() };   /* cv.wait releases the mutex */
end_asleep_late:
           if
           :: notified[w]
           :: atomic { spuriousLeft > 0 -> spuriousLeft-- }
           fi;
           lock()
       fi
    od;
    atomic {
        if
        :: holding ->
            i = 0;
            do
            :: i < COUNT(w) -> drop_reference(EV(w, i)); i++
            :: else -> break
            od
        :: else
        fi
    };
    unlock();
#else
    d_step {
        /* if (events[index]->signalled.load()) ... return index;  index 0 first */
        i = 0;
        do
        :: i < COUNT(w) && signalled[EV(w, i)] ->
            alive(EV(w, i));
            if :: !manualReset[EV(w, i)] -> signalled[EV(w, i)] = false :: else fi;
            result = i;
            break
        :: i < COUNT(w) && !signalled[EV(w, i)] -> i++
        :: i == COUNT(w) -> break
        od;
        if
        :: result == NONE ->
            /* Enqueue(link); ++references, on each event of the wait */
            i = 0;
            do
            :: i < COUNT(w) ->
                alive(EV(w, i));
                queued[Q(EV(w, i), w)] = true;
                queuedCount[EV(w, i)]++;
                references[EV(w, i)]++;
                i++
            :: else -> break
            od;
            queueOrder[w] = nextOrder;
            nextOrder++
        :: else
        fi;
        k_wait_begin(w);
        begun[w] = true;
        flags_are_the_kernels()
    };
    if
    :: result != NONE -> unlock()
    :: else ->
        /* waiter.wake.wait(guard, [&] { return waiter.releasedBy != NotReleased; }),
         * or wake.wait_for(guard, timeout, the same): after the time runs
         * out, one more look at the predicate with the mutex retaken */
        do
        :: releasedBy[w] != NONE -> break
#ifdef FAULT_TIMEOUT_IGNORES_RELEASE
        :: timesUp -> break
#else
        :: releasedBy[w] == NONE && timesUp -> break
#endif
        :: else ->
            atomic { notified[w] = false; unlock() };   /* cv.wait releases the mutex */
end_asleep:
            if
            :: notified[w]
            :: atomic { spuriousLeft > 0 -> spuriousLeft-- }
            :: timed && !timesUp -> timesUp = true
            fi;
            lock()
        od;
        if
#ifdef FAULT_TIMEOUT_IGNORES_RELEASE
        :: !timesUp -> result = releasedBy[w]
        :: timesUp ->
#else
        :: releasedBy[w] != NONE -> result = releasedBy[w]
        :: else ->
#endif
            /* Timed out unreleased: Unlink(waiter.links[index]) on each event,
             * so that a set after this point finds no waiter. */
            d_step {
#ifndef FAULT_TIMEOUT_KEEPS_LINK
                j = 0;
                do
                :: j < NEV -> if :: queued[Q(j, w)] -> queued[Q(j, w)] = false; queuedCount[j]-- :: else fi; j++
                :: else -> break
                od;
#endif
                if
                :: k_waiting[w] -> k_waiting[w] = false; k_releasedBy[w] = TIMED_OUT
                :: else
                fi;
                result = TIMED_OUT
            }
        fi;
        /* DropReference(events[index]) on each event of the wait */
        d_step {
            i = 0;
            do
            :: i < COUNT(w) -> drop_reference(EV(w, i)); i++
            :: else -> break
            od
        };
        unlock()
    fi;
#endif
    returned[w] = true;
    assert(result == k_releasedBy[w])
}

proctype Setter() {
    byte n, v, w, j, found, i, which;
    bool setting;
    do
    :: n < OPS ->
        n++;
        if
        :: which = 0
        :: which = 1
        fi;
        if
        :: setting = true
        :: setting = false
        fi;
        if
        :: setting -> set_event(which)
        :: else -> reset_event(which)
        fi
    :: break
    od;
    /* The ring's destructor at exit: closes both events, though a thread
     * may still wait (it does not close them before a wait begins). */
    if
    :: begun[0] && begun[1] -> close_event(0); close_event(1)
    :: skip
    fi
}

#ifdef LIVENESS
/* When nothing else can move, the run goes on here for ever, so that a run
 * that ends with a wait still sleeping is an infinite one the property
 * judges. (pan's own stutter at an end state does not work with weak
 * fairness: it runs into its depth limit instead.) */
active proctype Idle() { do :: timeout od }

/* Every wait that the kernel released returns. */
ltl released_waits_return {
    [] (((k_releasedBy[0] != NONE) -> (<> returned[0])) &&
        ((k_releasedBy[1] != NONE) -> (<> returned[1])))
}
#else
/* Runs only when no other step can be taken: every thread has returned or
 * sleeps for good. None may sleep that the kernel released. (The safety
 * form of the liveness property.) */
active proctype Quiescence() {
    timeout ->
    assert(returned[0] || k_releasedBy[0] == NONE);
    assert(returned[1] || k_releasedBy[1] == NONE)
}
#endif

init {
    atomic {
        manualReset[0] = true;
        waitCount[0] = 2;
        waitList[0] = 0;
        waitList[1] = 1;
        indexOn[Q(0, 0)] = 0;
        indexOn[Q(1, 0)] = 1;
        if
        :: /* WaitFor(data, -1) */
           waitCount[1] = 1;
           waitList[2] = 1;
           indexOn[Q(0, 1)] = NONE;
           indexOn[Q(1, 1)] = 0
        :: /* WaitForEither(terminate, data), as a second Read2 waits */
           waitCount[1] = 2;
           waitList[2] = 0;
           waitList[3] = 1;
           indexOn[Q(0, 1)] = 0;
           indexOn[Q(1, 1)] = 1
        fi;
        references[0] = 1;
        references[1] = 1;
        run Waiter(0);
        run Waiter(1);
        run Setter()
    }
}
